// Compares a picture with its expected PNG and keeps the actual one beside it when they differ.
#include "support/golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdlib>

namespace pxh::test {
namespace {

// Returns the largest absolute difference across the four channels; for example, (10,20,30,255)
// against (12,20,25,255) gives 5.
int ChannelDiff(QRgb A_, QRgb AB) {
    return std::max({std::abs(qRed(A_) - qRed(AB)), std::abs(qGreen(A_) - qGreen(AB)),
                     std::abs(qBlue(A_) - qBlue(AB)), std::abs(qAlpha(A_) - qAlpha(AB))});
}

// Creates the parent folders so that a golden picture in a new folder can be written.
bool Save(const QImage& AImage, const QString& APath) {
    QDir().mkpath(QFileInfo(APath).absolutePath());
    return AImage.save(APath, "PNG");
}

} // namespace

// For example, a/b.png becomes a/b.actual.png; the extension check ignores case, and a name
// without .png simply gets .actual.png appended.
QString ActualPathFor(const QString& AExpectedPath) {
    QString path = AExpectedPath;
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        path.chop(4);
    return path + ".actual.png";
}

::testing::AssertionResult MatchesGolden(const QImage& AActual, const QString& AExpectedPath,
                                         TGoldenTolerance ATolerance) {
    const QString actualPath = ActualPathFor(AExpectedPath);
    if (AActual.isNull())
        return ::testing::AssertionFailure() << "no picture to compare with " << AExpectedPath.toStdString();
    // Straight (not premultiplied) ARGB, so a format change alone never counts as a difference.
    const QImage actual = AActual.convertToFormat(QImage::Format_ARGB32);
    // Update mode stores the actual picture as the expected one, drops any stale .actual.png and
    // reports success.
    if (qEnvironmentVariable("PIXHOARD_UPDATE_GOLDEN") == QLatin1String("1")) {
        QFile::remove(actualPath);
        if (!Save(actual, AExpectedPath))
            return ::testing::AssertionFailure() << "cannot write " << AExpectedPath.toStdString();
        return ::testing::AssertionSuccess() << "wrote " << AExpectedPath.toStdString();
    }
    // A missing or unreadable file gives a null image, which the next check reports.
    const QImage expected = QImage(AExpectedPath).convertToFormat(QImage::Format_ARGB32);
    // Each failure saves the actual picture beside the expected one; a failed save is ignored.
    const auto fail = [&] {
        Save(actual, actualPath);
        return ::testing::AssertionFailure();
    };
    if (expected.isNull())
        return fail() << "no expected picture at " << AExpectedPath.toStdString()
                      << " (PIXHOARD_UPDATE_GOLDEN=1 writes it); the actual one is "
                      << actualPath.toStdString();
    if (expected.size() != actual.size())
        return fail() << "size " << actual.width() << "x" << actual.height() << " instead of "
                      << expected.width() << "x" << expected.height() << "; see " << actualPath.toStdString();

    // differing counts pixels over MaxChannelDiff. worst tracks the largest difference even when
    // it is within tolerance, and worstAt keeps its first position because the comparison is
    // strict.
    qint64 differing = 0;
    int worst = 0;
    QPoint worstAt;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int diff = ChannelDiff(a[x], e[x]);
            if (diff > ATolerance.MaxChannelDiff)
                ++differing;
            if (diff > worst) {
                worst = diff;
                worstAt = {x, y};
            }
        }
    }
    // An empty picture has zero pixels, so its share is 0 instead of a division by zero.
    const qint64 total = qint64(actual.width()) * actual.height();
    const double share = total ? double(differing) / double(total) : 0.0;
    // Fails only when both limits are exceeded. For example, with 150 of 1000000 pixels differing,
    // MaxDifferingShare 0.0001 and MaxDifferingPixels 200, the share 0.00015 is too high but 150 ≤
    // 200, so the picture passes.
    if (share > ATolerance.MaxDifferingShare && differing > ATolerance.MaxDifferingPixels)
        return fail() << differing << " of " << total << " pixels differ by more than "
                      << ATolerance.MaxChannelDiff << " (share " << share << ", allowed "
                      << ATolerance.MaxDifferingShare << " or " << ATolerance.MaxDifferingPixels
                      << " pixels); the largest difference is " << worst << " at (" << worstAt.x() << ", "
                      << worstAt.y() << "); see " << actualPath.toStdString();
    // Removes an .actual.png left from an earlier failing run.
    QFile::remove(actualPath);
    return ::testing::AssertionSuccess();
}

} // namespace pxh::test
