// Resize sizes: typed sides, the scale slider, kept proportions, the side and pixel limits, and the canvas
// that makes room for a larger pasted picture.
#include "editors/picture_resize.h"

#include <gtest/gtest.h>

namespace pxh {
namespace {

struct TSideCase {
    const char* Text;
    std::optional<int> Expected;
};

// On a side of 1000: nothing that is not 1-4 digits with an optional "%" reads, nor anything below 1.
TEST(PictureResize, TypedSidesReadOnlyWhenWellFormed) {
    const TSideCase cases[] = {
        {"500", 500},
        {"50%", 500},
        {"1%", 10},
        {"9999%", 99990},
        {"0", std::nullopt},
        {"0%", std::nullopt},
        {"%", std::nullopt},
        {"", std::nullopt},
        {"12%5", std::nullopt},
        {"12ab", std::nullopt},
        {"12345", std::nullopt},
        {"-5", std::nullopt},
        {" 5", std::nullopt},
        {"5%%", std::nullopt},
    };
    for (const TSideCase& c : cases) {
        EXPECT_EQ(ParseSideText(QString::fromUtf8(c.Text), 1000), c.Expected) << c.Text;
    }
    // A percentage too small for a short side rounds to nothing rather than to an empty picture.
    EXPECT_EQ(ParseSideText(QStringLiteral("1%"), 40), std::nullopt);
    EXPECT_EQ(ParseSideText(QStringLiteral("2%"), 40), 1);
}

struct TSliderCase {
    int Position;
    int Percent;
};

// The ticks read 25 % to 400 %; between the upper ticks the scale is linear, so a free slider never jumps
// back (position 130 is between 150 % and 200 %, not 130 %).
TEST(PictureResize, SliderRunsThroughItsTicksWithoutJumps) {
    const TSliderCase cases[] = {{0, 25},    {10, 10},   {25, 25},   {75, 75},   {100, 100},
                                 {110, 120}, {125, 150}, {130, 160}, {150, 200}, {175, 400}};
    for (const TSliderCase& c : cases) {
        EXPECT_EQ(SliderToPercent(c.Position), c.Percent) << c.Position;
    }
    int previous = 0;
    for (int position = 1; position <= 175; ++position) {
        EXPECT_GE(SliderToPercent(position), previous) << position;
        previous = SliderToPercent(position);
    }
}

TEST(PictureResize, TypedPercentagesPlaceTheSlider) {
    // Position from percentage; the slider goes no lower than 15.
    const TSliderCase cases[] = {{15, 5},    {50, 50},   {100, 100}, {110, 120},
                                 {125, 150}, {163, 300}, {175, 400}, {175, 900}};
    for (const TSliderCase& c : cases) {
        EXPECT_EQ(PercentToSlider(c.Percent), c.Position) << c.Percent;
    }
    for (const int position : {25, 50, 100, 125, 140, 150, 175}) {
        EXPECT_EQ(PercentToSlider(SliderToPercent(position)), position);
    }
}

struct TTargetCase {
    const char* Name;
    QSize Picture;
    std::optional<int> Width;
    std::optional<int> Height;
    bool KeepRatio;
    TResizeLimits Limits;
    std::optional<QSize> Expected;
};

TEST(PictureResize, TargetsStayInsideTheLimits) {
    const TResizeLimits small{1000, 1'000'000};
    const TTargetCase cases[] = {
        {"as typed", {1000, 600}, 500, 300, true, {}, QSize(500, 300)},
        {"free proportions", {1000, 600}, 500, 600, false, {}, QSize(500, 600)},
        {"a missing side", {1000, 600}, std::nullopt, 300, true, {}, std::nullopt},
        {"a zero side", {1000, 600}, 0, 300, false, {}, std::nullopt},
        {"landscape above the side limit keeps proportions",
         {1000, 600},
         4000,
         2400,
         true,
         small,
         QSize(1000, 600)},
        {"portrait above the side limit keeps proportions",
         {600, 1000},
         2400,
         4000,
         true,
         small,
         QSize(600, 1000)},
        {"free sides are each cut", {1000, 600}, 4000, 50, false, small, QSize(1000, 50)},
        {"the pixel cap shrinks both in proportion",
         {1000, 1000},
         2000,
         1000,
         false,
         {30000, 500'000},
         QSize(1000, 500)},
        {"a wide picture under the real limits", {4000, 100}, 99990, 2500, true, {}, QSize(32767, 819)},
    };
    for (const TTargetCase& c : cases) {
        const std::optional<QSize> got = ResizeTarget(c.Picture, c.Width, c.Height, c.KeepRatio, c.Limits);
        EXPECT_EQ(got, c.Expected) << c.Name;
        if (got) {
            EXPECT_TRUE(AllowedPictureSize(*got, c.Limits)) << c.Name;
        }
    }
    // 32767 × 32767 is more than the pixel cap allows.
    const std::optional<QSize> huge = ResizeTarget({100, 100}, 40000, 40000, false);
    ASSERT_TRUE(huge);
    EXPECT_LE(std::int64_t(huge->width()) * huge->height(), PicturePixelCap);
    EXPECT_EQ(huge->width(), huge->height());
}

struct TCanvasCase {
    QSize Image;
    QSize Picture;
    QSize Size;
    QPoint Offset;
};

TEST(PictureResize, EnlargedCanvasCentresTheOldImageByIntegerHalves) {
    const TCanvasCase cases[] = {
        {{400, 300}, {500, 301}, {500, 301}, {50, 0}},
        {{400, 300}, {401, 200}, {401, 300}, {0, 0}},
        {{400, 300}, {100, 999}, {400, 999}, {0, 349}},
        {{400, 300}, {100, 100}, {400, 300}, {0, 0}},
    };
    for (const TCanvasCase& c : cases) {
        const TEnlargement e = EnlargedCanvas(c.Image, c.Picture);
        EXPECT_EQ(e.Size, c.Size) << c.Picture.width() << "x" << c.Picture.height();
        EXPECT_EQ(e.Offset, c.Offset) << c.Picture.width() << "x" << c.Picture.height();
    }
}

} // namespace
} // namespace pxh
