// The capture selection without a window: scripts of pointer input against the state, area and answer they
// end in, the handles' cursors and the typed sizes.
#include "capture/capture_selection.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pxh {
namespace {

using TRelease = TCaptureSelection::TRelease;

// Hover and Drag both become Move, told apart only by whether the left button is held. The three
// release kinds differ in the button released, the buttons still held, and Shift.
enum class TInput { Hover, Press, Drag, Release, ShiftRelease, RightReleaseHoldingLeft };
struct TStepIn {
    TInput Input;
    QPointF At;
};

// A 400 × 300 form over a picture of the same size times the zoom; the pointer starts at (5, 5).
TCaptureSelection Opened(qreal AZoom = 1) {
    TCaptureSelection selection;
    // The picture size scales with the zoom while the form stays 400 × 300, so at 1.5 one form
    // pixel covers 1.5 picture pixels.
    selection.Reset(QSize(int(400 * AZoom), int(300 * AZoom)), AZoom, QSizeF(400, 300), {5, 5});
    return selection;
}

std::optional<TRelease> Play(TCaptureSelection& ASelection, const std::vector<TStepIn>& AScript) {
    // Holds the answer of the last release. It stays nullopt when the script has no release step.
    std::optional<TRelease> last;
    for (const TStepIn& step : AScript) {
        switch (step.Input) {
        case TInput::Hover:
            ASelection.Move(step.At, false);
            break;
        case TInput::Press:
            ASelection.Press(step.At);
            break;
        case TInput::Drag:
            ASelection.Move(step.At, true);
            break;
        case TInput::Release:
            // The arguments are the button released, the buttons still held, and whether Shift is
            // down.
            last = ASelection.Release(Qt::LeftButton, Qt::NoButton, false);
            break;
        case TInput::ShiftRelease:
            last = ASelection.Release(Qt::LeftButton, Qt::NoButton, true);
            break;
        case TInput::RightReleaseHoldingLeft:
            last = ASelection.Release(Qt::RightButton, Qt::LeftButton, false);
            break;
        }
    }
    return last;
}

std::vector<TStepIn> DragScript(QPointF AFrom, QPointF ATo, TInput ARelease = TInput::Release) {
    // Hover comes before the press, then a midpoint drag and the end point. The caller chooses the
    // kind of release.
    return {{TInput::Hover, AFrom},
            {TInput::Press, AFrom},
            {TInput::Drag, (AFrom + ATo) / 2},
            {TInput::Drag, ATo},
            {ARelease, ATo}};
}

// The area (10,20)-(109,70) held for adjusting, as a reversed drag with the other button leaves it.
std::vector<TStepIn> EditScript(std::vector<TStepIn> AThen = {}) {
    // Presses at (109, 70), drags to (10, 20), then releases the right button while left stays
    // held. The left button is never released, and the AThen steps follow.
    std::vector<TStepIn> script = {{TInput::Hover, {109, 70}},
                                   {TInput::Press, {109, 70}},
                                   {TInput::Drag, {10, 20}},
                                   {TInput::RightReleaseHoldingLeft, {10, 20}}};
    script.insert(script.end(), AThen.begin(), AThen.end());
    return script;
}

TEST(CaptureSelection, ScriptsEndInTheirStateAreaAndAnswer) {
    struct TCase {
        const char* Name;
        qreal Zoom;
        std::vector<TStepIn> Script;
        TCaptureState State;
        TRelease Answer;
        QRectF Rect;                    // form coordinates, after the script
        std::optional<QRect> Confirmed; // physical pixels, both edges included
    };
    // At scale 1.5, form 10..110 becomes physical 15..165, which is 151 wide, and rows 20..70
    // become 30..105, which is 76 high. The edit script's area ends at 109 rather than 110, so it
    // is 100 wide. A whole-area move by 340 would put its right edge at 449, past 399, so that
    // move is refused. The press at (50, 40) dragged to (60, 50) shifts the area by (10, 10).
    const TCase cases[] = {
        {"a drag is an area to capture", 1, DragScript({10, 20}, {110, 70}), TCaptureState::csArea,
         TRelease::rlConfirm, QRectF(QPointF(10, 20), QPointF(110, 70)), QRect(10, 20, 101, 51)},
        {"a reversed drag is normalised", 1, DragScript({110, 70}, {10, 20}), TCaptureState::csArea,
         TRelease::rlConfirm, QRectF(QPointF(10, 20), QPointF(110, 70)), QRect(10, 20, 101, 51)},
        {"a click is no area", 1, DragScript({30, 30}, {30, 30}), TCaptureState::csArea, TRelease::rlClick,
         QRectF(QPointF(30, 30), QPointF(30, 30)), std::nullopt},
        {"a 1 x 1 drag is a click", 1, DragScript({30, 30}, {31, 31}), TCaptureState::csArea,
         TRelease::rlClick, QRectF(QPointF(30, 30), QPointF(31, 31)), std::nullopt},
        {"a thin area is an area", 1, DragScript({10, 40}, {110, 40}), TCaptureState::csArea,
         TRelease::rlConfirm, QRectF(QPointF(10, 40), QPointF(110, 40)), QRect(10, 40, 101, 1)},
        {"a drag past the edge stops on the last pixel", 1, DragScript({300, 200}, {900, 900}),
         TCaptureState::csArea, TRelease::rlConfirm, QRectF(QPointF(300, 200), QPointF(399, 299)),
         QRect(QPoint(300, 200), QPoint(399, 299))},
        {"a drag at scale 1.5 counts physical pixels", 1.5, DragScript({10, 20}, {110, 70}),
         TCaptureState::csArea, TRelease::rlConfirm, QRectF(QPointF(10, 20), QPointF(110, 70)),
         QRect(15, 30, 151, 76)},
        {"Shift on the release keeps the area for adjusting", 1,
         DragScript({10, 20}, {60, 70}, TInput::ShiftRelease), TCaptureState::csEditArea,
         TRelease::rlEnterEdit, QRectF(QPointF(10, 20), QPointF(60, 70)), QRect(10, 20, 51, 51)},
        {"Shift on a click is a click (the colour pick)", 1,
         DragScript({50, 50}, {50, 50}, TInput::ShiftRelease), TCaptureState::csArea, TRelease::rlClick,
         QRectF(QPointF(50, 50), QPointF(50, 50)), std::nullopt},
        {"the other button keeps a reversed area, normalised", 1, EditScript(), TCaptureState::csEditArea,
         TRelease::rlEnterEdit, QRectF(QPointF(10, 20), QPointF(109, 70)), QRect(10, 20, 100, 51)},
        {"the bottom edge dragged past the picture stops on its last row", 1,
         EditScript({{TInput::Hover, {200, 70}},
                     {TInput::Press, {200, 70}},
                     {TInput::Drag, {200, 900}},
                     {TInput::Release, {200, 900}}}),
         TCaptureState::csEditArea, TRelease::rlEdited, QRectF(QPointF(10, 20), QPointF(109, 299)),
         QRect(QPoint(10, 20), QPoint(109, 299))},
        {"a press inside moves the whole area", 1,
         EditScript({{TInput::Press, {50, 40}}, {TInput::Drag, {60, 50}}, {TInput::Release, {60, 50}}}),
         TCaptureState::csEditArea, TRelease::rlEdited, QRectF(QPointF(20, 30), QPointF(119, 80)),
         QRect(QPoint(20, 30), QPoint(119, 80))},
        {"a move that would leave the picture is refused", 1,
         EditScript({{TInput::Press, {50, 40}}, {TInput::Drag, {390, 40}}, {TInput::Release, {390, 40}}}),
         TCaptureState::csEditArea, TRelease::rlEdited, QRectF(QPointF(10, 20), QPointF(109, 70)),
         QRect(QPoint(10, 20), QPoint(109, 70))},
        {"the top-left corner follows the pointer", 1,
         EditScript({{TInput::Press, {10, 20}}, {TInput::Drag, {0, 0}}, {TInput::Release, {0, 0}}}),
         TCaptureState::csEditArea, TRelease::rlEdited, QRectF(QPointF(0, 0), QPointF(109, 70)),
         QRect(QPoint(0, 0), QPoint(109, 70))},
        {"a corner dragged across its opposite is normalised on the release", 1,
         EditScript({{TInput::Press, {109, 70}}, {TInput::Drag, {5, 5}}, {TInput::Release, {5, 5}}}),
         TCaptureState::csEditArea, TRelease::rlEdited, QRectF(QPointF(5, 5), QPointF(10, 20)),
         QRect(QPoint(5, 5), QPoint(10, 20))},
        {"a press outside the area and its handles changes nothing", 1,
         EditScript({{TInput::Press, {300, 250}}, {TInput::Drag, {320, 260}}, {TInput::Release, {320, 260}}}),
         TCaptureState::csEditArea, TRelease::rlEdited, QRectF(QPointF(10, 20), QPointF(109, 70)),
         QRect(QPoint(10, 20), QPoint(109, 70))},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        TCaptureSelection selection = Opened(testCase.Zoom);
        const std::optional<TRelease> answer = Play(selection, testCase.Script);
        ASSERT_TRUE(answer.has_value());
        // Every case must end in its answer, its state, its form-coordinate rectangle and its
        // confirmed physical area.
        EXPECT_EQ(*answer, testCase.Answer);
        EXPECT_EQ(selection.State(), testCase.State);
        EXPECT_EQ(selection.Rect(), testCase.Rect);
        EXPECT_EQ(selection.ConfirmedArea(), testCase.Confirmed);
        if (!testCase.Confirmed) {
            EXPECT_TRUE(selection.Rect().isNull()) << "a refused area is cleared";
        }
    }
}

TEST(CaptureSelection, HoveringInTheEditStateShowsTheHandlesCursor) {
    // An edge's cursor applies along that edge's whole line, even beyond the area. For example,
    // (10, 250) is on the left edge's column far below the area and still shows the horizontal
    // cursor, while (300, 250) is on no edge line and shows the arrow.
    const struct {
        QPointF At;
        Qt::CursorShape Cursor;
    } cases[] = {
        {{10, 20}, Qt::SizeFDiagCursor}, {{109, 70}, Qt::SizeFDiagCursor}, {{109, 20}, Qt::SizeBDiagCursor},
        {{10, 70}, Qt::SizeBDiagCursor}, {{10, 250}, Qt::SizeHorCursor},   {{109, 5}, Qt::SizeHorCursor},
        {{300, 20}, Qt::SizeVerCursor},  {{200, 70}, Qt::SizeVerCursor},   {{50, 40}, Qt::SizeAllCursor},
        {{300, 250}, Qt::ArrowCursor},
    };
    TCaptureSelection selection = Opened();
    Play(selection, EditScript());
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.At.x() << "," << c.At.y());
        const TCaptureSelection::TMoveAnswer answer = selection.Move(c.At, false);
        ASSERT_TRUE(answer.Cursor.has_value());
        EXPECT_EQ(*answer.Cursor, c.Cursor);
        // Hovering never counts as a drag and never changes the state.
        EXPECT_FALSE(answer.Dragged || answer.StateChanged);
    }
    EXPECT_EQ(selection.Rect(), QRectF(QPointF(10, 20), QPointF(109, 70))) << "hovering moves nothing";
}

