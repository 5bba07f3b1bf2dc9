// The protocol every annotation kind shares: the kind table, completion, handles, translation, robust
// painting.
#include "base/logger.h"
#include "editors/arrow_object.h"
#include "editors/blur_object.h"
#include "editors/counter_object.h"
#include "editors/crop_object.h"
#include "editors/ellipse_object.h"
#include "editors/graphic_obj.h"
#include "editors/kind_registry.h"
#include "editors/line_object.h"
#include "editors/picture_object.h"
#include "editors/rectangle_object.h"
#include "editors/text_object.h"
#include "fake_host.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

namespace pxh::test {
namespace {

// Checks the protocol shared by every annotation kind against a fake host. A table of expected
// rows drives one test per kind, covering its class name, point budget, bounds before any point,
// host colour and size, whether a still click leaves it empty, and whether a drawn object offers a
// handle at its first point. Further tests check that the kind registry matches the tool values,
// and that completion happens once and clones come back uncompleted. Others cover handle
// hit-testing at several zooms, point translation by scale, cursor and rectangle, and change
// notices from point lists inside update brackets. The last ones show that a throwing paint hook
// is logged while other objects still paint, and that stroke width and knot size grow with the
// view scale.
struct TKindRow {
    TGraphic Kind;
    const char* ClassName;
    int PointsNeeded;
    bool ClickIsEmpty;
    TFloatRect NoPointBounds;
    bool HasHandles;
};

class KindTable : public testing::TestWithParam<TKindRow> {};

TEST_P(KindTable, KnowsItsShapeOfProtocol) {
    const TKindRow& row = GetParam();
    TFakeHost host;
    // Each row builds its object through the same factory the editor uses, so the expectations
    // below hold for what the factory returns for that kind.
    const TGraphicObjPtr object = CreateGraphicObj(row.Kind, &host);
    EXPECT_EQ(object->GraphicType(), row.Kind);
    EXPECT_EQ(object->ClassName(), QLatin1String(row.ClassName));
    EXPECT_EQ(object->PointsNeeded(), row.PointsNeeded);
    // Eleven rows expect the rectangle (-1,-1,-1,-1) before any point is added; the marker row
    // alone expects an all-zero rectangle.
    EXPECT_EQ(object->BoundsRect(), row.NoPointBounds);
    EXPECT_EQ(object->Color(), host.FColor);
    EXPECT_EQ(object->Size(), host.FSize);
    EXPECT_EQ(object->ResizeKnot(), -1);

    // A click without movement.
    host.Draw(*object, {50, 40}, {}, {50, 40});
    // Only the text balloon, text and number rows expect a motionless click to leave a non-empty
    // object.
    EXPECT_EQ(object->EmptyArea(), row.ClickIsEmpty);

    const TGraphicObjPtr drawn = CreateGraphicObj(row.Kind, &host);
    host.Draw(*drawn, {30, 30}, {{60, 50}, {90, 70}}, {120, 90});
    // The point is turned into client coordinates first, because PtNearKnot measures in client
    // pixels, as the knot table below shows.
    const QPointF firstClient = host.BitmapToClient(drawn->Point(0), true);
    EXPECT_EQ(drawn->PtNearKnot(firstClient) >= 0, row.HasHandles);
}

// Test names come from ClassName, so each class name must stay unique and made of identifier
// characters.
INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTable,
    testing::Values(TKindRow{gtLine, "TGOLine", 2, true, {-1, -1, -1, -1}, true},
                    TKindRow{gtArrow, "TGOArrow", 2, true, {-1, -1, -1, -1}, true},
                    TKindRow{gtPen, "TGOPen", 4096, true, {-1, -1, -1, -1}, false},
                    TKindRow{gtRectangle, "TGORectangle", 4, true, {-1, -1, -1, -1}, true},
                    TKindRow{gtEllipse, "TGOEllipse", 4, true, {-1, -1, -1, -1}, true},
                    TKindRow{gtTextBalloon, "TGOTextBalloon", 2, false, {-1, -1, -1, -1}, true},
                    TKindRow{gtCrop, "TGOCrop", 4, true, {-1, -1, -1, -1}, true},
                    TKindRow{gtMarker, "TGOMarker", 4096, true, {0, 0, 0, 0}, false},
                    TKindRow{gtBlur, "TGOBlur", 4, true, {-1, -1, -1, -1}, true},
                    TKindRow{gtText, "TGOText", 2, false, {-1, -1, -1, -1}, true},
                    TKindRow{gtNumber, "TGONumber", 2, false, {-1, -1, -1, -1}, false},
                    TKindRow{gtImage, "TGOImage", 1, true, {-1, -1, -1, -1}, false}),
    [](const auto& AInfo) { return std::string(AInfo.param.ClassName); });

// Each tool value has one row, which builds an object of that very kind; no two rows share a tool button.
TEST(KindRegistry, EveryToolHasOneRowThatBuildsItsKind) {
    TFakeHost host;
    std::set<int> kinds;
    std::set<std::string> buttons;
    for (const TKindInfo& row : AnnotationKinds()) {
        EXPECT_TRUE(kinds.insert(row.Kind).second) << row.ClassName;
        EXPECT_EQ(row.Create(&host)->GraphicType(), row.Kind) << row.ClassName;
        // KindInfo must hand back the very table entry, compared by address, not an equal copy.
        EXPECT_EQ(KindInfo(row.Kind), &row) << row.ClassName;
        // Rows without a tool button are left out of the uniqueness check on buttons.
        if (row.ToolButton != nullptr) {
            EXPECT_TRUE(buttons.insert(row.ToolButton).second) << row.ToolButton;
        }
    }
    // Every tool value below GraphicCount except gtNone must have a row.
    for (int value = 0; value < int(GraphicCount); ++value) {
        EXPECT_EQ(KindInfo(TGraphic(value)) != nullptr, value != gtNone) << value;
    }
    EXPECT_THROW(CreateGraphicObj(gtNone, &host), std::invalid_argument);
}

TEST(GraphicProtocol, CompletesOnceAndIgnoresLaterPoints) {
    TFakeHost host;
    TGOLine line(&host);
    int completions = 0;
    line.OnComplete = [&](TGraphicObj&) { ++completions; };
    line.AddPoint({1, 2});
    EXPECT_FALSE(line.Completed());
    line.AddPoint({30, 40});
    // A line needs two points, so this third point arrives after completion and is dropped.
    line.AddPoint({70, 80});
    EXPECT_TRUE(line.Completed());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(line.PointCount(), 2);
    EXPECT_EQ(line.Point(1), (TFloatPoint{30, 40}));

    // DoComplete finishes with the rubber-band point.
    TGOLine drawing(&host);
    drawing.AddPoint({5, 5});
    // The rubber-band end set here becomes the second point when DoComplete finishes the line.
    drawing.SetLastPoint({25, 15});
    drawing.DoComplete();
    EXPECT_TRUE(drawing.Completed());
    EXPECT_EQ(drawing.Point(1), (TFloatPoint{25, 15}));

    // A copy for the history starts uncompleted; AfterComplete recomputes from the points.
    const TGraphicObjPtr copy = line.Clone();
    EXPECT_FALSE(copy->Completed());
    EXPECT_EQ(copy->PointList().Items(), line.PointList().Items());
    // AfterComplete reports success and marks the clone completed from its two copied points.
    EXPECT_TRUE(copy->AfterComplete());
    EXPECT_TRUE(copy->Completed());
    EXPECT_THROW(line.Point(2), std::out_of_range);
}

struct TKnotRow {
    double Zoom;
    double Scale;
    QPointF Client;
    int Expected;
};

class KnotTable : public testing::TestWithParam<TKnotRow> {};

TEST_P(KnotTable, AnswersTheFirstHandleWithinTenClientPixels) {
    const TKnotRow& row = GetParam();
    TFakeHost host;
    host.FZoom = row.Zoom;
    host.FScale = row.Scale;
    TGOLine line(&host);
    // Both ends on one spot: the first one wins.
    line.PointList().Assign(std::vector<TFloatPoint>{{20, 20}, {20, 20}});
    EXPECT_EQ(line.PtNearKnot(row.Client), row.Expected);
}

INSTANTIATE_TEST_SUITE_P(Zooms, KnotTable,
                         testing::Values(TKnotRow{1, 1, {30, 30}, 0}, TKnotRow{1, 1, {31, 20}, -1},
                                         TKnotRow{1, 1.5, {10, 10}, 0}, TKnotRow{1, 1, {20, 9}, -1},
                                         TKnotRow{3, 1, {70, 50}, 0}, TKnotRow{3, 1, {71, 60}, -1},
                                         TKnotRow{0.5, 1, {0, 0}, 0}, TKnotRow{0.5, 1, {21, 10}, -1}));

TEST(GraphicProtocol, TranslatesByScaleCursorAndRect) {
    TFakeHost host;
    TGOLine line(&host);
    line.PointList().Assign(std::vector<TFloatPoint>{{10.2f, 3.5f}, {-4, 7.4f}});
    line.TranslateScale(1.5);
    // Scaled values are rounded to whole numbers: 10.2 x 1.5 = 15.3 becomes 15, and 7.4 x 1.5 =
    // 11.1 becomes 11.
    EXPECT_EQ(line.PointList().Items(), (std::vector<TFloatPoint>{{15, 5}, {-6, 11}}));

    line.SetMovePoint({1, 1});
    // Points move by the cursor minus the move point, here (3,-2): (15,5) becomes (18,3). The move
    // point then becomes the cursor.
    line.TranslateCursor({4, -1});
    EXPECT_EQ(line.PointList().Items(), (std::vector<TFloatPoint>{{18, 3}, {-3, 9}}));
    EXPECT_EQ(line.MovePoint(), (TFloatPoint{4, -1}));

    // Points left of, above and beyond the rectangle are clamped into it.
    line.PointList().Assign(std::vector<TFloatPoint>{{5, 5}, {500, 300}});
    // The rectangle's origin is subtracted first, then points are clamped to its size: (5,5)
    // becomes (-5,-15) and clamps to (0,0); (500,300) becomes (490,280) and clamps to (100,50).
    line.TranslateRect(QRect(10, 20, 100, 50));
    EXPECT_EQ(line.PointList().Items(), (std::vector<TFloatPoint>{{0, 0}, {100, 50}}));
}

TEST(PointList, NotifiesOutsideUpdateBracketsOnly) {
    TPointList list;
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    list.Add({1, 1});
    EXPECT_EQ(changes, 1);
    list.BeginUpdate();
    list.Add({2, 2});
    list.Set(0, {3, 3});
    EXPECT_EQ(changes, 1);
    // Closing the bracket sends a single notice for both changes made inside it.
    list.EndUpdate();
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(list.IsUpdating());
    // An unmatched EndUpdate leaves the list out of update mode but still sends a notice, so the
    // following Add brings the count to 4.
    list.EndUpdate();
    EXPECT_FALSE(list.IsUpdating());
    list.Add({4, 4});
    EXPECT_EQ(changes, 4);
    TPointList other;
    other.Assign(std::vector<TFloatPoint>{{9, 9}});
    const int before = changes;
    // Assigning from another list replaces the contents and sends exactly one notice.
    list.Assign(other);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(list.Count(), 1);
}

// A logger that keeps its lines.
class TMemoryLogger : public IZRLogger {
public:
    QStringList Lines;
    void OutMessage(std::uint8_t, TLogMsgType, const QString& AMessage) noexcept override {
        Lines << AMessage;
    }
    // Reports the highest level so that no message is held back by the level.
    std::uint8_t Level() const noexcept override { return 255; }
    void SetLevel(std::uint8_t) noexcept override {}
    std::int64_t FileSizeLimit() const noexcept override { return 0; }
    void SetFileSizeLimit(std::int64_t) noexcept override {}
};

// Both paint hooks throw, so the base class's handling of failing hooks can be watched.
class TFailingLine : public TGOLine {
public:
    using TGOLine::TGOLine;

protected:
    void DoPaint(QImage&) override { throw std::runtime_error("broken"); }
    void PaintFrameShape(QPainter&, int) override { throw std::runtime_error("broken frame"); }
};

TEST(GraphicProtocol, PaintFailureIsLoggedAndTheRestPaints) {
    auto logger = std::make_shared<TMemoryLogger>();
    SetGlobalLogger(logger);
    TFakeHost host;
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    TFailingLine failing(&host);
    failing.PointList().Assign(std::vector<TFloatPoint>{{1, 1}, {30, 30}});
    TGORectangle rect(&host);
    host.Draw(rect, {5, 5}, {}, {35, 35});
    // The exceptions do not leave Paint or PaintFrame; each is logged as one line, which gives the
    // two lines asserted below.
    failing.Paint(image);
    failing.PaintFrame(image);
    rect.Paint(image);
    // The global logger is cleared before the assertions, so a failed assertion cannot leave it
    // pointing at this test's logger.
    SetGlobalLogger(nullptr);
    ASSERT_EQ(logger->Lines.size(), 2);
    // The logged line names the base class, the concrete class and the call path down to the hook.
    EXPECT_TRUE(logger->Lines[0].contains(QStringLiteral(" TGraphicObj(TGOLine).Paint.DoPaint ")))
        << logger->Lines[0].toStdString();
    // (5,20) lies on the rectangle's left edge, so a changed pixel there shows it painted after
    // the failure.
    EXPECT_NE(image.pixel(5, 20), qRgb(255, 255, 255));
}

TEST(GraphicProtocol, StrokeFrameAndKnotScaleWithTheView) {
    TFakeHost host;
    host.FScale = 1.5;
    host.FSize = 3;
    // An opaque black stroke on white keeps the red-channel threshold at 128 unambiguous.
    host.FColor = 0xFF000000;
    QImage image(120, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    TGOLine line(&host);
    host.Draw(line, {10, 30}, {}, {110, 30});
    line.Paint(image);
    // Size 3 at scale 1.5 is 30 pixels wide: rows 15..44 are covered at the middle of the line.
    int covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        covered += qRed(image.pixel(60, y)) < 128 ? 1 : 0;
    }
    EXPECT_EQ(covered, 30);

    QImage knot(40, 40, QImage::Format_ARGB32_Premultiplied);
    knot.fill(Qt::red);
    {
        QPainter painter(&knot);
        line.PaintKnot(20, 20, painter);
    }
    // Half side 3 x 1.5 = 4.5: the white inside reaches 2 pixels from the centre, the border lies near 4.5.
    EXPECT_EQ(knot.pixel(20, 20), qRgb(255, 255, 255));
    // (20,28) is 8 pixels below the centre, beyond the 4.5 half side, so the red background shows
    // through there.
    EXPECT_EQ(knot.pixel(20, 28), qRgb(255, 0, 0));
}

} // namespace
} // namespace pxh::test
