// Text box: geometry, layout, painting and key handling.
#include "editors/text_object.h"

#include "base/logger.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace pxh {

namespace {

// Line breaks inside Text are kept as this two-character pair, and caret movement and deletion
// step over both characters at once.
const QString CrLf = QStringLiteral("\r\n");

// The text as the layout sees it: each CR LF keeps its two positions but breaks the line, and a
// trailing break gets a position of its own so the empty last line exists.
QString LayoutText(const QString& AText) {
    QString display = AText;
    // Both sides of the replacement are two characters long, so every index into Text is also an
    // index into the layout text. Example: "ab\r\ncd" becomes "ab", zero-width space, line
    // separator, "cd", still six positions long, and index 4 is still before 'c'.
    display.replace(CrLf, QString(QChar(0x200B)) + QChar(QChar::LineSeparator));
    // Without the extra character, "ab\r\n" would end on the separator and no line would hold
    // index 4, so the caret at the end would have no line to show it on.
    if (AText.endsWith(CrLf)) {
        display += QChar(0x200B);
    }
    return display;
}

bool IsWordChar(QChar AC) {
    // Only letters and digits count; spaces, punctuation and the underscore all separate words.
    return AC.isLetterOrNumber();
}

} // namespace

// Takes the right edge and the bottom of the widest and lowest lines; a layout with no lines gives
// a zero size.
QSizeF LayoutExtent(const QTextLayout& ALayout) {
    double width = 0;
    double height = 0;
    for (int i = 0; i < ALayout.lineCount(); ++i) {
        const QTextLine line = ALayout.lineAt(i);
        width = std::max(width, line.x() + line.naturalTextWidth());
        height = std::max(height, line.y() + line.height());
    }
    return {width, height};
}

// Example: range 3..7 with the caret at the end (FSetStart false) and ExtendTo(1): SelEnd falls
// back to 3 and SelStart becomes 1, so the range is 1..3 with the caret now at the start. A
// position inside the range moves whichever end the caret is on.
void TTextSelectionRange::ExtendTo(int APos) {
    if (APos < SelStart) {
        if (!Empty() && !FSetStart) {
            SelEnd = SelStart;
        }
        SelStart = APos;
        FSetStart = true;
    } else if (APos > SelEnd) {
        // Mirror of the rule above: passing the far end starts the range there.
        if (!Empty() && FSetStart) {
            SelStart = SelEnd;
        }
        SelEnd = APos;
        FSetStart = false;
    } else {
        (FSetStart ? SelStart : SelEnd) = APos;
    }
}

// A lone CR, a lone LF and a CR LF each give one CR LF. Example: "a\rb\nc\r\n" becomes
// "a\r\nb\r\nc\r\n", and "\n\r" gives two breaks.
QString NormalizeLineBreaks(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == u'\r') {
            result += CrLf;
            // The LF after a CR is consumed here, so a CR LF pair is not turned into two breaks.
            if (i + 1 < AText.size() && AText[i + 1] == u'\n') {
                ++i;
            }
        } else if (c == u'\n') {
            result += CrLf;
        } else {
            result += c;
        }
    }
    return result;
}

// ---- TGOText ----

QFont TGOText::LayoutFont() const {
    QFont font(QStringLiteral("Calibri"));
    // The pixel size is kept at 1 or more; e.g. FontPixels 14 with FTextScale 0.05 gives 0.7,
    // which truncates to 0 and is raised to 1.
    font.setPixelSize(std::max(1, int(FontPixels() * FTextScale)));
    return font;
}

QFont TGOText::MeasureFont() const {
    // A second font used only for measuring (LineHeight and CalcTextRect) while LayoutFont lays
    // out and paints; its size comes from MeasureFontSizes times the text scale and the screen
    // scale.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(
        std::max(1, int(MeasureFontSizes[std::size_t(SizeIndex())] * FTextScale * ScreenScale())));
    return font;
}

int TGOText::LineHeight() const {
    // Used for the caret height and for the row height in CalcTextRect, not for the spacing of
    // laid-out lines.
    return int(QFontMetricsF(MeasureFont()).boundingRect(QStringLiteral("W")).height());
}

