#pragma once
// SidebarUI: the scrollable control panel on the left of the workspace. It lays out the tabs and
// composes one section per concern (ui/panel/): each section owns its controls and offers its
// settings as a plain struct and the buttons and lists to wire. Every control carries its key
// as object name, so the project file and the shortcuts can find it by name (control<W>).
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>

#include "ui/panel/analysis_section.h"
#include "ui/panel/batch_section.h"
#include "ui/panel/file_section.h"
#include "ui/panel/graph_section.h"
#include "ui/panel/mosaic_section.h"
#include "ui/panel/panel_widgets.h"
#include "ui/panel/raman_section.h"
#include "ui/panel/style_section.h"
#include "ui/panel/tl_section.h"

class QAbstractButton;
class QCheckBox;
class QPushButton;
class QTabWidget;

namespace vx {

class MainMenu;

class SidebarUI : public QScrollArea {
    Q_OBJECT
  public:
    SidebarUI(MainMenu* parent, const QString& mode);

    MainMenu* app_parent() const { return app_parent_; }
    // The kind of workspace ("experimental"), as the project file stores it.
    const QString& mode() const { return mode_; }

    // The sections, tab by tab.
    GraphSection& graph() const { return *graph_; }
    MosaicSection& mosaic() const { return *mosaic_; }
    StyleSection& style() const { return *style_; }
    View3dSection& view3d() const { return *view3d_; }
    FileSection& file() const { return *file_; }
    FitSection& fit() const { return *fit_; }
    PreprocSection& preproc() const { return *preproc_; }
    TlSection& tl() const { return *tl_; }
    RamanSection& raman() const { return *raman_; }
    ManualBaselineSection& manual_baseline() const { return *manual_baseline_; }
    BatchSection& batch() const { return *batch_; }

    // The tab view ("Gráfico", "Estilo", "Avançado", "Arquivo", "Análise") and the Analysis
    // tab's sub-tabs.
    QTabWidget* tabs() const { return tabs_; }
    QTabWidget* analysis_tabs() const { return analysis_tabs_; }
    // "GERAR GRÁFICO" under the tabs.
    QAbstractButton* plot_button() const;
    // "Sobreposição": a new curve goes onto the last axes.
    bool overlay() const;
    void set_overlay(bool on);

    // Actions of the panel's sections (the mosaic's "_toggle_mosaic"), by name: run_panel_action
    // is false when the panel has no such action; set_panel_action adds or replaces one.
    bool run_panel_action(const QString& name);
    void set_panel_action(const QString& name, std::function<void()> action);

    // A control by its key (object name), or null when the panel lacks it. The project file
    // reads and writes the controls this way.
    template <class W>
    W* control(const QString& name) const {
        return findChild<W*>(name);
    }

  private:
    void _build();
    void _build_analysis_tab(QWidget* tab);

    MainMenu* app_parent_;
    QString mode_;
    std::map<QString, std::function<void()>> panel_actions_;
    QTabWidget* tabs_ = nullptr;
    QTabWidget* analysis_tabs_ = nullptr;
    QPushButton* plot_button_ = nullptr;
    QCheckBox* overlay_mode_ = nullptr;
    GraphSection* graph_ = nullptr;
    MosaicSection* mosaic_ = nullptr;
    StyleSection* style_ = nullptr;
    View3dSection* view3d_ = nullptr;
    FileSection* file_ = nullptr;
    FitSection* fit_ = nullptr;
    PreprocSection* preproc_ = nullptr;
    TlSection* tl_ = nullptr;
    RamanSection* raman_ = nullptr;
    ManualBaselineSection* manual_baseline_ = nullptr;
    BatchSection* batch_ = nullptr;
};

}  // namespace vx
