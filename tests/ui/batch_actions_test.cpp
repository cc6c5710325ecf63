// The batch from the window: adding and clearing samples, the fit with its table, the
// calibration and the stacked spectra, the typed keys, factors and categories, and every
// message of the section.
#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <cmath>

#include "../core/thermal_synth.h"
#include "ui/annotations/arrow_manager.h"
#include "ui/annotations/text_manager.h"
#include "ui/panel/entry_text.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

// Runs the batch section from its buttons and entries and checks the engine's samples, the
// messages shown and the axes and table drawn. Generated files go in through a scripted file
// dialog: an answer is queued, the add button takes it, and messages are read back from the dialog
// log. Because that log accumulates, tests clear it after loading so that later checks see only
// what the button under test reported. The curves have known parameters, which lets the fitted
// values in the table and the calibration be compared with numbers worked out beforehand.
class BatchActions : public Workspace {
  protected:
    // Gaussian peaks of growing width: FWHM = 2.3548·σ.
    QString peak(const QString& name, double sigma) {
        // A noise-free peak of height 3 centred at 5, sampled at 200 points. The fit should
        // recover these values closely, for example a FWHM of 2.3548·0.5 = 1.1774 for the
        // narrowest sample.
        const Array x = Array::LinSpaced(200, 0, 10);
        const Array y = 3.0 * (-(x - 5).square() / (2 * sigma * sigma)).exp();
        return write_xy(name, x, y);
    }
    // Chopper recordings with growing θ.
    QString chopper(const QString& name, double theta, unsigned seed) {
        const auto c = vx::testing::chopper(6, 0.02, 1e-4, 1.0, theta, 1e-3, 0.001, seed);
        return write_xy(name, c.t, c.y);
    }
    void add(const QStringList& paths) {
        // The answer must be in the queue before the click, since the button opens the file dialog
        // immediately.
        dialogs->open_many_answers().push_back(paths);
        ctl<QPushButton>("batch_add_btn")->click();
    }
    // Loads widths 0.5, 0.7 and 0.9 in that order, which later checks rely on when they index
    // samples and table rows. Clearing afterwards removes the file dialog and the loading summary
    // from the log.
    void add_peaks() {
        add({peak("p1.txt", 0.5), peak("p2.txt", 0.7), peak("p3.txt", 0.9)});
        dialogs->clear();
    }
    BatchEngine& batch() { return *plot().batch_engine(); }
    // The table sits on the second axes, below the curves. Returns null when there is no second
    // axes or it holds no table, as after a calibration, which draws a single axes.
    std::shared_ptr<fig::Table> table() {
        if (figure().axes().size() < 2) return nullptr;
        for (auto& a : figure().axes()[1]->artists())
            if (auto t = std::dynamic_pointer_cast<fig::Table>(a)) return t;
        return nullptr;
    }
    // Row 0 of the table holds the column titles. Without a table the result is empty, so a
    // comparison fails plainly instead of crashing.
    std::vector<std::string> header() {
        std::vector<std::string> r;
        auto t = table();
        for (int c = 0; t && c < t->cols(); ++c) r.push_back(t->cell(0, c).text);
        return r;
    }
};

TEST(BatchEntries, KeysFactorsAndIntegers) {
    using namespace entry_text;
    // Pieces are trimmed and empty ones dropped, so doubled or stray commas do no harm.
    EXPECT_EQ(split_list(" θ, tc ,, D "), (std::vector<std::string>{"θ", "tc", "D"}));
    EXPECT_TRUE(split_list(" , ").empty());
    // A colon and an equals sign both separate key from factor. A factor that is not a number
    // (I_p) and a key without one (C) are left out, and the other entries still count.
    const auto f = parse_factors(" θ:10, tc=1e3, I_p:abc, C, D : 2 ");
    EXPECT_EQ(f, (std::map<std::string, double>{{"θ", 10}, {"tc", 1e3}, {"D", 2}}));
    struct Case {
        const char* text;
        // Empty when the text is not a whole number. Surrounding blanks and one sign are accepted,
        // but a decimal point, trailing letters or two signs are refused.
        std::optional<int> value;
    } cases[] = {{"2", 2}, {" -1 ", -1}, {"+3", 3}, {"1.0", {}}, {"", {}}, {"2a", {}}, {"+-1", {}}};
    for (const auto& c : cases) EXPECT_EQ(parse_integer(c.text), c.value) << c.text;
}