void TGOText::SetSelected(bool AValue) {
    // Leaving the object collapses the range onto the caret, so the highlight is not shown again
    // when the object is reselected.
    if (!AValue && !FSelection.Empty()) {
        FSelection.Collapse(FCaretPos);
    }
    TGraphicObj::SetSelected(AValue);
}

void TGOText::SetSize(int AValue) {
    // The size index sets the margin and the font, so the box is fitted to the text again.
    TGraphicObj::SetSize(AValue);
    TryResize();
}

void TGOText::SetText(const QString& AValue) {
    // Line breaks are normalised before storing, so the length used for clamping is the stored
    // length.
    TGraphicObj::SetText(NormalizeLineBreaks(AValue));
    const int length = int(Text().size());
    // Caret and both range ends are clamped to the new length; clamping keeps SelStart no greater
    // than SelEnd.
    FCaretPos = std::clamp(FCaretPos, 0, length);
    FSelection.SelStart = std::clamp(FSelection.SelStart, 0, length);
    FSelection.SelEnd = std::clamp(FSelection.SelEnd, 0, length);
    TryResize();
}

void TGOText::SetSelection(int AStart, int AEnd, bool ASetStart) {
    const int length = int(Text().size());
    // The arguments may come in either order; ASetStart says which end ExtendTo treats as the
    // caret side.
    FSelection.SelStart = std::clamp(std::min(AStart, AEnd), 0, length);
    FSelection.SelEnd = std::clamp(std::max(AStart, AEnd), 0, length);
    FSelection.FSetStart = ASetStart;
}

void TGOText::SetBody(const TFloatRect& AR) {
    // The corners go top-left, top-right, bottom-right, bottom-left, so Point(0) and Point(2) are
    // opposite corners, which Body, TextRect and the (k + 2) % 4 lookup in Resize rely on.
    PointList().Assign(std::vector<TFloatPoint>{
        {AR.Left, AR.Top}, {AR.Right, AR.Top}, {AR.Right, AR.Bottom}, {AR.Left, AR.Bottom}});
}

void TGOText::AddPoint(TFloatPoint APoint) {
    // Only the second point shapes the box; a finished box completes again as the base does.
    if (Completed() || PointCount() != 1) {
        TGraphicObj::AddPoint(APoint);
        return;
    }
    const double s = ScreenScale();
    // a is the margin scaled to the screen and b one font size, both rounded to whole pixels.
    const float a = float(RoundAway(Margin() * s));
    const float b = float(RoundAway(FontPixels()));
    const TFloatPoint first = Point(0);
    // A drag no longer than 2a in either direction counts as a click: a 2a-square box centred on
    // the rounded point, in auto-width mode, which TryResize then grows to fit the text. Example:
    // a = 5, first point (100,100), second (106,140): dx 6 is at most 10, so the box is
    // (101,135)-(111,145).
    if (std::abs(APoint.X - first.X) <= 2 * a || std::abs(APoint.Y - first.Y) <= 2 * a) {
        const TFloatPoint p = APoint.Rounded();
        SetBody({p.X - a, p.Y - a, p.X + a, p.Y + a});
        FAutoWidth = true;
        TryResize();
    } else {
        TFloatRect r = TFloatRect::FromPoints(first, APoint);
        // The box is widened until it is more than 2a + b wide, so a narrow drag still leaves room
        // for a character between the margins.
        while (r.Width() <= 2 * a + b) {
            r = r.Inflated(1, 0);
        }
        while (r.Height() <= 2 * a + b) {
            r = r.Inflated(0, 1);
        }
        SetBody(r);
        FAutoWidth = false;
    }
    // The body is set before completion is raised, so anything reacting to the completion sees the
    // final four points.
    TGraphicObj::SetLastPoint(APoint);
    SetCompleted(true);
    RaiseComplete();
}

