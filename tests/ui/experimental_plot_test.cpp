// Opening a data file and the experimental plot: preconditions, the data curve, clipping, the
// colour guard and the error boxes.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionViewItem>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using ExperimentalPlotTest = Workspace;

// Returns the first line of the newest axes, or null when nothing has been drawn. The tests call
// it again after each click on the plot button, because a redraw can replace the lines and an old
// pointer would show the earlier curve.
std::shared_ptr<fig::Line2D> data_curve(fig::Figure& f) {
    if (f.axes().empty() || f.axes().back()->lines().empty()) return nullptr;
    return f.axes().back()->lines().front();
}

TEST_F(ExperimentalPlotTest, ImportFillsSelectorsAndLabel) {
    const QString path = write("três colunas.csv", "1;2;3\n2;4;6\n3;6;9\n");
    open(path);
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].title, "Abrir arquivo de dados");
    EXPECT_EQ(dialogs->calls()[0].text, "Dados (*.txt *.csv *.dat *.xlsx *.xls);;Todos (*.*)");
    // Three columns give three channels, with X preset to the first and Y to the second.
    EXPECT_EQ(ctl<QComboBox>("col_x_selector")->count(), 3);
    EXPECT_EQ(ctl<QComboBox>("col_x_selector")->currentText(), "Canal 1");
    EXPECT_EQ(ctl<QComboBox>("col_y_selector")->currentText(), "Canal 2");
    EXPECT_EQ(ctl<QLabel>("file_label")->text(), "três colunas.csv");
    EXPECT_EQ(plot().data_file(), path);
    EXPECT_TRUE(figure().axes().empty());  // nothing is drawn on import
}

// The user is told what the reader kept and left out; the file's header names show beside
// "Canal N" and as hints of empty axis labels, while the selectors keep "Canal N".
TEST_F(ExperimentalPlotTest, ImportTellsWhatWasReadAndOffersHeaderNames) {
    // Three data rows with other lines around them. The four non-blank ones make up the 3 + 1
    // ignored lines of the message, and the blank line is counted in neither.
    open(write("espectro.csv",
               "Sample: R6G\nWavelength (nm),Intensity (a.u.),\n220,265.5,\n221,270.25,\n"
               "222,268.0,\n\nMethod log\n13/05/2024 10:22:00,Scan OK,\n"));
    EXPECT_EQ(ctl<QLabel>("file_label")->text(), "espectro.csv");
    EXPECT_EQ(ctl<QLabel>("file_info_label")->text(),
              "3 linhas lidas; 3 linhas de texto ignoradas; 1 linha de cabeçalho ou rodapé "
              "ignorada; separador: vírgula, decimal: ponto");
    EXPECT_FALSE(ctl<QLabel>("file_info_label")->isHidden());
    // The comma at the end of each row must not count as a third, empty column.
    ASSERT_EQ(ctl<QComboBox>("col_x_selector")->count(), 2);
    EXPECT_EQ(ctl<QComboBox>("col_x_selector")->itemText(1), "Canal 2");
    EXPECT_EQ(ctl<QComboBox>("col_x_selector")->itemData(1, Qt::ToolTipRole).toString(),
              "Canal 2 — Intensity (a.u.)");
    // The list shows the name beside the channel.
    QStyleOptionViewItem option;
    // The list is never opened. The delegate is asked for its size with the font of the view, and
    // the width must exceed that of the channel with part of the header name; "Canal 1" alone
    // would be too narrow.
    option.initFrom(ctl<QComboBox>("col_x_selector")->view());
    const QModelIndex index = ctl<QComboBox>("col_x_selector")->model()->index(0, 0);
    QSize shown = ctl<QComboBox>("col_x_selector")->itemDelegate()->sizeHint(option, index);
    EXPECT_GT(shown.width(), option.fontMetrics.horizontalAdvance("Canal 1  —  Wavelength"));
    EXPECT_EQ(ctl<QLineEdit>("xlabel_entry")->placeholderText(), "Wavelength (nm)");
    EXPECT_EQ(ctl<QLineEdit>("ylabel_entry")->placeholderText(), "Intensity (a.u.)");
    // Choosing another X column must replace the hint at once, without a new import or plot.
    ctl<QComboBox>("col_x_selector")->setCurrentIndex(1);
    EXPECT_EQ(ctl<QLineEdit>("xlabel_entry")->placeholderText(), "Intensity (a.u.)");
    s().plot_button()->click();
    EXPECT_TRUE(dialogs->messages().empty());
    auto line = data_curve(figure());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->xdata().size(), 3u);
    EXPECT_EQ(line->ydata().front(), 265.5);               // Y = Canal 2 against itself, sorted
    EXPECT_EQ(figure().axes().back()->xaxis().label, "");  // a hint, not a label

    // A file without a header gives the plain hints back; one column reads against its index.
    open(write("contagens.txt", "12\n15\n9\n"));
    EXPECT_EQ(ctl<QLineEdit>("xlabel_entry")->placeholderText(), "índice da amostra");
    EXPECT_EQ(ctl<QLineEdit>("ylabel_entry")->placeholderText(), "Rótulo Y");
    EXPECT_EQ(ctl<QLabel>("file_info_label")->text(),
              "3 linhas lidas (uma coluna: X é o índice da amostra)");
    s().plot_button()->click();
    line = data_curve(figure());
    ASSERT_NE(line, nullptr);
    // The index counts from 0, so three values lie at 0, 1 and 2, and Y keeps the order of the
    // file.
    EXPECT_EQ(line->xdata(), (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(line->ydata(), (std::vector<double>{12, 15, 9}));
}

TEST_F(ExperimentalPlotTest, FailedOrCancelledImportKeepsThePreviousData) {
    const QString good = write("a.txt", "1 2\n2 3\n");
    open(good);
    dialogs->clear();
    // A file with text but no numbers has nothing to plot, so the import fails with one error box.
    open(write("vazio.txt", "sem números aqui\n"));
    const auto m = dialogs->messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, "Erro ao abrir arquivo");
    EXPECT_TRUE(m[0].text.startsWith("Falha na Extração de Dados: ")) << m[0].text.toStdString();
    ctl<QPushButton>("load_data_btn")->click();  // cancelled
    // After a failure and a cancellation the path, the label and the selectors must all still
    // describe a.txt; a mix of old and new state would plot the wrong data.
    EXPECT_EQ(plot().data_file(), good);
    EXPECT_EQ(ctl<QLabel>("file_label")->text(), "a.txt");
    EXPECT_EQ(ctl<QComboBox>("col_y_selector")->currentText(), "Canal 2");
}

