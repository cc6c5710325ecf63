// Export at a journal size: the export settings give a width and height in cm, a dpi and a
// format; the page (PDF) or the image (PNG, TIFF) is then exactly that size and text keeps its
// point size. Without a size the tight box of the window's figure stays.
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <cmath>

#include "workspace_fixture.h"

namespace vx::test {
namespace {

using ExportSizeTest = Workspace;

// The streams of a PDF, inflated (Qt compresses them with zlib).
QByteArray pdf_content(const QByteArray& pdf) {
    QByteArray out;
    qsizetype at = 0;
    while ((at = pdf.indexOf("stream\n", at)) >= 0) {
        const qsizetype start = at + 7, end = pdf.indexOf("endstream", start);
        if (end < 0) break;
        QByteArray z = pdf.mid(start, end - start);
        // qUncompress wants the inflated size in front; an upper bound is enough.
        const quint32 bound = 64u * 1024u * 1024u;
        z.prepend(char(bound & 0xff))
            .prepend(char((bound >> 8) & 0xff))
            .prepend(char((bound >> 16) & 0xff))
            .prepend(char((bound >> 24) & 0xff));
        const QByteArray raw = qUncompress(z);
        out += raw.isEmpty() ? pdf.mid(start, end - start) : raw;
        out += '\n';
        at = end;
    }
    return out;
}

TEST_F(ExportSizeTest, PdfPageIsTheSizeAskedWithTenPointLabels) {
    open(write_curve("d.txt", 40, 0, 4, [](double x) { return x * x; }));
    ctl<QLineEdit>("xlabel_entry")->setText("Tempo (s)");
    ctl<SliderRow>("font_size_slider")->set_value(10);  // axis labels at the base size: 10 pt
    s().plot_button()->click();
    const double w_in = figure().width_in(), h_in = figure().height_in();
    dialogs->clear();
    ExportSettings size;
    size.format = "pdf";
    size.width_cm = 8.5;
    size.height_cm = 6.0;
    dialogs->export_answers().push_back(size);
    const QString path = dir.filePath("coluna.pdf");
    dialogs->save_answers().push_back(path);
    ctl<QPushButton>("export_pdf")->click();
    ASSERT_EQ(messages(), std::vector<QString>{"PDF exportado|" + path});
    EXPECT_EQ(figure().width_in(), w_in);  // the window's figure keeps its size
    EXPECT_EQ(figure().height_in(), h_in);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    // Qt's PDF writer keeps the page in whole points: 8.5 × 6 cm is 241 × 170 pt (240.94 ×
    // 170.08 exactly), 0.02 mm and 0.03 mm off.
    const QRegularExpression box(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])");
    const auto m = box.match(QString::fromLatin1(pdf));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_NEAR(m.captured(1).toDouble(), 8.5 / 2.54 * 72, 0.5);
    EXPECT_NEAR(m.captured(2).toDouble(), 6.0 / 2.54 * 72, 0.5);
    // Text size in print: the largest Tf (the 10-pt axis label; ticks are 8 pt) times the page
    // transform (the first cm: points per device unit) and the painter's scale (the second).
    const QString content = QString::fromLatin1(pdf_content(pdf));
    double tf = 0;
    auto it = QRegularExpression(R"(/F\d+ ([\d.]+) Tf)").globalMatch(content);
    while (it.hasNext()) tf = std::max(tf, it.next().captured(1).toDouble());
    std::vector<double> cm;
    auto ci =
        QRegularExpression(R"(([-\d.]+) 0 0 ([-\d.]+) [-\d.]+ [-\d.]+ cm)").globalMatch(content);
    while (ci.hasNext() && cm.size() < 4) {
        const auto c = ci.next();
        cm.push_back(std::abs(c.captured(1).toDouble()));
        cm.push_back(std::abs(c.captured(2).toDouble()));
    }
    ASSERT_EQ(cm.size(), 4u) << content.left(2000).toStdString();
    const double label_pt = tf * cm[1] * cm[3];
    EXPECT_NEAR(label_pt, 10.0, 0.01) << "Tf " << tf << ", scales " << cm[1] << " " << cm[3];
    std::printf("page %s x %s pt, label %.4f pt\n", qPrintable(m.captured(1)),
                qPrintable(m.captured(2)), label_pt);
}

TEST_F(ExportSizeTest, PngAtSixHundredDpiHasTheExactPixelCount) {
    open(write_curve("d.txt", 40, 0, 4, [](double x) { return std::sqrt(x); }));
    s().plot_button()->click();
    for (const char* format : {"png", "tiff"}) {
        SCOPED_TRACE(format);
        dialogs->clear();
        ExportSettings size;
        size.format = format;
        size.width_cm = 8.5;
        size.height_cm = 6.0;
        size.dpi = 600;
        dialogs->export_answers().push_back(size);
        const QString path =
            dir.filePath(QString("coluna.") + (QString(format) == "tiff" ? "tif" : format));
        dialogs->save_answers().push_back(path);
        ctl<QPushButton>("export_png")->click();
        ASSERT_EQ(messages().size(), 1u);
        const QImage img(path);
        ASSERT_FALSE(img.isNull()) << messages().front().toStdString();
        EXPECT_EQ(img.width(), 2008);
        EXPECT_EQ(img.height(), 1417);
        EXPECT_NEAR(img.dotsPerMeterX() * 0.0254, 600, 0.5);
    }
}

}  // namespace
}  // namespace vx::test
