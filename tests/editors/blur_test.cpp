// The blur: flat stays flat, a step is smoothed symmetrically, agreement with ImageMagick, and the blur
// object.
#include "editors/blur_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/gaussian_blur.h"
#include "editors/rectangle_object.h"
#include "fake_host.h"
#include "support/skip.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// (x + y) odd gives white and even gives black, so each pixel differs from all four neighbours.
// Any pixel the blur misses stands out clearly.
QImage Checkerboard(int ASize) {
    QImage image(ASize, ASize, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < ASize; ++y) {
        for (int x = 0; x < ASize; ++x) {
            image.setPixel(x, y, (x + y) % 2 ? 0xFFFFFFFF : 0xFF000000);
        }
    }
    return image;
}

TEST(GaussianBlur, FlatAreaStaysFlat) {
    QImage image(50, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(120, 80, 40));
    // The arguments after the rectangle are sigma, then radius, as the ImageMagick comparison
    // below shows. A uniform image must come out unchanged at every pixel, borders included.
    GaussianBlur(image, image.rect(), 6, 18);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y), qRgb(120, 80, 40)) << x << "," << y;
        }
    }
}

TEST(GaussianBlur, StepEdgeIsSmoothedSymmetrically) {
    QImage image(64, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    for (int y = 0; y < 16; ++y) {
        // Columns 32 to 63 turn white and 0 to 31 stay black, so the edge lies between columns 31
        // and 32.
        for (int x = 32; x < 64; ++x) {
            image.setPixel(x, y, 0xFFFFFFFF);
        }
    }
    GaussianBlur(image, image.rect(), 3, 9);
    for (int y = 0; y < 16; ++y) {
        int previous = -1;
        for (int x = 0; x < 64; ++x) {
            const int v = qRed(image.pixel(x, y));
            // The red value must never fall from left to right, so the blur adds no ringing on
            // either side of the edge.
            EXPECT_GE(v, previous) << "monotonic at " << x;
            previous = v;
            // Mirror pixels about the edge add up to white.
            EXPECT_NEAR(v + qRed(image.pixel(63 - x, y)), 255, 1) << x;
        }
        // Column 31 was black and must rise above 60, and column 32 was white and must fall below
        // 195. With the mirror rule their sum stays near 255.
        EXPECT_GT(qRed(image.pixel(31, y)), 60);
        EXPECT_LT(qRed(image.pixel(32, y)), 195);
    }
}

TEST(GaussianBlur, TouchesOnlyItsRectangleAndClampsAtItsEdges) {
    QImage image = Checkerboard(64);
    const QImage before = image;
    // The area covers x 10 to 39 and y 12 to 31, inclusive.
    const QRect area(10, 12, 30, 20);
    GaussianBlur(image, area, 3, 9);
    int minimum = 255, maximum = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Clamping repeats the corner pixel both ways, so only the corners keep some of the pattern.
            const bool corner = (x - area.left() < 3 || area.right() - x < 3) &&
                                (y - area.top() < 3 || area.bottom() - y < 3);
            if (area.contains(x, y) && !corner) {
                minimum = std::min(minimum, qRed(image.pixel(x, y)));
                maximum = std::max(maximum, qRed(image.pixel(x, y)));
                // Blurring opaque pixels must leave them opaque.
                EXPECT_EQ(qAlpha(image.pixel(x, y)), 255);
            } else if (!area.contains(x, y)) {
                // Every pixel outside the area must stay exactly as it was, so the blur samples
                // outside the area but never writes there.
                ASSERT_EQ(image.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    }
    // Border rows and columns included: the pattern is gone inside.
    EXPECT_LT(maximum - minimum, 24);
}

TEST(GaussianBlur, AgreesWithImageMagick) {
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    // Without convert on the search path the comparison is skipped, not failed.
    if (convert.isEmpty()) {
        PXH_SKIP("ImageMagick's convert is not installed (Debian package imagemagick)");
    }
    QImage image(80, 60, QImage::Format_RGB32);
    // Seed 11 makes the noise channel the same on every run.
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Red changes from 30 to 220 at column 40, which gives a hard edge. Green is noise and
            // blue is a diagonal ramp that wraps at 256.
            const int base = x < 40 ? 30 : 220;
            image.setPixel(x, y, qRgb(base, int(random.bounded(256)), (x * 3 + y * 2) % 256));
        }
    }
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.png"));
    const QString out = dir.filePath(QStringLiteral("out.png"));
    ASSERT_TRUE(image.save(in));
    // Each pair is radius then sigma, formatted for convert as radius x sigma, for example "9x3".
    for (const auto& [radius, sigma] : {std::pair{9, 3.0}, std::pair{18, 6.0}}) {
        QProcess process;
        process.start(convert, {in, QStringLiteral("-gaussian-blur"),
                                QStringLiteral("%1x%2").arg(radius).arg(sigma), out});
        // The external process gets at most 60 seconds.
        ASSERT_TRUE(process.waitForFinished(60000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        // Converting to RGB32 makes both images return pixels in the same form for the channel
        // comparison.
        const QImage expected = QImage(out).convertToFormat(QImage::Format_RGB32);
        QImage ours = image;
        GaussianBlur(ours, ours.rect(), sigma, radius);
        ASSERT_EQ(expected.size(), ours.size());
        int worst = 0;
        for (int y = 0; y < ours.height(); ++y) {
            for (int x = 0; x < ours.width(); ++x) {
                const QRgb a = ours.pixel(x, y);
                const QRgb b = expected.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b))});
            }
        }
        // No channel of any pixel may differ from ImageMagick's result by more than 2 levels.
        EXPECT_LE(worst, 2) << radius << "x" << sigma;
    }
}

