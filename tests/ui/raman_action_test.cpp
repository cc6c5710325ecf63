// The Raman deconvolution action: its figure, legend and parameter box, and its warning and
// error boxes, driven through the panel's button with scripted dialogs.
#include <fmt/format.h>

#include <QComboBox>
#include <cmath>
#include <filesystem>

#include "core/experimental_engine.h"
#include "ui/annotations/text_manager.h"
#include "workspace_fixture.h"

using namespace vx;

namespace {

// Indexed by component number from 0, in the order the components are drawn.
// EightPeaksOnThreeEachInItsOwnColour reads entries 0 to 7, so raising the limit of eight peaks
// needs more entries here.
const std::vector<std::string> COMPONENT_COLORS = {"#3498db", "#27ae60", "#e67e22", "#8e44ad",
                                                   "#16a085", "#d35400", "#2980b9", "#b7950b"};

// Sums three Lorentzians, where a is the height, c the centre and g the half width at half height.
// For the first one, x = 300 gives 1000 and x = 308 gives 1000 * 64 / (64 + 64) = 500. The tests
// further down rely on the centres 300, 450 and 620 and on the height of 1000.
double three_peaks(double x) {
    auto lor = [](double at, double a, double c, double g) {
        return a * g * g / ((at - c) * (at - c) + g * g);
    };
    return lor(x, 1000, 300, 8) + lor(x, 600, 450, 12) + lor(x, 300, 620, 6);
}

class RamanAction : public test::Workspace {
  protected:
    void open_spectrum() { open(write_curve("spectrum.txt", 120, 200, 700, three_peaks)); }
    // Types both values as text, so a test can enter counts that the list does not offer. The
    // background and range fields are left as they stand, so a second call in the same test runs
    // with whatever the first one used unless the test resets them. The click runs its handler
    // before returning, so messages and figure can be read at once.
    void deconvolve(const QString& n, const QString& shape = "Lorentziano") {
        ctl<QComboBox>("raman_n_peaks")->setEditText(n);
        ctl<QComboBox>("raman_peak_type")->setEditText(shape);
        ctl<QPushButton>("raman_deconv_btn")->click();
    }
    // EXPECT is used because the fatal ASSERT macros cannot appear in a function that returns a
    // value. A wrong count is therefore reported, and the first axes are still handed back.
    fig::AxesPtr only_axes() {
        EXPECT_EQ(figure().axes().size(), 1u);
        return figure().first_axes();
    }
    // The engine's result on the raw columns, to compare the drawing with.
    DeconvolutionResult expected(int n, const std::string& shape) {
        // Reads the columns straight from the engine and passes no options, so the result matches
        // a drawing made with the section's background and range at their defaults. Tests that
        // change those compare with other values.
        auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
        return ExperimentalEngine::raman_deconvolution(x, y, n, shape);
    }
    // Filters on kind() before the static cast, which does no check of its own. Drawing order is
    // kept, so element i belongs to component i, the line at index 2 + i.
    static std::vector<std::shared_ptr<fig::FillBetween>> fills(const fig::Axes& ax) {
        std::vector<std::shared_ptr<fig::FillBetween>> r;
        for (const auto& a : ax.artists())
            if (a->kind() == fig::ArtistKind::Fill)
                r.push_back(std::static_pointer_cast<fig::FillBetween>(a));
        return r;
    }
};

TEST_F(RamanAction, PanelSectionDefaults) {
    // Eight entries match the upper clamp tested in TypedPeakCounts and the eight colours above.
    EXPECT_EQ(ctl<QComboBox>("raman_n_peaks")->count(), 8);
    EXPECT_EQ(ctl<QComboBox>("raman_n_peaks")->currentText(), "2");
    EXPECT_TRUE(ctl<QComboBox>("raman_n_peaks")->isEditable());
    EXPECT_EQ(ctl<QComboBox>("raman_peak_type")->currentText(), "Lorentziano");
    EXPECT_EQ(ctl<QComboBox>("raman_peak_type")->itemText(2), "Pseudo-Voigt");
    EXPECT_EQ(ctl<QPushButton>("raman_deconv_btn")->text(), "🔬  Deconvolver Picos");
}

TEST_F(RamanAction, NoFileWarnsAndLeavesTheFigure) {
    // A subplot is put in place first so that there is something to lose: the same axes object
    // must still be there after the refused click.
    auto ax = figure().add_subplot();
    ctl<QPushButton>("raman_deconv_btn")->click();
    // A message is compared as title and text joined by a bar, so this checks both the kind of box
    // and its wording.
    EXPECT_EQ(messages(), std::vector<QString>{"Aviso|Carregue um arquivo de dados primeiro."});
    ASSERT_EQ(figure().axes().size(), 1u);
    EXPECT_EQ(figure().first_axes(), ax);
}

TEST_F(RamanAction, ThreePeaksFigureLegendAndBox) {
    open_spectrum();
    // Pre-processing of the plot must not reach the deconvolved data.
    ctl<QComboBox>("norm_type")->setCurrentText("Pico  (÷ Máximo)");
    // With normalisation, baseline and smoothing all switched on, the y values below must still
    // equal the raw column. Had any of them leaked in, the comparison with get_data_xy would fail.
    ctl<QCheckBox>("apply_baseline")->setChecked(true);
    ctl<QCheckBox>("apply_smooth")->setChecked(true);
    deconvolve("3");
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
    auto ax = only_axes();
    const DeconvolutionResult r = expected(3, "Lorentziano");

    const auto lines = ax->lines();
    // Fatal on mismatch because the fixed indices below depend on it: 0 is the data, 1 the sum,
    // and 2 onwards the components.
    ASSERT_EQ(lines.size(), 5u);  // data, sum, three components
    const auto& data = *lines[0];
    EXPECT_EQ(data.label(), "Dados");
    EXPECT_EQ(data.linestyle(), fig::LineStyle::None);
    EXPECT_EQ(data.marker(), fig::Marker::Circle);
    EXPECT_DOUBLE_EQ(data.markersize(), 3);
    EXPECT_EQ(data.color().hex(), "#2c3e50");
    EXPECT_DOUBLE_EQ(data.alpha(), 0.6);
    EXPECT_DOUBLE_EQ(data.zorder(), 5);
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    ASSERT_EQ(data.ydata().size(), std::size_t(y.size()));
    for (Eigen::Index i = 0; i < y.size(); i += 11) EXPECT_DOUBLE_EQ(data.ydata()[i], y[i]);

    const auto& total = *lines[1];
    // The R² comes from a second run of the same fit on the same data, so the label can be
    // compared as exact text to four decimals.
    EXPECT_EQ(total.label(), fmt::format("Ajuste total  (R²={:.4f})", r.r2));
    EXPECT_EQ(total.color().hex(), "#e74c3c");
    EXPECT_DOUBLE_EQ(total.linewidth(), 2.5);
    EXPECT_DOUBLE_EQ(total.zorder(), 6);
    EXPECT_GT(r.r2, 0.999);

    const auto bands = fills(*ax);
    ASSERT_EQ(bands.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& c = *lines[2 + i];
        EXPECT_EQ(c.label(), fmt::format("Pico {}  (Lorentziano)", i + 1));
        EXPECT_EQ(c.linestyle(), fig::LineStyle::Dashed);
        EXPECT_DOUBLE_EQ(c.linewidth(), 1.5);
        EXPECT_EQ(c.color().hex(), COMPONENT_COLORS[i]);
        EXPECT_EQ(bands[i]->facecolor().hex(), COMPONENT_COLORS[i]);
        EXPECT_DOUBLE_EQ(bands[i]->alpha(), 0.25);
        // A band with a label of its own would put a second entry for the same peak in the legend.
        EXPECT_FALSE(bands[i]->has_legend_label());
    }
    // The legend lists exactly the labelled curves, bands excluded.
    std::vector<std::string> legend;
    for (const auto& h : ax->legend_handles()) legend.push_back(h->label());
    EXPECT_EQ(legend, (std::vector<std::string>{"Dados", total.label(), "Pico 1  (Lorentziano)",
                                                "Pico 2  (Lorentziano)", "Pico 3  (Lorentziano)"}));

    const auto texts = ax->texts();
    ASSERT_EQ(texts.size(), 2u);  // the parameters, then the table of bands
    const fig::Text& box = *texts[0];
    // Rebuilds the expected box from the engine's labels: the R² line first, then each label after
    // a line feed, with double blanks reduced to one.
    std::string want = fmt::format("R² = {:.5f}", r.r2);
    for (const auto& l : r.labels) {
        std::string one;
        for (std::size_t i = 0; i < l.size(); ++i) {
            one += l[i];
            // Skips the second blank of a pair, so "a  b" becomes "a b". A run of three would
            // still leave two, which the search for a double blank below would catch.
            if (l[i] == ' ' && i + 1 < l.size() && l[i + 1] == ' ') ++i;
        }
        want += "\n" + one;
    }
    EXPECT_EQ(box.text(), want);
    EXPECT_EQ(box.text().find("  "), std::string::npos);
    // Labels span two lines. The line feed inside them must survive the blank reduction, with a
    // single blank before the amplitude.
    EXPECT_NE(box.text().find("\n A="), std::string::npos);
    EXPECT_EQ(box.coords(), fig::Coords::Axes);
    // In a corner of the axes, above every curve, so no line strikes through its numbers.
    EXPECT_TRUE(box.x() == 0.02 || box.x() == 0.98);
    EXPECT_TRUE(box.y() == 0.02 || box.y() == 0.98);
    // The alignment follows the corner so that the text grows into the axes: a box at x = 0.02
    // starts there, one at 0.98 ends there, and the vertical alignment works the same way.
    EXPECT_EQ(box.ha(), box.x() < 0.5 ? fig::HAlign::Left : fig::HAlign::Right);
    EXPECT_EQ(box.va(), box.y() > 0.5 ? fig::VAlign::Top : fig::VAlign::Bottom);
    for (const auto& line : ax->lines()) EXPECT_GT(box.zorder(), line->zorder());
    EXPECT_EQ(box.family(), fig::FontFamily::Mono);
    EXPECT_DOUBLE_EQ(box.fontsize(), 8);
    // Fatal because the checks after it dereference the box.
    ASSERT_TRUE(box.bbox());
    EXPECT_EQ(box.bbox()->style, fig::BoxStyle::Round);
    EXPECT_DOUBLE_EQ(box.bbox()->pad, 0.4);
    EXPECT_DOUBLE_EQ(box.bbox()->alpha, 0.88);
    EXPECT_EQ(box.bbox()->edgecolor, "gray");
    EXPECT_TRUE(ax->get_legend());  // apply_style built it

    // The bands with their standard errors, in another corner, also above the curves.
    const fig::Text& table = *texts[1];
    EXPECT_EQ(table.text(), r.band_table);
    // One line feed per band: three here, and eight in the test with eight peaks.
    EXPECT_EQ(std::count(table.text().begin(), table.text().end(), '\n'), 3);
    // Sharing one coordinate is allowed, as with two corners on the same side. Sharing both would
    // stack the two texts on each other.
    EXPECT_FALSE(table.x() == box.x() && table.y() == box.y());
    EXPECT_EQ(table.ha(), table.x() < 0.5 ? fig::HAlign::Left : fig::HAlign::Right);
    for (const auto& line : ax->lines()) EXPECT_GT(table.zorder(), line->zorder());
    EXPECT_EQ(table.family(), fig::FontFamily::Mono);
}

// Asks for more components than the data has peaks. The surplus ones must still be drawn, labelled
// and coloured, giving 2 + 8 = 10 lines.
TEST_F(RamanAction, EightPeaksOnThreeEachInItsOwnColour) {
    open_spectrum();
    deconvolve("8", "Gaussiano");
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
    auto ax = only_axes();
    const auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 10u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(lines[2 + i]->label(), fmt::format("Pico {}  (Gaussiano)", i + 1));
        EXPECT_EQ(lines[2 + i]->color().hex(), COMPONENT_COLORS[i]);
    }
    EXPECT_EQ(fills(*ax).size(), 8u);
    EXPECT_EQ(std::count(ax->texts()[0]->text().begin(), ax->texts()[0]->text().end(), '\n'),
              2 * 8);  // a line feed before each label and one inside it
    EXPECT_EQ(std::count(ax->texts()[1]->text().begin(), ax->texts()[1]->text().end(), '\n'), 8);
}

