// Thermal-lens averaging from the window: the file list, the multi-file average with its fits and
// result box, the cycle average of the Graph tab's recording, and every message of both.
#include <fmt/format.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <cmath>

#include "../core/thermal_synth.h"
#include "ui/job_runner.h"
#include "workspace_fixture.h"

namespace vx::test {
namespace {

class TlActions : public Workspace {
  protected:
    // A Shen transient with offset, noisy, as "t y" rows.
    QString transient(const QString& name, double theta, unsigned seed, int n = 400) {
        const Array t = Array::LinSpaced(n, 1e-4, 0.05);
        const Array y = vx::testing::shen_transient(t, 2.0, theta, 2e-3, 0.1, 0.002, seed);
        return write_xy(name, t, y);
    }
    QString write_xy(const QString& name, const Array& x, const Array& y) {
        QByteArray text;
        for (Eigen::Index i = 0; i < x.size(); ++i)
            text += QByteArray::fromStdString(fmt::format("{:.10g} {:.10g}\n", x[i], y[i]));
        return write(name, text);
    }
    void add(const QString& path) {
        dialogs->open_many_answers().push_back({path});
        ctl<QPushButton>("tl_add_file_btn")->click();
    }
    fig::Axes& axes() { return *figure().axes().back(); }
    std::shared_ptr<fig::Line2D> line(const std::string& prefix) {
        for (auto& l : axes().lines())
            if (l->label().rfind(prefix, 0) == 0) return l;
        return nullptr;
    }
    std::vector<std::string> labels() {
        std::vector<std::string> r;
        for (auto& a : axes().legend_handles()) r.push_back(a->label());
        return r;
    }
    std::string box_text() {
        for (auto& t : axes().texts())
            if (t->bbox()) return t->text();
        return {};
    }
    int fills() {
        int n = 0;
        for (auto& a : axes().artists()) n += a->kind() == fig::ArtistKind::Fill;
        return n;
    }
};

TEST_F(TlActions, FileListAndCountLabel) {
    EXPECT_EQ(ctl<QLabel>("tl_files_label")->text(), "0 arquivos carregados");
    const QString a = transient("a.txt", 0.3, 1);
    add(a);
    ASSERT_EQ(dialogs->calls().size(), 1u);
    EXPECT_EQ(dialogs->calls()[0].title, "Adicionar arquivo de Lente Térmica");
    EXPECT_EQ(dialogs->calls()[0].text, "Dados (*.txt *.csv *.dat *.xlsx *.xls);;Todos (*.*)");
    EXPECT_EQ(ctl<QLabel>("tl_files_label")->text(), "1 arquivo carregado");
    add(a);  // the same path again counts again
    add(dir.filePath("never_written.txt"));
    EXPECT_EQ(ctl<QLabel>("tl_files_label")->text(), "3 arquivos carregados");
    ctl<QPushButton>("tl_add_file_btn")->click();  // cancelled: unchanged
    EXPECT_EQ(plot().tl_averages().files().size(), 3);

    ctl<QPushButton>("tl_average_btn")->click();
    const int drawn = figure().draw_count();
    ctl<QPushButton>("tl_clear_btn")->click();
    EXPECT_EQ(ctl<QLabel>("tl_files_label")->text(), "0 arquivos carregados");
    EXPECT_TRUE(plot().tl_averages().files().isEmpty());
    EXPECT_EQ(figure().axes().size(), 1u);  // clearing the list leaves the figure alone
    EXPECT_EQ(figure().draw_count(), drawn);
    ctl<QPushButton>("tl_average_btn")->click();
    EXPECT_EQ(messages().back(), "Aviso|Adicione ao menos 1 arquivo TL.");
}

TEST_F(TlActions, AverageWithRobustFitBandsLevelsAndResultBox) {
    add(transient("a.txt", 0.30, 1));
    add(dir.filePath("missing.txt"));  // skipped: n counts the files used
    add(transient("b.txt", 0.32, 2));
    ctl<QLineEdit>("title_entry")->setText("Meu título");
    ctl<QPushButton>("tl_average_btn")->click();
    ASSERT_TRUE(messages().empty()) << messages().front().toStdString();

    EXPECT_EQ(axes().title(), "Lente Térmica — Média de 2 medição(ões)");
    EXPECT_EQ(labels(), (std::vector<std::string>{"Incerteza ±σ  (n=2)", "Média  (n=2)",
                                                  labels()[2], labels()[3], labels()[4]}));
    auto mean = line("Média");
    EXPECT_EQ(mean->color(), fig::to_color("#2980b9"));
    EXPECT_EQ(mean->marker(), fig::Marker::Circle);
    auto fit = line("Ajuste LT  (R²=");
    ASSERT_NE(fit, nullptr);
    EXPECT_EQ(fit->xdata().size(), 3000u);
    EXPECT_EQ(fit->color(), fig::to_color("#e74c3c"));
    EXPECT_EQ(fills(), 2);  // the ±σ band and the thin band around the fit

    // The levels are the fitted curve at the first and last X, labelled in .4e.
    auto i0 = line("I(0)  = ");
    auto iinf = line("I(∞) = ");
    ASSERT_TRUE(i0 && iinf);
    EXPECT_EQ(i0->linestyle(), fig::LineStyle::Dotted);
    EXPECT_EQ(i0->label(), fmt::format("I(0)  = {:.4e}", i0->ydata()[0]));
    EXPECT_NEAR(i0->ydata()[0], fit->ydata().front(), 1e-9);
    EXPECT_NEAR(iinf->ydata()[0], fit->ydata().back(), 1e-9);

    const std::string box = box_text();
    EXPECT_EQ(box.rfind("Lente Térmica + Offset  ·  n = 2\nI(t) = ", 0), 0u) << box;
    for (const char* part : {"I_p", "θ", "tc", "C", "R²", "I(0)", "I(∞)", "I(∞)/I(0)"})
        EXPECT_NE(box.find(part), std::string::npos) << part;
    // The fitted θ is near the two files' 0.31 (the box gives it with 4 decimals).
    const auto at = box.find("θ");
    const double theta = std::stod(box.substr(box.find_first_not_of(' ', at + 2), 6));
    EXPECT_NEAR(theta, 0.31, 0.05);  // the search stops at its first excellent start
    EXPECT_FALSE(plot().exp_engine()->df().has_value());  // the Graph tab's table is not replaced
}

TEST_F(TlActions, ModelChoiceDecidesTheFit) {
    add(transient("a.txt", 0.3, 1));
    add(transient("b.txt", 0.3, 2));
    struct Case {
        QString fit;
        std::string line_prefix;  // empty: no fitted curve
        std::string box_prefix;
    } cases[] = {
        {"Nenhum", "Ajuste LT", "Lente Térmica + Offset  ·"},
        {"Ajuste Inteligente (IA)", "Ajuste LT", "Lente Térmica + Offset  ·"},
        {"Automático (Melhor Ajuste)", "Ajuste LT", "Lente Térmica + Offset  ·"},
        {"Lente Térmica (Shen)", "Ajuste LT", "Lente Térmica (Shen)  ·"},
        {"Lente Térmica (Shen Completo)", "Ajuste LT", "Lente Térmica (Shen Completo)  ·"},
        {"── Exponenciais ─────────", "", ""},
        {"Linear", "Fit: Linear  R²=", "Modelo: Linear"},
    };
    for (const Case& c : cases) {
        ctl<QComboBox>("fit_type")->setEditText(c.fit);
        ctl<QPushButton>("tl_average_btn")->click();
        SCOPED_TRACE(c.fit.toStdString());
        ASSERT_TRUE(messages().empty());
        int red = 0;
        for (auto& l : axes().lines()) red += l->color() == fig::to_color("#e74c3c");
        if (c.line_prefix.empty()) {
            EXPECT_EQ(red, 0);
            EXPECT_EQ(box_text(), "");
            continue;
        }
        EXPECT_NE(line(c.line_prefix), nullptr);
        EXPECT_EQ(box_text().rfind(c.box_prefix, 0), 0u) << box_text();
    }
    // The general fit draws dashed.
    EXPECT_EQ(line("Fit: Linear")->linestyle(), fig::LineStyle::Dashed);
}

TEST_F(TlActions, CompleteShenTakesTheBatchGeometry) {
    add(transient("a.txt", 0.3, 1));
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen Completo)");
    ctl<QLineEdit>("batch_geo_m")->setText("2");
    ctl<QLineEdit>("batch_geo_V")->setText("x");  // soft: falls back to 1.5
    ctl<QLineEdit>("batch_beam_radius")->setText("35e-6");
    ctl<QPushButton>("tl_average_btn")->click();
    ASSERT_TRUE(messages().empty());
    const std::string box = box_text();
    EXPECT_NE(box.find("m, M, V    2, 2, 1.5"), std::string::npos) << box;
    EXPECT_NE(box.find("D          "), std::string::npos) << box;