TEST_F(BatchActions, AddingSamplesWithAFailingFileAndClearing) {
    const QString bad = write("broken.txt", "texto sem números\n");
    // The bad file stands between two good ones, which shows that a failure is reported and the
    // loading goes on with the next file.
    add({peak("a.txt", 0.5), bad, peak("b.txt", 0.6)});
    ASSERT_EQ(dialogs->calls()[0].title, "Adicionar amostra(s) ao lote");
    EXPECT_EQ(dialogs->calls()[0].text, "Dados (*.txt *.csv *.dat *.xlsx *.xls);;Todos (*.*)");
    const auto m = messages();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_TRUE(m[0].startsWith("Aviso|Falha em broken.txt:\nFalha na Extração de Dados: "))
        << m[0].toStdString();
    EXPECT_EQ(m[1], "Lote|2 amostra(s) adicionada(s).");
    EXPECT_EQ(ctl<QLabel>("batch_files_label")->text(), "2 amostra(s) no lote");
    // The label is the file name without its extension. The failed file leaves no sample behind,
    // so index 1 is the second good file.
    EXPECT_EQ(batch().samples[1].label, "b");

    // Cancelled: nothing shown. Unreadable column texts fall back to 0 and 1.
    dialogs->clear();
    // No answer is queued, so the dialog counts as cancelled.
    ctl<QPushButton>("batch_add_btn")->click();
    EXPECT_TRUE(messages().empty());
    ctl<QComboBox>("batch_col_x")->setEditText("x");
    ctl<QComboBox>("batch_col_y")->setEditText("9");
    add({write("three.txt", "1 10 100\n2 20 200\n3 30 300\n")});
    // Index 2 because the two good files are still in the batch. The third row reads 3, 30, 300,
    // so 30 proves that the second column was used for y.
    EXPECT_DOUBLE_EQ(batch().samples[2].y_raw[2], 30);  // columns 0 and 1, not the last

    ctl<QPushButton>("batch_clear_btn")->click();
    EXPECT_EQ(ctl<QLabel>("batch_files_label")->text(), "0 amostra(s) no lote");
    EXPECT_EQ(batch().n(), 0);
}

TEST_F(BatchActions, WarningsOfAnEmptyOrSmallBatch) {
    ctl<QPushButton>("batch_fit_btn")->click();
    ctl<QPushButton>("batch_spectra_btn")->click();
    ctl<QPushButton>("batch_calib_btn")->click();
    add({peak("a.txt", 0.5)});
    dialogs->clear();
    // One sample is too few for a calibration line. The log was cleared just before, so the
    // expected message is the one from this click.
    ctl<QPushButton>("batch_calib_btn")->click();
    EXPECT_EQ(messages(), (std::vector<QString>{"Aviso|São necessárias ≥2 amostras no lote."}));
    // Refused actions must leave the figure empty, without a blank axes.
    EXPECT_TRUE(figure().axes().empty());
}

TEST_F(BatchActions, TableWithKeysFactorsAndTitles) {
    add_peaks();
    ctl<QComboBox>("fit_type")->setEditText("Gaussiano");
    // Uneven blanks around the keys are deliberate, as the titles of the columns must come out
    // trimmed.
    ctl<QLineEdit>("batch_param_keys")->setText("FWHM, σ ,x0");
    ctl<QLineEdit>("batch_param_scale")->setText("FWHM=10, x0:abc");
    ctl<QPushButton>("batch_fit_btn")->click();
    ASSERT_TRUE(messages().empty());
    ASSERT_EQ(figure().axes().size(), 2u);
    // An error column follows only a parameter of the model itself. The Gaussian fits A, μ and σ,
    // so σ gets the column "σ σ", while FWHM and x0 have none.
    EXPECT_EQ(header(),
              (std::vector<std::string>{"Amostra", "Modelo", "FWHM ×10", "σ", "σ σ", "x0", "R²"}));
    auto t = table();
    ASSERT_EQ(t->rows(), 4);
    EXPECT_EQ(t->cell(1, 0).text, "p1");
    EXPECT_EQ(t->cell(1, 1).text, "Gaussiano");
    // 10 · 2.3548 · 0.5 = 11.774 for the first sample.
    EXPECT_NEAR(std::stod(t->cell(1, 2).text), 10 * 2.3548 * 0.5, 1e-3);  // scaled by 10
    EXPECT_NEAR(std::stod(t->cell(3, 5).text), 5.0, 1e-3);                // factor skipped
    EXPECT_EQ(figure().axes()[1]->title(), "Parâmetros de Ajuste por Amostra");
    fig::Axes& top = *figure().axes()[0];
    EXPECT_EQ(top.title(), "Ajuste em lote por amostra");
    EXPECT_DOUBLE_EQ(top.title_props().fontsize, 12);
    EXPECT_FALSE(top.box_aspect().has_value());
    // The upper axes is 2.2 times as high as the table's.
    EXPECT_NEAR(top.position().height() / figure().axes()[1]->position().height(), 2.2, 1e-9);

    ctl<QLineEdit>("title_entry")->setText("Série A");
    ctl<QCheckBox>("batch_square")->setChecked(true);
    ctl<QPushButton>("batch_fit_btn")->click();
    // The axes are looked up again and not read through the earlier reference, since drawing the
    // batch anew may replace them.
    EXPECT_EQ(figure().axes()[0]->title(), "Série A");
    EXPECT_EQ(figure().axes()[0]->box_aspect(), 1.0);
}