// From and To are the dragged corners, MoveBy is the later shift, and Changed is the only region
// whose pixels may differ after painting. An empty Changed means nothing may change.
struct TBlurAreaRow {
    const char* Name;
    TFloatPoint From;
    TFloatPoint To;
    TFloatPoint MoveBy;
    QRect Changed;
};

class BlurObjectTable : public testing::TestWithParam<TBlurAreaRow> {};

TEST_P(BlurObjectTable, BlursOnlyTheVisiblePartOfItsRectangle) {
    const TBlurAreaRow& row = GetParam();
    TFakeHost host;
    host.FBitmap = {64, 64};
    TGOBlur blur(&host);
    // The first point, a drag to the last point, adding that point and completing follow the order
    // of a mouse-drawn rectangle.
    blur.AddPoint(row.From);
    blur.SetLastPoint(row.To);
    blur.AddPoint(row.To);
    blur.AfterComplete();
    // The finished object is shifted by MoveBy from the origin before it is painted.
    TFakeHost::Move(blur, {0, 0}, row.MoveBy);
    QImage image = Checkerboard(64);
    const QImage before = image;
    blur.Paint(image);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            if (!row.Changed.contains(x, y)) {
                ASSERT_EQ(image.pixel(x, y), before.pixel(x, y)) << x << "," << y;
            }
        }
    }
    // A rectangle one pixel wide or tall, or an empty one, may not visibly change, so only a
    // larger one must alter its centre pixel.
    if (row.Changed.width() > 1 && row.Changed.height() > 1) {
        EXPECT_NE(image.pixel(row.Changed.center()), before.pixel(row.Changed.center()));
    }
}

// In PartlyOutside the 40..60 square is moved 20 right to 60..80, and only x 60 to 63 lies inside
// the 64-pixel picture, giving QRect(60, 40, 4, 20). Flat has no height and changes nothing.
// OnePixel changes only (20, 20). WhollyOutside is moved off the picture entirely.
INSTANTIATE_TEST_SUITE_P(
    Areas, BlurObjectTable,
    testing::Values(TBlurAreaRow{"Inside", {10, 10}, {30, 40}, {0, 0}, QRect(10, 10, 20, 30)},
                    TBlurAreaRow{"AtTheEdge", {40, 40}, {63, 63}, {0, 0}, QRect(40, 40, 23, 23)},
                    TBlurAreaRow{"PartlyOutside", {40, 40}, {60, 60}, {20, 0}, QRect(60, 40, 4, 20)},
                    TBlurAreaRow{"WhollyOutside", {40, 40}, {60, 60}, {100, 100}, QRect()},
                    TBlurAreaRow{"Flat", {10, 10}, {40, 10}, {0, 0}, QRect()},
                    TBlurAreaRow{"OnePixel", {20, 20}, {21, 21}, {0, 0}, QRect(20, 20, 1, 1)}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
} // namespace pxh::test
