// Glyph buttons, SVG glyphs, the range track bar and the time field.
#include "widgets/glyph_buttons.h"
#include "widgets/svg_glyph.h"
#include "widgets/time_edit.h"
#include "widgets/track_bar_min_max.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace pxh {
namespace {

// Wraps a body in an svg root element. The default ASize gives a 16 by 16 glyph, and passing an
// empty string gives a root with no width or height, which the size-rule cases need.
QString Svg(const QString& ABody, const QString& ASize = QStringLiteral(" width=\"16\" height=\"16\"")) {
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"%1>%2</svg>").arg(ASize, ABody);
}

// Builds one path element with the attributes placed before d. An empty AAttributes gives a path
// with no fill at all, which the transparent-fill case relies on.
QString Path(const QString& AAttributes, const QString& AData) {
    return QStringLiteral("<path %1 d=\"%2\"/>").arg(AAttributes, AData);
}

// One row of the layer table. When Size is empty the build must throw ESvgGlyph, and Layers is not
// looked at.
struct SvgCase {
    const char* Name;
    QString Text;
    TSvgSizeRule Rule;
    std::optional<QSize> Size; // nullopt: the build fails
    // Expected layers in paint order. Each holds an ARGB colour whose alpha comes from
    // fill-opacity, a separate opacity, and the path data of the merged paths.
    std::vector<TSvgLayer> Layers;
};

TEST(SvgGlyph, BuildsLayersAsTheTextSays) {
    const QString dark = QStringLiteral("fill=\"#333333\"");
    // srRequired is the push-button rule: missing or non-integer sides make the build throw.
    // srDefault24 is the speed-button rule: a missing side becomes 24.
    const auto push = TSvgSizeRule::srRequired;
    const auto speed = TSvgSizeRule::srDefault24;
    // Worked reading of the rows. Adjacent paths of one colour join their data with a single
    // space. A change of colour starts a new layer, and a later return to an earlier colour is not
    // folded back, so source paint order survives. fill-opacity 0.5 gives alpha 0x80 (0.5 × 255
    // rounded to 128). Opacity 2 is held to 1, fill-opacity -1 to alpha 0, and "50%" is unreadable
    // so it stays 1. Only top-level paths count. A width of 100000 is treated as missing and
    // becomes 24, while height 8 is kept.
    const std::vector<SvgCase> cases = {
        {"consecutive equal paths merge, a new colour starts a layer, the old colour again another",
         Svg(Path(dark, "M0 0h1") + Path(dark, "M2 2h1") + Path("fill=\"#888888\"", "M3 3h1") +
             Path(dark, "M4 4h1")),
         push,
         QSize(16, 16),
         {{0xFF333333, 1, "M0 0h1 M2 2h1"}, {0xFF888888, 1, "M3 3h1"}, {0xFF333333, 1, "M4 4h1"}}},
        {"fill-opacity 0.5 gives alpha 128",
         Svg(Path(dark + " fill-opacity=\"0.5\"", "M0 0")),
         push,
         QSize(16, 16),
         {{0x80333333, 1, "M0 0"}}},
        {"no fill is transparent", Svg(Path("", "M0 0")), push, QSize(16, 16), {{0, 1, "M0 0"}}},
        {"opacity stays apart from the colour",
         Svg(Path(dark + " opacity=\"0.25\"", "M0 0")),
         push,
         QSize(16, 16),
         {{0xFF333333, 0.25, "M0 0"}}},
        {"opacities are held to 0..1, an unreadable one counts as absent",
         Svg(Path(dark + " opacity=\"2\"", "M1") + Path(dark + " fill-opacity=\"-1\"", "M2") +
             Path(dark + " opacity=\"50%\"", "M3")),
         push,
         QSize(16, 16),
         {{0xFF333333, 1, "M1"}, {0x00333333, 1, "M2"}, {0xFF333333, 1, "M3"}}},
        {"nested groups and other elements are ignored",
         Svg(QStringLiteral("<g>") + Path(dark, "M9 9") +
             QStringLiteral("</g><rect width=\"3\" height=\"3\"/>") + Path(dark, "M1 1")),
         push,
         QSize(16, 16),
         {{0xFF333333, 1, "M1 1"}}},
        {"a speed button without sides gets 24 x 24",
         Svg(Path(dark, "M0 0"), QString()),
         speed,
         QSize(24, 24),
         {{0xFF333333, 1, "M0 0"}}},
        {"a side beyond the limit counts as missing",
         Svg(Path(dark, "M0 0"), " width=\"100000\" height=\"8\""),
         speed,
         QSize(24, 8),
         {{0xFF333333, 1, "M0 0"}}},
        {"a push button needs its sides", Svg(Path(dark, "M0 0"), QString()), push, std::nullopt, {}},
        {"a push button needs integer sides",
         Svg(Path(dark, "M0 0"), " width=\"16.5\" height=\"16\""),
         push,
         std::nullopt,
         {}},
        {"the root must be svg", QStringLiteral("<html><path d=\"M0 0\"/></html>"), speed, std::nullopt, {}},
    };
    for (const SvgCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Failing rows only check that BuildSvgGlyph throws, then skip the layer comparison.
        if (!c.Size) {
            EXPECT_THROW(BuildSvgGlyph(c.Text, c.Rule), ESvgGlyph);
            continue;
        }
        const TSvgGlyph glyph = BuildSvgGlyph(c.Text, c.Rule);
        EXPECT_EQ(glyph.Size, *c.Size);
        // ASSERT rather than EXPECT, so the loop below never indexes past the shorter vector.
        ASSERT_EQ(glyph.Layers.size(), c.Layers.size());
        for (std::size_t i = 0; i < c.Layers.size(); ++i) {
            // On failure the actual colour is printed in hex so its alpha and RGB bytes can be
            // read apart.
            EXPECT_EQ(glyph.Layers[i].Color, c.Layers[i].Color) << std::hex << glyph.Layers[i].Color;
            EXPECT_DOUBLE_EQ(glyph.Layers[i].Opacity, c.Layers[i].Opacity);
            EXPECT_EQ(glyph.Layers[i].Data, c.Layers[i].Data);
        }
    }
}