TEST_F(BatchActions, NoModelChosenMeansTheSmartSearch) {
    add_peaks();
    // A heading of the model list, not a model. Choosing it must count as no choice.
    ctl<QComboBox>("fit_type")->setEditText("── Gaussianas ───────────");
    ctl<QPushButton>("batch_fit_btn")->click();
    ASSERT_TRUE(messages().empty());
    for (const auto& smp : batch().samples) {
        ASSERT_TRUE(smp.model.has_value());
        EXPECT_GT(*smp.r2, 0.99);
    }
    // Empty keys: the first fitted sample's labels.
    const auto& labels = *batch().samples[0].plabels;
    // The expected titles are built from the labels the search itself stored, because the chosen
    // model is not fixed here. A label A, for example, gives the two columns "A" and "σ A".
    std::vector<std::string> expected{"Amostra", "Modelo"};
    // Each parameter followed by its standard error.
    for (const std::string& l : labels) {
        expected.push_back(l);
        expected.push_back("σ " + l);
    }
    expected.push_back("R²");
    EXPECT_EQ(header(), expected);
}

TEST_F(BatchActions, AveragedChopperBatchTitleAndCompleteShen) {
    add({chopper("c1.txt", 0.10, 1), chopper("c2.txt", 0.15, 2), chopper("c3.txt", 0.20, 3)});
    dialogs->clear();
    ctl<QCheckBox>("batch_avg_cycles")->setChecked(true);
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen)");
    ctl<QLineEdit>("batch_param_keys")->setText("θ, tc, D");
    // D is derived from the fit with the help of the beam radius. Without this entry no sample
    // would have it.
    ctl<QLineEdit>("batch_beam_radius")->setText("35e-6");
    ctl<QPushButton>("batch_fit_btn")->click();
    ASSERT_TRUE(messages().empty());
    EXPECT_EQ(figure().axes()[0]->title(), "Lente Térmica — Média das quedas + Ajuste Shen");
    for (const auto& smp : batch().samples) {
        EXPECT_TRUE(smp.averaged);
        EXPECT_TRUE(smp.derived.count("D"));
    }
    // The fits are drawn over the averaged decays (times from just after the switching instant).
    bool fit_on_decay = false;
    // Looks for a curve in the fit's red with 1500 points that starts at the first time of the
    // averaged decay. A fit drawn over the whole recording would not start there.
    for (auto& l : figure().axes()[0]->lines())
        if (l->color() == fig::to_color("#e74c3c") && l->xdata().size() == 1500)
            fit_on_decay = fit_on_decay || l->xdata().front() == batch().samples[0].x[0];
    EXPECT_TRUE(fit_on_decay);
    // θ grows along the batch.
    const Array theta = batch().parameter_series("θ").first;
    EXPECT_LT(theta[0], theta[1]);
    EXPECT_LT(theta[1], theta[2]);

    // The complete form with an M that is not a number fails as a whole.
    const auto before = figure().axes().front();
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen Completo)");
    ctl<QLineEdit>("batch_geo_M")->setText("abc");
    ctl<QPushButton>("batch_fit_btn")->click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].startsWith("Erro no ajuste em lote|")) << messages()[0].toStdString();
    EXPECT_EQ(figure().axes().front(), before);
    // Unlike a text that is not a number, an empty M is accepted, and the same button now fits the
    // batch.
    ctl<QLineEdit>("batch_geo_M")->setText("");
    dialogs->clear();
    ctl<QPushButton>("batch_fit_btn")->click();
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(batch().samples[0].model, "Lente Térmica (Shen Completo)");
    // A derived entry is a variant. Taking it as a double throws if it holds something else, so
    // this checks the type as well as the value.
    EXPECT_EQ(std::get<double>(batch().samples[0].derived.at("V")), 1.5);
}