// A sloped background under three bands, handled each way the section offers.
double sloped(double x) {
    // At x = 300 the background is 200 + 0.8 * 300 = 440, so the first band tops out near 1440.
    // BackgroundChoices checks against the same slope and offset.
    return three_peaks(x) + 200 + 0.8 * x;
}

TEST_F(RamanAction, BackgroundChoices) {
    open(write_curve("sloped.txt", 500, 200, 700, sloped));
    // Taken before any deconvolution, as the raw reference for the corrected series and for the x
    // positions used below.
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    ASSERT_EQ(ctl<QComboBox>("raman_baseline")->currentText(), "Nenhuma (dados brutos)");
    EXPECT_EQ(ctl<QComboBox>("raman_baseline")->count(), RAMAN_BASELINES.size());

    // Fitted with the peaks: a background line, the components standing on it.
    ctl<QComboBox>("raman_baseline")->setCurrentText("Linear ajustada");
    deconvolve("3");
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
    auto ax = only_axes();
    auto lines = ax->lines();
    ASSERT_EQ(lines.size(), 6u);
    // The background line comes after the components, so the data, sum and component indices are
    // the same with or without it.
    const auto& bl = *lines[5];
    EXPECT_EQ(bl.label(), "Linha de base");
    for (std::size_t i = 0; i < bl.ydata().size(); i += 50)
        EXPECT_NEAR(bl.ydata()[i], 200 + 0.8 * bl.xdata()[i], 1.0);
    const auto comp = *lines[2];
    const auto top = std::max_element(comp.ydata().begin(), comp.ydata().end());
    EXPECT_NEAR(comp.xdata()[top - comp.ydata().begin()], 300, 1.0);
    // The component is drawn on top of the fitted background, so its maximum is 1000 + 440 = 1440
    // and not the bare height of 1000.
    EXPECT_NEAR(*top, 1000 + 200 + 0.8 * 300, 5.0);
    EXPECT_NE(lines[1]->label().find("R²=1.0000"), std::string::npos) << lines[1]->label();

    // The Analysis tab's correction first: the data drawn are its corrected series.
    ctl<QComboBox>("raman_baseline")->setCurrentText("Corrigida (aba Análise)");
    // The same method name goes to the panel and to correct_baseline below, so the drawn data must
    // match the engine's own correction point by point.
    ctl<QComboBox>("baseline_method")->setCurrentText(BASELINE_METHODS.front());
    deconvolve("3");
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
    const Array corrected =
        ExperimentalEngine::correct_baseline(x, y, BASELINE_METHODS.front().toStdString());
    lines = only_axes()->lines();
    // Back to five lines: this background is taken off before the fit, so there is no fitted one
    // to draw.
    ASSERT_EQ(lines.size(), 5u);
    for (Eigen::Index i = 0; i < x.size(); i += 37)
        EXPECT_DOUBLE_EQ(lines[0]->ydata()[i], corrected[i]);

    // The manual baseline: none marked is an error; marked points are taken off.
    ctl<QComboBox>("raman_baseline")->setCurrentText("Baseline manual");
    deconvolve("3");
    EXPECT_EQ(messages(), std::vector<QString>{"Erro na Deconvolução|Marque ao menos 2 pontos "
                                               "em \"Baseline Manual\" primeiro."});
    // Recorded messages stay until cleared. Without this the expected error above would make the
    // next emptiness check fail.
    dialogs->clear();
    // Both points, (200, 360) and (700, 760), lie exactly on the background added by sloped().
    // Subtracting the line through them must leave three_peaks() up to rounding, hence the
    // tolerance of 1e-9.
    plot().manual_baseline().set_points({{200, 200 + 0.8 * 200}, {700, 200 + 0.8 * 700}});
    deconvolve("3");
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
    lines = only_axes()->lines();
    for (Eigen::Index i = 0; i < x.size(); i += 37)
        EXPECT_NEAR(lines[0]->ydata()[i], three_peaks(x[i]), 1e-9);
}

