// Golden picture comparison for the annotation tests.
#include "golden_compare.h"

#include <QDir>
#include <cstdlib>
#include <gtest/gtest.h>

namespace pxh::test {

::testing::AssertionResult MatchesGolden(const QImage& AActual, const QString& AName, int ATolerance,
                                         int AMaxOffPixels) {
    // The directory comes from a compile-time macro.
    const QString dir = QStringLiteral(PIXHOARD_EDITORS_GOLDEN_DIR);
    const QString expectedPath = dir + QLatin1Char('/') + AName + QStringLiteral(".png");
    const QString actualPath = dir + QLatin1Char('/') + AName + QStringLiteral(".actual.png");
    // Converting to one format lets each scan line be read as QRgb, and pictures that differ only
    // in format compare equal.
    const QImage actual = AActual.convertToFormat(QImage::Format_ARGB32);
    // In update mode the golden picture is overwritten, a stale actual file is removed, and the
    // result is always success.
    if (qgetenv("PIXHOARD_UPDATE_GOLDEN") == "1") {
        actual.save(expectedPath);
        QFile::remove(actualPath);
        return ::testing::AssertionSuccess() << "rewritten";
    }
    const QImage expected = QImage(expectedPath).convertToFormat(QImage::Format_ARGB32);
    // Every failure saves the actual picture first, so it can be inspected or copied over the
    // golden file.
    auto fail = [&](const QString& AWhy) {
        actual.save(actualPath);
        return ::testing::AssertionFailure()
               << AWhy.toStdString() << "; actual written to " << actualPath.toStdString();
    };
    if (expected.isNull()) {
        return fail(QStringLiteral("no golden picture %1").arg(expectedPath));
    }
    if (expected.size() != actual.size()) {
        return fail(QStringLiteral("size differs"));
    }
    int off = 0;
    int worst = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            // The widest channel gap counts: actual (10,200,30,255) against expected
            // (40,190,30,255) gives 30, which is over the default 24.
            const int d =
                std::max({std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                          std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
            worst = std::max(worst, d);
            if (d > ATolerance) {
                ++off;
            }
        }
    }
    // Passes while no more than AMaxOffPixels pixels exceed the tolerance; the worst gap appears
    // only in the message.
    if (off > AMaxOffPixels) {
        return fail(QStringLiteral("%1 pixels differ by more than %2 (worst %3)")
                        .arg(off)
                        .arg(ATolerance)
                        .arg(worst));
    }
    // Removes an actual picture left by an earlier failed run.
    QFile::remove(actualPath);
    return ::testing::AssertionSuccess();
}

} // namespace pxh::test
