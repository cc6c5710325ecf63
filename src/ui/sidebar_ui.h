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
#include <vector>

#include "ui/panel/analysis_section.h"
#include "ui/panel/batch_section.h"
#include "ui/panel/file_section.h"
#include "ui/panel/graph_section.h"
#include "ui/panel/mosaic_section.h"
#include "ui/panel/panel_widgets.h"
#include "ui/panel/raman_section.h"
#include "ui/panel/style_section.h"
#include "ui/panel/tl_section.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace vx {

class MainMenu;

class SidebarUI : public QScrollArea {
    Q_OBJECT
  public:
    SidebarUI(MainMenu* parent, const QString& mode);

    MainMenu* app_parent() const { return app_parent_; }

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

    // "Sobreposição": a new curve goes onto the last axes.
    bool overlay() const;
    void set_overlay(bool on);

    // Actions of the panel itself.
    void _pick_exp_color();
    void _append_color(const QString& color);

    // Actions of panel sections (the mosaic's "_toggle_mosaic"), by name. False when the panel
    // has no such action.
    bool run_panel_action(const QString& name);
    std::map<QString, std::function<void()>> panel_actions;

    // A control by its key (object name), or null when the panel lacks it.
    template <class W>
    W* control(const QString& name) const {
        return findChild<W*>(name);
    }

    // Gives both column selectors `names` ("Canal N", what the plot reads and projects store)
    // and shows the file's header name of each column, when it has one, beside it in the
    // lists and as the hint of an empty axis-label entry.
    void set_columns(const QStringList& names, const QStringList& headers);

    QString mode;

