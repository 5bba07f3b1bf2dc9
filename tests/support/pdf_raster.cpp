// pdftoppm into a scratch folder, then plain pixel scans.
#include "support/pdf_raster.h"

#include <QColor>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>

namespace pxh::test {

// Renders only page 1 (-f 1 -l 1) into a scratch folder and loads it back; -singlefile makes
// pdftoppm write "page.png" with no page-number suffix, which is the name read below.
QImage RasterisePdfPage(const QString& APdf, qreal ADpi, QString& AError, bool* AMissing) {
    // Cleared first, so a caller reusing the flag sees true only when the program is absent, not
    // after a failed run.
    if (AMissing)
        *AMissing = false;
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (program.isEmpty()) {
        if (AMissing)
            *AMissing = true;
        AError = QStringLiteral("pdftoppm is not installed (Debian package poppler-utils)");
        return {};
    }
    // The folder and the PNG in it go away when this function returns, after the image has been
    // loaded into memory.
    QTemporaryDir scratch;
    QProcess process;
    process.start(program, {"-r", QString::number(ADpi), "-f", "1", "-l", "1", "-singlefile", "-png", APdf,
                            scratch.filePath("page")});
    // A run that takes over 60 s or exits nonzero yields a null image, with what pdftoppm printed
    // on standard error in AError.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        AError = QStringLiteral("pdftoppm failed on %1: %2")
                     .arg(APdf, QString::fromUtf8(process.readAllStandardError()));
        return {};
    }
    QImage page(scratch.filePath("page.png"));
    // AError is set for a missing or unreadable PNG; the page is still converted so the scans
    // below can read rows as QRgb.
    if (page.isNull())
        AError = QStringLiteral("pdftoppm wrote no page for %1").arg(APdf);
    return page.convertToFormat(QImage::Format_RGB32);
}

