// Text editing in English and Russian, clipboard line breaks, wrapping, and the balloon's tail.
#include "editors/balloon_object.h"
#include "editors/text_object.h"
#include "fake_host.h"

#include <QClipboard>
#include <QGuiApplication>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// One keystroke as the tests hand it to KeyDown: a key code, the text it types and its modifiers.
struct TKey {
    int Key;
    QString Text;
    Qt::KeyboardModifiers Modifiers = {};
};

// A typed character is key code 0 carrying the text, which is how the rows insert letters,
// including the two-unit emoji and the tab that must be refused.
TKey Type(const QString& AText) {
    return {0, AText};
}
// A bare key press with empty text, such as an arrow, Backspace or Return, with Shift, Ctrl or Alt
// held where a row asks for it.
TKey Press(int AKey, Qt::KeyboardModifiers AModifiers = {}) {
    return {AKey, QString(), AModifiers};
}

// One editing case: the starting text, caret and selection, the keys sent in order, and the text,
// caret and selection expected afterwards. Positions count UTF-16 code units, so a CR LF break
// takes two positions and an emoji takes two. LastHandled is compared only with what the final key
// returned.
struct TEditRow {
    const char* Name;
    QString Text;
    int Caret;
    int SelStart;
    int SelEnd;
    std::vector<TKey> Keys;
    QString ExpectedText;
    int ExpectedCaret;
    int ExpectedSelStart;
    int ExpectedSelEnd;
    bool LastHandled = true;
};

class EditTable : public testing::TestWithParam<TEditRow> {};

TEST_P(EditTable, EditsMovesAndSelects) {
    const TEditRow& row = GetParam();
    TFakeHost host;
    TGOText text(&host);
    // Draws the box through the fake host, from (20, 20) to the same point, before any text, caret
    // or selection is set.
    host.Draw(text, {20, 20}, {}, {20, 20});
    text.SetText(row.Text);
    text.SetCaretPos(row.Caret);
    // The last argument is true only when the caret sits at the start of a non-empty selection;
    // for TypeOverSelection, with caret 4 and selection 1 to 4, the caret is at the selection's
    // end and it is false.
    text.SetSelection(row.SelStart, row.SelEnd, row.Caret == row.SelStart && row.SelStart != row.SelEnd);
    bool handled = false;
    // Keys run in order against the same object, and handled is overwritten each time, so only the
    // last key's result reaches the check.
    for (const TKey& key : row.Keys) {
        handled = text.KeyDown(key.Key, key.Text, key.Modifiers);
    }
    EXPECT_EQ(text.Text(), row.ExpectedText);
    EXPECT_EQ(text.CaretPos(), row.ExpectedCaret);
    EXPECT_EQ(text.Selection().SelStart, row.ExpectedSelStart);
    EXPECT_EQ(text.Selection().SelEnd, row.ExpectedSelEnd);
    EXPECT_EQ(handled, row.LastHandled);
}

// Two lines joined by a CR LF break: positions 2 and 4 sit on either side of the break, and no row
// puts the caret between its two characters.
const QString AbBreakCd = QStringLiteral("ab\r\ncd");

