// The error column of the Graph tab: error bars with the data, fits weighted by 1/σ², the
// residual panel, the confidence band, log axes from the Style tab, and the project keys that
// keep these choices (files written before them load with none chosen).
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <cmath>

#include "figure/errorbar.h"
#include "ui/project_file.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

using WeightedFitTest = Workspace;

// x, y = 3·exp(−x/2) + 0.2 with a wiggle, σ growing along x.
QByteArray decay_with_errors() {
    QByteArray text;
    for (int i = 0; i < 40; ++i) {
        const double x = 0.25 * i, sigma = 0.01 + 0.002 * i;
        const double y = 3 * std::exp(-x / 2) + 0.2 + sigma * std::sin(2.7 * i);
        text += QByteArray::number(x, 'g', 17) + " " + QByteArray::number(y, 'g', 17) + " " +
                QByteArray::number(sigma, 'g', 17) + "\n";
    }
    return text;
}

template <class T>
std::vector<std::shared_ptr<T>> artists_of(const fig::Axes& ax) {
    std::vector<std::shared_ptr<T>> out;
    for (const auto& a : ax.artists())
        if (auto t = std::dynamic_pointer_cast<T>(a)) out.push_back(t);
    return out;
}

TEST_F(WeightedFitTest, ErrorColumnDrawsBarsWeighsTheFitAndFillsThePanels) {
    open(write("decay.txt", decay_with_errors()));
    ASSERT_EQ(ctl<QComboBox>("col_err_selector")->currentText(), "--");
    ASSERT_EQ(ctl<QComboBox>("col_err_selector")->count(), 4);  // "--" and the three columns
    ctl<QComboBox>("col_err_selector")->setCurrentText("Canal 3");
    ctl<QComboBox>("fit_type")->setEditText("Exp. Decaimento");
    ctl<QCheckBox>("show_residuals")->setChecked(true);
    ctl<QCheckBox>("show_confidence")->setChecked(true);
    s().plot_button()->click();
    ASSERT_TRUE(dialogs->messages().empty()) << messages().front().toStdString();
    ASSERT_EQ(figure().axes().size(), 2u);
    fig::Axes& main = *figure().axes()[0];
    fig::Axes& residuals = *figure().axes()[1];
    // Bars of the chosen column with the data.
    const auto bars = artists_of<fig::ErrorBars>(main);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NEAR(bars[0]->yerr().front(), 0.01, 1e-15);
    EXPECT_NEAR(bars[0]->yerr().back(), 0.088, 1e-15);
    // The fit is the weighted one, and its box says so.
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    const Array sigma = plot().exp_engine()->get_data_xy("Canal 1", "Canal 3").second;
    const FitResult w = plot().exp_engine()->apply_fit(x, y, "Exp. Decaimento", &sigma);
    ASSERT_TRUE(w.has_fit());
    const auto texts = main.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->text(), ExperimentalEngine::format_result("Exp. Decaimento", w));
    EXPECT_NE(texts[0]->text().find("ponderado"), std::string::npos);
    // The band around the curve, the residuals of the weighted fit under it on the same X.
    EXPECT_EQ(artists_of<fig::FillBetween>(main).size(), 1u);
    const auto res_lines = residuals.lines();
    ASSERT_EQ(res_lines.size(), 2u);  // the zero line and the residuals
    const Array expect = y - (*w.function)(x, *w.params);
    ASSERT_EQ(res_lines[1]->ydata().size(), static_cast<size_t>(x.size()));
    for (Eigen::Index i = 0; i < x.size(); ++i)
        EXPECT_NEAR(res_lines[1]->ydata()[size_t(i)], expect[i], 1e-12);
    EXPECT_EQ(main.get_xlim(), residuals.get_xlim());
    EXPECT_EQ(residuals.xaxis().label, "");  // the style's label (empty) moved down
    EXPECT_EQ(residuals.yaxis().label, "Resíduos");
    settle();
}

TEST_F(WeightedFitTest, LogAxesFromTheStyleTabAndUnusableErrors) {
    open(write("decay.txt", decay_with_errors()));
    ctl<QCheckBox>("log_y")->setChecked(true);
    s().plot_button()->click();
    ASSERT_TRUE(dialogs->messages().empty());
    EXPECT_TRUE(figure().axes().back()->yscale_log());
    EXPECT_FALSE(figure().axes().back()->xscale_log());
    settle();
    // A column with a zero or negative σ cannot weigh a fit: said, nothing lost.
    open(write("bad.txt", "0 1 0.1\n1 2 0\n2 3 0.1\n3 4 0.1\n"));
    ctl<QComboBox>("col_err_selector")->setCurrentText("Canal 3");
    ctl<QComboBox>("fit_type")->setEditText("Linear");
    s().plot_button()->click();
    ASSERT_EQ(dialogs->messages().size(), 1u);
    EXPECT_NE(dialogs->messages()[0].text.indexOf("Erro Y"), -1);
    EXPECT_EQ(figure().axes().back()->lines().size(), 1u);  // the data are drawn
}