std::unique_ptr<QTextLayout> TGOText::CreateLayout(const QRectF& AR) const {
    auto layout = std::make_unique<QTextLayout>(LayoutText(Text()), LayoutFont());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // Auto-width never wraps; a fixed width wraps at word boundaries, or inside a word when it is
    // longer than a line.
    option.setWrapMode(FAutoWidth ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // 9999 acts as an unbounded width for auto-width; a fixed width of at least 1 keeps a
    // degenerate rectangle laid out.
    const double width = FAutoWidth ? 9999.0 : std::max(1.0, AR.width());
    layout->beginLayout();
    double y = 0;
    // Lines are stacked top to bottom; once their total height passes 9999 no more lines are made
    // and the rest of the text is not laid out.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (y > 9999) {
            break;
        }
    }
    layout->endLayout();
    // Line positions stay relative to the layout, so LayoutExtent measures from 0 while drawing
    // uses this position.
    layout->setPosition(AR.topLeft());
    return layout;
}

TFloatRect TGOText::CalcTextRect(const TFloatRect& AR) const {
    const QFontMetricsF metrics(MeasureFont());
    const float lineHeight = float(LineHeight());
    const QStringList lines = Text().split(CrLf);
    float width = 0;
    int count = 0;
    for (const QString& line : lines) {
        const float lineWidth = float(metrics.horizontalAdvance(line));
        ++count;
        if (FAutoWidth) {
            width = std::max(width, lineWidth);
        } else if (AR.Width() > 0 && lineWidth > AR.Width()) {
            count += int(lineWidth / AR.Width());
        }
    }
    if (!FAutoWidth) {
        width = AR.Width();
    }
    const float left = AR.Left + float(Margin());
    const float top = AR.Top + float(Margin());
    return {left, top, left + width, top + lineHeight * float(count)};
}

void TGOText::TryResize() {
    // Nothing is fitted before the body has its four points.
    if (PointCount() < 4) {
        return;
    }
    try {
        const int m = Margin();
        // The text area is inset by the margin plus 2 horizontally and by the margin vertically.
        const TFloatRect r = Body().Inflated(-float(m + 2), -float(m));
        const auto layout = CreateLayout(r.ToQt());
        const QSizeF extent = LayoutExtent(*layout);
        const float textBottom = r.Top + float(extent.height());
        const float textRight = r.Left + float(extent.width());
        TFloatRect body = Body();
        // In auto-width the bottom follows the text in both directions; with a fixed width the
        // bottom only grows when the text overflows. Example: m = 4, body top 10 gives r.Top 14; a
        // text height of 40 gives textBottom 54 and a body bottom of 58.
        if (FAutoWidth || textBottom > r.Bottom) {
            body.Bottom = std::ceil(textBottom) + float(m);
        }
        if (FAutoWidth) {
            body.Right = std::ceil(textRight) + float(m);
        }
        SetBody(body);
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TGOTextSimple.TryResize"));
    }
}

void TGOText::Resize(TFloatPoint AN) {
    const int k = ResizeKnot();
    // k is the dragged corner; the opposite corner (k + 2) % 4 stays where it is.
    if (PointCount() < 4 || k < 0 || k > 3) {
        return;
    }
    // A manual resize always leaves auto-width mode, even when the resize is then refused.
    FAutoWidth = false;
    const TFloatPoint opposite = Point((k + 2) % 4);
    TFloatRect r = TFloatRect::FromPoints(AN, opposite);
    // The edge on the dragged side is pushed out to MinWidth from the fixed side. Example:
    // opposite X 200, dragged X 180, MinWidth 50: the width is 20, so Left becomes 150.
    if (r.Width() < float(MinWidth())) {
        (AN.X < opposite.X ? r.Left : r.Right) =
            AN.X < opposite.X ? r.Right - float(MinWidth()) : r.Left + float(MinWidth());
    }
    const float m = float(Margin());
    const TFloatRect inner = r.Inflated(-m, -m);
    const auto layout = CreateLayout(inner.ToQt());
    // A box shorter than its wrapped text is refused.
    if (LayoutExtent(*layout).height() >= inner.Height()) {
        return;
    }
    SetBody(r);
}

