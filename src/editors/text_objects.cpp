// Text box and speech balloon: geometry, layout, painting and key handling.
#include "editors/text_objects.h"

#include "base/logger.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <numbers>
#include <optional>

namespace pxh {

namespace {

// Line breaks inside Text are kept as this pair; caret steps and deletion treat both characters as
// one position.
const QString CrLf = QStringLiteral("\r\n");

// The text as the layout sees it: each CR LF keeps its two positions but breaks the line, and a
// trailing break gets a position of its own so the empty last line exists.
QString LayoutText(const QString& AText) {
    QString display = AText;
    // The replacement has the same two-character length as CR LF, so layout positions and Text
    // indices stay equal; "ab\r\ncd" keeps six positions and index 4 is still before 'c'.
    display.replace(CrLf, QString(QChar(0x200B)) + QChar(QChar::LineSeparator));
    // A trailing break gets one more position, so the empty last line has a line for the caret.
    if (AText.endsWith(CrLf)) {
        display += QChar(0x200B);
    }
    return display;
}

// Letters and digits only; spaces, punctuation and the underscore separate words.
bool IsWordChar(QChar C) {
    return C.isLetterOrNumber();
}

// Solves A1 + t·r = B1 + u·s. Parallel segments, collinear ones included, give no result, as does
// any t or u outside 0..1. Example: (0,0)-(2,0) against (1,-1)-(1,1): denom 4, t = u = 0.5, point
// (1,0).
std::optional<QPointF> SegmentIntersection(QPointF A1, QPointF A2, QPointF B1, QPointF B2) {
    const QPointF r = A2 - A1;
    const QPointF s = B2 - B1;
    const double denom = r.x() * s.y() - r.y() * s.x();
    if (denom == 0) {
        return std::nullopt;
    }
    const QPointF d = B1 - A1;
    const double t = (d.x() * s.y() - d.y() * s.x()) / denom;
    const double u = (d.x() * r.y() - d.y() * r.x()) / denom;
    if (t < 0 || t > 1 || u < 0 || u > 1) {
        return std::nullopt;
    }
    return A1 + t * r;
}

// Text extent of a laid-out layout, relative to its position.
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

} // namespace

// Example: range 3..7 with the caret at the end and ExtendTo(1) gives 1..3 with the caret at the
// start; a position inside the range moves only the caret end.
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

// A lone CR, a lone LF and a CR LF each become one CR LF; "\n\r" gives two breaks.
QString NormalizeLineBreaks(const QString& AText) {
    QString result;
    result.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c == u'\r') {
            result += CrLf;
            // Consuming the LF keeps a CR LF pair from becoming two breaks.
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
    // The pixel size never drops below 1, e.g. 14 × 0.05 = 0.7 truncates to 0 and becomes 1.
    font.setPixelSize(std::max(1, int(FontPixels() * FTextScale)));
    return font;
}

QFont TGOText::MeasureFont() const {
    // Measuring font used by LineHeight and CalcTextRect; layout and painting use LayoutFont.
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(
        std::max(1, int(MeasureFontSizes[std::size_t(SizeIndex())] * FTextScale * ScreenScale())));
    return font;
}

int TGOText::LineHeight() const {
    return int(QFontMetricsF(MeasureFont()).boundingRect(QStringLiteral("W")).height());
}

void TGOText::SetSelected(bool AValue) {
    // The highlight is dropped when the object is deselected, keeping only the caret.
    if (!AValue && !FSelection.Empty()) {
        FSelection.Collapse(FCaretPos);
    }
    TGraphicObj::SetSelected(AValue);
}

void TGOText::SetSize(int AValue) {
    // Margin and font depend on the size index, so the box is refitted.
    TGraphicObj::SetSize(AValue);
    TryResize();
}

void TGOText::SetText(const QString& AValue) {
    // Normalising first makes the clamping below use the stored length; clamping keeps SelStart no
    // greater than SelEnd.
    TGraphicObj::SetText(NormalizeLineBreaks(AValue));
    const int length = int(Text().size());
    FCaretPos = std::clamp(FCaretPos, 0, length);
    FSelection.SelStart = std::clamp(FSelection.SelStart, 0, length);
    FSelection.SelEnd = std::clamp(FSelection.SelEnd, 0, length);
    TryResize();
}

void TGOText::SetSelection(int AStart, int AEnd, bool ASetStart) {
    const int length = int(Text().size());
    // Either argument order works; ASetStart marks which end is the caret side for ExtendTo.
    FSelection.SelStart = std::clamp(std::min(AStart, AEnd), 0, length);
    FSelection.SelEnd = std::clamp(std::max(AStart, AEnd), 0, length);
    FSelection.FSetStart = ASetStart;
}

void TGOText::SetBody(const TFloatRect& AR) {
    // Corners in order top-left, top-right, bottom-right, bottom-left, so Point(0) and Point(2)
    // are opposite, as Body and Resize expect.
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
    const float a = float(RoundAway(Margin() * s));
    const float b = float(RoundAway(FontPixels()));
    const TFloatPoint first = Point(0);
    // A short drag counts as a click: a 2a square around the rounded point in auto-width mode,
    // which TryResize grows to the text.
    if (std::abs(APoint.X - first.X) <= 2 * a || std::abs(APoint.Y - first.Y) <= 2 * a) {
        const TFloatPoint p = APoint.Rounded();
        SetBody({p.X - a, p.Y - a, p.X + a, p.Y + a});
        FAutoWidth = true;
        TryResize();
    } else {
        TFloatRect r = TFloatRect::FromPoints(first, APoint);
        // Widened and heightened until both exceed 2a + b, so a narrow drag still fits one
        // character inside the margins.
        while (r.Width() <= 2 * a + b) {
            r = r.Inflated(1, 0);
        }
        while (r.Height() <= 2 * a + b) {
            r = r.Inflated(0, 1);
        }
        SetBody(r);
        FAutoWidth = false;
    }
    // The body is complete before completion is raised.
    TGraphicObj::SetLastPoint(APoint);
    SetCompleted(true);
    RaiseComplete();
}

std::unique_ptr<QTextLayout> TGOText::CreateLayout(const QRectF& AR) const {
    auto layout = std::make_unique<QTextLayout>(LayoutText(Text()), LayoutFont());
    QTextOption option(Qt::AlignLeft | Qt::AlignTop);
    // Auto-width never wraps; a fixed width wraps at words, or inside a word that is longer than a
    // line.
    option.setWrapMode(FAutoWidth ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    // 9999 serves as unbounded width; at least 1 keeps a degenerate rectangle laid out.
    const double width = FAutoWidth ? 9999.0 : std::max(1.0, AR.width());
    layout->beginLayout();
    double y = 0;
    // Line creation stops once the total height passes 9999, leaving the rest of the text unlaid.
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (y > 9999) {
            break;
        }
    }
    layout->endLayout();
    // Lines stay relative to the layout; only its position is moved to the rectangle.
    layout->setPosition(AR.topLeft());
    return layout;
}

// An estimate per CR LF-separated line: one row, plus int(lineWidth / AR.Width()) when wider than
// AR; a 250-wide line in a width of 100 gives 3 rows.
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
    if (PointCount() < 4) {
        return;
    }
    try {
        const int m = Margin();
        // Inset by the margin plus 2 horizontally and the margin vertically.
        const TFloatRect r = Body().Inflated(-float(m + 2), -float(m));
        const auto layout = CreateLayout(r.ToQt());
        const QSizeF extent = LayoutExtent(*layout);
        const float textBottom = r.Top + float(extent.height());
        const float textRight = r.Left + float(extent.width());
        TFloatRect body = Body();
        // Auto-width follows the text both ways; a fixed width only grows downwards. With m = 4
        // and top 10, text 40 high gives a bottom of 58.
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

void TGOText::Resize(TFloatPoint N) {
    const int k = ResizeKnot();
    if (PointCount() < 4 || k < 0 || k > 3) {
        return;
    }
    FAutoWidth = false;
    // The corner opposite the dragged knot stays fixed; a manual resize always leaves auto-width
    // mode, even if it is then refused.
    const TFloatPoint opposite = Point((k + 2) % 4);
    TFloatRect r = TFloatRect::FromPoints(N, opposite);
    // Example: opposite X 200, dragged X 180, MinWidth 50: Left becomes 150.
    if (r.Width() < float(MinWidth())) {
        (N.X < opposite.X ? r.Left : r.Right) =
            N.X < opposite.X ? r.Right - float(MinWidth()) : r.Left + float(MinWidth());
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
    // Unfinished boxes are never hit; the test uses bitmap coordinates.
    return PointCount() >= 4 && BoundsRect().Contains(ClientToBitmap(AClient, true));
}

void TGOText::Assign(const TGraphicObj& ASource) {
    TGraphicObj::Assign(ASource);
    if (const auto* text = dynamic_cast<const TGOText*>(&ASource)) {
        FAutoWidth = text->FAutoWidth;
        // Keeps this object's own caret, clamped to the copied text, and drops any selection; only
        // the width mode comes from the source.
        FCaretPos = std::clamp(FCaretPos, 0, int(Text().size()));
        FSelection.Collapse(FCaretPos);
    }
}

QRectF TGOText::TextRect() const {
    const float m = float(Margin());
    // The bottom is not inset, so text may reach the body's bottom edge.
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
    QTextLine line = layout->lineForTextPosition(FCaretPos);
    // A position on no line, such as past the 9999 cut-off, falls back to the last line.
    if (!line.isValid()) {
        line = layout->lineAt(layout->lineCount() - 1);
    }
    const double x = layout->position().x() + line.cursorToX(FCaretPos);
    const double top = layout->position().y() + line.y();
    const double bottom = top + LineHeight();
    auto upEven = [](double v) { return int(std::ceil(v / 2)) * 2; };
    auto downEven = [](double v) { return int(std::floor(v / 2)) * 2; };
    // Example: x 13.2 gives 14, top 9.5 gives 8, bottom 26.5 gives 28; the bar is drawn 2 pixels
    // wide from one pixel left of x.
    return QRect(QPoint(upEven(x), downEven(top)), QPoint(upEven(x), upEven(bottom)));
}

void TGOText::PaintText(QPainter& APainter) {
    const auto layout = PlacedLayout();
    QList<QTextLayout::FormatRange> selections;
    if (!FSelection.Empty()) {
        QTextLayout::FormatRange range;
        range.start = FSelection.SelStart;
        range.length = FSelection.Length();
        range.format.setBackground(QColor::fromRgba(0xFFBA55D3));
        range.format.setForeground(QColor::fromRgba(TextColor()));
        selections.append(range);
    }
    APainter.setPen(QColor::fromRgba(TextColor()));
    // The layout carries its own position, so it is drawn at the origin; selection indices map
    // directly onto it.
    layout->draw(&APainter, QPointF(0, 0), selections);
    if (Selected() && Completed()) {
        const QRect caret = CaretRect();
        // Antialiasing off puts the caret bar on whole pixels.
        APainter.setRenderHint(QPainter::Antialiasing, false);
        APainter.fillRect(QRect(caret.left() - 1, caret.top(), 2, caret.height()),
                          QColor::fromRgba(TextColor()));
    }
}

void TGOText::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    // While drawing, only the rubber band from the first point to LastPoint.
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
    // Point(2) serves as the far corner once three points exist.
    const TFloatPoint end = PointCount() >= 3 ? Point(2) : LastPoint();
    APainter.drawRect(TFloatRect::FromPoints(Point(0), end).ToQt());
}

void TGOText::TextChanged() {
    FCaretPos = std::clamp(FCaretPos, 0, int(Text().size()));
    TryResize();
}

// Example: "hello" with 1..3 selected and "X" gives "hXlo" with the caret at 2. The base SetText
// is used, so AText is not normalised here.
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
    // A CR LF before the caret counts as one step; otherwise grapheme boundaries keep surrogate
    // pairs and combining marks together.
    if (APos >= 2 && text.mid(APos - 2, 2) == CrLf) {
        return APos - 2;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(APos);
    const qsizetype p = finder.toPreviousBoundary();
    return p < 0 ? 0 : int(p);
}

int TGOText::NextPosition(int APos) const {
    const QString& text = Text();
    // At the end mid returns a shorter string, so the pair test fails; no next boundary gives the
    // text length.
    if (text.mid(APos, 2) == CrLf) {
        return APos + 2;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(APos);
    const qsizetype p = finder.toNextBoundary();
    return p < 0 ? int(text.size()) : int(p);
}

// Example: "foo |bar" at 4 goes to 3, then to 0.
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
    // Always steps once, then skips separators and a word; "foo bar" from 0 ends at 3, from 3 at
    // 7.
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
    // Same x on the neighbouring line; the first and last lines return the position unchanged.
    const int pos = layout->lineAt(target).xToCursor(line.cursorToX(APos));
    // Inside a CR LF pair the caret goes before it.
    if (pos > 0 && pos < int(Text().size()) && Text().mid(pos - 1, 2) == CrLf) {
        return pos - 1;
    }
    return std::clamp(pos, 0, int(Text().size()));
}

bool TGOText::KeyDown(int AKey, const QString& AKeyText, Qt::KeyboardModifiers AModifiers) {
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
            // No clipboard reads as an empty paste, which is not taken.
            const QString pasted = clipboard ? clipboard->text() : QString();
            if (pasted.isEmpty()) {
                return false;
            }
            ReplaceSelection(NormalizeLineBreaks(pasted));
            return true;
        }
        if (FSelection.Empty()) {
            return false;
        }
        if (clipboard) {
            QString copied = Text().mid(FSelection.SelStart, FSelection.Length());
            // CR LF becomes LF on the clipboard; pasting turns it back.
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
    // With empty text, deletion, Enter and caret keys are left to the caller.
    if (Text().isEmpty()) {
        return false;
    }
    const int length = int(Text().size());
    int caret = FCaretPos;
    switch (AKey) {
    case Qt::Key_Backspace:
        if (!FSelection.Empty()) {
            ReplaceSelection(QString());
        } else if (caret > 0) {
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
        if (shift) {
            return false;
        }
        if (!FSelection.Empty()) {
            ReplaceSelection(QString());
        } else if (caret < length) {
            QString text = Text();
            // Delete removes forward and leaves the caret in place.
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
        // With Shift the selection is dropped first, so its text stays and the break is inserted
        // at the caret.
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
    // The selection starts from the old caret when there is none; FCaretPos changes only
    // afterwards.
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

// ---- TGOTextBalloon ----

int NearestSide(const TFloatRect& AR, TFloatPoint AP) {
    // Distances to the lines of sides 0 top, 1 right, 2 bottom, 3 left, not clamped to the
    // segments; ties go to the lower index. Example: body (0,0)-(100,50), point (90,10): 10, 10,
    // 40, 90, so the top wins.
    const float d[4] = {std::abs(AP.Y - AR.Top), std::abs(AR.Right - AP.X), std::abs(AR.Bottom - AP.Y),
                        std::abs(AP.X - AR.Left)};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (d[i] < d[best]) {
            best = i;
        }
    }
    return best;
}

// Moves only the coordinate across the nearest side onto it; the other coordinate is kept.
void TGOTextBalloon::AnchorToNearestSide() {
    const TFloatRect body = Body();
    switch (NearestSide(body, FAnchorPoint)) {
    case 0:
        FAnchorPoint.Y = body.Top;
        break;
    case 1:
        FAnchorPoint.X = body.Right;
        break;
    case 2:
        FAnchorPoint.Y = body.Bottom;
        break;
    default:
        FAnchorPoint.X = body.Left;
        break;
    }
}

void TGOTextBalloon::AddPoint(TFloatPoint APoint) {
    if (Completed() || PointCount() != 1) {
        TGraphicObj::AddPoint(APoint);
        return;
    }
    const double s = ScreenScale();
    const float m = float(Margin());
    const float threshold = float(2 * m * s);
    const TFloatPoint first = Point(0);
    // A short drag (under twice the screen-scaled margin) counts as a click: the anchor stays at
    // the first point and a body round(100·s) wide starts round(20·s) below the second point, in
    // auto-width mode.
    if (std::abs(APoint.X - first.X) < threshold || std::abs(APoint.Y - first.Y) < threshold) {
        FAnchorPoint = first;
        const int d = RoundAway(100 * s);
        const int e = RoundAway(20 * s);
        const int width = BitmapSize().width();
        const TFloatPoint p = APoint.Rounded();
        float left = p.X - float(d / 2);
        // The body is shifted to stay inside the bitmap width. Example: s = 1, width 800, X 770:
        // 820 is past 800, so Left is 699; X 30 gives Left 0. The 50-pixel height is replaced by
        // TryResize.
        if (p.X + float(d / 2) > float(width)) {
            left = float(width - d - 1);
        }
        if (p.X - float(d / 2) < 0) {
            left = 0;
        }
        SetBody({left, p.Y + float(e), left + float(d), p.Y + float(e) + 50});
        FAutoWidth = true;
        TryResize();
    } else {
        TFloatRect r = TFloatRect::FromPoints(first, APoint);
        // Dragged boxes grow until both sides exceed this limit; the anchor is centred round(20·s)
        // above the box, never above 0.
        const float limit = float(2 * m * s + FontPixels());
        while (r.Width() <= limit) {
            r = r.Inflated(1, 0);
        }
        while (r.Height() <= limit) {
            r = r.Inflated(0, 1);
        }
        SetBody(r);
        FAnchorPoint = {(r.Left + r.Right) / 2, std::max(0.0f, r.Top - float(RoundAway(20 * s)))};
        FAutoWidth = false;
    }
    // Unlike the plain text box, the stored LastPoint is rounded.
    TGraphicObj::SetLastPoint(APoint.Rounded());
    SetCompleted(true);
    RaiseComplete();
}

bool TGOTextBalloon::AfterComplete() {
    const bool result = TGOText::AfterComplete();
    // An anchor left inside the body is snapped onto the nearest side.
    if (Completed() && PointCount() >= 4 && Body().Contains(FAnchorPoint)) {
        AnchorToNearestSide();
    }
    return result;
}

void TGOTextBalloon::TryResize() {
    if (PointCount() < 4) {
        return;
    }
    // Fixed-width balloons are fitted as plain text boxes.
    if (!FAutoWidth) {
        TGOText::TryResize();
        return;
    }
    try {
        const int m = Margin();
        const TFloatRect r = Body().Inflated(-float(m + 2), -float(m));
        const QSizeF extent = LayoutExtent(*CreateLayout(r.ToQt()));
        const float centre = (Body().Left + Body().Right) / 2;
        // Auto-width keeps the horizontal centre. Example: centre 150, text width 61, m = 4:
        // ceil(30.5) + 4 = 35; with MinWidth 30 the half width is 35, giving 115..185. The bottom
        // follows the text both ways.
        const float half = std::max(float(MinWidth()), float(std::ceil(extent.width() / 2)) + float(m));
        TFloatRect body = Body();
        body.Left = centre - half;
        body.Right = centre + half;
        body.Bottom = std::ceil(r.Top + float(extent.height())) + float(m);
        SetBody(body);
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TGOTextSimple.TryResize"));
    }
}

TGOTextBalloon::TOutline TGOTextBalloon::Outline() const {
    TOutline result;
    const TFloatRect body = Body();
    const float half = float(MinWidth() / 2);
    // The tail's crossing is found on the body shrunk by half MinWidth, using the first side that
    // the line from its centre to the anchor meets.
    const TFloatRect r = body.Inflated(-half, -half);
    const QPointF c = r.Center().ToQt();
    const QPointF anchor = FAnchorPoint.ToQt();
    const QPointF rc[4] = {{r.Left, r.Top}, {r.Right, r.Top}, {r.Right, r.Bottom}, {r.Left, r.Bottom}};
    std::optional<QPointF> x;
    for (int side = 0; side < 4 && !x; ++side) {
        x = SegmentIntersection(c, anchor, rc[side], rc[(side + 1) % 4]);
    }
    const double L = RoundAway(body.Left), T = RoundAway(body.Top), R = RoundAway(body.Right),
                 B = RoundAway(body.Bottom);
    // Each corner is cut off by a three-point bevel; the corners run top-left, top-right,
    // bottom-right, bottom-left.
    const QPolygonF corners[4] = {QPolygonF({{L, T + 2}, {L + 1, T + 1}, {L + 2, T}}),
                                  QPolygonF({{R - 2, T}, {R - 1, T + 1}, {R, T + 2}}),
                                  QPolygonF({{R, B - 2}, {R - 1, B - 1}, {R - 2, B}}),
                                  QPolygonF({{L + 2, B}, {L + 1, B - 1}, {L, B - 2}})};
    QPolygonF tail;
    // A tail exists only when a crossing was found and the anchor lies outside the body.
    if (x && !body.Contains(FAnchorPoint)) {
        const QPointF xr(RoundAway(x->x()), RoundAway(x->y()));
        const double dist = std::hypot(anchor.x() - xr.x(), anchor.y() - xr.y());
        // Two rays from the anchor, beta to either side of the direction to the crossing, where
        // beta = atan((MinWidth / 2) / dist); the body sides they meet give the tail's base
        // points.
        const double beta = std::atan2(MinWidth() / 2.0, dist);
        const double phi = std::atan2(xr.y() - anchor.y(), xr.x() - anchor.x());
        const QPointF bc[4] = {{body.Left, body.Top},
                               {body.Right, body.Top},
                               {body.Right, body.Bottom},
                               {body.Left, body.Bottom}};
        // Casts a ray of length dist at the given angle and returns the first body side it crosses
        // with the rounded point, or side -1.
        auto hit = [&](double AAngle) -> std::pair<int, QPointF> {
            const QPointF end = anchor + dist * QPointF(std::cos(AAngle), std::sin(AAngle));
            for (int side = 0; side < 4; ++side) {
                if (auto p = SegmentIntersection(anchor, end, bc[side], bc[(side + 1) % 4])) {
                    return {side, QPointF(RoundAway(p->x()), RoundAway(p->y()))};
                }
            }
            return {-1, {}};
        };
        const auto [sideP, p] = hit(phi + beta);
        const auto [sideQ, q] = hit(phi - beta);
        // Sides 0 top, 1 right, 2 bottom, 3 left; the case numbers go round from the left side.
        if (sideP >= 0 && sideQ >= 0) {
            if (sideP == sideQ) {
                // Same side gives 1 (left), 3 (top), 5 (right), 7 (bottom); adjacent sides P then
                // Q give corner cases 2, 4, 6, 8. Other side pairs leave Case unset here.
                result.Case = sideP == 3 ? 1 : 3 + 2 * sideP;
            } else if (sideQ == (sideP + 1) % 4) {
                result.Case = sideP == 3 ? 2 : 4 + 2 * sideP;
            }
        }
        // Example: an anchor centred above the top edge gives p on the left and q on the right,
        // both on side 0, so case 3 puts p, anchor, q between the top-left and top-right bevels.
        tail = QPolygonF({p, QPointF(RoundAway(anchor.x()), RoundAway(anchor.y())), q});
    }
    // Side attachments go after the corner that starts the side; corner cases replace the corner.
    static constexpr int AfterCorner[9] = {-1, 3, -1, 0, -1, 1, -1, 2, -1};
    static constexpr int ReplaceCorner[9] = {-1, -1, 0, -1, 1, -1, 2, -1, 3};
    for (int i = 0; i < 4; ++i) {
        // Entries of -1 never match, so a Case with -1 in both tables adds no tail and the outline
        // is just the four bevels.
        if (ReplaceCorner[result.Case] == i) {
            result.Polygon += tail;
            continue;
        }
        result.Polygon += corners[i];
        if (AfterCorner[result.Case] == i) {
            result.Polygon += tail;
        }
    }
    return result;
}

TFloatRect TGOTextBalloon::GetBoundsRect() const {
    if (PointCount() < 4) {
        return TGraphicObj::GetBoundsRect();
    }
    // With the anchor not moving with the balloon the body alone bounds it; otherwise the
    // outline's box, tail included.
    if (!FMoveAnchor) {
        return Body();
    }
    const QRectF r = Outline().Polygon.boundingRect();
    return {float(r.left()), float(r.top()), float(r.right()), float(r.bottom())};
}

QRgb TGOTextBalloon::TextColor() const {
    const QColor c = QColor::fromRgba(Color());
    // Dark colours get white text: RGB sum at most 500. Example: (200,200,100) sums to 500 and
    // gives white; (255,255,0) sums to 510 and gives black.
    return c.red() + c.green() + c.blue() <= 500 ? 0xFFFFFFFF : 0xFF000000;
}

QRectF TGOTextBalloon::TextRect() const {
    const float m = float(Margin());
    // Inset by the full margin on all four sides.
    return Body().Inflated(-m, -m).ToQt();
}

std::unique_ptr<QTextLayout> TGOTextBalloon::PlacedLayout() const {
    const QRectF area = TextRect();
    auto layout = CreateLayout(area);
    const QSizeF extent = LayoutExtent(*layout);
    // Centres the text in the area but never moves it up or left when it is larger; area width 100
    // and text width 60 give dx 20.
    const double dx = std::max(0.0, (area.width() - extent.width()) / 2);
    const double dy = std::max(0.0, (area.height() - extent.height()) / 2);
    layout->setPosition(area.topLeft() + QPointF(dx, dy));
    return layout;
}

void TGOTextBalloon::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    if (PointCount() < 4) {
        DrawSelectionRect(painter, TFloatRect::FromPoints(Point(0), LastPoint()).ToQt());
        return;
    }
    // The filled outline has no pen; the text is clipped to TextRect, and save and restore keep
    // the clip from reaching later painting.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(Color()));
    painter.drawPolygon(Outline().Polygon);
    painter.save();
    painter.setClipRect(TextRect());
    PaintText(painter);
    painter.restore();
}

void TGOTextBalloon::PaintFrameShape(QPainter& APainter, int) {
    if (PointCount() < 4) {
        return;
    }
    // Nothing is framed before the body exists; the frame is inset by half the margin.
    const float half = float(Margin()) / 2;
    APainter.setBrush(Qt::NoBrush);
    APainter.drawRect(Body().Inflated(-half, -half).ToQt());
}

void TGOTextBalloon::PaintKnots(QImage& ABitmap) {
    TGraphicObj::PaintKnots(ABitmap);
    QPainter painter(&ABitmap);
    // The anchor gets a knot of its own beside the corner knots.
    PaintKnot(FAnchorPoint.X, FAnchorPoint.Y, painter);
}

int TGOTextBalloon::PtNearKnot(const QPointF& AClient) const {
    const int corner = TGraphicObj::PtNearKnot(AClient);
    if (corner >= 0) {
        return corner;
    }
    const QPointF a = BitmapToClient(FAnchorPoint, true);
    // The anchor knot is 4, hit within 10 client pixels on each axis; corner knots take priority.
    if (std::abs(a.x() - AClient.x()) <= 10 && std::abs(a.y() - AClient.y()) <= 10) {
        return 4;
    }
    return -1;
}

void TGOTextBalloon::Resize(TFloatPoint N) {
    const int k = ResizeKnot();
    if (PointCount() < 4) {
        return;
    }
    // Dragging the anchor into the body snaps it to a side and makes it move with the balloon;
    // outside the body it stays free and stays put when the balloon moves.
    if (k == 4) {
        if (Body().Contains(N)) {
            FAnchorPoint = N;
            AnchorToNearestSide();
            FMoveAnchor = true;
        } else {
            FAnchorPoint = N;
            FMoveAnchor = false;
        }
        return;
    }
    if (k < 0 || k > 3) {
        return;
    }
    const float m2 = 2 * float(Margin());
    const TFloatPoint p0 = Point(0);
    const TFloatPoint p2 = Point(2);
    // A corner drag is ignored when it would bring an edge within two margins of the opposite
    // edge. Example: m = 4, bottom 100: dragging a top corner to Y 95, past 92, does nothing.
    if (((k == 0 || k == 1) && N.Y > p2.Y - m2) || ((k == 2 || k == 3) && N.Y < p0.Y + m2) ||
        ((k == 1 || k == 2) && N.X < p0.X + m2) || ((k == 0 || k == 3) && N.X > p2.X - m2)) {
        return;
    }
    TGOText::Resize(N);
    // A resize that swallows the anchor snaps it back onto a side.
    if (Body().Contains(FAnchorPoint)) {
        AnchorToNearestSide();
        FMoveAnchor = true;
    }
}

void TGOTextBalloon::TranslateCursor(TFloatPoint ACursor) {
    if (PointCount() < 4) {
        TGOText::TranslateCursor(ACursor);
        return;
    }
    // The bounds include the tail when the anchor moves along, so the whole outline is kept inside
    // the bitmap.
    const TFloatRect ref = FMoveAnchor ? GetBoundsRect() : Body();
    const QSize size = BitmapSize();
    TFloatPoint delta = ACursor - MovePoint();
    // Right and bottom first, so that a balloon larger than the picture keeps its left and top edges at 0.
    delta.X = std::min(delta.X, float(size.width() - 1) - ref.Right);
    delta.X = std::max(delta.X, -ref.Left);
    delta.Y = std::min(delta.Y, float(size.height() - 1) - ref.Bottom);
    delta.Y = std::max(delta.Y, -ref.Top);
    // Example: width 800, ref.Right 790, a step of 20 is cut to 799 − 790 = 9; the step is rounded
    // to whole pixels.
    delta = delta.Rounded();
    std::vector<TFloatPoint> points = PointList().Items();
    for (TFloatPoint& p : points) {
        p = p + delta;
    }
    PointList().Assign(std::move(points));
    if (FMoveAnchor) {
        FAnchorPoint = FAnchorPoint + delta;
    }
    // MovePoint advances by the step actually applied, so the next step is measured from where the
    // balloon really is.
    SetMovePoint(MovePoint() + delta);
}

void TGOTextBalloon::TranslateScale(double AScale) {
    TGOText::TranslateScale(AScale);
    // The anchor is not in the point list, so it is scaled here and rounded to whole pixels.
    FAnchorPoint = {float(RoundAway(FAnchorPoint.X * AScale)), float(RoundAway(FAnchorPoint.Y * AScale))};
}

void TGOTextBalloon::TranslateRect(const QRect& ARect) {
    TGOText::TranslateRect(ARect);
    // The anchor is moved into the rectangle's coordinates and clamped to its size; with left 100,
    // an anchor X of 50 gives 0.
    FAnchorPoint = {float(RoundAway(std::clamp<double>(FAnchorPoint.X - ARect.left(), 0, ARect.width()))),
                    float(RoundAway(std::clamp<double>(FAnchorPoint.Y - ARect.top(), 0, ARect.height())))};
}

void TGOTextBalloon::Assign(const TGraphicObj& ASource) {
    TGOText::Assign(ASource);
    if (const auto* balloon = dynamic_cast<const TGOTextBalloon*>(&ASource)) {
        // Anchor and its move-along mode are copied only from another balloon.
        FAnchorPoint = balloon->FAnchorPoint;
        FMoveAnchor = balloon->FMoveAnchor;
    }
}

} // namespace pxh