// ParseSvgColor turns a fill string and an opacity into a QRgb whose alpha is opacity × 255.
// Anything it cannot read gives 0. Short #rgb expands to #rrggbb, and named colours match
// regardless of case. Opacity 0 on white yields 0x00FFFFFF, not 0, so a zero-alpha result still
// keeps its RGB bytes.
TEST(SvgGlyph, ParsesColoursSafely) {
    const struct {
        const char* Fill;
        double Opacity;
        QRgb Expected;
    } cases[] = {
        {"#333333", 0.5, 0x80333333},
        {"#333", 1, 0xFF333333},
        {"#12345678", 1, 0},
        {"#12G", 1, 0},
        {"#", 1, 0},
        {"red", 1, 0xFFFF0000},
        {"RED", 1, 0xFFFF0000},
        {"Navy", 1, 0xFF000080},
        {"none", 1, 0},
        {"nosuchcolour", 1, 0},
        {"", 1, 0},
        {"#ffffff", 0, 0x00FFFFFF},
    };
    // The fill text is streamed on failure because the table rows have no names.
    for (const auto& c : cases)
        EXPECT_EQ(ParseSvgColor(QString::fromLatin1(c.Fill), c.Opacity), c.Expected) << c.Fill;
}

// A half-pixel-wide bar lands on whole device pixels only when drawn as a vector at the target ratio.
TEST(SvgGlyph, RendersCrispAtEachScale) {
    // The filled rectangle spans x 1 to 1.5 over the full 10 units of height. At ratio 2 it covers
    // device column 2 exactly, with columns 1 and 3 left empty. At ratio 1 it covers half of
    // column 1.
    const QString text = Svg(Path("fill=\"#ff0000\"", "M1 0h0.5v10h-0.5z"), " width=\"10\" height=\"10\"");
    // RenderSvgGlyph returns an image of logical size × ratio with the ratio stored on it.
    // Converting to ARGB32 makes pixel() report alpha in one known format.
    const QImage two =
        RenderSvgGlyph(text, TSvgSizeRule::srRequired, 2).convertToFormat(QImage::Format_ARGB32);
    // Stop before reading pixels if the image is not 20 by 20 device pixels.
    ASSERT_EQ(two.size(), QSize(20, 20));
    EXPECT_EQ(two.devicePixelRatio(), 2);
    // Column 2 is fully opaque red, showing the vector was drawn at the target ratio rather than
    // scaled from a 1x bitmap.
    EXPECT_EQ(qAlpha(two.pixel(2, 10)), 255);
    EXPECT_EQ(qRed(two.pixel(2, 10)), 255);
    EXPECT_EQ(qAlpha(two.pixel(1, 10)), 0);
    EXPECT_EQ(qAlpha(two.pixel(3, 10)), 0);
    const QImage one =
        RenderSvgGlyph(text, TSvgSizeRule::srRequired, 1).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(one.size(), QSize(10, 10));
    // Half coverage of one pixel gives about 255 / 2 alpha after antialiasing, and the tolerance
    // of 2 absorbs rounding.
    EXPECT_NEAR(qAlpha(one.pixel(1, 5)), 128, 2);
}

