// The analysis stages of the experimental plot, the fit overlays and the total area.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <cmath>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using AnalysisTest = Workspace;

// The map only views the vector's storage; returning an Array copies the values out, so the result
// stays valid after the vector, or the line it came from, is gone.
Array to_array(const std::vector<double>& v) {
    return Eigen::Map<const Array>(v.data(), Eigen::Index(v.size()));
}

// Looks only in the last axes and returns the first line whose label starts with the prefix, or
// null when there are no axes or no match. A prefix is enough for labels that end in a data name
// or a number, such as "Shen (R²=". With several fits drawn, "Fit: " gives the earliest, so a
// later one needs its full label.
std::shared_ptr<fig::Line2D> line_labelled(fig::Figure& f, const std::string& prefix) {
    if (f.axes().empty()) return nullptr;
    for (auto& l : f.axes().back()->lines())
        if (l->label().rfind(prefix, 0) == 0) return l;
    return nullptr;
}

// A peak of height 5 at x = 2 with σ = 0.5 on an offset of 0.3, so the top is 5.3. On the files'
// range from 0 to 4 the peak is centred and both upper corners stay empty.
double gauss(double x) {
    return 5 * std::exp(-(x - 2) * (x - 2) / (2 * 0.5 * 0.5)) + 0.3;
}