// A pixel counts as ink when its darkest channel is below AThreshold, so colour counts as well as
// black: with 235, (250, 240, 230) is ink because blue 230 is below it.
QRect InkBounds(const QImage& APage, int AThreshold) {
    const QImage page = APage.convertToFormat(QImage::Format_RGB32);
    // Starts as an inverted box, so the first ink pixel sets all four edges; right stays -1 when
    // no pixel is ink.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (std::min({qRed(row[x]), qGreen(row[x]), qBlue(row[x])}) < AThreshold) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // A QRect built from two corners is inclusive, so ink at x = 3..5 gives width 3; a page
    // without ink gives a null rectangle, which is empty.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

double MeanDifference(const QImage& APrinted, const QImage& APicture) {
    // 255 is the largest possible per-channel difference, so a missing image fails any threshold.
    if (APrinted.isNull() || APicture.isNull())
        return 255;
    const QImage printed = APrinted.convertToFormat(QImage::Format_RGB32);
    // The picture is stretched to the print's size, so a 4 x 4 picture against an 80 x 80 print is
    // upscaled and then compared pixel by pixel.
    const QImage expected = APicture.convertToFormat(QImage::Format_RGB32)
                                .scaled(printed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double sum = 0;
    for (int y = 0; y < printed.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(printed.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < printed.width(); ++x)
            sum += std::abs(qRed(a[x]) - qRed(b[x])) + std::abs(qGreen(a[x]) - qGreen(b[x])) +
                   std::abs(qBlue(a[x]) - qBlue(b[x]));
    }
    // Three channels per pixel, so the result is the mean absolute difference per channel, in
    // 0..255.
    return sum / (3.0 * printed.width() * printed.height());
}

QImage EdgeMarkedPicture(int AWidth, int AHeight) {
    QImage picture(AWidth, AHeight, QImage::Format_RGB32);
    picture.fill(QColor(30, 60, 200));
    for (int y = 0; y < AHeight; ++y)
        picture.setPixel(AWidth - 1, y, qRgb(250, 200, 0));
    // The row is painted after the column, so the bottom-right corner ends up green.
    for (int x = 0; x < AWidth; ++x)
        picture.setPixel(x, AHeight - 1, qRgb(0, 150, 0));
    return picture;
}

namespace {

QRgb Average(const QImage& AImage, const QRect& AArea) {
    qint64 red = 0, green = 0, blue = 0, count = 0;
    for (int y = AArea.top(); y <= AArea.bottom(); ++y)
        for (int x = AArea.left(); x <= AArea.right(); ++x) {
            const QRgb pixel = AImage.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
            ++count;
        }
    // Right and bottom are inclusive above; an empty area gives 0 rather than a division by zero.
    return count ? qRgb(int(red / count), int(green / count), int(blue / count)) : 0;
}

int Distance(QRgb AA, QRgb AB) {
    // The largest single-channel difference: (10, 20, 30) against (40, 20, 30) gives 30.
    return std::max(
        {std::abs(qRed(AA) - qRed(AB)), std::abs(qGreen(AA) - qGreen(AB)), std::abs(qBlue(AA) - qBlue(AB))});
}

// Whether the picture's last column (or row) shows in its colour along the print's edge: in the band of
// raster columns one picture pixel covers, at least half the pixels beside it (corner left out) match.
bool EdgeShows(const QImage& APrinted, const QImage& APicture, bool AColumn) {
    const QImage picture = APicture.convertToFormat(QImage::Format_RGB32);
    // The corner is left out of both averages, because the last row paints it green over the
    // yellow column; max(1, ...) keeps a one-pixel-deep picture from giving an empty area.
    const QRgb wanted =
        AColumn ? Average(picture, QRect(picture.width() - 1, 0, 1, std::max(1, picture.height() - 1)))
                : Average(picture, QRect(0, picture.height() - 1, std::max(1, picture.width() - 1), 1));
    // How many raster pixels one picture pixel covers across the edge: a 100-wide print of a
    // 10-wide picture scans the last 10 columns.
    const int band = AColumn ? std::max(1, APrinted.width() / picture.width())
                             : std::max(1, APrinted.height() / picture.height());
    // Only the positions beside non-corner picture pixels are checked: a 100-tall print of a
    // 10-tall picture checks rows 0..89.
    const int along = AColumn ? APrinted.height() * (picture.height() - 1) / picture.height()
                              : APrinted.width() * (picture.width() - 1) / picture.width();
    // A picture one pixel deep along the edge has no non-corner pixels, so there is nothing to
    // check.
    if (along <= 0)
        return true;
    int matching = 0;
    for (int i = 0; i < along; ++i)
        for (int b = 1; b <= band; ++b) {
            const QRgb pixel =
                AColumn ? APrinted.pixel(APrinted.width() - b, i) : APrinted.pixel(i, APrinted.height() - b);
            if (Distance(pixel, wanted) <= 60) {
                ++matching;
                break;
            }
        }
    // At least half the positions must match: with 90 positions, 45 pass.
    return matching * 2 >= along;
}

} // namespace

// Runs its checks in order and returns the first failure: blank page, ink box off the expected
// size by more than 2.5 raster pixels, mean difference above 20, then a missing last column or
// row.
QString CheckPrintedPicture(const QImage& APage, const QImage& APicture, const QSizeF& AExpectedSize) {
    const QRect bounds = InkBounds(APage);
    if (bounds.isEmpty())
        return QStringLiteral("the page is blank");
    constexpr double sizeTolerance = 2.5;
    if (std::abs(bounds.width() - AExpectedSize.width()) > sizeTolerance ||
        std::abs(bounds.height() - AExpectedSize.height()) > sizeTolerance)
        return QStringLiteral("printed %1 x %2 at (%3, %4) on a %5 x %6 page, expected %7 x %8")
            .arg(bounds.width())
            .arg(bounds.height())
            .arg(bounds.x())
            .arg(bounds.y())
            .arg(APage.width())
            .arg(APage.height())
            .arg(AExpectedSize.width())
            .arg(AExpectedSize.height());
    // Only the ink box is compared, so the paper margins around the print do not count.
    const QImage printed = APage.copy(bounds);
    const double difference = MeanDifference(printed, APicture);
    if (difference > 20)
        return QStringLiteral("the print differs from the picture by %1 per channel on average")
            .arg(difference);
    // The edge check runs only with two raster pixels per picture pixel: a 10-wide picture printed
    // 20 wide is checked, one printed 19 wide is not.
    if (bounds.width() >= 2 * APicture.width() && !EdgeShows(printed, APicture, true))
        return QStringLiteral("the last column is missing");
    if (bounds.height() >= 2 * APicture.height() && !EdgeShows(printed, APicture, false))
        return QStringLiteral("the last row is missing");
    return {};
}

} // namespace pxh::test