// The table says which model each row holds and by what each column was multiplied, and
// gives every number at least four significant digits.
TEST_F(BatchActions, TableNamesModelsFactorsAndDigits) {
    struct Case {
        const char* fit_type;
        bool average;
        const char* keys;
        const char* scale;
        std::vector<std::string> headers;  // after "Amostra" and "Modelo"
    };
    // Empty keys list the model's own parameters. A factor is written as a power of ten where it
    // is one (1e3 gives ×10³) and otherwise as typed (×2.5), and it applies to the error column as
    // well as to the value. The "Quedas" column appears only when the cycles are averaged.
    const Case cases[] = {
        {"Gaussiano", false, "", "σ:10", {"A", "σ A", "μ", "σ μ", "σ ×10", "σ σ ×10", "R²"}},
        // FWHM is derived: no error is kept for it.
        {"Lorentziano",
         false,
         "FWHM, x0",
         "FWHM=1e3, x0:2.5",
         {"FWHM ×10³", "x0 ×2.5", "σ x0 ×2.5", "R²"}},
        {"Lente Térmica (Shen)",
         true,
         "θ, tc",
         "θ:10, tc=1e3",
         {"Quedas", "θ ×10", "σ θ ×10", "tc ×10³", "σ tc ×10³", "R²"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit_type);
        // Starts each case with an empty batch, so samples and fits from the previous case cannot
        // reach the new table.
        ctl<QPushButton>("batch_clear_btn")->click();
        if (c.average)
            add({chopper("c1.txt", 0.10, 1), chopper("c2.txt", 0.15, 2)});
        else
            add_peaks();
        dialogs->clear();
        ctl<QComboBox>("fit_type")->setEditText(c.fit_type);
        // Set in both directions, because the widgets keep their values from one case to the next.
        ctl<QCheckBox>("batch_avg_cycles")->setChecked(c.average);
        ctl<QLineEdit>("batch_param_keys")->setText(c.keys);
        ctl<QLineEdit>("batch_param_scale")->setText(c.scale);
        ctl<QPushButton>("batch_fit_btn")->click();
        ASSERT_TRUE(messages().empty());
        std::vector<std::string> expected{"Amostra", "Modelo"};
        expected.insert(expected.end(), c.headers.begin(), c.headers.end());
        EXPECT_EQ(header(), expected);
        auto t = table();
        for (int r = 1; r < t->rows(); ++r) {
            // Row 0 is the header, so row r shows sample r - 1.
            const SampleResult& smp = batch().samples[size_t(r - 1)];
            EXPECT_EQ(t->cell(r, 1).text, *smp.model);
            // Skips the sample and model names at the start and R² at the end.
            for (int col = 2; col < t->cols() - 1; ++col) {
                const std::string cell = t->cell(r, col).text;
                // A count of decays is a plain integer, so the rule of four digits does not apply
                // to it.
                if (header()[size_t(col)] == "Quedas") {
                    EXPECT_EQ(cell, std::to_string(*smp.n_cycles));
                    continue;
                }
                if (header()[size_t(col)].rfind("σ ", 0) == 0) {
                    // An error: positive, two significant digits.
                    EXPECT_GT(std::stod(cell), 0.0) << cell;
                    continue;
                }
                // Four significant digits: strip sign, exponent, point and leading zeros.
                std::string digits;
                // Only the part before an exponent counts. A cell such as 0.01250 leaves 1250
                // after its leading zeros are dropped, which is four digits, whereas 0.013 would
                // leave two and fail. Without an exponent the search yields the end of the text
                // and the whole cell is read.
                for (char ch : cell.substr(0, cell.find('e')))
                    if (std::isdigit(static_cast<unsigned char>(ch)) &&
                        !(digits.empty() && ch == '0'))
                        digits += ch;
                EXPECT_GE(digits.size(), 4u) << cell;
            }
        }
    }
    // The thermal-lens rows: tc ×10³ is tc in milliseconds, near the recordings' 1 ms.
    EXPECT_NEAR(std::stod(table()->cell(1, 5).text), 1.0, 0.3);
    // The table is still the one of the last case, where column 3 is θ ×10 and column 5 is tc
    // ×10³. The first recording was made with θ = 0.10, so about 1 is expected.
    EXPECT_NEAR(std::stod(table()->cell(1, 3).text), 10 * 0.10, 0.3);
}

TEST_F(BatchActions, CalibrationLabelCarriesTheFactorThatWasApplied) {
    // Fits made here (the calibration reuses them): θ and D of a thermal-lens fit.
    for (int i = 0; i < 3; ++i) {
        // The data are placeholders. What matters is that the sample carries a model, parameters
        // and R², so the calibration finds a fit and does not compute one.
        SampleResult& smp = batch().add_sample(fmt::format("s{}", i + 1), Array::LinSpaced(3, 0, 2),
                                               Array::LinSpaced(3, 0, 2));
        smp.model = "Lente Térmica (Shen)";
        smp.plabels = std::vector<std::string>{"I_p", "θ", "tc"};
        // The values must follow the order of the labels just set: I_p, then θ growing from 0.1 to
        // 0.3, then tc.
        smp.popt = (Array(3) << 1.0, 0.1 * (i + 1), 1e-3).finished();
        smp.r2 = 0.999;
        // D belongs to the derived values, not to the fitted parameters, which makes the
        // calibration look in the other place.
        smp.derived["D"] = 2.5e-7 * (i + 1);
    }
    struct Case {
        const char* key;
        const char* factor;
        bool typed;  // typed by the user, not the entry's own default
        std::string label;
        double first;  // the first point of the calibration
    };
    // The entry's own 10 is meant for θ: 0.1 becomes 1.0, while D stays at 2.5e-7 unless the user
    // typed the 10. A factor other than the default counts in any case, so 1e6 turns D into 0.25.
    // Zero acts as 1 and leaves no mark on the label.
    const Case cases[] = {
        {"θ", "10", false, "θ ×10", 1.0},
        {"D", "10", false, "D", 2.5e-7},  // θ's default factor does not scale D
        {"D", "10", true, "D ×10", 2.5e-6},
        {"D", "1e6", false, "D ×10⁶", 0.25},
        {"tc", "0", false, "tc", 1e-3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " × " + c.factor);
        ctl<QLineEdit>("batch_calib_key")->setText(c.key);
        ctl<QLineEdit>("batch_calib_scale")->setText(c.factor);
        // Has to come after setText, which resets the modified flag. That flag is how a typed
        // factor is told from the default.
        ctl<QLineEdit>("batch_calib_scale")->setModified(c.typed);
        ctl<QPushButton>("batch_calib_btn")->click();
        ASSERT_TRUE(messages().empty());
        fig::Axes& ax = *figure().axes().back();
        EXPECT_EQ(ax.yaxis().label, c.label);
        // The tolerance is relative, because the expected values range from 2.5e-7 to 1.
        EXPECT_NEAR(ax.lines()[0]->ydata()[0], c.first, 1e-9 * std::fabs(c.first));
    }
}

TEST_F(BatchActions, BatchWithoutAnyFitSaysSo) {
    auto ramp = [](double x) { return 1 + x; };
    add({write_curve("a.txt", 100, 0, 1, ramp), write_curve("b.txt", 100, 0, 2, ramp)});
    dialogs->clear();
    ctl<QCheckBox>("batch_avg_cycles")
        ->setChecked(true);  // no cycles in a ramp: every sample fails
    ctl<QPushButton>("batch_fit_btn")->click();
    EXPECT_TRUE(messages().empty());
    // With nothing fitted there are no parameters to list, so the table shrinks to the sample
    // names and a dash for the fit.
    EXPECT_EQ(header(), (std::vector<std::string>{"Amostra", "Ajuste"}));
    EXPECT_EQ(table()->cell(1, 1).text, "—");
    std::string note;
    for (auto& t : figure().axes()[0]->texts()) note += t->text();
    // The note must begin with the chosen model, followed by the first sample's label and the
    // reason it failed. Only the beginning is compared, so the wording after it is free.
    EXPECT_EQ(note.rfind("Nenhuma amostra pôde ser ajustada com \"Ajuste Inteligente (IA)\".\na: "
                         "média das quedas falhou: ",
                         0),
              0u)
        << note;
    // Failed samples must not get a fit curve.
    for (auto& l : figure().axes()[0]->lines()) EXPECT_NE(l->label(), "Ajuste teórico");
}

TEST_F(BatchActions, CalibrationReusesFitsAndReadsItsEntries) {
    add_peaks();
    ctl<QComboBox>("fit_type")->setEditText("Gaussiano");
    ctl<QPushButton>("batch_fit_btn")->click();
    // A calibration after a table fit does not refit, even with another model chosen.
    ctl<QComboBox>("fit_type")->setEditText("Linear");
    ctl<QLineEdit>("batch_calib_key")->setText("FWHM");
    ctl<QLineEdit>("batch_calib_scale")->setText("0");  // 0 means 1
    ctl<QLineEdit>("batch_calib_cats")->setText("baixo, médio, alto");
    ctl<QPushButton>("batch_calib_btn")->click();
    ASSERT_TRUE(messages().empty());
    // Still the model of the table fit, though another is now chosen in the list.
    EXPECT_EQ(batch().samples[0].model, "Gaussiano");
    fig::Axes& ax = *figure().axes().back();
    // The calibration takes the whole figure, replacing the pair of curves and table.
    EXPECT_EQ(figure().axes().size(), 1u);
    EXPECT_EQ(ax.title(), "Calibração: FWHM vs. Amostra");
    EXPECT_EQ(ax.yaxis().label, "FWHM");
    EXPECT_EQ(ax.xaxis().label, "");
    // The typed categories stand in for the sample names, one per sample in batch order.
    EXPECT_EQ(ax.xticklabels().labels, (std::vector<std::string>{"baixo", "médio", "alto"}));
    const auto pts = ax.lines()[0];
    EXPECT_NEAR(pts->ydata()[2], 2.3548 * 0.9, 1e-3);
    // Slope of 2.3548·0.2 per sample.
    std::string box;
    for (auto& t : ax.texts()) box += t->text();
    // The widths grow by 0.2 in σ from sample to sample, so the line's slope is 2.3548 · 0.2 =
    // 0.47096, shown as 0.471.
    EXPECT_EQ(box.rfind("y = 0.471·x + ", 0), 0u) << box;

    // Typed title and Y label win; without categories the sample labels are used.
    ctl<QLineEdit>("title_entry")->setText("Largura");
    ctl<QLineEdit>("ylabel_entry")->setText("FWHM (u.a.)");
    // Splitting this text gives an empty list, the same as leaving the entry blank.
    ctl<QLineEdit>("batch_calib_cats")->setText(" , ");
    ctl<QPushButton>("batch_calib_btn")->click();
    fig::Axes& ax2 = *figure().axes().back();
    EXPECT_EQ(ax2.title(), "Largura");
    EXPECT_EQ(ax2.yaxis().label, "FWHM (u.a.)");
    EXPECT_EQ(ax2.xticklabels().labels, (std::vector<std::string>{"p1", "p2", "p3"}));
}

TEST_F(BatchActions, CalibrationErrors) {
    add_peaks();
    ctl<QComboBox>("fit_type")->setEditText("Gaussiano");
    ctl<QLineEdit>("batch_calib_key")->setText("D");
    ctl<QPushButton>("batch_calib_btn")
        ->click();  // no fit yet: fitted now, but no beam radius gives no D
    EXPECT_EQ(messages(), (std::vector<QString>{"Erro|Nenhuma amostra possui o parâmetro 'D'.\n"
                                                "Verifique o nome (ex.: θ, tc, D, FWHM)."}));
    // The fit made for the calibration is kept although the calibration itself then failed for
    // want of D.
    EXPECT_TRUE(batch().samples[0].popt.has_value());
    EXPECT_TRUE(figure().axes().empty());

    // A key holding a text: the series cannot be read as numbers.
    ctl<QPushButton>("batch_clear_btn")->click();
    add({chopper("c1.txt", 0.10, 1), chopper("c2.txt", 0.15, 2)});
    ctl<QCheckBox>("batch_avg_cycles")->setChecked(true);
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen)");
    ctl<QPushButton>("batch_fit_btn")->click();
    dialogs->clear();
    // This key names a text stored with each sample, so it passes the search for the name and
    // fails only when numbers are needed.
    ctl<QLineEdit>("batch_calib_key")->setText("model");
    ctl<QPushButton>("batch_calib_btn")->click();
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_TRUE(messages()[0].startsWith("Erro na calibração|")) << messages()[0].toStdString();
}

