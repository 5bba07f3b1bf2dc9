// Painting: golden scenes of every kind, marker translucency, pasted pictures pixel for pixel.
#include "editors/balloon_object.h"
#include "editors/blur_object.h"
#include "editors/counter_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/marker_object.h"
#include "editors/pen_object.h"
#include "editors/picture_object.h"
#include "editors/rectangle_object.h"
#include "editors/text_object.h"
#include "fake_host.h"
#include "support/golden.h"
#include "support/temp_root.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// Builds an opaque light backdrop with 8-pixel vertical stripes every 16 pixels and a line of text
// near (250, 40). This gives blurs, translucent markers and outlines visible structure to change.
// The text falls inside the blur drawn in the first test, which spans (220, 22)-(330, 52).
QImage Backdrop(QSize ASize) {
    QImage image(ASize, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgb(245, 245, 240));
    QPainter painter(&image);
    for (int x = 0; x < ASize.width(); x += 16) {
        painter.fillRect(x, 0, 8, ASize.height(), QColor(220, 225, 235));
    }
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    painter.setFont(font);
    painter.drawText(QPointF(250, 40), QStringLiteral("Secret 1234"));
    return image;
}

// Draws one object of each kind through the fake host and paints them on the backdrop. It then
// compares the result with a stored golden image. The tolerance (channel difference 40, at most 60
// differing pixels) absorbs small antialiasing and font differences.
TEST(Scene, EveryKindPaintsAsRecorded) {
    TFakeHost host;
    host.FBitmap = {420, 300};
    QImage image = Backdrop(host.FBitmap);
    std::vector<TGraphicObjPtr> objects;
    // Sets the host's colour, size and modifiers before the object is created and drawn, so each
    // object gets its own settings. Modifiers are cleared afterwards so they cannot leak into the
    // next object.
    auto make = [&](TGraphic AKind, QRgb AColor, int ASize, TFloatPoint AFrom,
                    std::vector<TFloatPoint> AMoves, TFloatPoint ATo, Qt::KeyboardModifiers AKeys = {}) {
        host.FColor = AColor;
        host.FSize = ASize;
        host.FModifiers = AKeys;
        TGraphicObjPtr object = CreateGraphicObj(AKind, &host);
        host.Draw(*object, AFrom, std::move(AMoves), ATo);
        host.FModifiers = {};
        objects.push_back(object);
        return object;
    };
    // The blur lies above the rectangle in the list but is painted first, so the outline stays sharp over it.
    make(gtRectangle, 0xFF4A86E8, 2, {230, 15}, {}, {360, 60});
    // The blur is listed after the rectangle, but the paint loop below draws every blur before any
    // other object.
    make(gtBlur, 0xFF000000, 1, {220, 22}, {}, {330, 52});
    make(gtLine, 0xFFD60808, 1, {10, 10}, {}, {120, 40});
    make(gtArrow, 0xFF1B7100, 2, {20, 60}, {}, {140, 110});
    make(gtEllipse, 0xFFFF7800, 2, {150, 80}, {}, {230, 140});
    make(gtPen, 0xFF000000, 3, {20, 150}, {{40, 170}, {60, 150}, {80, 190}, {100, 160}}, {120, 200});
    make(gtMarker, 0xFF4A86E8, 2, {150, 170}, {{190, 175}, {230, 185}}, {270, 180});
    const auto text = make(gtText, 0xFF000000, 2, {280, 90}, {}, {280, 90});
    // The text is set after the click that places the box; "\r\n" makes two lines and the second
    // line is non-Latin.
    static_cast<TGOText&>(*text).SetText(QStringLiteral("Hello\r\nПривет"));
    const auto balloon = make(gtTextBalloon, 0xFF4A86E8, 1, {300, 150}, {}, {400, 220});
    static_cast<TGOText&>(*balloon).SetText(QStringLiteral("Look here"));
    // The anchor at (330, 280) lies below the body, which ends at 220, so the tail points down out
    // of it.
    static_cast<TGOTextBalloon&>(*balloon).SetAnchorPoint({330, 280});
    const auto counter = make(gtNumber, 0xFFD60808, 2, {60, 250}, {{90, 270}}, {110, 280});
    static_cast<TGONumber&>(*counter).SetNumber(7);
    host.FColor = 0xFF000000;
    // The picture object is built directly so its pixels can be given before a click places it.
    // The 24 x 16 gradient has red rising 10 per column and green 15 per row, so any shift or
    // smoothing shows in the golden comparison.
    auto picture = std::make_shared<TGOImage>(&host);
    QImage pasted(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < pasted.height(); ++y) {
        for (int x = 0; x < pasted.width(); ++x) {
            pasted.setPixel(x, y, qRgb(x * 10, y * 15, 128));
        }
    }
    picture->SetImage(pasted);
    // Press and release at the same point place the picture by a click.
    host.Draw(*picture, {180, 240}, {}, {180, 240});
    objects.push_back(picture);

    // Paints in two passes, blurs first and then everything else. This keeps outlines sharp over a
    // blur whatever the list order is.
    for (const bool blurs : {true, false}) {
        for (const TGraphicObjPtr& object : objects) {
            if ((object->GraphicType() == gtBlur) == blurs) {
                object->Paint(image);
            }
        }
    }
    EXPECT_TRUE(MatchesGolden(image, SourceDir() + "/tests/editors/golden/every_kind.png",
                              {.MaxChannelDiff = 40, .MaxDifferingPixels = 60}));
}