TEST_F(ExperimentalPlotTest, ExampleFilesPlot) {
    QDir examples(VX_EXAMPLES);
    // Looks only at the files directly in the examples folder, not in its subfolders.
    const QStringList files =
        examples.entryList({"*.txt", "*.csv", "*.dat", "*.xlsx", "*.xls"}, QDir::Files);
    if (files.isEmpty()) GTEST_SKIP() << "no example files";
    for (const QString& f : files) {
        dialogs->clear();
        open(examples.filePath(f));
        s().plot_button()->click();
        EXPECT_TRUE(dialogs->messages().empty()) << f.toStdString();
        auto line = data_curve(figure());
        // Without a curve the next line would dereference null, so the whole test stops at the
        // first such file and names it.
        ASSERT_NE(line, nullptr) << f.toStdString();
        EXPECT_GT(line->xdata().size(), 1u) << f.toStdString();
    }
}

TEST_F(ExperimentalPlotTest, PreconditionWarnings) {
    s().plot_button()->click();
    open(write("a.txt", "1 2\n2 3\n"));
    // setEditText changes the text without choosing an item, so the check has to read the text and
    // not the current index. Both "--" and an empty text count as no column.
    ctl<QComboBox>("col_x_selector")->setEditText("--");
    s().plot_button()->click();
    ctl<QComboBox>("col_x_selector")->setEditText("Canal 1");
    ctl<QComboBox>("col_y_selector")->setEditText("");
    s().plot_button()->click();
    // One entry per click, in order: the missing file is reported first, then each missing column.
    // The draw must stop at the warning, which is why no axes exists afterwards.
    EXPECT_EQ(messages(), (std::vector<QString>{"Aviso|Carregue um arquivo de dados primeiro.",
                                                "Aviso|Selecione as colunas X e Y.",
                                                "Aviso|Selecione as colunas X e Y."}));
    EXPECT_TRUE(figure().axes().empty());
}