TEST_F(BatchActions, StackedSpectraUseTheWorkingCurvesAndTheSlider) {
    add_peaks();
    ctl<QComboBox>("fit_type")->setEditText("Gaussiano");
    ctl<QPushButton>("batch_fit_btn")->click();  // gives the samples their colours
    ctl<QPushButton>("batch_spectra_btn")->click();
    fig::Axes& ax = *figure().axes().back();
    ASSERT_EQ(ax.lines().size(), 3u);
    EXPECT_EQ(ax.lines()[1]->color(), fig::to_color(*batch().samples[1].color));
    EXPECT_NEAR(ax.lines()[2]->ydata().front(), 1.2, 1e-6);  // its minimum, shifted by 2·0.6
    EXPECT_TRUE(ax.yticks().empty());

    // With no shift and no normalisation the drawn curve must be the working curve itself, so the
    // two are compared exactly.
    ctl<SliderRow>("batch_offset")->set_value(0.0);
    ctl<QCheckBox>("batch_normalize")->setChecked(false);
    ctl<QPushButton>("batch_spectra_btn")->click();
    fig::Axes& flat = *figure().axes().back();
    EXPECT_EQ(flat.lines()[2]->ydata(),
              std::vector<double>(batch().samples[2].y.begin(), batch().samples[2].y.end()));
}

