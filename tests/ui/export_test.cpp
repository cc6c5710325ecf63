// Figure export from the File tab: PNG at 300 dpi cropped to the drawn content in the figure's
// face colour, vector PDF with its text extractable, the information boxes and failures.
#include <sys/resource.h>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <csignal>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using ExportTest = Workspace;

TEST_F(ExportTest, PngAtThreeHundredDpiCroppedInTheFaceColour) {
    open(write_curve("d.txt", 50, 0, 10, [](double x) { return std::sin(x); }));
    ctl<QLineEdit>("title_entry")->setText("Sinal");
    s().plot_button()->click();
    figure().set_facecolor(fig::to_color("#ddeeff"));
    dialogs->clear();
    const QString path = dir.filePath("figura.png");
    dialogs->save_answers().push_back(path);
    QTest::keyClick(ctl<QLineEdit>("xmin"), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(dialogs->calls().size(), 2u);
    EXPECT_EQ(dialogs->calls()[0].title, "Exportar PNG");
    EXPECT_EQ(dialogs->calls()[0].text, "PNG (*.png);;Todos (*.*)");
    EXPECT_EQ(messages(), std::vector<QString>{"PNG exportado|" + path});

    QImage img(path);
    ASSERT_FALSE(img.isNull());
    EXPECT_NEAR(img.dotsPerMeterX() * 0.0254, 300, 0.5);
    // The tight box: the drawn content plus 0.1 inch on each side, at three times the screen's
    // 100 dpi.
    const QRectF ink = figure().ink_rect();
    EXPECT_EQ(img.width(), int(std::ceil((ink.width() + 20) * 3)));
    EXPECT_EQ(img.height(), int(std::ceil((ink.height() + 20) * 3)));
    EXPECT_LT(img.width(), int(figure().width_px() * 3));
    EXPECT_EQ(img.pixelColor(2, 2).name(), "#ddeeff");
}

TEST_F(ExportTest, PdfIsVectorWithItsTextExtractable) {
    open(write_curve("d.txt", 30, 0, 3, [](double x) { return 2 * x; }));
    ctl<QLineEdit>("title_entry")->setText("Espectro Raman");
    ctl<QLineEdit>("xlabel_entry")->setText("Deslocamento");
    s().plot_button()->click();
    dialogs->clear();
    const QString path = dir.filePath("figura.pdf");
    dialogs->save_answers().push_back(path);
    ctl<QPushButton>("export_pdf")->click();
    EXPECT_EQ(dialogs->calls()[0].title, "Exportar PDF");
    EXPECT_EQ(dialogs->calls()[0].text, "PDF (*.pdf);;Todos (*.*)");
    EXPECT_EQ(messages(), std::vector<QString>{"PDF exportado|" + path});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5) == "%PDF-");
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    if (tool.isEmpty()) GTEST_SKIP() << "pdftotext not installed";
    QProcess p;
    p.start(tool, {path, "-"});
    ASSERT_TRUE(p.waitForFinished(10000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Espectro Raman")) << text.toStdString();
    EXPECT_TRUE(text.contains("Deslocamento")) << text.toStdString();
}

TEST_F(ExportTest, EmptyFigureExportsAndFailuresAreReported) {
    const QString empty = dir.filePath("vazia.png");
    dialogs->save_answers().push_back(empty);
    ctl<QPushButton>("export_png")->click();
    EXPECT_FALSE(QImage(empty).isNull());
    dialogs->clear();

    ctl<QPushButton>("export_png")->click();  // cancelled
    EXPECT_TRUE(messages().empty());

    const QString bad = dir.filePath("sem pasta/x.pdf");
    dialogs->save_answers().push_back(bad);
    QTest::keyClick(ctl<QLineEdit>("xmin"), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(messages(), std::vector<QString>{"Erro|Não foi possível exportar a figura em:\n" +
                                               bad + "\n\nArquivo não encontrado: '" + bad + "'"});
}

// A failed export never costs the previous file: the figure is made in memory and renamed over
// the old one only when every byte is on disk, and the window says why it failed.
TEST_F(ExportTest, AFailedExportKeepsThePreviousFileAndShowsTheCause) {
    open(write_curve("d.txt", 40, 0, 4, [](double x) { return x * x; }));
    s().plot_button()->click();
    struct Case {
        const char* name;
        bool pdf;
    };
    for (const Case c : {Case{"figura.pdf", true}, Case{"figura.png", false}}) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        dialogs->clear();
        dialogs->save_answers().push_back(path);
        (c.pdf ? ctl<QPushButton>("export_pdf") : ctl<QPushButton>("export_png"))->click();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray good = f.readAll();
        f.close();
        ASSERT_GT(good.size(), 1000);

        // The disk fills up while the new figure is written; a file-size limit fails the write
        // midway just as a full disk does.
        ctl<QLineEdit>("title_entry")->setText("Outra figura");
        s().plot_button()->click();
        dialogs->clear();
        dialogs->save_answers().push_back(path);
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        (c.pdf ? ctl<QPushButton>("export_pdf") : ctl<QPushButton>("export_png"))->click();
        ::setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_EQ(messages(),
                  std::vector<QString>{"Erro|Não foi possível exportar a figura em:\n" + path +
                                       "\n\nArquivo grande demais: '" + path + "'"});
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), good);
        f.close();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).filter(c.name).size(), 1);

        // A name linked to a full device: the cause is the device's.
        const QString full = dir.filePath(QString("cheio_") + c.name);
        ASSERT_TRUE(QFile::link("/dev/full", full));
        dialogs->clear();
        dialogs->save_answers().push_back(full);
        (c.pdf ? ctl<QPushButton>("export_pdf") : ctl<QPushButton>("export_png"))->click();
        EXPECT_EQ(messages(),
                  std::vector<QString>{"Erro|Não foi possível exportar a figura em:\n" + full +
                                       "\n\nSem espaço no dispositivo: '" + full + "'"});
    }
}

}  // namespace
}  // namespace vx::test