TEST_F(ExperimentalPlotTest, UnknownColumnEndsInThePlotErrorBox) {
    open(write("a.txt", "1 2\n2 3\n"));
    // The text is not empty, so it passes the check for missing columns and fails only inside the
    // draw. That gives the error box instead of a warning.
    ctl<QComboBox>("col_y_selector")->setEditText("Canal 9");
    s().plot_button()->click();
    const auto m = dialogs->messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, "Erro na Plotagem");
    EXPECT_TRUE(m[0].text.contains("Colunas inválidas ou arquivo não carregado."));
    // The Portuguese message comes first; the trace only behind the details button.
    EXPECT_TRUE(m[0].text.startsWith("Não foi possível gerar o gráfico:\n"));
    EXPECT_FALSE(m[0].text.contains("Traceback"));
    // The details name the step that failed, while the visible text stays free of it.
    EXPECT_TRUE(m[0].details.contains("draw_experimental"));
    EXPECT_FALSE(m[0].details.contains("Traceback"));
}

TEST_F(ExperimentalPlotTest, DataCurveFollowsTheFormatControls) {
    // The rows are out of order on purpose: X and Y must be sorted together, so that 1 stays with
    // 10 and 3 with 30.
    open(write("a.txt", "3 30\n1 10\n2 20\n"));
    ctl<QLineEdit>("legend_label")->setText("Amostra 1");
    ctl<SliderRow>("exp_marker_size")->set_value(10);
    s().plot_button()->click();
    auto line = data_curve(figure());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->xdata(), (std::vector<double>{1, 2, 3}));  // sorted by X
    EXPECT_EQ(line->ydata(), (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(line->label(), "Amostra 1");
    EXPECT_EQ(line->zorder(), 3);
    // The tolerance lets a double-click near the curve pick it. Dragging depends on it: a curve
    // drawn without one does not start to move.
    EXPECT_EQ(line->picker(), 8.0);
    EXPECT_EQ(line->markersize(), 10);
    EXPECT_DOUBLE_EQ(line->linewidth(), ctl<SliderRow>("linewidth_slider")->value());
    EXPECT_EQ(line->linestyle(), fig::LineStyle::Solid);
    EXPECT_EQ(line->marker(), fig::Marker::None);

    // The first three fields are typed into the controls, the others are expected on the curve.
    // extra_width is added to the value of the width slider.
    struct Case {
        QString style, marker, fit;
        fig::LineStyle ls;
        fig::Marker mk;
        double extra_width;
    };
    // With neither line nor marker the data would be invisible, so the first case falls back to
    // circles, while a chosen star is kept. Both texts that contain "Lente Térmica" widen the
    // curve by 1.2, even the one that looks like a list heading; "Linear" adds nothing. Unknown
    // texts end as a solid line without markers.
    const std::vector<Case> cases = {
        {"Sem linha (pontos)", "Nenhum", "Nenhum", fig::LineStyle::None, fig::Marker::Circle, 0},
        {"Sem linha (pontos)", "Estrela  ★", "Linear", fig::LineStyle::None, fig::Marker::Star, 0},
        {"Tracejada  ─ ─ ─", "Diamante ◆", "Lente Térmica (Shen)", fig::LineStyle::Dashed,
         fig::Marker::Diamond, 1.2},
        {"Traço-Ponto ─·─·", "X        ✕", "── Lente Térmica ────────", fig::LineStyle::DashDot,
         fig::Marker::Cross, 1.2},
        {"qualquer", "outro", "Nenhum", fig::LineStyle::Solid, fig::Marker::None, 0},
    };
    for (const Case& c : cases) {
        ctl<QComboBox>("exp_line_style")->setEditText(c.style);
        ctl<QComboBox>("exp_marker")->setEditText(c.marker);
        ctl<QComboBox>("fit_type")->setEditText(c.fit);
        dialogs->clear();
        s().plot_button()->click();
        auto l = data_curve(figure());
        ASSERT_NE(l, nullptr) << c.style.toStdString();
        EXPECT_EQ(l->linestyle(), c.ls) << c.style.toStdString();
        EXPECT_EQ(l->marker(), c.mk) << c.marker.toStdString();
        // The slider value is read again for the comparison; the small tolerance covers the
        // rounding of the sum.
        EXPECT_NEAR(l->linewidth(), ctl<SliderRow>("linewidth_slider")->value() + c.extra_width,
                    1e-12)
            << c.fit.toStdString();
    }
}

TEST_F(ExperimentalPlotTest, RedDataColoursBecomeBlue) {
    open(write("a.txt", "1 2\n2 3\n"));
    struct Case {
        QString typed;
        std::string drawn;
    };
    // Red, crimson and #e74c3c, even with spaces around it, are drawn as #2980b9. Salmon, tomato
    // and maroon keep their own values, so the guard does not take every reddish colour.
    const std::vector<Case> cases = {
        {"red", "#2980b9"},     {"crimson", "#2980b9"}, {" #e74c3c ", "#2980b9"},
        {"salmon", "#fa8072"},  {"tomato", "#ff6347"},  {"maroon", "#800000"},
        {"#2ca02c", "#2ca02c"},
    };
    for (const Case& c : cases) {
        ctl<QLineEdit>("exp_color_entry")->setText(c.typed);
        s().plot_button()->click();
        EXPECT_EQ(data_curve(figure())->color().hex(), c.drawn) << c.typed.toStdString();
    }
    // The automatic colours skip the red of the cycle: the fourth overlaid curve is not red.
    ctl<QLineEdit>("exp_color_entry")->clear();
    // With the overlay on, earlier curves stay in the axes, so the automatic colours advance with
    // each click and the loop can check all the lines together.
    ctl<QCheckBox>("overlay_mode")->setChecked(true);
    for (int i = 0; i < 4; ++i) s().plot_button()->click();
    for (const auto& l : figure().axes().back()->lines()) EXPECT_NE(l->color().hex(), "#d62728");
    EXPECT_TRUE(dialogs->messages().empty());
    // A text that is no colour fails the draw.
    ctl<QLineEdit>("exp_color_entry")->setText("nãoécor");
    s().plot_button()->click();
    const auto m = dialogs->messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].title, "Erro na Plotagem");
}