TEST_F(AnalysisTest, Normalisations) {
    // y = 2 - 3x² on [0, 1]: from 2 down to -1, area 1.
    open(write_curve("a.txt", 21, 0, 1, [](double x) { return 2 - 3 * x * x; }));
    const Array x = Array::LinSpaced(21, 0, 1);
    const Array y = 2 - 3 * x.square();
    // The divisor comes from the engine's own integral, so the area case checks the division and
    // not the integration rule.
    const double area = plot().exp_engine()->calculate_integral(x, y);
    struct Case {
        QString norm;
        Array expected;
    };
    // The deviation divides by n, not n - 1. With 21 samples the other form would be larger by
    // √(21/20), about 2.5 %, far outside the 1e-12 tolerance below.
    const double mu = y.mean(), sd = std::sqrt((y - mu).square().mean());
    const std::vector<Case> cases = {
        {"Nenhuma", y},
        {"Pico  (÷ Máximo)", y / 2.0},
        {"Área  (÷ Integral)", y / area},
        {"Min-Max  ([0, 1])", (y + 1) / 3},
        {"Z-Score  (μ=0, σ=1)", (y - mu) / sd},
    };
    for (const Case& c : cases) {
        ctl<QComboBox>("norm_type")->setEditText(c.norm);
        s().plot_button()->click();
        auto line = line_labelled(figure(), "Dados");
        ASSERT_NE(line, nullptr);
        // isApprox compares the norm of the difference with the norms of the arrays, so the
        // tolerance is relative and covers the whole curve at once.
        EXPECT_TRUE(to_array(line->ydata()).isApprox(c.expected, 1e-12)) << c.norm.toStdString();
    }
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(AnalysisTest, NegativeAreaInvertsAndFlatSignalsStay) {
    // The area keeps its sign: here it is -1/3, so dividing by it turns the whole curve positive.
    open(write_curve("neg.txt", 21, 0, 1, [](double x) { return -x * x; }));
    ctl<QComboBox>("norm_type")->setEditText("Área  (÷ Integral)");
    s().plot_button()->click();
    auto line = line_labelled(figure(), "Dados");
    EXPECT_NEAR(line->ydata().back(), 3.0, 1e-9);  // -1 / (-1/3)
    // A constant signal has zero deviation and zero range, so both normalisations would divide by
    // zero. The data must come through unchanged, at 4.
    open(write_curve("flat.txt", 21, 0, 1, [](double) { return 4.0; }));
    for (const QString n : {"Z-Score  (μ=0, σ=1)", "Min-Max  ([0, 1])"}) {
        ctl<QComboBox>("norm_type")->setEditText(n);
        s().plot_button()->click();
        EXPECT_EQ(line_labelled(figure(), "Dados")->ydata().front(), 4.0) << n.toStdString();
    }
}

TEST_F(AnalysisTest, BaselineAndSmoothingStages) {
    open(write_curve("a.txt", 201, 0, 4, [](double x) { return gauss(x) + 0.8 * x; }));
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    ctl<QCheckBox>("apply_baseline")->setChecked(true);
    ctl<QComboBox>("baseline_method")->setEditText("ALS  (Asymmetric Least Squares)");
    ctl<QLineEdit>("baseline_lambda")->setText("");  // empty: 100000
    s().plot_button()->click();
    const Array als =
        plot().exp_engine()->correct_baseline(x, y, "ALS  (Asymmetric Least Squares)", 100000.0);
    // The curve must equal a direct engine call with λ = 100000, which pins the default used for
    // the empty entry.
    EXPECT_TRUE(to_array(line_labelled(figure(), "Dados")->ydata()).isApprox(als));
    ctl<QLineEdit>("baseline_lambda")
        ->setText("muito");  // not a number: the stage is skipped silently
    s().plot_button()->click();
    // A skipped stage hands on its input, so the curve is the file's column again, and the check
    // at the end shows that no dialog appeared.
    EXPECT_TRUE(to_array(line_labelled(figure(), "Dados")->ydata()).isApprox(y));
    // The baseline stage goes off before smoothing goes on, so that the smoothed curve can be
    // compared with the smoothing of the raw y alone.
    ctl<QCheckBox>("apply_baseline")->setChecked(false);

    ctl<QCheckBox>("apply_smooth")->setChecked(true);
    ctl<SliderRow>("smooth_window")->set_value(21);
    s().plot_button()->click();
    EXPECT_TRUE(to_array(line_labelled(figure(), "Dados")->ydata())
                    .isApprox(plot().exp_engine()->smooth_data(y, 21)));
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(AnalysisTest, StageErrorsEndTheDrawInThePlotErrorBox) {
    open(write("quatro.txt", "0 1\n1 3\n2 2\n3 5\n"));
    ctl<QCheckBox>("apply_smooth")->setChecked(true);  // four samples cannot be smoothed
    s().plot_button()->click();
    // Smoothing has to be off for the second draw; otherwise its own error could stand in for the
    // derivative's.
    ctl<QCheckBox>("apply_smooth")->setChecked(false);
    ctl<QCheckBox>("apply_limits_exp")->setChecked(true);  // one sample has no derivative
    // Equal limits keep the sample lying exactly on them: of x = 0, 1, 2, 3 only x = 1 remains.
    ctl<QLineEdit>("xmin")->setText("1");
    ctl<QLineEdit>("xmax")->setText("1");
    ctl<QCheckBox>("show_derivative")->setChecked(true);
    s().plot_button()->click();
    const auto m = dialogs->messages();
    // The messages are not cleared between the draws, so two entries mean that each failed draw
    // reported exactly once.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].title, "Erro na Plotagem");
    EXPECT_EQ(m[1].title, "Erro na Plotagem");
}

TEST_F(AnalysisTest, NamedModelFitDrawsCurveAndResultBox) {
    open(write_curve("g.txt", 101, 0, 4, gauss));
    ctl<QCheckBox>("apply_limits_exp")->setChecked(true);
    // The samples are 0.04 apart, so neither limit falls on one: the first kept is 13 × 0.04 =
    // 0.52 and the last 87 × 0.04 = 3.48.
    ctl<QLineEdit>("xmin")->setText("0.5");
    ctl<QLineEdit>("xmax")->setText("3.5");
    ctl<QComboBox>("fit_type")->setEditText("Gaussiano");
    s().plot_button()->click();
    ASSERT_TRUE(dialogs->messages().empty());
    auto fit = line_labelled(figure(), "Fit: ");
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->label(), "Fit: Gaussiano (Dados)");
    EXPECT_EQ(fit->xdata().size(), 2000u);
    EXPECT_DOUBLE_EQ(fit->xdata().front(), 0.52);  // the clipped range, not the file's
    EXPECT_DOUBLE_EQ(fit->xdata().back(), 3.48);
    EXPECT_EQ(fit->linestyle(), fig::LineStyle::Dashed);
    EXPECT_EQ(fit->color().hex(), "#e74c3c");
    EXPECT_EQ(fit->linewidth(), 2.0);
    EXPECT_EQ(fit->zorder(), 6);
    auto texts = figure().axes().back()->texts();
    ASSERT_EQ(texts.size(), 1u);
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    const Array keep = x;  // same clip as the plot
    std::vector<double> cx, cy;
    for (Eigen::Index i = 0; i < x.size(); ++i)
        if (x[i] >= 0.5 && x[i] <= 3.5) cx.push_back(x[i]), cy.push_back(y[i]);
    // The same clipped samples are fitted directly, so the box can be compared with the text for
    // these very parameters. Fitting the whole file instead could change the numbers shown.
    FitResult r = plot().exp_engine()->apply_fit(to_array(cx), to_array(cy), "Gaussiano");
    ASSERT_TRUE(r.has_fit());
    // The result text as it always was, then the uncertainty lines.
    const std::string plain = ExperimentalEngine::format_result("Gaussiano", *r.params, *r.r2);
    EXPECT_EQ(texts[0]->text().substr(0, plain.size()), plain);
    EXPECT_EQ(texts[0]->text(), ExperimentalEngine::format_result("Gaussiano", r));
    EXPECT_EQ(texts[0]->coords(), fig::Coords::Axes);
    // In axes coordinates this is just inside the upper left corner, which the centred peak leaves
    // free.
    EXPECT_EQ(texts[0]->x(), 0.02);
    EXPECT_EQ(texts[0]->y(), 0.98);
    EXPECT_EQ(texts[0]->family(), fig::FontFamily::Mono);
    EXPECT_EQ(texts[0]->fontsize(), 9);
    ASSERT_TRUE(texts[0]->bbox().has_value());
    EXPECT_EQ(texts[0]->bbox()->edgecolor, "gray");
    EXPECT_EQ(texts[0]->bbox()->alpha, 0.88);
    EXPECT_GT(texts[0]->zorder(), fit->zorder());  // drawn above the curves
    // In overlay mode each new fit's box takes a corner of its own, and its curve names its data.
    ctl<QCheckBox>("overlay_mode")->setChecked(true);
    ctl<QLineEdit>("legend_label")->setText("Amostra B");
    s().plot_button()->click();
    texts = figure().axes().back()->texts();
    ASSERT_EQ(texts.size(), 2u);
    // Two boxes may share a row or a column, so only an equal x together with an equal y counts as
    // the same corner.
    EXPECT_FALSE(texts[1]->x() == texts[0]->x() && texts[1]->y() == texts[0]->y());
    EXPECT_NE(line_labelled(figure(), "Fit: Gaussiano (Amostra B)"), nullptr);
}

TEST_F(AnalysisTest, HeadingsDrawNoFitAndUnknownNamesSaySo) {
    open(write_curve("g.txt", 101, 0, 4, gauss));
    for (const QString choice : {"── Gaussianas ───────────", "Nenhum"}) {
        ctl<QComboBox>("fit_type")->setEditText(choice);
        s().plot_button()->click();
        EXPECT_EQ(line_labelled(figure(), "Fit: "), nullptr) << choice.toStdString();
        EXPECT_TRUE(figure().axes().back()->texts().empty());
    }
    // A typed name that is no model: no curve, but the result box's place and the status bar
    // say why, and the data stay drawn.
    ctl<QComboBox>("fit_type")->setEditText("Modelo Inexistente");
    s().plot_button()->click();
    EXPECT_EQ(line_labelled(figure(), "Fit: "), nullptr);
    const auto texts = figure().axes().back()->texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string said = "Ajuste não feito: o modelo \"Modelo Inexistente\" não existe.";
    EXPECT_EQ(texts[0]->text(), said);
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), said);
    // The data line is the only one left: the failure adds a text but no curve.
    EXPECT_EQ(figure().axes().back()->lines().size(), 1u);
    EXPECT_TRUE(dialogs->messages().empty());
}