// An 8 by 8 green square in a 30 by 30 button. Pixel coordinates are scaled by the grabbed image's
// device pixel ratio so the check holds on high-density screens.
TEST(GlyphButtons, SpeedButtonPaintsItsGlyphCentred) {
    TSpeedBtn button;
    button.SetKind(TButtonKind::bkSimleSVG);
    ASSERT_TRUE(
        button.SetGlyphSVG(Svg(Path("fill=\"#00ff00\"", "M0 0h8v8H0z"), " width=\"8\" height=\"8\"")));
    button.resize(30, 30);
    const QImage picture = button.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const qreal ratio = picture.devicePixelRatio();
    EXPECT_EQ(picture.pixel(int(15 * ratio), int(15 * ratio)), qRgb(0, 255, 0));
    // The centre is green but a point 3 pixels in is not, so the glyph is drawn at its own size in
    // the middle rather than stretched over the button.
    EXPECT_NE(picture.pixel(int(3 * ratio), int(3 * ratio)), qRgb(0, 255, 0));
}

// A refused text must leave the previous glyph in place: CurrentSvg still returns the good text
// after the failed call.
TEST(GlyphButtons, MalformedSvgIsRefusedAndTheOldGlyphKept) {
    TSpeedBtn button;
    const QString good = Svg(Path("fill=\"#333333\"", "M0 0"));
    ASSERT_TRUE(button.SetGlyphSVG(good));
    EXPECT_FALSE(button.SetGlyphSVG(QStringLiteral("<svg><path d=\"M0 0\"")));
    EXPECT_EQ(button.CurrentSvg(), good);
    TBitBtn push;
    // The push button's hot setter refuses a mismatched closing tag the same way.
    EXPECT_FALSE(push.SetGlyphSVGHot(QStringLiteral("<svg></sv>")));
}

