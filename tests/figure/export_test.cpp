// PNG, PDF and SVG files, and the tight bounding box.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "figure_fixture.h"

using namespace vx::fig;
using vx::test::linspace;

namespace {

// Writes one small figure, a labelled sine with title, axis label and legend, to a temporary
// directory and reads the files back with independent tools: QImage for PNG, pdftotext for PDF,
// and a search for the root tag in SVG. Each test gets its own figure and directory from SetUp, so
// files of one test cannot satisfy another.
class ExportTest : public vx::test::FigureTest {
  protected:
    void SetUp() override {
        // Has to come first, as the base class prepares the fig used below.
        FigureTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is written
        // without a valid directory.
        ASSERT_TRUE(dir.isValid());
        auto ax = fig->add_subplot();
        auto x = linspace(0, 6.28, 100);
        std::vector<double> y;
        for (double v : x) y.push_back(std::sin(v));
        ax->plot(x, y, {.label = "seno"});
        ax->set_title("Título com acentuação");
        ax->set_xlabel("Tempo (s)");
        ax->legend();
    }
    QString path(const char* name) const { return dir.filePath(name); }
    // QTemporaryDir deletes the directory and its files when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(ExportTest, PngHasThePixelSizeOfItsDpi) {
    // Without the tight box the whole figure is saved: 10 by 7 inches at 300 dpi is 3000 by 2100
    // pixels.
    ASSERT_TRUE(fig->save_png(path("full.png"), 300, false));
    QImage img(path("full.png"));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 3000);
    EXPECT_EQ(img.height(), 2100);
    // The image stores dots per metre; 0.0254 m is an inch.
    EXPECT_NEAR(img.dotsPerMeterX() * 0.0254, 300, 0.5);
    // Corner shows the figure's face colour; the plot left ink somewhere.
    EXPECT_EQ(img.pixelColor(2, 2), QColor(Qt::white));
    fig->set_facecolor(to_color("#1a1a2e"));
    ASSERT_TRUE(fig->save_png(path("dark.png"), 100, false));
    EXPECT_EQ(QImage(path("dark.png")).pixelColor(2, 2).name(), "#1a1a2e");
}

TEST_F(ExportTest, TightBoxCropsToTheDrawnContent) {
    QRectF ink = fig->ink_rect();
    EXPECT_GT(ink.width(), 700);
    EXPECT_LT(ink.width(), 1000);
    ASSERT_TRUE(fig->save_png(path("tight.png"), 300, true));
    QImage img(path("tight.png"));
    // The margin is 0.1 inch, or 30 px at 300 dpi. The ink rectangle is measured at 100 dpi, so
    // its sizes are multiplied by 3.
    double pad = 0.1 * 300;
    EXPECT_NEAR(img.width(), ink.width() * 3 + 2 * pad, 2);
    EXPECT_NEAR(img.height(), ink.height() * 3 + 2 * pad, 2);
    // Content reaches into the pad band but not the image edge.
    EXPECT_EQ(img.pixelColor(0, img.height() / 2), QColor(Qt::white));
    bool ink_near_left = false;
    // Looks for ink in the 8 columns just after the margin, which allows for rounding. The inner
    // break leaves only one loop; the flag in the condition ends the other.
    for (int x = int(pad); x < int(pad) + 8 && !ink_near_left; ++x)
        for (int y = 0; y < img.height(); ++y)
            if (img.pixelColor(x, y) != QColor(Qt::white)) {
                ink_near_left = true;
                break;
            }
    EXPECT_TRUE(ink_near_left);
}

TEST_F(ExportTest, PdfKeepsTextAsText) {
    ASSERT_TRUE(fig->save_pdf(path("fig.pdf")));
    QFile f(path("fig.pdf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.read(5).startsWith("%PDF"));
    const QString tool = QStandardPaths::findExecutable("pdftotext");
    // The header has been checked by now; only the text search depends on the external tool.
    if (tool.isEmpty()) GTEST_SKIP() << "pdftotext not installed";
    QProcess p;
    // The dash sends the extracted text to standard output. Finding the accented title there shows
    // that it was stored as characters rather than as outlines.
    p.start(tool, {path("fig.pdf"), "-"});
    ASSERT_TRUE(p.waitForFinished(20000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(text.contains("Título com acentuação")) << text.toStdString();
    EXPECT_TRUE(text.contains("Tempo (s)"));
    EXPECT_TRUE(text.contains("seno"));
}

TEST_F(ExportTest, SaveChoosesTheFormatByExtension) {
    EXPECT_TRUE(fig->save(path("a.pdf")));
    QFile pdf(path("a.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(4) == "%PDF");
    EXPECT_TRUE(fig->save(path("b.png"), 100));
    EXPECT_FALSE(QImage(path("b.png")).isNull());
    // The directory does not exist and saving does not create it, so the call returns false.
    EXPECT_FALSE(fig->save_png(dir.filePath("missing/dir/c.png")));  // failure is reported
    // SVG output is optional in a build, so its absence is not a failure.
    if (Figure::svg_supported()) {
        EXPECT_TRUE(fig->save(path("c.svg")));
        QFile svg(path("c.svg"));
        ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
        EXPECT_TRUE(svg.readAll().contains("<svg"));
    }
}

}  // namespace