TEST_F(AnalysisTest, SearchesDrawTheWinnerLikeANamedModel) {
    open(write_curve("g.txt", 101, 0, 4, gauss));
    for (const QString choice : {"Automático (Melhor Ajuste)", "Ajuste Inteligente (IA)"}) {
        ctl<QComboBox>("fit_type")->setEditText(choice);
        s().plot_button()->click();
        auto fit = line_labelled(figure(), "Fit: ");
        ASSERT_NE(fit, nullptr) << choice.toStdString();
        auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
        // The search is run again on the same columns; the name it returns is the winner's, and
        // the label must carry that name instead of the text chosen in the list.
        FitResult r = plot().exp_engine()->apply_fit(x, y, choice.toStdString());
        ASSERT_TRUE(r.name.has_value());
        EXPECT_EQ(fit->label(), "Fit: " + *r.name + " (Dados)");
        // indexOf gives -1 for a name that is not in the list, so this one comparison rejects both
        // an unknown winner and one of the first four entries.
        EXPECT_FALSE(FIT_MODELS.indexOf(QString::fromStdString(*r.name)) < 4);
        EXPECT_EQ(figure().axes().back()->texts().size(), 1u);
    }
}

TEST_F(AnalysisTest, DerivativeAndRunningIntegral) {
    open(write_curve("q.txt", 11, 0, 1, [](double x) { return x * x; }));
    ctl<QCheckBox>("show_derivative")->setChecked(true);
    ctl<QCheckBox>("show_integral")->setChecked(true);
    s().plot_button()->click();
    auto d = line_labelled(figure(), "d/dx");
    auto i = line_labelled(figure(), "∫y dx");
    ASSERT_NE(d, nullptr);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(d->linestyle(), fig::LineStyle::Dotted);
    EXPECT_EQ(d->color(), fig::to_color("purple"));
    EXPECT_EQ(i->linestyle(), fig::LineStyle::DashDot);
    EXPECT_EQ(i->color(), fig::to_color("green"));
    EXPECT_EQ(i->ydata().front(), 0.0);
    // The squares sum to 3.85; taking off half of each end value leaves 3.35, times 0.1 is 0.335.
    // The exact area is 1/3, so the tolerance tells the two apart.
    EXPECT_NEAR(i->ydata().back(), 0.335, 1e-12);  // trapezoids over 10 steps of 0.1
    // (0.36 - 0.16) / 0.2 = 1, which is also the exact slope, since a central difference has no
    // error on a parabola.
    EXPECT_NEAR(d->ydata()[5], 1.0, 1e-12);        // central difference at x = 0.5
    EXPECT_LT(d->zorder(), 3);
}