// Worked rows: BackspaceOverBreak starts at 4 and one Backspace removes both break characters,
// leaving the caret at 2. ShiftLeftThenShiftEnd selects 1 to 3, then Shift+End puts the caret at 5
// while 3 stays the fixed end, giving 3 to 5. CtrlRightByWords goes from 3 straight to 9, past the
// comma and blank and over the digit ending bar9. EnterReplacesSelection turns the selected ell
// into one break, so the caret lands at 3. Each row marked false leaves text, caret and selection
// as they were.
INSTANTIATE_TEST_SUITE_P(
    EnglishAndRussian, EditTable,
    testing::Values(
        TEditRow{"Backspace", "abc", 3, 3, 3, {Press(Qt::Key_Backspace)}, "ab", 2, 2, 2},
        TEditRow{"BackspaceOverBreak", AbBreakCd, 4, 4, 4, {Press(Qt::Key_Backspace)}, "abcd", 2, 2, 2},
        TEditRow{"DeleteBeforeBreak", AbBreakCd, 2, 2, 2, {Press(Qt::Key_Delete)}, "abcd", 2, 2, 2},
        TEditRow{"LeftOverBreak", AbBreakCd, 4, 4, 4, {Press(Qt::Key_Left)}, AbBreakCd, 2, 2, 2},
        TEditRow{"RightOverBreak", AbBreakCd, 2, 2, 2, {Press(Qt::Key_Right)}, AbBreakCd, 4, 4, 4},
        TEditRow{"ShiftLeftTwiceThenRight",
                 "abc",
                 3,
                 3,
                 3,
                 {Press(Qt::Key_Left, Qt::ShiftModifier), Press(Qt::Key_Left, Qt::ShiftModifier),
                  Press(Qt::Key_Right, Qt::ShiftModifier)},
                 "abc",
                 2,
                 2,
                 3},
        TEditRow{"ShiftLeftThenShiftEndStartsAtTheFarEnd",
                 "abcde",
                 3,
                 3,
                 3,
                 {Press(Qt::Key_Left, Qt::ShiftModifier), Press(Qt::Key_Left, Qt::ShiftModifier),
                  Press(Qt::Key_End, Qt::ShiftModifier)},
                 "abcde",
                 5,
                 3,
                 5},
        TEditRow{"CtrlLeftByWords",
                 "foo, bar9 baz",
                 13,
                 13,
                 13,
                 {Press(Qt::Key_Left, Qt::ControlModifier), Press(Qt::Key_Left, Qt::ControlModifier)},
                 "foo, bar9 baz",
                 5,
                 5,
                 5},
        TEditRow{"CtrlRightByWords",
                 "foo, bar9 baz",
                 3,
                 3,
                 3,
                 {Press(Qt::Key_Right, Qt::ControlModifier)},
                 "foo, bar9 baz",
                 9,
                 9,
                 9},
        TEditRow{"HomeAndShiftEnd",
                 "hello",
                 2,
                 2,
                 2,
                 {Press(Qt::Key_Home), Press(Qt::Key_End, Qt::ShiftModifier)},
                 "hello",
                 5,
                 0,
                 5},
        TEditRow{"TypeOverSelection", "hello", 4, 1, 4, {Type("X")}, "hXo", 2, 2, 2},
        TEditRow{"EnterReplacesSelection", "hello", 4, 1, 4, {Press(Qt::Key_Return)}, "h\r\no", 3, 3, 3},
        TEditRow{"EnterAtEnd", "hi", 2, 2, 2, {Press(Qt::Key_Return)}, "hi\r\n", 4, 4, 4},
        TEditRow{"ShiftDeleteIsNotTaken",
                 "hello",
                 1,
                 1,
                 1,
                 {Press(Qt::Key_Delete, Qt::ShiftModifier)},
                 "hello",
                 1,
                 1,
                 1,
                 false},
        TEditRow{"AltLeftIsNotTaken",
                 "hello",
                 1,
                 1,
                 1,
                 {Press(Qt::Key_Left, Qt::AltModifier)},
                 "hello",
                 1,
                 1,
                 1,
                 false},
        TEditRow{"CtrlEnterIsLeftToTheEditor",
                 "hello",
                 5,
                 5,
                 5,
                 {Press(Qt::Key_Return, Qt::ControlModifier)},
                 "hello",
                 5,
                 5,
                 5,
                 false},
        TEditRow{"EmptyTextTakesNoArrows", "", 0, 0, 0, {Press(Qt::Key_Left)}, "", 0, 0, 0, false},
        TEditRow{"EmptyTextTakesTyping", "", 0, 0, 0, {Type("a")}, "a", 1, 1, 1},
        TEditRow{"RussianBackspace",
                 QStringLiteral("привет"),
                 6,
                 6,
                 6,
                 {Press(Qt::Key_Backspace)},
                 QStringLiteral("приве"),
                 5,
                 5,
                 5},
        TEditRow{"RussianTypeAtStart",
                 QStringLiteral("при"),
                 0,
                 0,
                 0,
                 {Type(QStringLiteral("Ж"))},
                 QStringLiteral("Жпри"),
                 1,
                 1,
                 1},
        TEditRow{"RussianBackspaceOverBreak",
                 QStringLiteral("мир\r\nдом"),
                 5,
                 5,
                 5,
                 {Press(Qt::Key_Backspace)},
                 QStringLiteral("мирдом"),
                 3,
                 3,
                 3},
        TEditRow{"RussianCtrlLeft",
                 QStringLiteral("съешь же"),
                 8,
                 8,
                 8,
                 {Press(Qt::Key_Left, Qt::ControlModifier), Press(Qt::Key_Left, Qt::ControlModifier)},
                 QStringLiteral("съешь же"),
                 0,
                 0,
                 0},
        TEditRow{"RussianSelectAndRetype",
                 QStringLiteral("привет"),
                 6,
                 6,
                 6,
                 {Press(Qt::Key_Left, Qt::ShiftModifier), Press(Qt::Key_Left, Qt::ShiftModifier),
                  Press(Qt::Key_Left, Qt::ShiftModifier), Type(QStringLiteral("ём"))},
                 QStringLiteral("приём"),
                 5,
                 5,
                 5},
        TEditRow{"UpToTheLineAbove", AbBreakCd, 5, 5, 5, {Press(Qt::Key_Up)}, AbBreakCd, 1, 1, 1},
        TEditRow{"ShiftDownSelectsToTheLineBelow",
                 AbBreakCd,
                 1,
                 1,
                 1,
                 {Press(Qt::Key_Down, Qt::ShiftModifier)},
                 AbBreakCd,
                 5,
                 1,
                 5},
        TEditRow{"UpOnTheFirstLineStays", AbBreakCd, 1, 1, 1, {Press(Qt::Key_Up)}, AbBreakCd, 1, 1, 1},
        TEditRow{"TypeOutsideTheBasicPlane",
                 QStringLiteral("ab"),
                 1,
                 1,
                 1,
                 {Type(QStringLiteral("😀"))},
                 QStringLiteral("a😀b"),
                 3,
                 3,
                 3},
        TEditRow{"TabIsNotTyped", "ab", 1, 1, 1, {Type("\t")}, "ab", 1, 1, 1, false},
        TEditRow{"SurrogatePairMovesAsOne",
                 QStringLiteral("a😀b"),
                 1,
                 1,
                 1,
                 {Press(Qt::Key_Right)},
                 QStringLiteral("a😀b"),
                 3,
                 3,
                 3},
        TEditRow{"SurrogatePairDeletesAsOne",
                 QStringLiteral("a😀b"),
                 3,
                 3,
                 3,
                 {Press(Qt::Key_Backspace)},
                 QStringLiteral("ab"),
                 1,
                 1,
                 1}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// An auto-width box drawn from (30, 30) to the same point must grow as Russian letters are typed
// one QChar at a time; each of these letters is one UTF-16 unit, so every KeyDown must be taken.
TEST(TextBox, TypedRussianGrowsTheBoxAndWrapsInAFixedWidth) {
    TFakeHost host;
    TGOText text(&host);
    host.Draw(text, {30, 30}, {}, {30, 30});
    // Width before typing, the baseline the grown box must beat by more than 50.
    const float width = text.BoundsRect().Width();
    for (const QChar c : QStringLiteral("Привет, мир")) {
        EXPECT_TRUE(text.KeyDown(0, QString(c), {}));
    }
    EXPECT_EQ(text.Text(), QStringLiteral("Привет, мир"));
    EXPECT_GT(text.BoundsRect().Width(), width + 50);

    TGOText fixed(&host);
    // Drawn from (10, 10) to (90, 60), the box has a set size, so AutoWidth is false and long text
    // must wrap instead of widening it.
    host.Draw(fixed, {10, 10}, {}, {90, 60});
    EXPECT_FALSE(fixed.AutoWidth());
    const TFloatRect before = fixed.BoundsRect();
    fixed.SetText(QStringLiteral("Съешь же ещё этих мягких французских булок"));
    // The layout is asked for a width 20 less than the box and a height of 1000, so the long
    // Russian sentence must break into more than two lines.
    const auto layout = fixed.CreateLayout(QRectF(0, 0, before.Width() - 20, 1000));
    EXPECT_GT(layout->lineCount(), 2);
    // Wrapping keeps the width of the drawn box and grows only its height.
    EXPECT_EQ(fixed.BoundsRect().Width(), before.Width());
    EXPECT_GT(fixed.BoundsRect().Height(), before.Height());
}

// Each of LF, CR and CR LF on the clipboard is pasted as one CR LF break, and copying turns CR LF
// back into LF.
TEST(TextBox, LineBreaksAreCrLfInsideAndLfOnTheClipboard) {
    TFakeHost host;
    TGOText text(&host);
    host.Draw(text, {30, 30}, {}, {30, 30});
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (const QString& pasted : {QStringLiteral("a\nb"), QStringLiteral("a\rb"), QStringLiteral("a\r\nb")}) {
        // Empties the box and puts the caret at 0 so each paste starts from the same state.
        text.SetText(QString());
        text.SetCaretPos(0);
        clipboard->setText(pasted);
        EXPECT_TRUE(text.KeyDown(Qt::Key_V, QString(), Qt::ControlModifier));
        EXPECT_EQ(text.Text(), QStringLiteral("a\r\nb"));
        // Left steps back over b to position 3, just past the break, and one Backspace must then
        // remove both break characters, leaving ab.
        EXPECT_TRUE(text.KeyDown(Qt::Key_Left, QString(), {}));
        EXPECT_TRUE(text.KeyDown(Qt::Key_Backspace, QString(), {}));
        EXPECT_EQ(text.Text(), QStringLiteral("ab"));
    }
    text.SetText(QStringLiteral("a\r\nb"));
    // Selects all four units, a, CR, LF and b, before Ctrl+C.
    text.SetSelection(0, 4);
    EXPECT_TRUE(text.KeyDown(Qt::Key_C, QString(), Qt::ControlModifier));
    EXPECT_EQ(clipboard->text(), QStringLiteral("a\nb"));

    // A trailing break survives copies unchanged: no extra empty lines pile up.
    text.SetText(QStringLiteral("end\r\n"));
    // The copy is assigned from the source and then the source from the copy, so a break added on
    // either leg would show in one of the two texts.
    const TGraphicObjPtr copy = text.Clone();
    copy->Assign(text);
    text.Assign(*copy);
    EXPECT_EQ(text.Text(), QStringLiteral("end\r\n"));
    EXPECT_EQ(copy->Text(), QStringLiteral("end\r\n"));
}

// Paints into a white 200 by 80 image and counts pixels of exactly the highlight colour, then
// checks that the caret shows only while the box is selected.
TEST(TextBox, SelectionIsHighlightedAndTheCaretDrawnOnlyWhenSelected) {
    TFakeHost host;
    host.FColor = 0xFF000000;
    TGOText text(&host);
    host.Draw(text, {10, 10}, {}, {10, 10});
    text.SetText(QStringLiteral("Выделено"));
    auto paint = [&] {
        QImage image(200, 80, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        text.Paint(image);
        return image;
    };
    // Counts only exact matches, so antialiased edge pixels of other shades are not counted.
    auto count = [](const QImage& AImage, QRgb AColour) {
        int n = 0;
        for (int y = 0; y < AImage.height(); ++y) {
            for (int x = 0; x < AImage.width(); ++x) {
                n += AImage.pixel(x, y) == AColour ? 1 : 0;
            }
        }
        return n;
    };
    // Without a selection no pixel may have the highlight colour.
    EXPECT_EQ(count(paint(), qRgb(0xBA, 0x55, 0xD3)), 0);
    text.SetSelection(2, 6);
    // Selecting characters 2 to 6 of the eight-letter word must paint more than 50 highlight
    // pixels.
    EXPECT_GT(count(paint(), qRgb(0xBA, 0x55, 0xD3)), 50);
    // Deselecting collapses the selection.
    text.SetSelected(true);
    text.SetSelected(false);
    EXPECT_TRUE(text.Selection().Empty());
    // Caret at 8, the end of the eight-letter word.
    text.SetCaretPos(8);
    const QImage unselected = paint();
    text.SetSelected(true);
    const QImage selected = paint();
    // The pixel just left of the caret must differ between the unselected and selected paintings,
    // so the caret is drawn only while the box is selected.
    const QRect caret = text.CaretRect();
    EXPECT_NE(selected.pixel(caret.left() - 1, caret.center().y()),
              unselected.pixel(caret.left() - 1, caret.center().y()));
}

TEST(TextBox, CaretSitsAtTheStartOfTheLineAfterABreak) {
    TFakeHost host;
    TGOText text(&host);
    host.Draw(text, {30, 30}, {}, {30, 30});
    text.SetText(QStringLiteral("first\r\n"));
    // first followed by CR LF is seven units long, so position 7 lies after the break, at the
    // start of the empty second line.
    text.SetCaretPos(7);
    const QRect caret = text.CaretRect();
    text.SetCaretPos(0);
    const QRect start = text.CaretRect();
    // At the start of a line the caret shares its left edge with position 0 but sits lower.
    EXPECT_EQ(caret.left(), start.left());
    EXPECT_GT(caret.top(), start.top());
    // Both the left and top edges of the caret rect fall on even pixel positions.
    EXPECT_EQ(caret.left() % 2, 0);
    EXPECT_EQ(caret.top() % 2, 0);
}

// ---- Balloon ----

TEST(Balloon, ClickNearAnImageEdgeKeepsTheBodyOnThePicture) {
    // Clicks at x 2 and x 397, near the left and right edges of a 400 by 300 picture.
    for (const float x : {2.0f, 397.0f}) {
        TFakeHost host;
        host.FBitmap = {400, 300};
        TGOTextBalloon balloon(&host);
        // A click without a drag: the balloon is drawn from the click point to itself.
        host.Draw(balloon, {x, 100}, {}, {x, 100});
        // Points 0 and 2 span the body, which must stay within 0 to 399 horizontally and start at
        // y 120, 20 below the click.
        const TFloatRect body = TFloatRect::FromPoints(balloon.Point(0), balloon.Point(2));
        EXPECT_GE(body.Left, 0) << x;
        EXPECT_LE(body.Right, 399) << x;
        EXPECT_EQ(body.Top, 120) << x;
        // The anchor stays exactly at the click point at both edges.
        EXPECT_EQ(balloon.AnchorPoint(), (TFloatPoint{x, 100}));
    }
}

// Where the anchor is dragged, and the outline case number and polygon point count expected for
// it.
struct TTailRow {
    const char* Name;
    TFloatPoint Anchor;
    int Case;
    int PolygonPoints;
};

class BalloonTail : public testing::TestWithParam<TTailRow> {};

TEST_P(BalloonTail, FollowsItsPoint) {
    const TTailRow& row = GetParam();
    TFakeHost host;
    host.FBitmap = {400, 300};
    TGOTextBalloon balloon(&host);
    host.Draw(balloon, {60, 60}, {}, {160, 120});
    // Bounds start at 40, 20 above the body's top at 60, before any drag.
    ASSERT_EQ(balloon.BoundsRect().Top, 40); // the tail points up at first
    // Moves point 4 of the balloon to the row's anchor through the fake host.
    host.Resize(balloon, 4, row.Anchor);
    const auto outline = balloon.Outline();
    EXPECT_EQ(outline.Case, row.Case);
    EXPECT_EQ(outline.Polygon.size(), row.PolygonPoints);
    // An anchor outside the body is kept where dropped, lies inside the 15-point outline and
    // MoveAnchor is false; the inside anchor, case 0, gives a 12-point outline and MoveAnchor
    // true.
    if (row.Case != 0) {
        EXPECT_EQ(balloon.AnchorPoint(), row.Anchor);
        EXPECT_TRUE(outline.Polygon.contains(row.Anchor.ToQt()));
        EXPECT_FALSE(balloon.MoveAnchor());
    } else {
        EXPECT_TRUE(balloon.MoveAnchor());
    }
}

// Body (60, 60)-(160, 120).
INSTANTIATE_TEST_SUITE_P(Anchors, BalloonTail,
                         testing::Values(TTailRow{"Above", {110, 20}, 3, 15},
                                         TTailRow{"Right", {250, 90}, 5, 15},
                                         TTailRow{"Below", {110, 200}, 7, 15},
                                         TTailRow{"Left", {5, 90}, 1, 15},
                                         TTailRow{"InsideGoesToTheEdge", {100, 80}, 0, 12}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

struct TSideRow {
    TFloatPoint Point;
    int Side;
};

class NearestSideTable : public testing::TestWithParam<TSideRow> {};

// For the rect 0, 0 to 100, 60 the table's points number the sides 0 top, 1 right, 2 bottom and 3
// left.
TEST_P(NearestSideTable, PicksTheClosestSideWithTiesInOrder) {
    EXPECT_EQ(NearestSide({0, 0, 100, 60}, GetParam().Point), GetParam().Side);
}

// The last two rows are ties: (90, 10) is 10 from both top and right and gives 0, and (90, 50) is
// 10 from both right and bottom and gives 1, so the lower number wins.
INSTANTIATE_TEST_SUITE_P(Points, NearestSideTable,
                         testing::Values(TSideRow{{50, 5}, 0}, TSideRow{{95, 30}, 1}, TSideRow{{50, 55}, 2},
                                         TSideRow{{3, 30}, 3}, TSideRow{{90, 10}, 0}, TSideRow{{90, 50}, 1}));

} // namespace
} // namespace pxh::test