TEST_F(WeightedFitTest, ProjectKeepsTheChoicesAndOldFilesLoadWithout) {
    ctl<QComboBox>("col_err_selector")->addItem("Canal 3");
    ctl<QComboBox>("col_err_selector")->setCurrentText("Canal 3");
    ctl<QCheckBox>("log_x")->setChecked(true);
    ctl<QCheckBox>("show_residuals")->setChecked(true);
    const QByteArray text = project::write_project_text(s());
    EXPECT_NE(text.indexOf("\"col_err\": \"Canal 3\""), -1);
    ctl<QComboBox>("col_err_selector")->clear();
    ctl<QComboBox>("col_err_selector")->addItem("--");
    ctl<QCheckBox>("log_x")->setChecked(false);
    ctl<QCheckBox>("show_residuals")->setChecked(false);
    project::apply_project_text(s(), text);
    EXPECT_EQ(ctl<QComboBox>("col_err_selector")->currentText(),
              "Canal 3");  // kept for the file to come
    EXPECT_TRUE(ctl<QCheckBox>("log_x")->isChecked());
    EXPECT_TRUE(ctl<QCheckBox>("show_residuals")->isChecked());
    // A file from before the keys: nothing chosen.
    project::apply_project_text(s(), R"({"mode": "experimental", "title": "antigo"})");
    EXPECT_EQ(ctl<QComboBox>("col_err_selector")->currentText(), "--");
    EXPECT_FALSE(ctl<QCheckBox>("log_x")->isChecked());
    EXPECT_FALSE(ctl<QCheckBox>("show_residuals")->isChecked());
    // The chosen column stays chosen when a file that has it is opened.
    ctl<QComboBox>("col_err_selector")->addItem("Canal 3");
    ctl<QComboBox>("col_err_selector")->setCurrentText("Canal 3");
    open(write("decay.txt", decay_with_errors()));
    EXPECT_EQ(ctl<QComboBox>("col_err_selector")->currentText(), "Canal 3");
}

}  // namespace
}  // namespace vx::test

namespace vx::test {
namespace {

// The numbers of the last fit: parameters with errors, then x, y, σ, the curve and residuals,
// with a decimal point or a decimal comma.
TEST_F(WeightedFitTest, FitNumbersExportAsCsvInEitherDecimalStyle) {
    ctl<QPushButton>("export_fit_csv")->click();
    ASSERT_EQ(messages(), std::vector<QString>{"Aviso|Nenhum ajuste desenhado para exportar."});
    open(write("decay.txt", decay_with_errors()));
    ctl<QComboBox>("col_err_selector")->setCurrentText("Canal 3");
    ctl<QComboBox>("fit_type")->setEditText("Exp. Decaimento");
    s().plot_button()->click();
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    const Array sigma = plot().exp_engine()->get_data_xy("Canal 1", "Canal 3").second;
    const FitResult w = plot().exp_engine()->apply_fit(x, y, "Exp. Decaimento", &sigma);
    for (bool comma : {false, true}) {
        SCOPED_TRACE(comma);
        dialogs->clear();
        const QString path = dir.filePath(comma ? "ajuste_virgula.csv" : "ajuste.csv");
        dialogs->save_answers().push_back(path);
        dialogs->question_answers().push_back(comma);
        ctl<QPushButton>("export_fit_csv")->click();
        ASSERT_EQ(messages(), std::vector<QString>{"Ajuste exportado|" + path});
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        const QChar sep = comma ? ';' : ',';
        const int header = lines.indexOf(QString("parametro%1valor%1erro").arg(sep));
        ASSERT_GE(header, 0);
        const QStringList tau = lines[header + 2].split(sep);
        ASSERT_EQ(tau.size(), 3);
        EXPECT_EQ(tau[0], "τ");
        auto number = [comma](QString t) {
            if (comma) t.replace(',', '.');
            return t.toDouble();
        };
        EXPECT_NEAR(number(tau[1]), (*w.params)[1], 1e-9 * std::abs((*w.params)[1]));
        EXPECT_NEAR(number(tau[2]), w.uncertainty->errors[1], 1e-9 * w.uncertainty->errors[1]);
        const int table = lines.indexOf(QString("x%1y%1sigma%1ajuste%1residuo").arg(sep));
        ASSERT_GE(table, 0);
        const QStringList row = lines[table + 1].split(sep);
        ASSERT_EQ(row.size(), 5);
        const double fitted = (*w.function)(x, *w.params)[0];
        EXPECT_NEAR(number(row[3]), fitted, 1e-9);
        EXPECT_NEAR(number(row[4]), y[0] - fitted, 1e-9);
        EXPECT_EQ(lines.size(), table + 1 + x.size() + 1);  // the rows and a final line break
    }
}

}  // namespace
}  // namespace vx::test