// The fitted range: the section's limits, else the Graph tab's clipped X range.
TEST_F(RamanAction, FittingRange) {
    open_spectrum();
    // The window from 400 to 500 holds just the band at 450, so a single component has one clear
    // place to settle.
    ctl<QLineEdit>("raman_xmin")->setText("400");
    ctl<QLineEdit>("raman_xmax")->setText("500");
    deconvolve("1");
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
    auto data = only_axes()->lines()[0]->xdata();
    EXPECT_GE(*std::min_element(data.begin(), data.end()), 400);
    EXPECT_LE(*std::max_element(data.begin(), data.end()), 500);
    // Matches the start of the printed centre, leaving its decimals free.
    EXPECT_NE(only_axes()->texts()[0]->text().find("x₀=450"), std::string::npos);

    // The section's own limits take precedence, so they have to be blank before the Graph tab's
    // range can apply. The new range, 550 to 700, holds just the band at 620.
    ctl<QLineEdit>("raman_xmin")->clear();
    ctl<QLineEdit>("raman_xmax")->clear();
    ctl<QCheckBox>("apply_limits_exp")->setChecked(true);
    ctl<QLineEdit>("xmin")->setText("550");
    ctl<QLineEdit>("xmax")->setText("700");
    deconvolve("1");
    ASSERT_TRUE(messages().empty());
    data = only_axes()->lines()[0]->xdata();
    EXPECT_GE(*std::min_element(data.begin(), data.end()), 550);
    EXPECT_NE(only_axes()->texts()[0]->text().find("x₀=620"), std::string::npos);

    const auto before = figure().first_axes();
    // Text that is not a number must stop the action before it draws: the error quotes what was
    // typed and the axes from the last good fit stay.
    ctl<QLineEdit>("raman_xmax")->setText("seiscentos");
    deconvolve("1");
    EXPECT_EQ(messages(), std::vector<QString>{"Erro na Deconvolução|Limite do intervalo X "
                                               "inválido: 'seiscentos'."});
    EXPECT_EQ(figure().first_axes(), before);
}

