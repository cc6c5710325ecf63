/*
 * Fills a tab page with buttons for the project file and the exports, a list of keyboard shortcuts
 * and a button back to the menu. The constructor does all the work, from top to bottom, and keeps
 * a pointer to each button. No click is handled here: the buttons go out through the accessors as
 * QAbstractButton, for the caller to connect.
 */
#include "ui/panel/file_section.h"

#include <QLabel>
#include <QPushButton>

#include "ui/panel/panel_widgets.h"

namespace vx {

namespace {

// Gives the project and export buttons the same height, font and margins, so that only text,
// colours and name differ; the button comes back already packed into the tab.
QPushButton* file_button(QWidget* tab, const QString& text, const QString& color,
                         const QString& hover, const char* name) {
    QPushButton* b = named(make_button(tab, text, color, hover, 34, 6, true, 11), name);
    pack(tab, b, 12, 4, 12, 2);
    return b;
}

}  // namespace

FileSection::FileSection(QObject* owner, QWidget* tab) : QObject(owner) {
    _section_header(tab, "Projeto .vnx", _GREEN, "💾");
    save_proj_btn_ =
        file_button(tab, "💾  Salvar Projeto Como…", _GREEN, _GREEN_HOVER, "save_proj_btn");
    quick_save_btn_ =
        file_button(tab, "⚡  Salvar Rápido  (Ctrl+S)", _TEAL, _TEAL_HOVER, "quick_save_btn");
    load_proj_btn_ =
        file_button(tab, "📂  Abrir Projeto  (Ctrl+O)", _ACCENT, _ACCENT_HOVER, "load_proj_btn");

    _section_header(tab, "Exportar", _ORANGE, "📤");
    export_png_ = file_button(tab, "🖼  Exportar PNG (300 DPI)  (Ctrl+P)", _ORANGE, _ORANGE_HOVER,
                              "export_png");
    export_pdf_ =
        file_button(tab, "📄  Exportar PDF Vetorial  (Ctrl+E)", _RED, _RED_HOVER, "export_pdf");
    export_fit_csv_ =
        file_button(tab, "📊  Exportar Ajuste (CSV)", _GREEN, _GREEN_HOVER, "export_fit_csv");

    _section_header(tab, "Atalhos do Teclado", "#7f8c8d", "⌨");
    shortcuts_label_ = named(new QLabel(SHORTCUT_LINES.join('\n'), tab), "shortcuts_label");
    shortcuts_label_->setFont(mono_font(10));
    shortcuts_label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps Qt from guessing the format: a line with angle brackets is shown as
    // written, not read as markup.
    shortcuts_label_->setTextFormat(Qt::PlainText);
    pack(tab, shortcuts_label_, 12, 4, 12, 4);

    _sep(tab);
    back_btn_ = named(new QPushButton("⬅  Voltar ao Menu Principal", tab), "back_btn");
    back_btn_->setFont(ui_font(11, true));
    back_btn_->setFixedHeight(36);
    back_btn_->setCursor(Qt::PointingHandCursor);
    // Outlined look: the background stays transparent until the pointer is over the button. The
    // two-argument arg() fills %1 and %2 in one pass.
    back_btn_->setStyleSheet(QString("QPushButton { background-color: transparent; border: 2px "
                                     "solid %1; border-radius: 6px; }"
                                     "QPushButton:hover { background-color: %2; color: white; }")
                                 .arg(_GRAY_SEP, _DARK_BG));
    pack(tab, back_btn_, 12, 10, 12, 4);
}

// The conversion to QAbstractButton needs the full QPushButton type, included above; the header
// only forward-declares both classes.
QAbstractButton* FileSection::save_project_button() const {
    return save_proj_btn_;
}
QAbstractButton* FileSection::quick_save_button() const {
    return quick_save_btn_;
}
QAbstractButton* FileSection::open_project_button() const {
    return load_proj_btn_;
}
QAbstractButton* FileSection::export_png_button() const {
    return export_png_;
}
QAbstractButton* FileSection::export_pdf_button() const {
    return export_pdf_;
}
QAbstractButton* FileSection::export_fit_button() const {
    return export_fit_csv_;
}
QAbstractButton* FileSection::back_button() const {
    return back_btn_;
}

}  // namespace vx
