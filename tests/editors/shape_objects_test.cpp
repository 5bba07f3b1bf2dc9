// Every kind drawn, hit-tested, moved and resized through the editor's protocol with a fake owner.
#include "editors/arrow_object.h"
#include "editors/balloon_object.h"
#include "editors/blur_object.h"
#include "editors/counter_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/line_object.h"
#include "editors/marker_object.h"
#include "editors/pen_object.h"
#include "editors/picture_object.h"
#include "editors/rectangle_object.h"
#include "editors/text_object.h"
#include "fake_host.h"

#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// Formats a rectangle as (Left, Top, Right, Bottom) for failure messages.
std::string Describe(const TFloatRect& AR) {
    return "(" + std::to_string(AR.Left) + ", " + std::to_string(AR.Top) + ", " + std::to_string(AR.Right) +
           ", " + std::to_string(AR.Bottom) + ")";
}

// ---- Creation by a drag ----

struct TDragRow {
    // Used as the generated test name, so it must be a valid identifier.
    const char* Name;
    TGraphic Kind;
    TFloatPoint Press;
    TFloatPoint Release;
    // Expected bounds after the release is clamped to the 240 x 180 default picture.
    TFloatRect Bounds;
};

class DragTable : public testing::TestWithParam<TDragRow> {};

TEST_P(DragTable, CreatesTheShapeBetweenPressAndClampedRelease) {
    const TDragRow& row = GetParam();
    TFakeHost host;
    const TGraphicObjPtr object = CreateGraphicObj(row.Kind, &host);
    // The midpoint gives every kind at least one move between press and release.
    const TFloatPoint middle{(row.Press.X + row.Release.X) / 2, (row.Press.Y + row.Release.Y) / 2};
    // Beyond the return value, the drag must leave a completed, non-empty object whose points are
    // all finite, even when the release lies outside the picture.
    EXPECT_EQ(host.Draw(*object, row.Press, {middle}, row.Release), 1);
    EXPECT_TRUE(object->Completed());
    EXPECT_FALSE(object->EmptyArea());
    EXPECT_EQ(object->BoundsRect(), row.Bounds) << Describe(object->BoundsRect());
    for (const TFloatPoint& p : object->PointList().Items()) {
        EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
    }
}