bool TGOText::ContainsPoint(const QPointF& AClient) const {
    // Boxes still being drawn (fewer than four points) are never hit; the test is made in bitmap
    // coordinates.
    return PointCount() >= 4 && BoundsRect().Contains(ClientToBitmap(AClient, true));
}

void TGOText::Assign(const TGraphicObj& ASource) {
    TGraphicObj::Assign(ASource);
    // Width mode and caret are taken only from another text box; any other source leaves them
    // unchanged.
    if (const auto* text = dynamic_cast<const TGOText*>(&ASource)) {
        FAutoWidth = text->FAutoWidth;
        // The caret comes back with the text, so that typing after an undo or redo goes on where it was.
        FCaretPos = std::clamp(text->FCaretPos, 0, int(Text().size()));
        // The selection is not carried over; it collapses onto the restored caret.
        FSelection.Collapse(FCaretPos);
    }
}

QRectF TGOText::TextRect() const {
    const float m = float(Margin());
    // Left, top and right are inset by the margin, the bottom is not, so text may run down to the
    // body's bottom edge.
    return QRectF(QPointF(Point(0).X + m, Point(0).Y + m), QPointF(Point(2).X - m, Point(2).Y));
}

std::unique_ptr<QTextLayout> TGOText::PlacedLayout() const {
    return CreateLayout(TextRect());
}

QRect TGOText::CaretRect() const {
    const auto layout = PlacedLayout();
    if (layout->lineCount() == 0) {
        return {};
    }
    // A position on no laid-out line (for example past the 9999 cut-off) falls back to the last
    // line.
    QTextLine line = layout->lineForTextPosition(FCaretPos);
    if (!line.isValid()) {
        line = layout->lineAt(layout->lineCount() - 1);
    }
    const double x = layout->position().x() + line.cursorToX(FCaretPos);
    const double top = layout->position().y() + line.y();
    // The height comes from LineHeight, i.e. the measuring font, not from the laid-out line.
    const double bottom = top + LineHeight();
    auto upEven = [](double AV) { return int(std::ceil(AV / 2)) * 2; };
    auto downEven = [](double AV) { return int(std::floor(AV / 2)) * 2; };
    // Example: x 13.2 rounds up to 14, top 9.5 down to 8, and with LineHeight 17 the bottom 26.5
    // rounds up to 28; both points share x, and PaintText draws the bar 2 pixels wide starting one
    // pixel to its left.
    return QRect(QPoint(upEven(x), downEven(top)), QPoint(upEven(x), upEven(bottom)));
}

void TGOText::PaintText(QPainter& APainter) {
    const auto layout = PlacedLayout();
    QList<QTextLayout::FormatRange> selections;
    if (!FSelection.Empty()) {
        QTextLayout::FormatRange range;
        // Layout positions equal Text indices, so the range can be used as it is.
        range.start = FSelection.SelStart;
        range.length = FSelection.Length();
        range.format.setBackground(QColor::fromRgba(0xFFBA55D3));
        range.format.setForeground(QColor::fromRgba(TextColor()));
        selections.append(range);
    }
    APainter.setPen(QColor::fromRgba(TextColor()));
    // The layout holds its own position, so it is drawn at the origin.
    layout->draw(&APainter, QPointF(0, 0), selections);
    if (Selected() && Completed()) {
        const QRect caret = CaretRect();
        // With antialiasing off the 2-pixel bar lands on whole pixels.
        APainter.setRenderHint(QPainter::Antialiasing, false);
        APainter.fillRect(QRect(caret.left() - 1, caret.top(), 2, caret.height()),
                          QColor::fromRgba(TextColor()));
    }
}

void TGOText::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    // While the box is being drawn only a rubber-band rectangle from the first point to LastPoint
    // is shown.
    if (PointCount() < 4) {
        DrawSelectionRect(painter, TFloatRect::FromPoints(Point(0), LastPoint()).ToQt());
        return;
    }
    if (Selected()) {
        DrawSelectionRect(painter, Body().ToQt());
    }
    PaintText(painter);
}