// Each object paints its body, then its selection frame, then its handles. Later layers must lie
// on top for the golden image to match.
TEST(Scene, HoverFramesAndHandles) {
    TFakeHost host;
    host.FBitmap = {200, 120};
    QImage image = Backdrop(host.FBitmap);
    TGORectangle rect(&host);
    host.Draw(rect, {20, 20}, {}, {90, 90});
    TGOTextBalloon balloon(&host);
    host.Draw(balloon, {110, 40}, {}, {190, 100});
    for (TGraphicObj* object : {static_cast<TGraphicObj*>(&rect), static_cast<TGraphicObj*>(&balloon)}) {
        object->Paint(image);
        object->PaintFrame(image);
        object->PaintKnots(image);
    }
    EXPECT_TRUE(MatchesGolden(image, SourceDir() + "/tests/editors/golden/frames_and_handles.png",
                              {.MaxChannelDiff = 40, .MaxDifferingPixels = 40}));
}

// Chosen is the palette colour set on the host, Painted is what MarkerColor turns it into, and
// Opacity is the marker's expected alpha.
struct TMarkerRow {
    QRgb Chosen;
    QRgb Painted;
    double Opacity;
};

class MarkerColours : public testing::TestWithParam<TMarkerRow> {};

TEST_P(MarkerColours, PaintsTheShadeOnceEvenWhereTheStrokeCrossesItself) {
    const TMarkerRow& row = GetParam();
    TFakeHost host;
    host.FBitmap = {120, 80};
    host.FColor = row.Chosen;
    TGOMarker marker(&host);
    // The stroke runs right to (110, 40) and back over itself through (60, 44) to (12, 36). The
    // band therefore overlaps itself along most of its length.
    host.Draw(marker, {10, 40}, {{60, 40}, {110, 40}, {60, 44}}, {12, 36});
    // Black and white are painted unchanged at full opacity. The other palette colours map to
    // lighter shades at 0.4, and an unlisted colour such as 0xFF123456 stays as chosen.
    EXPECT_EQ(MarkerColor(row.Chosen), row.Painted);
    EXPECT_DOUBLE_EQ(marker.Opacity(), row.Opacity);
    QImage image(host.FBitmap, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    marker.Paint(image);
    // Inside the band, away from antialiased edges, every pixel has one value, overlaps included.
    const QRgb reference = image.pixel(30, 40);
    // The block from x 20 to 100 and y 30 to 50 lies inside the band where the stroke doubles
    // back. Equal pixels there mean overlapping parts were not blended twice.
    for (int y = 30; y <= 50; ++y) {
        for (int x = 20; x <= 100; ++x) {
            ASSERT_EQ(image.pixel(x, y), reference) << x << "," << y;
        }
    }
    const QColor expected = QColor::fromRgba(row.Painted);
    // On white each channel should be 255 x (1 - opacity) + colour x opacity. For the blue row
    // painted as 0xFF00FFFF at 0.4, red is 255 x 0.6 = 153 and blue stays 255.
    EXPECT_NEAR(qRed(reference), 255 * (1 - row.Opacity) + expected.red() * row.Opacity, 1.5);
    EXPECT_NEAR(qBlue(reference), 255 * (1 - row.Opacity) + expected.blue() * row.Opacity, 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Palette, MarkerColours,
    testing::Values(TMarkerRow{0xFF1B7100, 0xFF99FF00, 0.4}, TMarkerRow{0xFF4A86E8, 0xFF00FFFF, 0.4},
                    TMarkerRow{0xFFD60808, 0xFFFF6666, 0.4}, TMarkerRow{0xFFFF7800, 0xFFFFFF00, 0.4},
                    TMarkerRow{0xFF123456, 0xFF123456, 0.4}, TMarkerRow{0xFF000000, 0xFF000000, 1.0},
                    TMarkerRow{0xFFFFFFFF, 0xFFFFFFFF, 1.0}));

// The test expects a stroke drawn straight down to leave the image untouched. It expects the same
// of a horizontal stroke moved 200 pixels below a 60-pixel picture, which also gets no hit on the
// bottom row.
TEST(Marker, StrokesWithoutWidthOrOffThePicturePaintNothing) {
    TFakeHost host;
    host.FBitmap = {60, 60};
    QImage image(host.FBitmap, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    const QImage before = image;
    TGOMarker vertical(&host);
    host.Draw(vertical, {30, 10}, {}, {30, 50});
    vertical.Paint(image);
    TGOMarker below(&host);
    host.Draw(below, {10, 30}, {}, {50, 30});
    TFakeHost::Move(below, {0, 0}, {0, 200});
    below.Paint(image);
    EXPECT_EQ(image, before);
    EXPECT_FALSE(below.ContainsPoint({30, 59}));
}

// A 3 x 2 picture with six distinct colours is placed by a click at (4, 5). Pixel i must land
// exactly at (4 + i % 3, 5 + i / 3) with no smoothing, and (7, 5), just right of it, must stay
// white.
TEST(PastedPicture, EveryPixelArrivesUnsmoothed) {
    TFakeHost host;
    host.FBitmap = {10, 10};
    TGOImage picture(&host);
    QImage pasted(3, 2, QImage::Format_RGB32);
    const QRgb colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFF00FFFF, 0xFFFF00FF};
    for (int i = 0; i < 6; ++i) {
        pasted.setPixel(i % 3, i / 3, colours[i]);
    }
    picture.SetImage(pasted);
    host.Draw(picture, {4, 5}, {}, {4, 5});
    QImage image(host.FBitmap, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    picture.Paint(image);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(image.pixel(4 + i % 3, 5 + i / 3), colours[i]) << i;
    }
    EXPECT_EQ(image.pixel(7, 5), qRgb(255, 255, 255));
    // The pixels cover x 4 to 6 and y 5 to 6, so the bounds reach one unit past them on every
    // side.
    EXPECT_EQ(picture.BoundsRect(), (TFloatRect{3, 4, 7, 7}));
}

TEST(Counter, TextColourFollowsTheBrightnessOfTheBody) {
    // Blue and the slightly darker yellow 0xFFFAFA00 expect white text, and pure yellow expects
    // black. The brightness threshold therefore falls between those two yellows.
    for (const auto& [colour, white] :
         {std::pair{0xFF4A86E8u, true}, std::pair{0xFFFFFF00u, false}, std::pair{0xFFFAFA00u, true}}) {
        TFakeHost host;
        host.FColor = colour;
        host.FSize = 3;
        TGONumber counter(&host);
        host.Draw(counter, {60, 60}, {}, {60, 60});
        counter.SetNumber(8);
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::gray);
        counter.Paint(image);
        // Somewhere inside the circle there is text in the expected colour.
        bool found = false;
        const TFloatRect square = counter.Square();
        // Searches the counter's square inset by 5 pixels on each side for one pixel exactly white
        // or black, away from the antialiased outline.
        for (int y = int(square.Top) + 5; y < int(square.Bottom) - 5 && !found; ++y) {
            for (int x = int(square.Left) + 5; x < int(square.Right) - 5 && !found; ++x) {
                found = image.pixel(x, y) == (white ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            }
        }
        EXPECT_TRUE(found) << std::hex << colour;
    }
}

} // namespace
} // namespace pxh::test