    // M and the beam radius must be numbers when typed.
    const int axes_before = int(figure().axes().size());
    ctl<QLineEdit>("batch_geo_M")->setText("abc");
    ctl<QPushButton>("tl_average_btn")->click();
    EXPECT_EQ(messages().back(), "Erro na Média TL|Valor inválido para M: 'abc'");
    EXPECT_EQ(int(figure().axes().size()), axes_before);
}

TEST_F(TlActions, OneFileOrTheSameFileTwice) {
    const QString a = transient("a.txt", 0.3, 1);
    add(a);
    ctl<QPushButton>("tl_average_btn")->click();
    EXPECT_EQ(fills(), 1);  // only the thin band around the fit: no ±σ with one file
    EXPECT_NE(line("Média  (n=1)"), nullptr);
    EXPECT_EQ(axes().title(), "Lente Térmica — Média de 1 medição(ões)");

    add(a);
    ctl<QPushButton>("tl_average_btn")->click();
    EXPECT_NE(line("Média  (n=2)"), nullptr);
    EXPECT_EQ(fills(), 2);
    ctl<QCheckBox>("tl_show_std")->setChecked(false);
    ctl<QPushButton>("tl_average_btn")->click();
    EXPECT_EQ(fills(), 1);
}

TEST_F(TlActions, AverageErrorsLeaveTheFigure) {
    add(transient("a.txt", 0.3, 1));
    ctl<QPushButton>("tl_average_btn")->click();
    const auto before = figure().axes().front();
    struct Case {
        QString col_x, col_y;
        QStringList files;
        std::string message;
    } cases[] = {
        {"x", "1", {}, "Erro na Média TL|Índice de coluna inválido: 'x'"},
        {"0", "1.5", {}, "Erro na Média TL|Índice de coluna inválido: '1.5'"},
        {"0", "7", {}, "Erro na Média TL|Nenhum arquivo TL válido foi carregado."},
        {"0",
         "1",
         {dir.filePath("gone.txt")},
         "Erro na Média TL|Nenhum arquivo TL válido foi carregado."},
    };
    for (const Case& c : cases) {
        if (!c.files.isEmpty()) {
            ctl<QPushButton>("tl_clear_btn")->click();
            for (const QString& f : c.files) add(f);
        }
        ctl<QComboBox>("tl_col_x")->setEditText(c.col_x);
        ctl<QComboBox>("tl_col_y")->setEditText(c.col_y);
        dialogs->clear();
        ctl<QPushButton>("tl_average_btn")->click();
        ASSERT_EQ(messages().size(), 1u);
        EXPECT_EQ(messages()[0].toStdString(), c.message);
        EXPECT_EQ(figure().axes().front(), before);
    }
}

TEST_F(TlActions, FailedRobustFitIsWrittenInTheAxes) {
    // A recording whose samples all share one time: every start fails.
    add(write("one_time.txt", "0.01 1\n0.01 0.9\n0.01 0.8\n0.01 0.7\n0.01 0.6\n"));
    ctl<QPushButton>("tl_average_btn")->click();
    EXPECT_TRUE(messages().empty());
    bool found = false;
    for (auto& tx : axes().texts())
        if (tx->text().rfind("Ajuste falhou:\n", 0) == 0) {
            found = true;
            EXPECT_EQ(tx->color(), fig::to_color("red"));
            EXPECT_EQ(tx->coords(), fig::Coords::Axes);
        }
    EXPECT_TRUE(found);
}

TEST_F(TlActions, IntraFileCycleAverageOfTheExample) {
    ctl<QPushButton>("tl_intra_btn")->click();
    EXPECT_EQ(messages().back(), "Aviso|Carregue um arquivo de dados primeiro (aba Gráfico).");
    dialogs->clear();

    open(QString(VX_EXAMPLES) + "/tl_chopper.txt");
    ctl<QPushButton>("tl_intra_btn")->click();
    ASSERT_EQ(messages().size(), 1u);
    // The example holds 10 cycles of 0.1 s. The cycles shown start a tenth of a period before
    // the switching instant of the mean formation edge, which is fitted and drawn from there.
    auto [x, y] = plot().exp_engine()->get_data_xy("Canal 1", "Canal 2");
    const CycleAverage dec = ExperimentalEngine::average_tl_decay(x, y);
    const CycleAverage ref =
        ExperimentalEngine::average_tl_intra(x, y, std::nullopt, true, dec.cycle_start);
    EXPECT_NEAR(ref.period, 0.1, 50e-6);
    // The chopper opens 2 ms into each 0.1 s cycle of the 1.024 s recording: nine cycles cut a
    // tenth of a period before the openings (from 0.092 s on) hold a whole formation edge. The
    // figure, the dialog and the result box all count those.
    EXPECT_EQ(dec.n_cycles, 9);
    EXPECT_EQ(ref.n_cycles, dec.n_cycles);
    EXPECT_EQ(messages()[0].toStdString(),
              fmt::format("Média TL Intra|Período detectado: {:.4g} s\nCiclos usados:     {}\n"
                          "Normalizado:       Sim",
                          ref.period, ref.n_cycles));
    EXPECT_EQ(axes().title(),
              fmt::format("Média Intra-Arquivo  |  Período detectado: {:.4g} s  |  {} ciclos",
                          ref.period, ref.n_cycles));
    EXPECT_EQ(axes().xaxis().label, "Tempo (relativo ao início do ciclo)");
    EXPECT_EQ(axes().yaxis().label, "Intensidade normalizada");
    const std::string n = std::to_string(ref.n_cycles);
    const auto shown = labels();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0], "±σ  (n=" + n + " ciclos)");
    EXPECT_EQ(shown[1], "Média  (n=" + n + " ciclos)");
    EXPECT_EQ(shown[2].rfind("Ajuste LT  (R²=", 0), 0u);
    // One cycle on the recording's own step (50 µs).
    EXPECT_EQ(line("Média")->xdata().size(), static_cast<size_t>(std::ceil(ref.period / 50e-6)));
    // The result box names the edge fitted.
    bool edge_named = false;
    for (auto& tx : axes().texts())
        edge_named =
            edge_named ||
            tx->text().find("Borda ajustada: descida (escolha do usuário)") != std::string::npos;
    EXPECT_TRUE(edge_named);
    bool count_named = false;
    for (auto& tx : axes().texts())
        count_named =
            count_named || tx->text().find(fmt::format(" s · {} ciclos", n)) != std::string::npos;
    EXPECT_TRUE(count_named);
    // VX_SHOT_DIR=… keeps the figure as a picture (the screenshots of the documentation): as
    // it is, and with the complete Shen form and the example's geometry.
    if (const char* shots = std::getenv("VX_SHOT_DIR")) {
        figure().save_png(QString(shots) + "/tl_intra_example_fit.png", 100);
        ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen Completo)");
        ctl<QLineEdit>("batch_geo_m")->setText("32");
        ctl<QLineEdit>("batch_geo_V")->setText("1.73");
        ctl<QLineEdit>("batch_beam_radius")->setText("35e-6");
        ctl<QCheckBox>("tl_intra_normalize")->setChecked(false);
        dialogs->clear();
        ctl<QPushButton>("tl_intra_btn")->click();
        figure().save_png(QString(shots) + "/tl_intra_example_shen_full.png", 100);
        ctl<QComboBox>("fit_type")->setEditText("Nenhum");
        ctl<QCheckBox>("tl_intra_normalize")->setChecked(true);
    }
    EXPECT_EQ(line("Média")->color(), fig::to_color("#d35400"));

    // Typed entries win; the cycle count reads 0 and non-numbers as automatic.
    struct Case {
        QString cycles;
        int used;
    } cases[] = {{"3", 3}, {"0", ref.n_cycles}, {"abc", ref.n_cycles}, {" 2 ", 2}};
    ctl<QLineEdit>("title_entry")->setText("Meu título");
    ctl<QCheckBox>("tl_intra_normalize")->setChecked(false);
    for (const Case& c : cases) {
        ctl<QLineEdit>("tl_n_cycles")->setText(c.cycles);
        dialogs->clear();
        ctl<QPushButton>("tl_intra_btn")->click();
        EXPECT_EQ(axes().title(), "Meu título");
        EXPECT_EQ(axes().yaxis().label, "Intensidade");
        EXPECT_NE(messages().at(0).indexOf(QString("Ciclos usados:     %1\n").arg(c.used)), -1)
            << c.cycles.toStdString();
        EXPECT_TRUE(messages()[0].endsWith("Normalizado:       Não"));
    }
}