void TGOText::PaintFrameShape(QPainter& APainter, int) {
    APainter.setBrush(Qt::NoBrush);
    // Point(2) is used as soon as three points exist; before that LastPoint stands for the far
    // corner.
    const TFloatPoint end = PointCount() >= 3 ? Point(2) : LastPoint();
    APainter.drawRect(TFloatRect::FromPoints(Point(0), end).ToQt());
}

void TGOText::TextChanged() {
    FCaretPos = std::clamp(FCaretPos, 0, int(Text().size()));
    TryResize();
}

// Example: text "hello", range 1..3, AText "X": "el" is removed, the caret goes to 1, "X" is
// inserted and the caret ends at 2 with text "hXlo". The base SetText is called, so AText is not
// passed through NormalizeLineBreaks here.
void TGOText::ReplaceSelection(const QString& AText) {
    QString text = Text();
    if (!FSelection.Empty()) {
        text.remove(FSelection.SelStart, FSelection.Length());
        FCaretPos = FSelection.SelStart;
    }
    FCaretPos = std::clamp(FCaretPos, 0, int(text.size()));
    text.insert(FCaretPos, AText);
    FCaretPos += int(AText.size());
    FSelection.Collapse(FCaretPos);
    TGraphicObj::SetText(text);
    TextChanged();
}

int TGOText::PrevPosition(int APos) const {
    const QString& text = Text();
    // A CR LF before the caret is stepped over as one position.
    if (APos >= 2 && text.mid(APos - 2, 2) == CrLf) {
        return APos - 2;
    }
    // Otherwise the previous grapheme boundary is used, so surrogate pairs and combining marks
    // move as one; no boundary gives 0.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(APos);
    const qsizetype p = finder.toPreviousBoundary();
    return p < 0 ? 0 : int(p);
}

