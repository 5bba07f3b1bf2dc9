// The picture leaving through the desktop: the clipboard read back by another program, and prints through a
// private CUPS server with its PDF printer, or with no printer at all.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "platform/desktop_test_main.h"
#include "support/case_name.h"
#include "support/cups_server.h"
#include "support/pdf_raster.h"
#include "support/program_runner.h"
#include "support/test_pictures.h"
#include "ui/picture_output.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using test::CaseName;
using test::RunAlongside;

struct TCopyCase {
    std::string Name;
    friend void PrintTo(const TCopyCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
    QImage (*Picture)();
};

class CopyPictureTest : public testing::TestWithParam<TCopyCase> {};

TEST_P(CopyPictureTest, OtherProgramsReadThePictureAsPng) {
    // Reading the clipboard back goes through an outside program, so the case needs a running
    // desktop session as well as xclip.
    PXH_REQUIRE_DESKTOP(test::SharedDesktop());
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        PXH_SKIP("xclip is not installed (Debian package xclip)");
    const QImage picture = GetParam().Picture();
    const TOutputResult result = CopyPicture(picture);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();
    QByteArray png;
    // xclip asks the clipboard owner for its image/png target and writes it to standard output,
    // captured into png; a nonzero exit status fails the case before any decoding.
    ASSERT_EQ(RunAlongside("xclip", {"-selection", "clipboard", "-t", "image/png", "-o"}, &png), 0);
    ASSERT_TRUE(png.startsWith("\x89PNG")) << png.left(16).toStdString();
    const QImage read = QImage::fromData(png, "PNG");
    // Both sides are converted to ARGB32 so only pixel values count: the opaque case starts as
    // RGB32, and the transparent corner must keep its zero alpha through the PNG.
    EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), picture.convertToFormat(QImage::Format_ARGB32));
}

// Builds a 33 x 17 picture whose top-left 7 x 5 block is fully transparent, so the copy must carry
// alpha and not only colour.
QImage WithTransparentCorner() {
    QImage picture = test::FlatPicture(33, 17);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            picture.setPixel(x, y, qRgba(0, 0, 0, 0));
    return picture;
}

const TCopyCase CopyCases[] = {
    {"opaque picture", [] { return test::FlatPicture(97, 61).convertToFormat(QImage::Format_RGB32); }},
    {"one pixel", [] { return test::EdgeMarkedPicture(1, 1); }},
    {"transparent corner", WithTransparentCorner},
};
INSTANTIATE_TEST_SUITE_P(Cases, CopyPictureTest, testing::ValuesIn(CopyCases), CaseName());

TEST(CopyPictureTest, NoPictureIsAFailure) {
    // A null QImage is refused before anything reaches the clipboard, and the message must open
    // with the localized error title.
    const TOutputResult result = CopyPicture(QImage());
    EXPECT_FALSE(result.Ok);
    EXPECT_TRUE(result.Error.startsWith(LocalizedText(txtError)));
}

// ---- Printing through CUPS ----

TEST(PrintThroughCupsTest, DefaultPrinterPrintsThePictureOnItsPage) {
    test::TCupsServer cups;
    PXH_REQUIRE_CUPS(cups);
    // Done before PrintPicture, since the finished PDF is then looked for in this server's PDF
    // printer output.
    cups.ApplyToThisProcess();
    // Taller than wide: the page stays upright whichever way the driver chain turns sideways pages.
    const QImage picture = test::EdgeMarkedPicture(90, 150);
    const TOutputResult result = PrintPicture(picture);
    ASSERT_TRUE(result.Ok) << result.Error.toStdString();

    // Waits up to 60 seconds for the PDF printer's file; an empty path means nothing arrived, and
    // the server log is shown to explain why.
    const QString pdf = cups.WaitForPdf(std::chrono::seconds(60));
    ASSERT_FALSE(pdf.isEmpty()) << "the PDF printer wrote nothing:\n" << cups.Log().toStdString();
    // The picture is printed at its size on screen; rasterised at twice the screen's dpi every picture
    // pixel covers two raster pixels.
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const qreal screenDpi = screen->logicalDotsPerInchX();
    QString error;
    const QImage page = test::RasterisePdfPage(pdf, 2 * screenDpi, error);
    ASSERT_FALSE(page.isNull()) << error.toStdString();
    // The picture is 90 x 150, so a turned page would show up as wider than tall.
    EXPECT_LT(page.width(), page.height());
    // At twice the screen dpi the expected size is the picture doubled: 90 x 150 pixels must cover
    // 180 x 300 raster pixels.
    const QString problem = test::CheckPrintedPicture(page, picture, QSizeF(picture.size()) * 2);
    EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
}

TEST(PrintThroughCupsTest, NoPrinterIsSaidAndNothingIsWritten) {
    // The private server starts without its PDF printer, so the process sees no printer at all.
    test::TCupsServer cups({.PdfPrinter = false});
    PXH_REQUIRE_CUPS(cups);
    cups.ApplyToThisProcess();
    // PDF files in the working folder are listed before printing, so the later comparison shows
    // that no file was written there in place of a print.
    const QStringList before = QDir::current().entryList({QStringLiteral("*.pdf")}, QDir::Files);
    const TOutputResult result = PrintPicture(test::FlatPicture());
    EXPECT_FALSE(result.Ok);
    // The message is exactly the title, a blank line and the no-printer text, with nothing else
    // appended.
    EXPECT_EQ(result.Error,
              LocalizedText(txtError) + QStringLiteral("\n\n") + LocalizedText(txtNoPrinterIsInstalled));
    EXPECT_EQ(QDir::current().entryList({QStringLiteral("*.pdf")}, QDir::Files), before)
        << "no PDF stands in for the missing printer";
}

} // namespace
} // namespace pxh