TEST_F(TlActions, IntraFileErrors) {
    open(write_curve("ramp.txt", 300, 0, 1, [](double x) { return x; }));
    ctl<QPushButton>("tl_intra_btn")->click();
    EXPECT_EQ(messages().back(),
              "Erro na Média TL Intra-Arquivo|Não foi possível detectar períodos no sinal.\n"
              "Verifique se o sinal possui ciclos repetitivos.");
    EXPECT_TRUE(figure().axes().empty());
    ctl<QComboBox>("col_y_selector")->setEditText("");
    ctl<QPushButton>("tl_intra_btn")->click();
    EXPECT_EQ(messages().back(),
              "Erro na Média TL Intra-Arquivo|Selecione as colunas X e Y na aba Gráfico.");
}

TEST_F(TlActions, SyntheticChopperRecording) {
    const auto c = vx::testing::chopper(8, 0.02, 1e-4, 1.0, 0.2, 1e-3, 0.002);
    open(write_xy("chopper.txt", c.t, c.y));
    ctl<QPushButton>("tl_intra_btn")->click();
    ASSERT_EQ(messages().size(), 1u);
    const CycleAverage ref = ExperimentalEngine::average_tl_intra(c.t, c.y);
    EXPECT_NEAR(ref.period, 0.02, 2e-4);
    EXPECT_TRUE(messages()[0].startsWith(QString::fromStdString(
        fmt::format("Média TL Intra|Período detectado: {:.4g} s\n", ref.period))))
        << messages()[0].toStdString();
    // Normalised cycles stay within [0, 1] on average.
    for (double v : line("Média")->ydata()) {
        EXPECT_GE(v, -0.05);
        EXPECT_LE(v, 1.05);
    }
}

