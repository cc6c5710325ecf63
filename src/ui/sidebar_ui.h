#pragma once
// SidebarUI: the scrollable control panel on the left of the workspace. It owns the controls and
// nothing else: every action of the plot area reads them when it runs. Each control is a named
// field (null until its section is built) and carries its field name as object name, so the
// project file and the wiring of the plot area can find it by name.
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ui/panel_style.h"
#include "ui/slider_row.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace vx {

class MainMenu;

// Display label -> drawing name, in the order offered.
using LabelTable = std::vector<std::pair<QString, QString>>;
extern const LabelTable LINE_STYLES;  // line style: "-", "--", ":", "-.", "None"
extern const LabelTable MARKERS;      // marker: "None", "o", "s", "^", "v", "D", "+", "x", "*", "."
extern const QStringList CMAPS;
extern const QStringList PALETTE_COLORS;
extern const QStringList LEGEND_POSITIONS;
extern const QStringList FIT_MODELS;
extern const QStringList NORM_TYPES;
extern const QStringList BASELINE_METHODS;
extern const QStringList RAMAN_BASELINES;  // background handling of the Raman deconvolution
extern const QStringList AXIS_3D_STYLES;
extern const QStringList SHORTCUT_LINES;  // the File tab's list of shortcuts

// Widget helpers of the panel. Each adds to parent's (vertical box) layout.
QFrame* _section_header(QWidget* parent, const QString& text, const QString& color = _ACCENT,
                        const QString& icon = QString());
SliderRow* _slider_row(QWidget* parent, const QString& label, double low, double high, int steps,
                       double initial, const QString& unit = QString(),
                       SliderRow::Formatter formatter = nullptr);
QFrame* _sep(QWidget* parent);
// Adds w to parent's layout with the given outer margins.
void pack(QWidget* parent, QWidget* w, int left, int top, int right, int bottom);

// Texts of the edge choices (tl_edge, batch_edge), the falling edge first (the default).
inline const QStringList kTlEdgeChoices = {"Descida (θ > 0)", "Subida (θ < 0)"};

class SidebarUI : public QScrollArea {
    Q_OBJECT
  public:
    SidebarUI(MainMenu* parent, const QString& mode);

    MainMenu* app_parent() const { return app_parent_; }

    // Actions of the panel itself.
    void _pick_exp_color();
    void _append_color(const QString& color);

    // Actions of panel sections built elsewhere (the mosaic's "_toggle_mosaic"), by name; a
    // section registers its own when it is built. False when the panel has no such action.
    bool run_panel_action(const QString& name);
    std::map<QString, std::function<void()>> panel_actions;

    // A control by its field name, or null when the panel lacks it.
    template <class W>
    W* control(const QString& name) const {
        return findChild<W*>(name);
    }

    QString mode;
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

    // ---- Graph tab: data file, columns, curve format, axes range, annotations ----
    QLabel* file_label = nullptr;
    QLabel* file_info_label = nullptr;  // rows read, lines left out and why, separator, decimal
    QPushButton* load_data_btn = nullptr;
    QComboBox* col_x_selector = nullptr;
    QComboBox* col_y_selector = nullptr;
    QComboBox* col_err_selector = nullptr;  // "Erro Y": "--" or the column of σ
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

    // ---- Style tab ----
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
    QCheckBox* log_x = nullptr;  // logarithmic X axis
    QCheckBox* log_y = nullptr;
    QCheckBox* show_residuals = nullptr;  // residual panel under the fitted data
    QCheckBox* show_confidence = nullptr;  // 95 % band of the fitted curve
    QCheckBox* show_x_labels = nullptr;
    QCheckBox* show_y_labels = nullptr;
    QCheckBox* show_z_labels = nullptr;
    QCheckBox* show_legend = nullptr;
    QComboBox* legend_position = nullptr;
    SliderRow* legend_fontsize_slider = nullptr;
    QCheckBox* legend_frame_cb = nullptr;
    QCheckBox* legend_shadow_cb = nullptr;

    // ---- Advanced tab: 3-D controls ----
    QComboBox* axis_3d_style = nullptr;
    SliderRow* resolution_slider = nullptr;
    SliderRow* alpha_slider = nullptr;
    SliderRow* alpha_floor_slider = nullptr;
    SliderRow* azim_slider = nullptr;
    SliderRow* elev_slider = nullptr;