TEST(CaptureSelection, TypedSizesStayOnTheFormAndNeverFlip) {
    // Widths count from left edge 10: 100 gives right 109, 0 gives right 10, and 9999 makes the
    // field show 390 with right at 399. Heights count from top 20: 51 gives 70, 1 gives 20, and
    // 500 makes the field show 280 with bottom at 299.
    const struct {
        bool Width;
        int Typed;
        std::optional<int> Shown; // what the field must show instead
        qreal Edge;               // the right or bottom edge after it
    } cases[] = {
        {true, 100, std::nullopt, 109}, {true, 0, std::nullopt, 10},  {true, 9999, 390, 399},
        {false, 51, std::nullopt, 70},  {false, 1, std::nullopt, 20}, {false, 500, 280, 299},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Width ? "width " : "height ") << c.Typed);
        TCaptureSelection selection = Opened();
        Play(selection, EditScript());
        // SetSize returns nullopt when the typed value is kept, and otherwise the value the field
        // must show.
        EXPECT_EQ(selection.SetSize(c.Width, c.Typed), c.Shown);
        EXPECT_EQ(c.Width ? selection.Rect().right() : selection.Rect().bottom(), c.Edge);
    }
}

TEST(CaptureSelection, TheEditPanelGoesAboveTheAreaOrBelowWhenThereIsNoRoom) {
    TCaptureSelection selection = Opened();
    // With top at 100 there is room above, so the panel goes to 100 − 50 − 5 = 45, at x = 100 + 5.
    selection.SelectPhysical(QRect(QPoint(100, 100), QPoint(200, 150)));
    EXPECT_EQ(selection.PanelPosition(50), QPoint(105, 45));
    selection.SelectPhysical(QRect(QPoint(10, 20), QPoint(109, 70)));
    // With top at 20, a panel above would need 20 − 50 − 5, which is negative, so it goes below at
    // 70 + 5 = 75, at x = 15.
    EXPECT_EQ(selection.PanelPosition(50), QPoint(15, 75));
    // Counting both edges, columns 10..109 and rows 20..70 are 100 × 51 pixels.
    EXPECT_EQ(selection.PixelSize(), QSize(100, 51));
}

TEST(CaptureSelection, BackToPointDropsTheAreaAtThePointer) {
    TCaptureSelection selection = Opened();
    Play(selection, EditScript({{TInput::Hover, {200, 150}}}));
    // The last hover was at (200, 150), and BackToPoint collapses the area to that pointer
    // position.
    selection.BackToPoint();
    EXPECT_EQ(selection.State(), TCaptureState::csPoint);
    EXPECT_EQ(selection.Rect(), QRectF(QPointF(200, 150), QPointF(200, 150)));
    // The next press starts a new area there.
    EXPECT_EQ(Play(selection, DragScript({200, 150}, {250, 180})), TRelease::rlConfirm);
    EXPECT_EQ(selection.Rect(), QRectF(QPointF(200, 150), QPointF(250, 180)));
}

} // namespace
} // namespace pxh