// A fit stopped by its cap says so in the box.
TEST_F(RamanAction, NotConvergedIsMarked) {
    open_spectrum();
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    RamanOptions o;
    // Two evaluations are too few for a fit of three peaks, which forces the unconverged result.
    // It is then drawn directly, without the button, so that these options can be used.
    o.max_evaluations = 2;
    const auto r = ExperimentalEngine::raman_deconvolution(x, y, 3, "Lorentziano", o);
    ASSERT_FALSE(r.converged);
    plot()._draw_raman(r, "Lorentziano", false);
    const std::string& box = only_axes()->texts()[0]->text();
    // Cuts out what lies between the first line feed and the one before "Pico 1". In "R\nab\nPico
    // 1" the feeds are at 1 and 4, so it takes 4 - 1 - 1 = 2 characters from position 2, "ab". If
    // the notice were absent both searches would find the same feed, the length would wrap round
    // to the rest of the text, and the comparison would fail.
    EXPECT_EQ(box.substr(box.find('\n') + 1, box.find("\nPico 1") - box.find('\n') - 1),
              "Não convergiu: melhor ponto no limite de avaliações");
}

// The section's background and range are kept in projects; older projects, which lack them,
// load with the series as it is and the whole spectrum.
TEST_F(RamanAction, ProjectKeepsBackgroundAndRange) {
    ctl<QComboBox>("raman_baseline")->setCurrentText("Quadrática ajustada");
    ctl<QLineEdit>("raman_xmin")->setText("1000");
    ctl<QLineEdit>("raman_xmax")->setText("1800,5");
    const QString path = dir.filePath("raman.vnx");
    // The scripted answer has to be queued before the click, because the click opens the dialog
    // that takes it.
    dialogs->save_answers().push_back(path);
    ctl<QPushButton>("save_proj_btn")->click();
    // The fields are reset between saving and loading, so the values found afterwards can only
    // have come from the file.
    ctl<QComboBox>("raman_baseline")->setCurrentIndex(0);
    ctl<QLineEdit>("raman_xmin")->clear();
    ctl<QLineEdit>("raman_xmax")->clear();
    dialogs->open_answers().push_back(path);
    ctl<QPushButton>("load_proj_btn")->click();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(ctl<QComboBox>("raman_baseline")->currentText(), "Quadrática ajustada");
    EXPECT_EQ(ctl<QLineEdit>("raman_xmin")->text(), "1000");
    // The limit comes back as the text that was typed, decimal comma included.
    EXPECT_EQ(ctl<QLineEdit>("raman_xmax")->text(), "1800,5");

    // The first file lacks the section's keys; its "xmin" must not end up in raman_xmin. It is
    // loaded over the values restored above, so it also shows that loading resets them. The second
    // names a background that does not exist, which must give the default too.
    for (const QByteArray& old : {QByteArray(R"({"mode": "experimental", "xmin": "0"})"),
                                  QByteArray(R"({"raman_baseline": "inexistente"})")}) {
        dialogs->open_answers().push_back(write("antigo.vnx", old));
        ctl<QPushButton>("load_proj_btn")->click();
        EXPECT_EQ(ctl<QComboBox>("raman_baseline")->currentText(), "Nenhuma (dados brutos)");
        EXPECT_EQ(ctl<QLineEdit>("raman_xmin")->text(), "");
    }
}