// Image 240 x 180; a release past the edge is clamped to (239, 179).
INSTANTIATE_TEST_SUITE_P(
    Kinds, DragTable,
    testing::Values(TDragRow{"LineDownRight", gtLine, {20, 30}, {120, 90}, {20, 30, 120, 90}},
                    TDragRow{"LineUpLeft", gtLine, {120, 90}, {20, 30}, {20, 30, 120, 90}},
                    TDragRow{"ArrowPastEdge", gtArrow, {200, 100}, {400, -50}, {200, 0, 239, 100}},
                    TDragRow{"RectangleDownRight", gtRectangle, {20, 30}, {120, 90}, {20, 30, 120, 90}},
                    TDragRow{"RectangleUpLeft", gtRectangle, {120, 90}, {20, 30}, {20, 30, 120, 90}},
                    TDragRow{"RectanglePastEdge", gtRectangle, {100, 100}, {300, 400}, {100, 100, 239, 179}},
                    TDragRow{"EllipseUpLeft", gtEllipse, {120, 90}, {20, 30}, {20, 30, 120, 90}},
                    TDragRow{"EllipsePastEdge", gtEllipse, {100, 100}, {-60, -60}, {0, 0, 100, 100}},
                    TDragRow{"BlurUpLeft", gtBlur, {120, 90}, {20, 30}, {20, 30, 120, 90}},
                    TDragRow{"CropPastEdge", gtCrop, {50, 50}, {500, 500}, {50, 50, 239, 179}},
                    // Pen bounds grow by Trunc(LineWidths / 2 x Zoom) = 3 for size 2.
                    TDragRow{"PenUpLeft", gtPen, {120, 90}, {20, 30}, {17, 27, 123, 93}},
                    // Marker bounds grow vertically by the nib half height 16, clamped to the image.
                    TDragRow{"MarkerPastEdge", gtMarker, {20, 10}, {300, 100}, {20, 0, 239, 116}},
                    TDragRow{"TextUpLeft", gtText, {120, 90}, {20, 30}, {20, 30, 120, 90}},
                    // With a moving anchor the balloon's bounds include its tail, 20 above the body.
                    TDragRow{"BalloonUpLeft", gtTextBalloon, {120, 90}, {20, 40}, {20, 20, 120, 90}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// A release only (4, 2) from the press counts as a click. The box starts one margin (8 for size 2
// at scale 1) up and left of the release. Its width grows with the text and shrinks back, while
// its origin stays put.
TEST(Creation, TextClickMakesAGrowingBoxAtTheReleasePoint) {
    TFakeHost host;
    TGOText text(&host);
    host.Draw(text, {50, 50}, {}, {54, 52});
    ASSERT_EQ(text.PointCount(), 4);
    EXPECT_TRUE(text.AutoWidth());
    const float a = 8; // margin of size 2 at scale 1
    EXPECT_EQ(text.Point(0), (TFloatPoint{54 - a, 52 - a}));
    const float empty = text.BoundsRect().Width();
    text.SetText(QStringLiteral("Hello, world"));
    const float grown = text.BoundsRect().Width();
    EXPECT_GT(grown, empty + 40);
    text.SetText(QStringLiteral("Hi"));
    EXPECT_LT(text.BoundsRect().Width(), grown);
    EXPECT_EQ(text.Point(0), (TFloatPoint{54 - a, 52 - a}));
}

// A counter dragged away pins its pointer at the release (160, 140) and stops moving the anchor
// with the circle. A counter placed by a click points from the bottom of its circle.
TEST(Creation, CounterDraggedPinsItsPointerAtTheRelease) {
    TFakeHost host;
    TGONumber counter(&host);
    host.Draw(counter, {100, 100}, {{130, 100}, {160, 140}}, {160, 140});
    EXPECT_TRUE(counter.Completed());
    EXPECT_EQ(counter.AnchorPoint(), (TFloatPoint{160, 140}));
    EXPECT_FALSE(counter.MoveAnchor());
    TGONumber clicked(&host);
    host.Draw(clicked, {100, 100}, {}, {100, 100});
    EXPECT_FALSE(clicked.EmptyArea());
    EXPECT_EQ(clicked.AnchorPoint().Y, clicked.Square().Bottom);
}

// ---- Hit tests ----

struct THitRow {
    const char* Name;
    TGraphic Kind;
    TFloatPoint Inside;
    bool InsideHits;
    TFloatPoint Edge;
    TFloatPoint Outside;
};

// Each row runs at zooms 0.5, 1 and 3, so tolerances that scale with zoom are checked at each.
class HitTable : public testing::TestWithParam<std::tuple<THitRow, double>> {};

TEST_P(HitTable, HitsTheShapeNotTheSurroundings) {
    const auto& [row, zoom] = GetParam();
    TFakeHost host;
    host.FZoom = zoom;
    host.FBitmap = {400, 300};
    const TGraphicObjPtr object = CreateGraphicObj(row.Kind, &host);
    // A picture needs pixels before it is placed and a counter is placed by a click at the centre.
    // Every other kind is dragged over (100, 100)-(200, 180).
    if (row.Kind == gtImage) {
        QImage picture(100, 80, QImage::Format_RGB32);
        picture.fill(Qt::green);
        static_cast<TGOImage&>(*object).SetImage(picture);
        host.Draw(*object, {100, 100}, {}, {100, 100});
    } else if (row.Kind == gtNumber) {
        host.Draw(*object, {150, 140}, {}, {150, 140});
    } else {
        host.Draw(*object, {100, 100}, {{150, 140}}, {200, 180});
    }
    // Rows are given in picture coordinates and converted to client coordinates at the current
    // zoom before hit-testing.
    auto client = [&](TFloatPoint AP) { return host.BitmapToClient(AP, false); };
    // Outlined rectangles and ellipses expect no hit at their centre; the other kinds expect one.
    EXPECT_EQ(object->ContainsPoint(client(row.Inside)), row.InsideHits) << "inside";
    EXPECT_TRUE(object->ContainsPoint(client(row.Edge))) << "edge";
    EXPECT_FALSE(object->ContainsPoint(client(row.Outside))) << "outside";
}

// Shapes span (100, 100)-(200, 180); the outline tolerance is Trunc(8 x Zoom) bitmap pixels.
INSTANTIATE_TEST_SUITE_P(
    KindsAndZooms, HitTable,
    testing::Combine(
        testing::Values(THitRow{"Line", gtLine, {150, 140}, true, {200, 180}, {150, 110}},
                        THitRow{"Arrow", gtArrow, {125, 120}, true, {100, 100}, {110, 180}},
                        THitRow{"Rectangle", gtRectangle, {150, 140}, false, {100, 140}, {30, 30}},
                        THitRow{"Ellipse", gtEllipse, {150, 140}, false, {100, 140}, {30, 30}},
                        THitRow{"Blur", gtBlur, {150, 140}, true, {200, 180}, {30, 30}},
                        THitRow{"Pen", gtPen, {180, 110}, true, {150, 140}, {30, 30}},
                        // The marker's bounds reach the nib half height (16) above and below its points.
                        THitRow{"Marker", gtMarker, {180, 110}, true, {150, 196}, {150, 60}},
                        THitRow{"Text", gtText, {150, 140}, true, {100, 100}, {30, 30}},
                        THitRow{"Balloon", gtTextBalloon, {150, 140}, true, {200, 180}, {150, 60}},
                        THitRow{"Counter", gtNumber, {150, 140}, true, {150, 128}, {30, 30}},
                        THitRow{"Image", gtImage, {150, 140}, true, {199, 179}, {30, 30}}),
        testing::Values(0.5, 1.0, 3.0)),
    [](const auto& AInfo) {
        // The zoom is multiplied by 10 so 0.5 gives "zoom5", keeping a decimal point out of the
        // test name.
        return std::string(std::get<0>(AInfo.param).Name) + "_zoom" +
               std::to_string(int(std::get<1>(AInfo.param) * 10));
    });

struct TLineHitRow {
    const char* Name;
    TFloatPoint From;
    TFloatPoint To;
    // Roughly perpendicular to the line: for Rising, (200, -140) · (0.57, 0.82) is about 0.
    TFloatPoint Beside; // a unit step away from the line, across it
};

class LineHexagon : public testing::TestWithParam<std::tuple<TLineHitRow, double>> {};

TEST_P(LineHexagon, HitsAlongTheLineAndMissesBesideIt) {
    const auto& [row, zoom] = GetParam();
    TFakeHost host;
    host.FZoom = zoom;
    host.FBitmap = {400, 300};
    TGOLine line(&host);
    host.Draw(line, row.From, {}, row.To);
    // The half width h is 5 x zoom truncated. A point 2h + 3 client pixels across the line must
    // miss; at zoom 4 that is 43 pixels away.
    const int h = int(5 * zoom);
    // Samples include both end points and a point near the end, so the narrow hit area holds along
    // the whole segment.
    for (const double t : {0.0, 0.25, 0.5, 0.9, 1.0}) {
        const TFloatPoint on{float(row.From.X + (row.To.X - row.From.X) * t),
                             float(row.From.Y + (row.To.Y - row.From.Y) * t)};
        const QPointF client = host.BitmapToClient(on, false);
        EXPECT_TRUE(line.ContainsPoint(client)) << t;
        const QPointF away = client + QPointF(row.Beside.X, row.Beside.Y) * (2 * h + 3);
        EXPECT_FALSE(line.ContainsPoint(away)) << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Directions, LineHexagon,
    testing::Combine(testing::Values(TLineHitRow{"Rising", {50, 200}, {250, 60}, {0.57f, 0.82f}},
                                     TLineHitRow{"Falling", {50, 60}, {250, 200}, {0.57f, -0.82f}},
                                     TLineHitRow{"Vertical", {100, 20}, {100, 250}, {1, 0}},
                                     TLineHitRow{"Horizontal", {20, 100}, {300, 100}, {0, 1}}),
                     testing::Values(1.0, 4.0)),
    [](const auto& AInfo) {
        return std::string(std::get<0>(AInfo.param).Name) + "_zoom" +
               std::to_string(int(std::get<1>(AInfo.param)));
    });

// Holding Ctrl while dragging makes the rectangle filled, so its centre hits, unlike the outlined
// rectangle in the hit table.
TEST(HitTest, FilledRectangleIsHitInside) {
    TFakeHost host;
    host.FModifiers = Qt::ControlModifier;
    TGORectangle rect(&host);
    host.Draw(rect, {20, 20}, {{60, 60}}, {100, 100});
    EXPECT_TRUE(rect.Filled());
    EXPECT_TRUE(rect.ContainsPoint({60, 60}));
}

// A zero-height ellipse at zoom 0.1 and size 1 must answer every point around it with a plain
// miss.
TEST(HitTest, FlatEllipseAtTinyZoomNeverDividesByZero) {
    TFakeHost host;
    host.FZoom = 0.1;
    host.FSize = 1;
    TGOEllipse ellipse(&host);
    host.Draw(ellipse, {20, 50}, {}, {120, 50});
    for (const QPointF p : {QPointF(2, 5), QPointF(7, 5), QPointF(12, 5), QPointF(7, 20)}) {
        EXPECT_FALSE(ellipse.ContainsPoint(p));
    }
}

// ---- Moves ----

class MoveTable : public testing::TestWithParam<TGraphic> {};

// A drag from (80, 80) to (95, 70) must shift every point by (15, -10) and keep the point count
// and completion.
TEST_P(MoveTable, ShiftsEveryPointByTheDrag) {
    TFakeHost host;
    const TGraphicObjPtr object = CreateGraphicObj(GetParam(), &host);
    if (GetParam() == gtImage) {
        QImage picture(20, 10, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        static_cast<TGOImage&>(*object).SetImage(picture);
    }
    host.Draw(*object, {60, 60}, {{80, 80}}, {100, 100});
    const std::vector<TFloatPoint> before = object->PointList().Items();
    TFakeHost::Move(*object, {80, 80}, {95, 70});
    ASSERT_EQ(object->PointCount(), int(before.size()));
    for (int i = 0; i < object->PointCount(); ++i) {
        EXPECT_EQ(object->Point(i), (before[std::size_t(i)] + TFloatPoint{15, -10})) << i;
    }
    EXPECT_TRUE(object->Completed());
}

INSTANTIATE_TEST_SUITE_P(Kinds, MoveTable,
                         testing::Values(gtLine, gtArrow, gtPen, gtRectangle, gtEllipse, gtTextBalloon,
                                         gtMarker, gtBlur, gtText, gtNumber, gtImage),
                         [](const auto& AInfo) { return GraphicClassName(AInfo.param).toStdString(); });

// Dragging 900 pixels out either way clamps the balloon so its bounds stay within 0-239 by 0-179.
TEST(Move, BalloonStaysOnThePicture) {
    TFakeHost host;
    TGOTextBalloon balloon(&host);
    host.Draw(balloon, {60, 60}, {}, {140, 120});
    TFakeHost::Move(balloon, {100, 100}, {900, 900});
    const TFloatRect bounds = balloon.BoundsRect();
    EXPECT_LE(bounds.Right, 239);
    EXPECT_LE(bounds.Bottom, 179);
    TFakeHost::Move(balloon, {100, 100}, {-900, -900});
    EXPECT_GE(balloon.BoundsRect().Left, 0);
    EXPECT_GE(balloon.BoundsRect().Top, 0);
}

// ---- Resizes ----

struct TResizeRow {
    const char* Name;
    TGraphic Kind;
    Qt::KeyboardModifiers Keys;
    int Knot;
    TFloatPoint To;
    TFloatRect Bounds;
};

class ResizeTable : public testing::TestWithParam<TResizeRow> {};

TEST_P(ResizeTable, MovesTheHandleAndKeepsTheShape) {
    const TResizeRow& row = GetParam();
    TFakeHost host;
    host.FBitmap = {400, 300};
    const TGraphicObjPtr object = CreateGraphicObj(row.Kind, &host);
    host.Draw(*object, {100, 100}, {{150, 140}}, {200, 180});
    host.FModifiers = row.Keys;
    // The handle is dragged with the row's modifiers on a shape first drawn as (100, 100)-(200,
    // 180).
    host.Resize(*object, row.Knot, row.To);
    EXPECT_EQ(object->BoundsRect(), row.Bounds) << Describe(object->BoundsRect());
    EXPECT_TRUE(object->Completed());
}

// The shapes start as (100, 100)-(200, 180): 100 x 80.
INSTANTIATE_TEST_SUITE_P(
    Handles, ResizeTable,
    testing::Values(
        TResizeRow{"LineStart", gtLine, {}, 0, {50, 60}, {50, 60, 200, 180}},
        TResizeRow{"LineEndShift", gtLine, Qt::ShiftModifier, 1, {300, 190}, {100, 100, 300, 100}},
        TResizeRow{"RectTopLeft", gtRectangle, {}, 0, {90, 80}, {90, 80, 200, 180}},
        TResizeRow{"RectTopRight", gtRectangle, {}, 1, {230, 90}, {100, 90, 230, 180}},
        TResizeRow{"RectBottomRight", gtRectangle, {}, 2, {250, 200}, {100, 100, 250, 200}},
        TResizeRow{"RectBottomLeft", gtRectangle, {}, 3, {50, 190}, {50, 100, 200, 190}},
        TResizeRow{"RectShiftKeepsRatio", gtRectangle, Qt::ShiftModifier, 2, {250, 0}, {100, 100, 250, 220}},
        TResizeRow{"RectAltAboutCentre", gtRectangle, Qt::AltModifier, 2, {210, 190}, {90, 90, 210, 190}},
        TResizeRow{
            "RectShiftAlt", gtRectangle, Qt::ShiftModifier | Qt::AltModifier, 0, {90, 0}, {90, 92, 210, 188}},
        TResizeRow{"RectPastOpposite", gtRectangle, {}, 0, {250, 220}, {200, 180, 250, 220}},
        TResizeRow{"EllipseLeft", gtEllipse, {}, 0, {80, 999}, {80, 100, 200, 180}},
        TResizeRow{"EllipseBottomShift", gtEllipse, Qt::ShiftModifier, 3, {0, 220}, {100, 100, 250, 220}},
        TResizeRow{"EllipseRightAlt", gtEllipse, Qt::AltModifier, 1, {210, 0}, {90, 100, 210, 180}},
        TResizeRow{"BlurTopLeft", gtBlur, {}, 0, {90, 80}, {90, 80, 200, 180}},
        TResizeRow{"TextBottomRight", gtText, {}, 2, {260, 220}, {100, 100, 260, 220}},
        TResizeRow{"TextTopLeft", gtText, {}, 0, {60, 70}, {60, 70, 200, 180}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// Builds each zero-height and zero-width rectangle and ellipse point by point, without a host
// drag. Each is resized with Shift from every handle, where the ratio has a zero side. All points
// must stay finite and within one unit of the 240 x 180 picture.
TEST(Resize, FlatShapesWithShiftStayFiniteAndOnThePicture) {
    for (const TGraphic kind : {gtRectangle, gtEllipse}) {
        for (const TFloatPoint end : {TFloatPoint{100, 140}, TFloatPoint{140, 100}}) {
            for (int knot = 0; knot < 4; ++knot) {
                TFakeHost host;
                const TGraphicObjPtr object = CreateGraphicObj(kind, &host);
                object->AddPoint({100, 100});
                object->SetLastPoint(end);
                object->AddPoint(end);
                object->AfterComplete();
                ASSERT_TRUE(object->Completed());
                host.FModifiers = Qt::ShiftModifier;
                host.Resize(*object, knot, {120, 120});
                for (const TFloatPoint& p : object->PointList().Items()) {
                    EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
                    EXPECT_GE(p.X, -1);
                    EXPECT_LE(p.X, 241);
                    EXPECT_GE(p.Y, -1);
                    EXPECT_LE(p.Y, 181);
                }
            }
        }
    }
}

// Dragging the bottom edge of a four-line box up to y 40 would make it shorter than its text. The
// whole resize is refused and the bounds stay exactly as before.
TEST(Resize, TextBoxRefusesToBecomeShorterThanItsText) {
    TFakeHost host;
    TGOText text(&host);
    host.Draw(text, {20, 20}, {}, {200, 120});
    text.SetText(QStringLiteral("one\r\ntwo\r\nthree\r\nfour"));
    const TFloatRect before = text.BoundsRect();
    host.Resize(text, 2, {200, 40});
    EXPECT_EQ(text.BoundsRect(), before);
}

// The pointer is pinned at (160, 100). Moving the circle 55 to the right puts the pointer inside
// it, so the pointer jumps to the top of the square at the new centre x of 155.
TEST(Move, CounterPinnedAnchorThatEndsInsideGoesToTheTop) {
    TFakeHost host;
    TGONumber counter(&host);
    host.Draw(counter, {100, 100}, {{130, 100}}, {160, 100});
    ASSERT_FALSE(counter.MoveAnchor());
    TFakeHost::Move(counter, {100, 100}, {155, 100});
    EXPECT_EQ(counter.AnchorPoint(), (TFloatPoint{155, counter.Square().Top}));
    // Still pinned: once the circle moves away again, the pointer stays where it was.
    const TFloatPoint pinned = counter.AnchorPoint();
    TFakeHost::Move(counter, {100, 100}, {40, 100});
    EXPECT_EQ(counter.AnchorPoint(), pinned);
}

TEST(Resize, CounterAnchorPinsOutsideAndReturnsInside) {
    TFakeHost host;
    TGONumber counter(&host);
    host.Draw(counter, {100, 100}, {}, {100, 100});
    // Dragging handle 0 out to (180, 40) pins the pointer there. Dragging it back inside the
    // circle frees it again and puts it at the top of the square above the centre.
    host.Resize(counter, 0, {180, 40});
    EXPECT_EQ(counter.AnchorPoint(), (TFloatPoint{180, 40}));
    EXPECT_FALSE(counter.MoveAnchor());
    host.Resize(counter, 0, {101, 101});
    EXPECT_TRUE(counter.MoveAnchor());
    EXPECT_EQ(counter.AnchorPoint(), (TFloatPoint{100, counter.Square().Top}));
}

// ---- Snapping ----

struct TSnapRow {
    TFloatPoint Pointer;
    TFloatPoint Expected;
};

class SnapTable : public testing::TestWithParam<TSnapRow> {};

TEST_P(SnapTable, SnapsToTheNearestAxisOrDiagonal) {
    // Diagonal snaps keep the smaller offset, so (100, 58) becomes (58, 58). Shallow angles such
    // as (100, 36) flatten onto the axis, and (0, 0) stays put.
    EXPECT_EQ(SnapToAxis({0, 0}, GetParam().Pointer), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Angles, SnapTable,
                         testing::Values(TSnapRow{{100, 36}, {100, 0}}, TSnapRow{{100, 58}, {58, 58}},
                                         TSnapRow{{100, 50}, {50, 50}}, TSnapRow{{-100, 58}, {-58, 58}},
                                         TSnapRow{{36, -100}, {0, -100}}, TSnapRow{{0, 0}, {0, 0}}));

// Alt mirrors the first point about the press, so (130, 120) moves it to (70, 80); releasing Alt
// restores (100, 100). With Shift, offsets (30, 40) become the root mean square, √((900 + 1600) /
// 2) ≈ 35, giving (135, 135).
TEST(Rectangle, AltMidDragCentresAndShiftMakesTheRootMeanSquareSquare) {
    TFakeHost host;
    TGORectangle rect(&host);
    rect.AddPoint({100, 100});
    host.FModifiers = Qt::AltModifier;
    rect.SetLastPoint({130, 120});
    EXPECT_TRUE(rect.Centric());
    EXPECT_EQ(rect.Point(0), (TFloatPoint{70, 80}));
    host.FModifiers = {};
    rect.SetLastPoint({130, 120});
    EXPECT_FALSE(rect.Centric());
    EXPECT_EQ(rect.Point(0), (TFloatPoint{100, 100}));
    host.FModifiers = Qt::ShiftModifier;
    rect.SetLastPoint({130, 140});
    EXPECT_EQ(rect.LastPoint(), (TFloatPoint{135, 135}));
}

TEST(Arrow, ShortArrowIsOnlyAHead) {
    TFakeHost host;
    host.FSize = 1;
    TGOArrow arrow(&host);
    // At size 1 a 9-pixel arrow is only a head, and 10 pixels is enough for a shaft.
    host.Draw(arrow, {50, 50}, {}, {59, 50});
    EXPECT_FALSE(arrow.Geometry().HasShaft);
    TGOArrow longer(&host);
    host.Draw(longer, {50, 50}, {}, {60, 50});
    const auto g = longer.Geometry();
    EXPECT_TRUE(g.HasShaft);
    // Shaft shortened by max(3, 11 - 4 - 1) = 6.
    EXPECT_NEAR(g.ShaftEnd.x(), 54, 1e-4);
    // The head's side point lies 11 back along the shaft at 30 degrees from it.
    EXPECT_NEAR(g.Head[1].x(), 60 - 11 * std::cos(M_PI / 6), 1e-4);
}

} // namespace
} // namespace pxh::test
