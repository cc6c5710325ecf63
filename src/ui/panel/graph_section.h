#pragma once
// The Graph tab's sections: the data file, its columns, the format of the data curve, the quick
// calculations, the axes range and the annotation tools.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace vx {

class SliderRow;

// What the experimental plot reads from the Graph tab, as shown.
struct GraphSettings {
    QString col_x, col_y;                     // "Canal N" names ("--" before a file is read)
    QString col_err;                          // "Erro Y": "--" or the column of σ
    QString label = QStringLiteral("Dados");  // "Rótulo da curva"
    QString line_style;                       // display label of the line style (LINE_STYLES)
    QString marker;                           // display label of the marker (MARKERS)
    double marker_size = 6;
    QString color;  // as typed: a name, #hex or empty for the palette
    // The axes range as typed.
    QString xmin, xmax, ymin, ymax;
    bool fix_axis_window = false;  // "Fixar janela dos eixos"
    bool clip_to_range = false;    // "Recortar dados ao intervalo X"
};

class GraphSection : public QObject {
  public:
    // Asks for a colour: title, the current text; nothing when the chooser was cancelled.
    using ColorChooser = std::function<std::optional<QString>(const QString&, const QString&)>;

    // Builds the sections into tab (a vertical box page), in order.
    GraphSection(QObject* owner, QWidget* tab, ColorChooser choose_color);

    GraphSettings settings() const;

    // The file read: its name, and what the reader says about it (rows, lines left out...).
    void show_file(const QString& name, const QString& summary);
    // Gives both column selectors `names` ("Canal N") with the header name of each column,
    // when it has one, shown beside it; "Erro Y" keeps its choice when the new file has it.
    void set_columns(const QStringList& names, const QStringList& headers);
    // The header names of the columns chosen on X and Y (empty when they have none).
    QString x_header() const;
    QString y_header() const;
    // Runs whenever another column is chosen on X or Y.
    void on_columns_changed(std::function<void()> f) { columns_changed_ = std::move(f); }

    QAbstractButton* open_file_button() const;
    QAbstractButton* integral_button() const;  // "Calcular Área Total"
    QAbstractButton* add_text_button() const;
    QAbstractButton* add_arrow_button() const;

  private:
    void pick_color();

    ColorChooser choose_color_;
    std::function<void()> columns_changed_;
    QLabel* file_label_ = nullptr;
    QLabel* file_info_label_ = nullptr;
    QPushButton* load_data_btn_ = nullptr;
    QComboBox* col_x_ = nullptr;
    QComboBox* col_y_ = nullptr;
    QComboBox* col_err_ = nullptr;
    QLineEdit* legend_label_ = nullptr;
    QComboBox* line_style_ = nullptr;
    QComboBox* marker_ = nullptr;
    SliderRow* marker_size_ = nullptr;
    QLineEdit* color_entry_ = nullptr;
    QPushButton* color_btn_ = nullptr;
    QPushButton* integral_btn_ = nullptr;
    QLineEdit* xmin_ = nullptr;
    QLineEdit* xmax_ = nullptr;
    QLineEdit* ymin_ = nullptr;
    QLineEdit* ymax_ = nullptr;
    QCheckBox* fix_axis_window_ = nullptr;
    QCheckBox* clip_ = nullptr;
    QPushButton* add_textbox_btn_ = nullptr;
    QPushButton* add_arrow_btn_ = nullptr;
};

}  // namespace vx