int TGOText::NextPosition(int APos) const {
    const QString& text = Text();
    // mid past the end returns a shorter string, so the pair test fails there instead of reading
    // out of range.
    if (text.mid(APos, 2) == CrLf) {
        return APos + 2;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(APos);
    const qsizetype p = finder.toNextBoundary();
    return p < 0 ? int(text.size()) : int(p);
}

// Skips separators, then the word before them. Example: "foo |bar" at 4: the space takes it to 3,
// then "foo" to 0.
int TGOText::WordLeft(int APos) const {
    const QString text = Text();
    while (APos > 0 && !IsWordChar(text[APos - 1])) {
        --APos;
    }
    while (APos > 0 && IsWordChar(text[APos - 1])) {
        --APos;
    }
    return APos;
}

int TGOText::WordRight(int APos) const {
    const QString text = Text();
    const int length = int(text.size());
    // The first step is always taken, then separators and the next word are skipped, ending after
    // that word. Example: "foo bar" from 0 goes to 1, then to 3; from 3 it goes to 4, then to 7.
    APos = std::min(APos + 1, length);
    while (APos < length && !IsWordChar(text[APos])) {
        ++APos;
    }
    while (APos < length && IsWordChar(text[APos])) {
        ++APos;
    }
    return APos;
}

int TGOText::VerticalPosition(int APos, int ADirection) const {
    const auto layout = PlacedLayout();
    const QTextLine line = layout->lineForTextPosition(APos);
    if (!line.isValid()) {
        return APos;
    }
    const int target = line.lineNumber() + ADirection;
    if (target < 0 || target >= layout->lineCount()) {
        return APos;
    }
    // Keeps the caret's x on the adjacent line; on the first or last line the position does not
    // change.
    const int pos = layout->lineAt(target).xToCursor(line.cursorToX(APos));
    // Inside a CR LF pair the caret goes before it.
    if (pos > 0 && pos < int(Text().size()) && Text().mid(pos - 1, 2) == CrLf) {
        return pos - 1;
    }
    return std::clamp(pos, 0, int(Text().size()));
}

bool TGOText::KeyDown(int AKey, const QString& AKeyText, Qt::KeyboardModifiers AModifiers) {
    // Only these four modifiers count; keypad and other flags are dropped before any test.
    const Qt::KeyboardModifiers mods =
        AModifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods.testFlag(Qt::AltModifier)) {
        return false;
    }
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    if (ctrl && (AKey == Qt::Key_V || AKey == Qt::Key_X || AKey == Qt::Key_C)) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (AKey == Qt::Key_V) {
            // With no clipboard the paste reads as empty and the key is not taken.
            const QString pasted = clipboard ? clipboard->text() : QString();
            if (pasted.isEmpty()) {
                return false;
            }
            ReplaceSelection(NormalizeLineBreaks(pasted));
            return true;
        }
        // Copy and cut with nothing selected are not taken.
        if (FSelection.Empty()) {
            return false;
        }
        if (clipboard) {
            QString copied = Text().mid(FSelection.SelStart, FSelection.Length());
            // The clipboard gets LF breaks; a later paste turns them back into CR LF.
            clipboard->setText(copied.replace(CrLf, QStringLiteral("\n")));
        }
        if (AKey == Qt::Key_X) {
            ReplaceSelection(QString());
        }
        return true;
    }
    // Any character but a control one: letters of every script, and characters outside the basic plane.
    const bool typed = !AKeyText.isEmpty() && AKeyText[0].category() != QChar::Other_Control &&
                       (mods & ~Qt::ShiftModifier) == 0;
    if (typed) {
        ReplaceSelection(AKeyText);
        return true;
    }
    // With empty text, deleting, Enter and caret keys are all left to the caller.
    if (Text().isEmpty()) {
        return false;
    }
    const int length = int(Text().size());
    int caret = FCaretPos;
    switch (AKey) {
    // Backspace is taken even at position 0, where it changes nothing.
    case Qt::Key_Backspace:
        if (!FSelection.Empty()) {
            ReplaceSelection(QString());
        } else if (caret > 0) {
            // Removes one grapheme, or a whole CR LF, before the caret.
            const int from = PrevPosition(caret);
            QString text = Text();
            text.remove(from, caret - from);
            FCaretPos = from;
            FSelection.Collapse(from);
            TGraphicObj::SetText(text);
            TextChanged();
        }
        return true;
    case Qt::Key_Delete:
        // Shift+Delete is left to the caller.
        if (shift) {
            return false;
        }
        if (!FSelection.Empty()) {
            ReplaceSelection(QString());
        } else if (caret < length) {
            QString text = Text();
            // Delete leaves the caret where it is.
            text.remove(caret, NextPosition(caret) - caret);
            FSelection.Collapse(caret);
            TGraphicObj::SetText(text);
            TextChanged();
        }
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl+Enter is the editor's "finish": the object does not take it.
        if (ctrl) {
            return false;
        }
        // Plain Enter replaces the selection; with Shift the selection is dropped first, so the
        // selected text stays and the break goes in at the caret.
        if (mods == Qt::NoModifier && !FSelection.Empty()) {
            ReplaceSelection(CrLf);
        } else {
            FSelection.Collapse(FCaretPos);
            ReplaceSelection(CrLf);
        }
        return true;
    case Qt::Key_Home:
        caret = 0;
        break;
    case Qt::Key_End:
        caret = length;
        break;
    case Qt::Key_Left:
        caret = ctrl ? WordLeft(caret) : PrevPosition(caret);
        break;
    case Qt::Key_Right:
        caret = ctrl ? WordRight(caret) : NextPosition(caret);
        break;
    case Qt::Key_Up:
        caret = VerticalPosition(caret, -1);
        break;
    case Qt::Key_Down:
        caret = VerticalPosition(caret, 1);
        break;
    default:
        return false;
    }
    // With Shift a selection starts at the old caret if there is none, then its caret end moves;
    // without Shift the range collapses onto the new caret. FCaretPos is updated only after this,
    // because the selection start needs the old value.
    if (shift) {
        if (FSelection.Empty()) {
            FSelection.Collapse(FCaretPos);
        }
        FSelection.ExtendTo(caret);
    } else {
        FSelection.Collapse(caret);
    }
    FCaretPos = caret;
    return true;
}

} // namespace pxh