TEST_F(AnalysisTest, CompleteShenOverlay) {
    const double m = 1.0, V = 1.5;
    // The model works on arrays, so each time is wrapped in an array of one element and the single
    // result taken out.
    auto tl = [&](double t) {
        Array tt(1);
        tt << t;
        return ExperimentalEngine::m_thermal_lens_shen_full(tt, 2.0, 0.3, 0.004, m, m, V)[0];
    };
    open(write_curve("tl.txt", 300, 0, 0.1, tl));
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen Completo)");
    s().plot_button()->click();
    // The streamed message is evaluated only if the assertion fails, so front() is not called on
    // an empty list.
    ASSERT_TRUE(dialogs->messages().empty()) << messages().front().toStdString();
    auto fit = line_labelled(figure(), "Shen (R²=");
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->linestyle(), fig::LineStyle::Solid);
    EXPECT_EQ(fit->xdata().size(), 2000u);
    auto texts = figure().axes().back()->texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->fontsize(), 8.5);
    EXPECT_EQ(texts[0]->bbox()->edgecolor, "#2980b9");
    // The data curve is drawn 1.2 wider than the slider says.
    EXPECT_NEAR(line_labelled(figure(), "Dados")->linewidth(),
                ctl<SliderRow>("linewidth_slider")->value() + 1.2, 1e-12);

    // The batch section's M entry is read by name; a text that is not a number ends the draw.
    auto* M = s().control<QLineEdit>("batch_geo_M");
    if (!M) {
        // The entry is a child of the section, which deletes it, and its object name is what a
        // lookup by name finds.
        M = new QLineEdit(&s());
        M->setObjectName("batch_geo_M");
    }
    M->setText("abc");
    s().plot_button()->click();
    // No message had come before, so this one belongs to the draw with the bad entry.
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_EQ(dialogs->messages()[0].title, "Erro na Plotagem");
}