// Cancelled while it averages or while it fits the mean, either thermal-lens average leaves the
// figure that was on screen, says so in the status bar and shows no message.
TEST_F(TlActions, CancelledAverageOrFitLeavesTheFigure) {
    const QString example = QString(VX_EXAMPLES) + "/tl_chopper.txt";
    open(example);
    add(example);
    add(example);
    s().plot_button()->click();
    settle();
    const auto before = figure().axes();
    ASSERT_EQ(before.size(), 1u);
    const auto artists = before[0]->artists();
    ctl<QComboBox>("fit_type")->setEditText("Lente Térmica (Shen)");
    JobRunner& runner = window->jobs();
    for (QPushButton* button :
         {ctl<QPushButton>("tl_intra_btn"), ctl<QPushButton>("tl_average_btn")}) {
        for (const int cancel_at : {1, 2}) {
            SCOPED_TRACE(button->objectName().toStdString() + " job " + std::to_string(cancel_at));
            int started = 0;
            const auto conn = QObject::connect(&runner, &JobRunner::started, [&](const QString&) {
                if (++started == cancel_at) runner.cancel();
            });
            button->click();
            QObject::disconnect(conn);
            settle();
            EXPECT_EQ(started, cancel_at);
            EXPECT_EQ(figure().axes(), before);
            EXPECT_EQ(figure().axes()[0]->artists(), artists);
            EXPECT_TRUE(window->statusBar()->currentMessage().startsWith("Cancelado:"));
            EXPECT_TRUE(dialogs->messages().empty()) << messages().front().toStdString();
            EXPECT_FALSE(runner.busy());
        }
    }
}

}  // namespace
}  // namespace vx::test
