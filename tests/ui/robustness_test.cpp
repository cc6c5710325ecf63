// Hostile input through the window: bad data files after good ones, and data that break every
// kind of fit. The workspace must stay as it was (selectors, file label, figure drawable) and
// every failure must reach the user as one titled box.
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using RobustWorkspace = Workspace;

QByteArray random_bytes(int n) {
    std::mt19937 rng(11);
    QByteArray b(n, '\0');
    for (char& c : b) {
        c = static_cast<char>(rng() & 0xff);
        if ((c >= '0' && c <= '9') || c == '.' || c == ',') c = 'x';
    }
    return b;
}

TEST_F(RobustWorkspace, BadDataFilesLeaveTheLoadedDataAndTheFigure) {
    const QString good = write("bom.txt", "1 5\n2 7\n3 6\n4 9\n");
    open(good);
    s().plot_button()->click();
    ASSERT_TRUE(dialogs->messages().empty());
    ASSERT_FALSE(figure().axes().empty());

    QFile wb(QString(VX_EXAMPLES) + "/samples.xlsx");
    ASSERT_TRUE(wb.open(QIODevice::ReadOnly));
    const QByteArray workbook = wb.readAll();
    const std::vector<std::pair<QString, QByteArray>> bad = {
        {"binario.dat", random_bytes(20000)},
        {"so_texto.csv", "Amostra;Sinal\nA;alto\n"},
        {"cortado.xlsx", workbook.left(workbook.size() / 3)},
        {"falso.xls", QByteArray("\xD0\xCF\x11\xE0", 4) + random_bytes(4000)},
    };
    for (const auto& [name, bytes] : bad) {
        SCOPED_TRACE(name.toStdString());
        dialogs->clear();
        open(write(name, bytes));
        const auto m = dialogs->messages();
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0].title, "Erro ao abrir arquivo");
        EXPECT_TRUE(m[0].text.startsWith("Falha na Extração de Dados: "))
            << m[0].text.toStdString();
        EXPECT_EQ(ctl<QLabel>("file_label")->text(), "bom.txt");
        EXPECT_EQ(ctl<QComboBox>("col_x_selector")->count(), 2);
        EXPECT_EQ(plot().data_file(), good);
    }
    dialogs->clear();
    s().plot_button()->click();  // the old data still plot
    EXPECT_TRUE(dialogs->messages().empty());
    ASSERT_FALSE(figure().axes().empty());
    ASSERT_FALSE(figure().axes().back()->lines().empty());
    EXPECT_EQ(figure().axes().back()->lines().front()->xdata().size(), 4u);
}

// Infinite values (1e999 in the file), a constant series and two points, each fitted with a
// named model and with both searches: the data curve is drawn, and a fit that cannot be made is
// simply absent or reported in a box; the window keeps working.
TEST_F(RobustWorkspace, DataThatBreakFitsStillPlot) {
    QByteArray with_inf, constant;
    for (int i = 0; i < 40; ++i) {
        with_inf += QByteArray::number(i) + " " +
                    (i == 7 ? QByteArray("1e999") : QByteArray::number(std::exp(-i / 9.0))) + "\n";
        constant += QByteArray::number(i) + " 3\n";
    }
    const std::vector<std::pair<QString, QByteArray>> files = {
        {"infinito.txt", with_inf},
        {"constante.txt", constant},
        {"dois.txt", "1 2\n2 3\n"},
    };
    for (const auto& [name, bytes] : files) {
        open(write(name, bytes));
        for (const QString fit : {"Lorentziano", "Exp. Decaimento", "Automático (Melhor Ajuste)",
                                  "Ajuste Inteligente (IA)", "Lente Térmica (Shen Completo)"}) {
            SCOPED_TRACE((name + " / " + fit).toStdString());
            dialogs->clear();
            ctl<QComboBox>("fit_type")->setCurrentText(fit);
            s().plot_button()->click();
            for (const auto& m : dialogs->messages()) EXPECT_FALSE(m.text.isEmpty());
            EXPECT_LE(dialogs->messages().size(), 1u);
            ASSERT_FALSE(figure().axes().empty());
            EXPECT_FALSE(figure().axes().back()->lines().empty());
        }
    }
}

// ---- manual sweep (scripts/robustness-sweep) ----------------------------------------------
// Disabled in ctest: they read a file of ten million rows named by VX_SWEEP_DATA and report the
// peak resident memory after each step.

long peak_rss_kb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

TEST_F(RobustWorkspace, DISABLED_SweepOpenAndPlotALargeFile) {
    const char* path = std::getenv("VX_SWEEP_DATA");
    if (!path) GTEST_SKIP() << "VX_SWEEP_DATA names the file";
    const char* fit = std::getenv("VX_SWEEP_FIT");
    std::printf("sweep: start peak_rss_kb=%ld\n", peak_rss_kb());
    QElapsedTimer t;
    t.start();
    open(QString::fromLocal8Bit(path));
    if (!dialogs->messages().empty()) {  // a file the reader refuses: what the user sees
        std::printf("sweep: refused ms=%lld peak_rss_kb=%ld box %s | %s\n", t.elapsed(),
                    peak_rss_kb(), dialogs->messages()[0].title.toUtf8().constData(),
                    dialogs->messages()[0].text.left(200).toUtf8().constData());
        return;
    }
    std::printf("sweep: opened rows=%d ms=%lld peak_rss_kb=%ld\n",
                plot().exp_engine()->df()->n_rows(), t.restart(), peak_rss_kb());
    if (fit) ctl<QComboBox>("fit_type")->setCurrentText(QString::fromUtf8(fit));
    s().plot_button()->click();
    for (const auto& m : dialogs->messages())
        std::printf("sweep: box %s | %s\n", m.title.toUtf8().constData(),
                    m.text.left(200).toUtf8().constData());
    std::printf("sweep: plotted ms=%lld peak_rss_kb=%ld\n", t.restart(), peak_rss_kb());
    QApplication::processEvents();  // the canvas paints
    s().plot_button()->click();
    std::printf("sweep: redrawn ms=%lld peak_rss_kb=%ld\n", t.restart(), peak_rss_kb());
    ASSERT_FALSE(figure().axes().empty());
}

}  // namespace
}  // namespace vx::test