// Typed counts: whole numbers (signs and blanks allowed) clamp to 1…8; anything else is refused.
TEST_F(RamanAction, TypedPeakCounts) {
    open_spectrum();
    struct Case {
        QString typed;
        // The count after clamping, so "-3" and "0" expect 1 and "12" expects 8.
        int components;  // 0: the error box
    } cases[] = {{"0", 1},   {" 1 ", 1},  {"-3", 1}, {"+2", 2}, {"12", 8},
                 {"2.5", 0}, {"dois", 0}, {"", 0},   {"-", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        s().plot_button()->click();  // an experimental plot to be kept or replaced
        const auto before = figure().first_axes();
        // Cleared after the plot click, so the messages checked below come from the deconvolution.
        dialogs->clear();
        deconvolve(c.typed, "Gaussiano");
        if (c.components == 0) {
            // The text is quoted as typed, so an empty entry shows as a pair of quotes with
            // nothing between them.
            EXPECT_EQ(messages(),
                      std::vector<QString>{"Erro na Deconvolução|Número de picos inválido: '" +
                                           c.typed + "'."});
            EXPECT_EQ(figure().first_axes(), before);
        } else {
            EXPECT_TRUE(messages().empty());
            // Bands are counted because there is one per component, with no allowance needed for
            // the data and sum lines.
            EXPECT_EQ(fills(*only_axes()).size(), std::size_t(c.components));
        }
    }
}

TEST_F(RamanAction, ColumnAndFitErrorsLeaveTheFigure) {
    open_spectrum();
    s().plot_button()->click();
    const auto before = figure().first_axes();
    // Names a column the two-column file does not have, so the action fails on the column lookup,
    // before any fit.
    ctl<QComboBox>("col_y_selector")->setEditText("Canal 7");
    deconvolve("2");
    EXPECT_EQ(messages(), std::vector<QString>{
                              "Erro na Deconvolução|Colunas inválidas ou arquivo não carregado."});
    EXPECT_EQ(figure().first_axes(), before);

    // Two samples cannot carry three parameters: both fits fail.
    dialogs->clear();
    open(write("two.txt", "1 5\n2 7\n"));
    deconvolve("1");
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0].title, "Erro na Deconvolução");
    // Checks the prefix alone, since the rest is the fit's own reason. It also tells this failure
    // from the column error above, so opening the new file must have put a usable column back in
    // the selector.
    EXPECT_TRUE(dialogs->messages()[0].text.startsWith("Deconvolução falhou: "))
        << dialogs->messages()[0].text.toStdString();
    EXPECT_EQ(figure().first_axes(), before);
}