TEST_F(ExperimentalPlotTest, ClippingKeepsTheClosedRange) {
    // Eleven points at x = 0, 1, ... 10, so the clipped result can be listed exactly.
    open(write_curve("a.txt", 11, 0, 10, [](double x) { return x; }));
    ctl<QCheckBox>("apply_limits_exp")->setChecked(true);
    ctl<QLineEdit>("xmin")->setText("2");
    // The spaces around the number must be ignored. Both ends belong to the range: 2..5 keeps 2,
    // 3, 4 and 5.
    ctl<QLineEdit>("xmax")->setText(" 5 ");
    s().plot_button()->click();
    EXPECT_EQ(data_curve(figure())->xdata(), (std::vector<double>{2, 3, 4, 5}));
    ctl<QLineEdit>("xmax")->setText("cinco");  // not a number: unclipped, silently
    s().plot_button()->click();
    // One unreadable limit drops the whole clipping. The lower limit still says 2, yet all 11
    // points come back.
    EXPECT_EQ(data_curve(figure())->xdata().size(), 11u);
    // No x is both at least 8 and at most 3. The curve is still created, only without points, so
    // data_curve() returns a line and not null.
    ctl<QLineEdit>("xmin")->setText("8");  // an empty range draws empty axes
    ctl<QLineEdit>("xmax")->setText("3");
    s().plot_button()->click();
    EXPECT_TRUE(data_curve(figure())->xdata().empty());
    EXPECT_TRUE(dialogs->messages().empty());
    ctl<QComboBox>("norm_type")
        ->setEditText("Pico  (÷ Máximo)");  // ...but a normalisation cannot run on it
    // Dividing by the maximum needs at least one point. The same empty range that was drawn
    // silently before now ends in exactly one error box.
    s().plot_button()->click();
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0].title, "Erro na Plotagem");
}

}  // namespace
}  // namespace vx::test
