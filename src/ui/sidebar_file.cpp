// The File tab: the project file, the figure export, the list of shortcuts and the way back to
// the main menu.
#include <QLabel>
#include <QPushButton>

#include "ui/sidebar_ui.h"

namespace vx {

namespace {

// Fills the File tab's page from top to bottom: project buttons, export buttons, a fixed list of
// shortcuts and the button back to the main menu. _build_file_tab makes the six project and export
// buttons through file_button, which gives them one size and one set of margins, and keeps them in
// members. The code connects no clicks; it creates the widgets and stores them.
QPushButton* file_button(QWidget* tab, const QString& text, const QString& color,
                         const QString& hover, const char* name) {
    QPushButton* b = named(make_button(tab, text, color, hover, 34, 6, true, 11), name);
    pack(tab, b, 12, 4, 12, 2);
    return b;
}

}  // namespace

// Display text only: editing a line changes no key binding. The quick save, open, PNG and PDF
// buttons repeat their keys in their own captions, so both places must agree. The arrows line up
// through spaces, which relies on the mono_font set on the label.
const QStringList SHORTCUT_LINES = {
    "Ctrl+G   →  Gerar gráfico",
    "Ctrl+A   →  Adicionar curva (overlay)",
    "Ctrl+M   →  Mosaico (expandir/gerar)",
    "Ctrl+S   →  Salvar rápido",
    "Ctrl+O   →  Abrir projeto",
    "Ctrl+P   →  Exportar PNG",
    "Ctrl+E   →  Exportar PDF",
    "Ctrl+T   →  Caixa de texto",
    "Ctrl+R   →  Seta",
    "Ctrl+L   →  Limpar tela",
    "Esc      →  Menu principal",
    "2×clique na curva  →  Mover curva",
    "Arrastar seta      →  Mover seta",
};

void SidebarUI::_build_file_tab(QWidget* tab) {
    _section_header(tab, "Projeto .vnx", _GREEN, "💾");
    save_proj_btn =
        file_button(tab, "💾  Salvar Projeto Como…", _GREEN, _GREEN_HOVER, "save_proj_btn");
    quick_save_btn =
        file_button(tab, "⚡  Salvar Rápido  (Ctrl+S)", _TEAL, _TEAL_HOVER, "quick_save_btn");
    load_proj_btn =
        file_button(tab, "📂  Abrir Projeto  (Ctrl+O)", _ACCENT, _ACCENT_HOVER, "load_proj_btn");

    _section_header(tab, "Exportar", _ORANGE, "📤");
    export_png = file_button(tab, "🖼  Exportar PNG (300 DPI)  (Ctrl+P)", _ORANGE, _ORANGE_HOVER,
                             "export_png");
    export_pdf =
        file_button(tab, "📄  Exportar PDF Vetorial  (Ctrl+E)", _RED, _RED_HOVER, "export_pdf");
    export_fit_csv = file_button(tab, "📊  Exportar Ajuste (CSV)", _GREEN, _GREEN_HOVER,
                                 "export_fit_csv");

    _section_header(tab, "Atalhos do Teclado", "#7f8c8d", "⌨");
    shortcuts_label = named(new QLabel(SHORTCUT_LINES.join('\n'), tab), "shortcuts_label");
    shortcuts_label->setFont(mono_font(10));
    shortcuts_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Plain text keeps the line breaks and runs of spaces, which rich text would collapse if Qt
    // took the list for markup.
    shortcuts_label->setTextFormat(Qt::PlainText);
    pack(tab, shortcuts_label, 12, 4, 12, 4);

    _sep(tab);
    back_btn = named(new QPushButton("⬅  Voltar ao Menu Principal", tab), "back_btn");
    back_btn->setFont(ui_font(11, true));
    back_btn->setFixedHeight(36);
    back_btn->setCursor(Qt::PointingHandCursor);
    // One arg() call fills both places: %1 is the border colour, %2 the fill on hover.
    back_btn->setStyleSheet(QString("QPushButton { background-color: transparent; border: 2px "
                                    "solid %1; border-radius: 6px; }"
                                    "QPushButton:hover { background-color: %2; color: white; }")
                                .arg(_GRAY_SEP, _DARK_BG));
    pack(tab, back_btn, 12, 10, 12, 4);
}

}  // namespace vx