// Hot wins whenever the pointer is over the button, even when it is toggled. With an empty hot
// text the button keeps whichever of the pressed and normal looks applies. After Leave, the look
// returns to pressed if checked, otherwise normal.
TEST(GlyphButtons, SpeedButtonSwitchesItsLookOnHoverAndToggle) {
    const QString normal = Svg(Path("fill=\"#111111\"", "M0 0"));
    const QString hot = Svg(Path("fill=\"#222222\"", "M0 0"));
    const QString pressed = Svg(Path("fill=\"#333333\"", "M0 0"));
    const struct {
        const char* Name;
        bool WithHot;
        bool Hover;
        bool Checked;
        QString Expected;
    } cases[] = {
        {"normal", true, false, false, normal},
        {"pointer over", true, true, false, hot},
        {"toggled", true, false, true, pressed},
        {"pointer over a toggled one", true, true, true, hot},
        {"no hot text keeps the pressed look", false, true, true, pressed},
        {"no hot text keeps the normal look", false, true, false, normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh button per row, so hover and check state never carry over between rows.
        TSpeedBtn button;
        button.setCheckable(true);
        button.SetKind(TButtonKind::bkSimleSVG);
        button.SetGlyphSVG(normal);
        // An empty string stands for no hot look.
        button.SetGlyphSVGHot(c.WithHot ? hot : QString());
        button.SetGlyphSVGPressed(pressed);
        button.resize(30, 30);
        button.show();
        if (c.Hover) {
            // A synthetic Enter, delivered synchronously by sendEvent, plays the part of the
            // pointer arriving.
            QEvent enter(QEvent::Enter);
            QApplication::sendEvent(&button, &enter);
        }
        // Checking after the hover means the toggled-while-hovered row shows that toggling does
        // not override the hot look.
        button.setChecked(c.Checked);
        EXPECT_EQ(button.CurrentSvg(), c.Expected);
        // Leave is sent for every row, including rows that never hovered.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&button, &leave);
        EXPECT_EQ(button.CurrentSvg(), c.Checked ? pressed : normal) << "after the pointer left";
    }
}

// Worked numbers with margin 2 and spacing 8. For left, the glyph is 16 wide at x 2 and 40 − 2·2 =
// 36 high, and the text starts at 18 and takes the remaining 82. For top, the glyph is 100 − 4 =
// 96 wide and 12 high, and the text starts at 2 + 12 = 14 with height 26. Bottom puts the glyph at
// 40 − 2 − 12 = 26. Centred text gets no spacing. Left-aligned text starts at 18 + 8 = 26 with
// width 74, and right-aligned text keeps the 8 on its right, ending at 92.
TEST(GlyphButtons, SpeedButtonLayoutFollowsGlyphAlign) {
    const QRect bounds(0, 0, 100, 40);
    const QSize glyph(16, 12);
    const struct {
        const char* Name;
        bool HasText;
        TGlyphAlign Align;
        Qt::Alignment TextAlign;
        TGlyphLayout Expected;
    } cases[] = {
        {"no text: the glyph fills the button",
         false,
         TGlyphAlign::gaLeft,
         Qt::AlignHCenter,
         {bounds, QRect()}},
        {"left", true, TGlyphAlign::gaLeft, Qt::AlignHCenter, {QRect(2, 2, 16, 36), QRect(18, 0, 82, 40)}},
        {"right", true, TGlyphAlign::gaRight, Qt::AlignHCenter, {QRect(82, 2, 16, 36), QRect(0, 0, 82, 40)}},
        {"top", true, TGlyphAlign::gaTop, Qt::AlignHCenter, {QRect(2, 2, 96, 12), QRect(0, 14, 100, 26)}},
        {"bottom",
         true,
         TGlyphAlign::gaBottom,
         Qt::AlignHCenter,
         {QRect(2, 26, 96, 12), QRect(0, 0, 100, 26)}},
        {"leading text keeps the spacing on its left",
         true,
         TGlyphAlign::gaLeft,
         Qt::AlignLeft,
         {QRect(2, 2, 16, 36), QRect(26, 0, 74, 40)}},
        {"trailing text keeps it on its right",
         true,
         TGlyphAlign::gaLeft,
         Qt::AlignRight,
         {QRect(2, 2, 16, 36), QRect(18, 0, 74, 40)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpeedBtnLayout(bounds, glyph, true, c.HasText, c.Align, c.TextAlign, 8), c.Expected)
            << c.Name;
}

// With both glyph and text, the glyph is a square as wide as the bounds are high (30), and the
// text starts at 30 with width 74. When only one of the two exists, it takes the whole bounds.
TEST(GlyphButtons, PushButtonLayoutAndSeparator) {
    const QRect bounds(0, 0, 120, 30);
    EXPECT_EQ(BitBtnLayout(bounds, true, true), (TGlyphLayout{QRect(0, 0, 30, 30), QRect(30, 0, 74, 30)}));
    EXPECT_EQ(BitBtnLayout(bounds, false, true), (TGlyphLayout{QRect(), bounds}));
    EXPECT_EQ(BitBtnLayout(bounds, true, false), (TGlyphLayout{bounds, QRect()}));
    // Separators are one pixel thick and inset 4 at both ends. A vertical one is 30 − 8 = 22 long;
    // a horizontal one is 120 − 8 = 112 long. Right and bottom sit on the last pixel: 119 and 29.
    const struct {
        TSeparatorKind Kind;
        QRect Expected;
    } separators[] = {
        {TSeparatorKind::skNone, QRect()},
        {TSeparatorKind::skLeft, QRect(0, 4, 1, 22)},
        {TSeparatorKind::skRight, QRect(119, 4, 1, 22)},
        {TSeparatorKind::skTop, QRect(4, 0, 112, 1)},
        {TSeparatorKind::skBottom, QRect(4, 29, 112, 1)},
    };
    // The enum is printed as its number on failure.
    for (const auto& s : separators)
        EXPECT_EQ(SeparatorRect(bounds, s.Kind), s.Expected) << int(s.Kind);
}

// With no corners chosen, the path is a plain rectangle, so a point 0.3 in from the top-left is
// inside. Rounding top-left with radius 6 cuts that point away, while the unchosen top-right
// corner stays square.
TEST(GlyphButtons, OnlyChosenCornersAreRounded) {
    const QRectF box(0, 0, 40, 20);
    const QPainterPath square = ButtonBackgroundPath(box, {}, TCornerType::Round, 6, 6);
    const QPainterPath left =
        ButtonBackgroundPath(box, TCorners(TCorner::TopLeft) | TCorner::BottomLeft, TCornerType::Round, 6, 6);
    EXPECT_TRUE(square.contains(QPointF(0.3, 0.3)));
    EXPECT_FALSE(left.contains(QPointF(0.3, 0.3)));
    EXPECT_TRUE(left.contains(QPointF(39.7, 0.3)));
}

// gtest builds a fresh fixture per test: a 220 by 28 bar over 0..10 with the value at 5.
class TrackBar : public ::testing::Test {
protected:
    void SetUp() override {
        FBar.resize(220, 28);
        FBar.SetRange(0, 10);
        FBar.SetValue(5);
    }
    TTrackBarMinMax FBar;
};

// Bounds are held inside Min..Max, and the value is pulled into ValueMin..ValueMax.
// SetValueMin(15) stores 10 and drags the value to 10. When ValueMin ends above ValueMax, both are
// kept as set, and the lower bound wins for the value.
TEST_F(TrackBar, BoundsPullTheValue) {
    const struct {
        const char* Name;
        std::function<void(TTrackBarMinMax&)> Act;
        double Value, ValueMin, ValueMax;
    } cases[] = {
        {"ValueMin above Max stores Max", [](auto& AB) { AB.SetValueMin(15); }, 10, 10, 10},
        {"ValueMin below Min stores Min", [](auto& AB) { AB.SetValueMin(-3); }, 5, 0, 10},
        {"ValueMax below the value pulls it down", [](auto& AB) { AB.SetValueMax(3); }, 3, 0, 3},
        {"ValueMin above the value pulls it up", [](auto& AB) { AB.SetValueMin(7); }, 7, 7, 10},
        {"ValueMin beyond ValueMax: every change leaves the value at ValueMin",
         [](auto& AB) {
             // Traced: ValueMax 3 pulls the value to 3, and ValueMin 6 pushes it to 6. Then
             // SetValue(1) and SetValue(9) both end at 6.
             AB.SetValueMax(3);
             AB.SetValueMin(6);
             AB.SetValue(1);
             AB.SetValue(9);
         },
         6, 6, 3},
        {"the value stays inside the range",
         [](auto& AB) { AB.SetValueMin(2), AB.SetValueMax(4), AB.SetValue(9); }, 4, 2, 4},
    };
    // Rows share one fixture, so the bounds and value are reset first. ValueMin goes to 0 before
    // ValueMax goes to 10, which undoes the crossed-bounds row.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        FBar.SetValueMin(0);
        FBar.SetValueMax(10);
        FBar.SetValue(5);
        c.Act(FBar);
        EXPECT_EQ(FBar.Value(), c.Value);
        EXPECT_EQ(FBar.ValueMin(), c.ValueMin);
        EXPECT_EQ(FBar.ValueMax(), c.ValueMax);
    }
}

// Changed fires for a real change only. Setting ValueMin to the 2 it already holds emits nothing.
TEST_F(TrackBar, ReportsChangesButNotAnUnchangedBound) {
    QSignalSpy changed(&FBar, &TTrackBarMinMax::Changed);
    FBar.SetValueMin(2);
    EXPECT_EQ(changed.count(), 1);
    FBar.SetValueMin(2);
    EXPECT_EQ(changed.count(), 1);
}

// The main track is inset 4 on each side: left 4, width 212, right edge 4 + 212 − 1 = 215. The
// start track's width equals the start thumb's left edge. The end track runs from the end thumb's
// left edge to 215.
TEST_F(TrackBar, RangeElementsSitAtTheirEnds) {
    FBar.SetValueMin(2);
    FBar.SetValueMax(8);
    EXPECT_EQ(FBar.MainTrackRect().left(), 4);
    EXPECT_EQ(FBar.MainTrackRect().width(), 220 - 8);
    const QRect start = FBar.ThumbStartRect(), end = FBar.ThumbEndRect();
    ASSERT_FALSE(start.isEmpty());
    ASSERT_FALSE(end.isEmpty());
    EXPECT_LT(start.right(), end.left());
    EXPECT_EQ(FBar.TrackStartRect().width(), start.left());
    EXPECT_EQ(FBar.TrackEndRect().left(), end.left());
    EXPECT_EQ(FBar.TrackEndRect().right(), 220 - 4 - 1);
    // In vertical orientation the range thumbs and range tracks come back empty.
    FBar.SetOrientation(Qt::Vertical);
    EXPECT_TRUE(FBar.ThumbStartRect().isEmpty());
    EXPECT_TRUE(FBar.TrackEndRect().isEmpty());
}

// Pressing on the start thumb's centre grabs the Min thumb. A move to 40% of the width raises
// ValueMin but keeps it within ValueMax 6. A move near the far end would map past 6, yet ValueMin
// stops at 6. Release frees the thumb.
TEST_F(TrackBar, DraggingTheStartThumbMovesValueMinButNotPastValueMax) {
    FBar.SetValueMin(2);
    FBar.SetValueMax(6);
    FBar.show();
    const QPoint grab = FBar.ThumbStartRect().center();
    QTest::mousePress(&FBar, Qt::LeftButton, {}, grab);
    EXPECT_EQ(FBar.Pressed(), TTrackBarMinMax::TThumb::Min);
    // A hand-built move with no button changing but LeftButton held, which is how a drag reaches
    // the widget. The global position is only the widget origin mapped out.
    QMouseEvent move(QEvent::MouseMove, QPointF(FBar.width() * 0.4, grab.y()),
                     FBar.mapToGlobal(QPointF(0, 0)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&FBar, &move);
    EXPECT_GT(FBar.ValueMin(), 2);
    EXPECT_LE(FBar.ValueMin(), 6);
    QMouseEvent far(QEvent::MouseMove, QPointF(FBar.width() - 2, grab.y()), FBar.mapToGlobal(QPointF(0, 0)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&FBar, &far);
    EXPECT_EQ(FBar.ValueMin(), 6);
    QTest::mouseRelease(&FBar, Qt::LeftButton, {}, grab);
    EXPECT_EQ(FBar.Pressed(), TTrackBarMinMax::TThumb::None);
}

// The time field's key table: every row starts from a fresh field in a shown window.
class TimeField : public ::testing::Test {
protected:
    // The field is a child of FWindow, so the window deletes it. The window is shown so focus and
    // popup behaviour apply.
    void SetUp() override {
        FEdit = new TStyledTimeComboEdit(&FWindow);
        FEdit->resize(80, 24);
        FWindow.resize(200, 100);
        FWindow.show();
    }
    // The popup is closed before the window and field go away.
    void TearDown() override { FEdit->ClosePopup(); }
    // Answers whether the field consumed the key.
    bool Press(int AKey, const QString& AText = {}, Qt::KeyboardModifiers AMods = Qt::NoModifier) {
        // QWidget's default key handling marks unhandled keys ignored. That lets isAccepted tell a
        // consumed key from one passed on to the form.
        QKeyEvent event(QEvent::KeyPress, AKey, AMods, AText);
        QApplication::sendEvent(FEdit, &event);
        return event.isAccepted();
    }
    QWidget FWindow;
    TStyledTimeComboEdit* FEdit = nullptr;
};

// A new field reads 00:00, allows the five characters of HH:MM, and holds six presets with the
// first selected. The key table implies rows 00:00, 00:05, 00:10, 00:20, 00:30 and 01:00. The
// factory name must produce this class.
TEST_F(TimeField, StartsWithItsPresets) {
    EXPECT_EQ(FEdit->text(), "00:00");
    EXPECT_EQ(FEdit->maxLength(), 5);
    ASSERT_EQ(FEdit->List()->count(), 6);
    EXPECT_EQ(FEdit->List()->item(5)->text(), "01:00");
    EXPECT_EQ(FEdit->List()->currentRow(), 0);
    auto made = CreateStyledEdit(QStringLiteral("TimeEdit-style"));
    EXPECT_NE(dynamic_cast<TStyledTimeComboEdit*>(made.get()), nullptr);
}

// Digits overwrite the digit at the caret and skip the colon: 1 at caret 1 gives 01:00 with the
// caret at 3. The first minute digit takes only 0 to 5. A caret at 2 acts as caret 3. Refused keys
// still count as consumed. Escape and Enter are passed on only when the list is closed, or for
// Enter with nothing selected. Down opens a closed list, then walks the presets and stops at
// either end.
TEST_F(TimeField, FollowsTheKeyTable) {
    const struct {
        const char* Name;
        QString Text;
        int Caret;
        bool Open;
        int Row; // -1: none selected
        int Key;
        QString Typed;
        QString ExpectText;
        int ExpectCaret;
        bool ExpectOpen;
        bool ExpectConsumed;
    } cases[] = {
        {"1 at caret 1 gives 01:00 and jumps over the colon", "00:00", 1, false, 0, Qt::Key_1, "1", "01:00",
         3, false, true},
        {"6 before the first second digit is refused", "00:00", 3, false, 0, Qt::Key_6, "6", "00:00", 3,
         false, true},
        {"5 there is taken", "00:00", 3, false, 0, Qt::Key_5, "5", "00:50", 4, false, true},
        {"caret 0", "00:00", 0, false, 0, Qt::Key_7, "7", "70:00", 1, false, true},
        {"caret 4 ends at 5", "00:00", 4, false, 0, Qt::Key_9, "9", "00:09", 5, false, true},
        {"caret 5 changes nothing", "00:00", 5, false, 0, Qt::Key_9, "9", "00:00", 5, false, true},
        {"caret before the colon acts as after it: 7 refused", "00:00", 2, false, 0, Qt::Key_7, "7", "00:00",
         2, false, true},
        {"caret before the colon acts as after it: 4 taken", "00:00", 2, false, 0, Qt::Key_4, "4", "00:40", 4,
         false, true},
        {"a letter is refused", "00:00", 1, false, 0, Qt::Key_A, "a", "00:00", 1, false, true},
        {"Backspace keeps the form", "12:34", 3, false, -1, Qt::Key_Backspace, "", "12:34", 3, false, true},
        {"Left over the colon", "12:34", 3, false, -1, Qt::Key_Left, "", "12:34", 1, false, true},
        {"Right over the colon", "12:34", 1, false, -1, Qt::Key_Right, "", "12:34", 3, false, true},
        {"Escape closes the open list", "00:00", 0, true, 0, Qt::Key_Escape, "", "00:00", 0, false, true},
        {"Escape with the list closed goes to the form", "00:00", 0, false, 0, Qt::Key_Escape, "", "00:00", 0,
         false, false},
        {"Down opens the closed list", "00:00", 0, false, 0, Qt::Key_Down, "", "00:00", 0, true, true},
        {"Down in the open list takes the next preset", "00:00", 0, true, 0, Qt::Key_Down, "", "00:05", 5,
         true, true},
        {"Down at the last preset stays", "01:00", 5, true, 5, Qt::Key_Down, "", "01:00", 5, true, true},
        {"Down with nothing selected takes the first", "01:30", 5, true, -1, Qt::Key_Down, "", "00:00", 5,
         true, true},
        {"Up takes the previous preset", "00:10", 5, true, 2, Qt::Key_Up, "", "00:05", 5, true, true},
        {"Up at the first preset stays", "00:00", 5, true, 0, Qt::Key_Up, "", "00:00", 5, true, true},
        {"Enter applies the selected preset", "00:00", 0, true, 3, Qt::Key_Return, "", "00:20", 5, false,
         true},
        {"Enter keeps a typed time", "01:30", 5, false, -1, Qt::Key_Return, "", "01:30", 5, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Setup order per row: text, then selected row, then caret, then popup state. A row of −1
        // also clears the selection so no preset counts as chosen.
        FEdit->setText(c.Text);
        FEdit->List()->setCurrentRow(c.Row);
        if (c.Row < 0)
            FEdit->List()->clearSelection();
        FEdit->setCursorPosition(c.Caret);
        c.Open ? FEdit->OpenPopup() : FEdit->ClosePopup();
        const bool consumed = Press(c.Key, c.Typed);
        EXPECT_EQ(FEdit->text(), c.ExpectText);
        // For Up, Down and Return only the text and popup state are compared, not the caret.
        if (c.Key != Qt::Key_Down && c.Key != Qt::Key_Up && c.Key != Qt::Key_Return) {
            EXPECT_EQ(FEdit->cursorPosition(), c.ExpectCaret);
        }
        EXPECT_EQ(FEdit->PopupOpen(), c.ExpectOpen);
        EXPECT_EQ(consumed, c.ExpectConsumed);
    }
}

TEST_F(TimeField, TypingThenEnterKeepsTheTypedTime) {
    // The owner hears the user's edits as a plain edit box tells them: a typed time must reach it.
    QSignalSpy edited(FEdit, &QLineEdit::textEdited);
    QSignalSpy finished(FEdit, &QLineEdit::editingFinished);
    FEdit->setCursorPosition(0);
    for (const char* digit : {"0", "1", "3", "0"})
        Press(Qt::Key_0 + (digit[0] - '0'), QString::fromLatin1(digit));
    EXPECT_EQ(FEdit->text(), "01:30");
    ASSERT_EQ(edited.size(), 4);
    // The last textEdited carries the whole new text, 01:30, not just the typed digit.
    EXPECT_EQ(edited.last().first().toString(), "01:30");
    FEdit->OpenPopup();
    // The list is open here, yet Enter must keep the typed 01:30 instead of replacing it with a
    // preset, and it finishes editing once.
    Press(Qt::Key_Return);
    EXPECT_EQ(FEdit->text(), "01:30");
    EXPECT_EQ(finished.size(), 1);
    FEdit->OpenPopup();
    Press(Qt::Key_Down);
    EXPECT_EQ(edited.last().first().toString(), FEdit->text()) << "a preset chosen by key is an edit too";
}

// Ctrl+Enter must be ignored so it reaches the form. Tab must move focus onward, which needs the
// window truly active first. A paste replaces the whole text only when the result is a valid time:
// "12:99x" is refused outright, while "12:34" is taken.
TEST_F(TimeField, FormKeysAndPasteStayInBounds) {
    EXPECT_FALSE(Press(Qt::Key_Return, {}, Qt::ControlModifier)) << "Ctrl+Enter must reach the form";
    auto* next = new QLineEdit(&FWindow);
    next->show();
    FWindow.activateWindow();
    // Focus changes only take effect in an active window, so the test waits for activation before
    // pressing Tab.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    FEdit->setFocus();
    QTest::keyClick(FEdit, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus()) << "Tab must leave the field";
    FEdit->setText("00:00");
    FEdit->selectAll();
    FEdit->insert(QStringLiteral("12:99x"));
    EXPECT_EQ(FEdit->text(), "00:00");
    FEdit->selectAll();
    FEdit->insert(QStringLiteral("12:34"));
    EXPECT_EQ(FEdit->text(), "12:34");
}

// Resizing the field while the popup is open widens the popup to match. The popup is at least
// DropDownCount rows high. Emitting itemClicked directly for row 4 applies 00:30 and closes the
// popup.
TEST_F(TimeField, ListClickAppliesAndPopupFollowsWidth) {
    FEdit->OpenPopup();
    FEdit->resize(120, 24);
    EXPECT_EQ(FEdit->Popup()->width(), 120);
    const int rows = TStyledTimeComboEdit::DropDownCount;
    EXPECT_GE(FEdit->Popup()->height(), FEdit->List()->sizeHintForRow(0) * rows);
    emit FEdit->List()->itemClicked(FEdit->List()->item(4));
    EXPECT_EQ(FEdit->text(), "00:30");
    EXPECT_FALSE(FEdit->PopupOpen());
}

} // namespace
} // namespace pxh