    // ---- Analysis tab: sub-tabs and the fit / pre-processing sections ----
    QTabWidget* analysis_subtabs = nullptr;
    QWidget* analysis_fit_page = nullptr;    // "Ajuste"
    QWidget* analysis_pre_page = nullptr;    // "Pré-proc"
    QWidget* analysis_tl_page = nullptr;     // "Lente Térmica"
    QWidget* analysis_raman_page = nullptr;  // "Raman"
    QWidget* analysis_batch_page = nullptr;  // "Lote"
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

    // ---- Analysis tab, "Lente Térmica": thermal-lens averaging (sidebar_tl.cpp) ----
    QComboBox* tl_col_x = nullptr;
    QComboBox* tl_col_y = nullptr;
    QPushButton* tl_add_file_btn = nullptr;
    QLabel* tl_files_label = nullptr;
    QListWidget* tl_files_list = nullptr;       // the files of the average, in order
    QPushButton* tl_remove_file_btn = nullptr;  // removes the selected entries
    QCheckBox* tl_show_std = nullptr;
    QPushButton* tl_average_btn = nullptr;
    QPushButton* tl_clear_btn = nullptr;
    QLineEdit* tl_n_cycles = nullptr;
    QCheckBox* tl_intra_normalize = nullptr;
    QPushButton* tl_intra_btn = nullptr;
    // The chopper edge on which the excitation starts (the formation of the lens): read by both
    // averaging actions when the file has no chopper reference column.
    QComboBox* tl_edge = nullptr;

    // ---- Analysis tab, "Lote": the batch of samples (sidebar_batch.cpp) ----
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
    QComboBox* batch_edge = nullptr;  // as tl_edge, for the cycle averaging of the batch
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

    // ---- Analysis tab, "Raman": peak deconvolution and the hand-placed baseline ----
    QComboBox* raman_n_peaks = nullptr;
    QComboBox* raman_peak_type = nullptr;
    QComboBox* raman_baseline = nullptr;  // one of RAMAN_BASELINES
    QLineEdit* raman_xmin = nullptr;      // fitted X range; empty: see sidebar_raman.cpp
    QLineEdit* raman_xmax = nullptr;
    QPushButton* raman_deconv_btn = nullptr;
    QLabel* manual_baseline_label = nullptr;
    QPushButton* manual_baseline_btn = nullptr;
    QPushButton* manual_baseline_apply_btn = nullptr;
    QPushButton* manual_baseline_clear_btn = nullptr;

    // ---- Graph tab, function-panel mosaic (sidebar_mosaic.cpp) ----
    void _build_mosaic_section(QWidget* tab);
    void _fill_mosaic_container();
    void _toggle_mosaic();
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

    // ---- File tab: project file, export, shortcuts, back (sidebar_file.cpp) ----
    QPushButton* save_proj_btn = nullptr;
    QPushButton* quick_save_btn = nullptr;
    QPushButton* load_proj_btn = nullptr;
    QPushButton* export_png = nullptr;
    QPushButton* export_fit_csv = nullptr;  // the numbers of the last fit drawn
    QPushButton* export_pdf = nullptr;
    QLabel* shortcuts_label = nullptr;
    QPushButton* back_btn = nullptr;

    // Gives both column selectors `names` ("Canal N", what the plot reads and projects store)
    // and shows the file's header name of each column, when it has one, beside it in the
    // lists and as the hint of an empty axis-label entry.
    void set_columns(const QStringList& names, const QStringList& headers);

  private:
    void _build();
    void _sync_axis_hints();
    void _build_graph_tab_experimental(QWidget* tab);
    void _build_graph_tab(QWidget* tab);
    void _build_style_tab(QWidget* tab);
    void _build_advanced_tab(QWidget* tab);
    void _build_analysis_tab(QWidget* tab);
    void _build_file_tab(QWidget* tab);  // sidebar_file.cpp
    void _build_tl_section(QWidget* page);     // sidebar_tl.cpp
    void _build_batch_section(QWidget* page);  // sidebar_batch.cpp
    void _build_raman_section(QWidget* page);
    void _build_manual_baseline_section(QWidget* page);

    MainMenu* app_parent_;
};

// Gives w the object name `name` (the field name) and returns it.
template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

}  // namespace vx