    // ---- Transitional: the controls by their former field names, bound by object name once
    // the sections are built, until every reader uses the sections. ----
    bool _mosaic_expanded = false;
    QWidget* body = nullptr;  // the scrolled content
    QTabWidget* tabs = nullptr;
    QWidget* tab_graph = nullptr;
    QWidget* tab_style = nullptr;
    QWidget* tab_advanced = nullptr;
    QWidget* tab_file = nullptr;
    QWidget* tab_analysis = nullptr;
    QPushButton* plot_button = nullptr;
    QCheckBox* overlay_mode = nullptr;
    QLabel* file_label = nullptr;
    QLabel* file_info_label = nullptr;
    QPushButton* load_data_btn = nullptr;
    QComboBox* col_x_selector = nullptr;
    QComboBox* col_y_selector = nullptr;
    QComboBox* col_err_selector = nullptr;
    QLineEdit* legend_label = nullptr;
    QComboBox* exp_line_style = nullptr;
    QComboBox* exp_marker = nullptr;
    SliderRow* exp_marker_size = nullptr;
    QLineEdit* exp_color_entry = nullptr;
    QPushButton* exp_color_btn = nullptr;
    QPushButton* calc_integral_graph_btn = nullptr;
    QLineEdit* xmin = nullptr;
    QLineEdit* xmax = nullptr;
    QLineEdit* ymin = nullptr;
    QLineEdit* ymax = nullptr;
    QCheckBox* fix_axis_window = nullptr;
    QCheckBox* apply_limits_exp = nullptr;
    QPushButton* add_textbox_btn = nullptr;
    QPushButton* add_arrow_btn = nullptr;
    QLineEdit* title_entry = nullptr;
    QLineEdit* xlabel_entry = nullptr;
    QLineEdit* ylabel_entry = nullptr;
    QLineEdit* zlabel_entry = nullptr;
    SliderRow* font_size_slider = nullptr;
    SliderRow* linewidth_slider = nullptr;
    QLineEdit* curve_colors_entry = nullptr;
    std::vector<QPushButton*> palette_buttons;
    QComboBox* cmap_selector = nullptr;
    QCheckBox* dark_mode = nullptr;
    QCheckBox* show_grid = nullptr;
    QCheckBox* box_style = nullptr;
    QCheckBox* log_x = nullptr;
    QCheckBox* log_y = nullptr;
    QCheckBox* show_residuals = nullptr;
    QCheckBox* show_confidence = nullptr;
    QCheckBox* show_x_labels = nullptr;
    QCheckBox* show_y_labels = nullptr;
    QCheckBox* show_z_labels = nullptr;
    QCheckBox* show_legend = nullptr;
    QComboBox* legend_position = nullptr;
    SliderRow* legend_fontsize_slider = nullptr;
    QCheckBox* legend_frame_cb = nullptr;
    QCheckBox* legend_shadow_cb = nullptr;
    QComboBox* axis_3d_style = nullptr;
    SliderRow* resolution_slider = nullptr;
    SliderRow* alpha_slider = nullptr;
    SliderRow* alpha_floor_slider = nullptr;
    SliderRow* azim_slider = nullptr;
    SliderRow* elev_slider = nullptr;
    QTabWidget* analysis_subtabs = nullptr;
    QWidget* analysis_batch_page = nullptr;
    QComboBox* fit_type = nullptr;
    QPlainTextEdit* params_box = nullptr;
    QComboBox* norm_type = nullptr;
    QCheckBox* apply_smooth = nullptr;
    SliderRow* smooth_window = nullptr;
    QCheckBox* show_derivative = nullptr;
    QCheckBox* show_integral = nullptr;
    QPushButton* calc_integral_btn = nullptr;
    QCheckBox* apply_baseline = nullptr;
    QComboBox* baseline_method = nullptr;
    QLineEdit* baseline_lambda = nullptr;
    QComboBox* tl_col_x = nullptr;
    QComboBox* tl_col_y = nullptr;
    QPushButton* tl_add_file_btn = nullptr;
    QLabel* tl_files_label = nullptr;
    QListWidget* tl_files_list = nullptr;
    QPushButton* tl_remove_file_btn = nullptr;
    QCheckBox* tl_show_std = nullptr;
    QPushButton* tl_average_btn = nullptr;
    QPushButton* tl_clear_btn = nullptr;
    QLineEdit* tl_n_cycles = nullptr;
    QCheckBox* tl_intra_normalize = nullptr;
    QPushButton* tl_intra_btn = nullptr;
    QComboBox* tl_edge = nullptr;
    QComboBox* batch_col_x = nullptr;
    QComboBox* batch_col_y = nullptr;
    QPushButton* batch_add_btn = nullptr;
    QPushButton* batch_clear_btn = nullptr;
    QLabel* batch_files_label = nullptr;
    QLineEdit* batch_param_keys = nullptr;
    QLineEdit* batch_param_scale = nullptr;
    QLineEdit* batch_beam_radius = nullptr;
    QCheckBox* batch_avg_cycles = nullptr;
    QLineEdit* batch_n_cycles = nullptr;
    QComboBox* batch_edge = nullptr;
    QLineEdit* batch_geo_m = nullptr;
    QLineEdit* batch_geo_M = nullptr;
    QLineEdit* batch_geo_V = nullptr;
    QCheckBox* batch_square = nullptr;
    QPushButton* batch_fit_btn = nullptr;
    QLineEdit* batch_calib_key = nullptr;
    QLineEdit* batch_calib_scale = nullptr;
    QLineEdit* batch_calib_cats = nullptr;
    QPushButton* batch_calib_btn = nullptr;
    QCheckBox* batch_normalize = nullptr;
    SliderRow* batch_offset = nullptr;
    QPushButton* batch_spectra_btn = nullptr;
    QComboBox* raman_n_peaks = nullptr;
    QComboBox* raman_peak_type = nullptr;
    QComboBox* raman_baseline = nullptr;
    QLineEdit* raman_xmin = nullptr;
    QLineEdit* raman_xmax = nullptr;
    QPushButton* raman_deconv_btn = nullptr;
    QLabel* manual_baseline_label = nullptr;
    QPushButton* manual_baseline_btn = nullptr;
    QPushButton* manual_baseline_apply_btn = nullptr;
    QPushButton* manual_baseline_clear_btn = nullptr;
    QFrame* _mosaic_header = nullptr;
    QLabel* _mosaic_toggle_lbl = nullptr;
    QFrame* _mosaic_container = nullptr;
    QComboBox* mosaic_rows = nullptr;
    QComboBox* mosaic_cols = nullptr;
    QPlainTextEdit* mosaic_expressions = nullptr;
    QPlainTextEdit* mosaic_titles = nullptr;
    QPlainTextEdit* mosaic_params = nullptr;
    QCheckBox* mosaic_share_x = nullptr;
    QCheckBox* mosaic_share_y = nullptr;
    QLineEdit* mosaic_xmin = nullptr;
    QLineEdit* mosaic_xmax = nullptr;
    QPushButton* mosaic_button = nullptr;
    QPushButton* mosaic_clear_btn = nullptr;
    QPushButton* save_proj_btn = nullptr;
    QPushButton* quick_save_btn = nullptr;
    QPushButton* load_proj_btn = nullptr;
    QPushButton* export_png = nullptr;
    QPushButton* export_fit_csv = nullptr;
    QPushButton* export_pdf = nullptr;
    QLabel* shortcuts_label = nullptr;
    QPushButton* back_btn = nullptr;

  private:
    void _build();
    void _build_analysis_tab(QWidget* tab);
    void _sync_axis_hints();
    void _bind_fields();  // transitional

    MainMenu* app_parent_;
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