TEST_F(BatchActions, OnlyTheTableForgetsTheAnnotations) {
    add_peaks();
    ctl<QComboBox>("fit_type")->setEditText("Gaussiano");
    // Any annotation will do. It serves to show which of the three buttons clears the figure's
    // notes.
    plot().text_manager()->add_box();
    ctl<QLineEdit>("batch_calib_key")->setText("FWHM");
    // Calibration and spectra come before the table, since the box must survive both and would be
    // gone after a table fit.
    ctl<QPushButton>("batch_calib_btn")->click();
    ctl<QPushButton>("batch_spectra_btn")->click();
    EXPECT_EQ(plot().text_manager()->boxes().size(), 1u);
    ctl<QPushButton>("batch_fit_btn")->click();
    EXPECT_TRUE(plot().text_manager()->boxes().empty());
    EXPECT_TRUE(plot().arrow_manager()->arrows().empty());
}

TEST_F(BatchActions, RealRamanSpectra) {
    const QString folder = QString(VX_SHARED_DATA) + "/raman";
    QStringList files;
    for (const QString& f : QDir(folder).entryList({"*__Raman_Data_Processed__*.txt"}, QDir::Files))
        files << folder + "/" + f;
    // The spectra are optional data. With fewer than three files the test is skipped rather than
    // failed.
    if (files.size() < 3) GTEST_SKIP() << "no Raman spectra in " << folder.toStdString();
    add(files.mid(0, 3));
    // The summary comes last, after any messages about single files, and must count all three.
    ASSERT_EQ(messages().back(), "Lote|3 amostra(s) adicionada(s).");
    ctl<QPushButton>("batch_spectra_btn")->click();
    fig::Axes& ax = *figure().axes().back();
    ASSERT_EQ(ax.lines().size(), 3u);
    // Normalised and shifted: each trace spans [i·0.6, i·0.6 + 1].
    for (int i = 0; i < 3; ++i) {
        const auto& y = ax.lines()[size_t(i)]->ydata();
        EXPECT_NEAR(*std::min_element(y.begin(), y.end()), 0.6 * i, 1e-9);
        EXPECT_NEAR(*std::max_element(y.begin(), y.end()), 0.6 * i + 1, 1e-9);
    }
    // The first text on the axes is the first trace's name, set off from the curve by two leading
    // spaces.
    EXPECT_EQ(ax.texts()[0]->text(), "  " + batch().samples[0].label);
}

}  // namespace
}  // namespace vx::test