TEST_F(AnalysisTest, FailedShenFitShowsItsBoxAndTheDrawGoesOn) {
    open(write("flat.txt", "0 1\n1 1\n2 1\n"));
    ctl<QCheckBox>("apply_limits_exp")->setChecked(true);  // nothing left to fit
    // The samples end at x = 2, so a lower limit of 5 removes them all.
    ctl<QLineEdit>("xmin")->setText("5");
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen Completo)");
    ctl<QCheckBox>("show_integral")->setChecked(true);
    s().plot_button()->click();
    const auto m = dialogs->messages();
    ASSERT_EQ(m.size(), 1u);
    // The fit has an error title of its own, unlike the errors that end a draw; the integral
    // curve, checked below, shows that the later stages still ran.
    EXPECT_EQ(m[0].title, "Erro no ajuste Shen");
    EXPECT_EQ(m[0].text, "Ajuste Shen completo falhou em todos os pontos de partida.");
    EXPECT_NE(line_labelled(figure(), "∫y dx"), nullptr);
}

TEST_F(AnalysisTest, TotalAreaUsesTheRawColumnsFromEitherButton) {
    ctl<QPushButton>("calc_integral_btn")->click();  // no data: nothing at all
    EXPECT_TRUE(dialogs->calls().empty());
    open(write_curve("q.txt", 11, 0, 1, [](double x) { return x * x; }));
    ctl<QCheckBox>("apply_limits_exp")->setChecked(true);
    ctl<QLineEdit>("xmin")->setText("0.5");
    ctl<QComboBox>("norm_type")->setEditText("Pico  (÷ Máximo)");
    // Forgets whatever was recorded while the file was opened and the controls set, so that only
    // the two clicks count.
    dialogs->clear();
    ctl<QPushButton>("calc_integral_btn")->click();
    ctl<QPushButton>("calc_integral_graph_btn")->click();
    // Both buttons give 1/3, the area of the whole file. From 0.5 on it would be 7/24, about
    // 0.2917, so the limits play no part; nor is it the 0.335 of the running integral's
    // trapezoids.
    EXPECT_EQ(messages(), (std::vector<QString>{"Integral|∫ y dx  =  3.333333e-01",
                                                "Integral|∫ y dx  =  3.333333e-01"}));
    dialogs->clear();
    // A column name that does not exist in the file must give an error message, not an area.
    ctl<QComboBox>("col_x_selector")->setEditText("--");
    ctl<QPushButton>("calc_integral_btn")->click();
    EXPECT_EQ(messages(), std::vector<QString>{"Erro|Colunas inválidas ou arquivo não carregado."});
}

}  // namespace
}  // namespace vx::test