TEST_F(RamanAction, ExampleSpectrum) {
    open(QString(VX_EXAMPLES) + "/raman_spectrum.csv");
    deconvolve("3", "Pseudo-Voigt");
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
    auto ax = only_axes();
    ASSERT_EQ(ax->lines().size(), 5u);
    EXPECT_EQ(ax->lines()[2]->label(), "Pico 1  (Pseudo-Voigt)");
    // Five label=value pairs per peak in the box, after "R² = "; the parameters the fit held on
    // a bound are named on lines of their own.
    std::string box;
    // Lines about parameters held on a bound are dropped so that they cannot add to the count of
    // equals signs, which is 1 + 3 * 5 = 16.
    for (const QString& line : QString::fromStdString(ax->texts()[0]->text()).split('\n'))
        if (!line.startsWith("No limite:")) box += line.toStdString() + "\n";
    EXPECT_EQ(std::count(box.begin(), box.end(), '='), 1 + 3 * 5);
    EXPECT_NE(ax->texts()[0]->text().find("\n⚠ Pico"), std::string::npos);
}

// Windows of the shared real spectra around known bands: each drawn component peaks at its band.
TEST_F(RamanAction, RealSpectraBands) {
    const std::string spectra = std::string(VX_SHARED_DATA) + "/raman/";
    // The spectra live outside the test's own data, so a machine without them skips the test and
    // does not fail it.
    if (!std::filesystem::exists(spectra)) GTEST_SKIP() << "no shared Raman spectra";
    struct Band {
        const char* file;
        double lo, hi;
        // Must be in ascending order, as the positions found are sorted before being compared one
        // by one. Its size is also the number of peaks asked for.
        std::vector<double> centres;
    } bands[] = {
        {"Quartz__R040031__Raman__532__0__unoriented__Raman_Data_Processed__26343.txt",
         420,
         510,
         {464}},
        {"polystyrene.txt", 985, 1045, {1001, 1031}},
    };
    for (const Band& b : bands) {
        SCOPED_TRACE(b.file);
        const DataTable t = ExperimentalEngine::read_data_file(spectra + b.file);
        QByteArray rows;
        // Keeps the samples inside the window, both ends included, and writes them with 17
        // significant digits, enough for a double to be read back unchanged.
        for (Eigen::Index i = 0; i < t.column(0).size(); ++i)
            if (t.column(0)[i] >= b.lo && t.column(0)[i] <= b.hi)
                rows += QByteArray::number(t.column(0)[i], 'g', 17) + " " +
                        QByteArray::number(t.column(1)[i], 'g', 17) + "\n";
        dialogs->clear();
        open(write("window.txt", rows));
        deconvolve(QString::number(b.centres.size()));
        ASSERT_TRUE(messages().empty()) << messages().front().toStdString();
        const auto lines = only_axes()->lines();
        ASSERT_EQ(lines.size(), 2 + b.centres.size());
        std::vector<double> found;
        for (std::size_t k = 2; k < lines.size(); ++k) {
            const auto& yv = lines[k]->ydata();
            // Takes the x of the highest sample of the component, so the position is no finer than
            // the spacing of the data.
            found.push_back(lines[k]->xdata()[std::max_element(yv.begin(), yv.end()) - yv.begin()]);
        }
        // Makes the comparison independent of the order in which the fit numbers its peaks.
        std::sort(found.begin(), found.end());
        for (std::size_t k = 0; k < found.size(); ++k) EXPECT_NEAR(found[k], b.centres[k], 3);
    }
}

// The deconvolution is a one-off view: text boxes are not drawn on it, and come back with the
// next experimental plot.
TEST_F(RamanAction, TextBoxesStayOffTheViewAndComeBack) {
    open_spectrum();
    s().plot_button()->click();
    plot().text_manager()->add_box(figure().first_axes());
    // Plots again so that the count is taken from a full redraw with the box, the same situation
    // as the last plot below.
    s().plot_button()->click();
    const std::size_t texts_with_box = figure().first_axes()->texts().size();
    ASSERT_GE(texts_with_box, 1u);
    deconvolve("2");
    ASSERT_TRUE(messages().empty());
    EXPECT_EQ(only_axes()->texts().size(), 2u);  // the parameter boxes alone
    // The box is left off the drawing but stays with the text manager, which is what lets the next
    // plot bring it back.
    EXPECT_EQ(plot().text_manager()->boxes().size(), 1u);
    s().plot_button()->click();
    EXPECT_EQ(figure().first_axes()->texts().size(), texts_with_box);
}

}  // namespace
