// Glyph push and speed buttons: layout rules, background shapes and painting.
#include "widgets/glyph_buttons.h"

#include "base/logger.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStyleOptionButton>
#include <QSvgRenderer>

namespace pxh {
namespace {

// Searched after the button's own ImageBook for a stylized glyph's picture file.
const QString ApplicationBook = QStringLiteral(":/forms/glyphs");

// The set is keyed by the SVG text, not by the error, and only the error reaches the log; the
// mutex guards the set that every call shares.
void LogOnce(const QString& AText, const char* AError) {
    static QMutex lock;
    static QSet<QString> logged;
    QMutexLocker guard(&lock);
    if (logged.contains(AText))
        return;
    logged.insert(AText);
    ZRLog(QStringLiteral(" TGlyphSource.Picture: ") + QString::fromUtf8(AError));
}

// A file the renderer cannot parse gives a null image that is not cached, so it is parsed again on
// the next call.
QImage RenderBookPicture(const QString& AFile, qreal APixelRatio) {
    // Book pictures are resources that never change: each is parsed and drawn once per pixel ratio, not on
    // every paint of every button that shows it.
    static QMutex lock;
    static QHash<QPair<QString, qreal>, QImage> cache;
    const QPair<QString, qreal> key(AFile, APixelRatio);
    {
        // The lock is released while rendering, so two callers may draw the same picture at once;
        // the later insert just replaces an equal image.
        QMutexLocker guard(&lock);
        if (const auto hit = cache.constFind(key); hit != cache.cend())
            return *hit;
    }
    QSvgRenderer renderer(AFile);
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    // The pixel buffer is scaled by the ratio while the device pixel ratio keeps the logical size:
    // a 24 × 24 picture at ratio 1.5 is 36 × 36 pixels and still measures 24 × 24.
    QImage image(size * APixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(APixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    QMutexLocker guard(&lock);
    cache.insert(key, image);
    return image;
}

// For the top-right corner with radii 4 and 3: Round bows outwards from (right−4, top) to (right,
// top+3), with control points at 0.55 of the radius towards the corner; Bevel cuts straight
// across; InnerRound pulls both controls towards (right−4, top+3), so the curve bows inwards;
// InnerLine passes through that inner point, cutting a square notch.
void AddCorner(QPainterPath& APath, QPointF ACorner, QPointF AIn, QPointF AOut, bool ARounded,
               TCornerType AType) {
    // AIn points along the edge arriving at the corner, AOut along the edge leaving it, each as long as
    // that edge's radius.
    if (!ARounded || AIn.isNull() || AOut.isNull()) {
        APath.lineTo(ACorner);
        return;
    }
    const QPointF from = ACorner - AIn;
    const QPointF to = ACorner + AOut;
    const QPointF inner = ACorner - AIn + AOut;
    APath.lineTo(from);
    switch (AType) {
    case TCornerType::Round:
        APath.cubicTo(from + AIn * 0.55, to - AOut * 0.55, to);
        break;
    case TCornerType::Bevel:
        APath.lineTo(to);
        break;
    case TCornerType::InnerRound:
        APath.cubicTo(from + AOut * 0.55, to - AIn * 0.55, to);
        break;
    case TCornerType::InnerLine:
        APath.lineTo(inner);
        APath.lineTo(to);
        break;
    }
}

void PaintBackground(QPainter& APainter, const QRectF& ABounds, TCorners ACorners, TCornerType AType,
                     qreal AXRadius, qreal AYRadius, TSides ASides, const QColor& AFill,
                     const QColor& ALine) {
    APainter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-wide pen falls on whole pixels instead of being smeared
    // across two.
    const QRectF box = ABounds.adjusted(0.5, 0.5, -0.5, -0.5);
    const QPainterPath path = ButtonBackgroundPath(box, ACorners, AType, AXRadius, AYRadius);
    APainter.fillPath(path, AFill);
    // With a transparent line or no sides, only the fill is drawn.
    if (ALine.alpha() == 0 || !ASides)
        return;
    APainter.setPen(QPen(ALine, 1));
    // Only with all four sides does the outline follow the curves; otherwise each chosen side is a
    // straight line between corner points.
    if (ASides == AllSides) {
        APainter.drawPath(path);
        return;
    }
    // Open sides let the neighbour's outline stand for both.
    if (ASides & TSide::Top)
        APainter.drawLine(box.topLeft(), box.topRight());
    if (ASides & TSide::Bottom)
        APainter.drawLine(box.bottomLeft(), box.bottomRight());
    if (ASides & TSide::Left)
        APainter.drawLine(box.topLeft(), box.bottomLeft());
    if (ASides & TSide::Right)
        APainter.drawLine(box.topRight(), box.bottomRight());
}

// Example: a 24-wide picture in a 31-wide area starts 3.5 in, which rounds to 4, so it lands on a
// whole logical pixel.
void PaintPicture(QPainter& APainter, const QImage& APicture, const QRect& AArea) {
    if (APicture.isNull() || AArea.isEmpty())
        return;
    // Drawn at its own size, centred: never scaled, so never blurred.
    const QSizeF size = APicture.deviceIndependentSize();
    const QPointF at(AArea.x() + (AArea.width() - size.width()) / 2,
                     AArea.y() + (AArea.height() - size.height()) / 2);
    APainter.drawImage(QPointF(std::round(at.x()), std::round(at.y())), APicture);
}

} // namespace

// With a glyph and a text in bounds (0, 0, 120 × 30), the glyph is (0, 0, 30 × 30) and the text
// runs from x 30 to 103; without a glyph the text takes the whole bounds.
TGlyphLayout BitBtnLayout(const QRect& ABounds, bool AGlyphShown, bool AHasText) {
    if (!AHasText)
        return {AGlyphShown ? ABounds : QRect(), QRect()};
    if (!AGlyphShown)
        return {QRect(), ABounds};
    const QRect glyph(ABounds.left(), ABounds.top(), ABounds.height(), ABounds.height());
    QRect text = ABounds;
    text.setLeft(glyph.right() + 1);
    text.setRight(ABounds.right() - 16);
    return {glyph, text};
}

// Without a text the glyph takes the whole bounds with no margins. For gaRight in bounds 0–99 with
// a 24-wide glyph, the glyph starts at 99 − 1 − 24 = 74 and ends at 97, leaving 2 free, and the
// text ends at 73, touching it.
TGlyphLayout SpeedBtnLayout(const QRect& ABounds, QSize AGlyphSize, bool AGlyphShown, bool AHasText,
                            TGlyphAlign AAlign, Qt::Alignment ATextAlign, int ATextSpacing) {
    TGlyphLayout layout;
    if (!AHasText) {
        layout.Glyph = AGlyphShown ? ABounds : QRect();
        return layout;
    }
    QRect rest = ABounds;
    if (AGlyphShown) {
        switch (AAlign) {
        case TGlyphAlign::gaLeft:
            layout.Glyph =
                QRect(ABounds.left() + 2, ABounds.top() + 2, AGlyphSize.width(), ABounds.height() - 4);
            rest.setLeft(layout.Glyph.right() + 1);
            break;
        case TGlyphAlign::gaRight:
            layout.Glyph = QRect(ABounds.right() - 1 - AGlyphSize.width(), ABounds.top() + 2,
                                 AGlyphSize.width(), ABounds.height() - 4);
            rest.setRight(layout.Glyph.left() - 1);
            break;
        case TGlyphAlign::gaTop:
            layout.Glyph =
                QRect(ABounds.left() + 2, ABounds.top() + 2, ABounds.width() - 4, AGlyphSize.height());
            rest.setTop(layout.Glyph.bottom() + 1);
            break;
        case TGlyphAlign::gaBottom:
            layout.Glyph = QRect(ABounds.left() + 2, ABounds.bottom() - 1 - AGlyphSize.height(),
                                 ABounds.width() - 4, AGlyphSize.height());
            rest.setBottom(layout.Glyph.top() - 1);
            break;
        }
    }
    // The spacing is kept only on the side the text is aligned to; centred text gets none, and
    // AlignLeft wins when both are set.
    if (ATextAlign & Qt::AlignLeft)
        rest.setLeft(rest.left() + ATextSpacing);
    else if (ATextAlign & Qt::AlignRight)
        rest.setRight(rest.right() - ATextSpacing);
    layout.Text = rest;
    return layout;
}

// Example with bounds 30 high: skLeft gives a 1-wide line on the left edge from top+4, 22 long.
QRect SeparatorRect(const QRect& ABounds, TSeparatorKind AKind) {
    switch (AKind) {
    case TSeparatorKind::skNone:
        return {};
    case TSeparatorKind::skLeft:
        return QRect(ABounds.left(), ABounds.top() + 4, 1, ABounds.height() - 8);
    case TSeparatorKind::skRight:
        return QRect(ABounds.right(), ABounds.top() + 4, 1, ABounds.height() - 8);
    case TSeparatorKind::skTop:
        return QRect(ABounds.left() + 4, ABounds.top(), ABounds.width() - 8, 1);
    case TSeparatorKind::skBottom:
        return QRect(ABounds.left() + 4, ABounds.bottom(), ABounds.width() - 8, 1);
    }
    return {};
}

QPainterPath ButtonBackgroundPath(const QRectF& ABounds, TCorners ACorners, TCornerType AType, qreal AXRadius,
                                  qreal AYRadius) {
    // Radii are clamped to half the size so opposite corners never overlap, and negative radii
    // become 0: a 100 × 30 box with radius 20 gets radii 20 and 15.
    const qreal x = std::clamp(AXRadius, 0.0, ABounds.width() / 2);
    const qreal y = std::clamp(AYRadius, 0.0, ABounds.height() / 2);
    const QPointF right(x, 0), down(0, y);
    QPainterPath path;
    const bool topLeft = ACorners & TCorner::TopLeft;
    // The path starts where the top-left curve ends, runs clockwise through the other corners and
    // closes with the top-left corner, whose outgoing vector leads back here.
    path.moveTo(topLeft ? ABounds.topLeft() + right : ABounds.topLeft());
    AddCorner(path, ABounds.topRight(), right, down, ACorners & TCorner::TopRight, AType);
    AddCorner(path, ABounds.bottomRight(), down, -right, ACorners & TCorner::BottomRight, AType);
    AddCorner(path, ABounds.bottomLeft(), -right, -down, ACorners & TCorner::BottomLeft, AType);
    AddCorner(path, ABounds.topLeft(), -down, right, topLeft, AType);
    path.closeSubpath();
    return path;
}

// Hot outranks pressed, and a text of only whitespace counts as unset; the normal SVG is returned
// even when it is empty too.
QString TGlyphSource::ChosenSvg(bool AHot, bool APressed) const {
    if (AHot && !GlyphSVGHot.trimmed().isEmpty())
        return GlyphSVGHot;
    if (APressed && !GlyphSVGPressed.trimmed().isEmpty())
        return GlyphSVGPressed;
    return GlyphSVG;
}

QImage TGlyphSource::Picture(bool AHot, bool APressed, TSvgSizeRule ARule, qreal APixelRatio) const {
    switch (Kind) {
    case TButtonKind::bkStylizedGlyph: {
        if (GlyphStyle.isEmpty())
            return {};
        // The button's own book is tried before the application's; an empty book is skipped, and
        // the first book holding the file wins even if that file then fails to render, giving a
        // null picture.
        for (const QString& book : {ImageBook, ApplicationBook}) {
            const QString file = book + '/' + GlyphStyle + QStringLiteral(".svg");
            if (!book.isEmpty() && QFile::exists(file))
                return RenderBookPicture(file, APixelRatio);
        }
        return {};
    }
    case TButtonKind::bkCustomGlyph:
        return Glyph.toImage();
    case TButtonKind::bkSimleSVG: {
        const QString text = ChosenSvg(AHot, APressed);
        if (text.trimmed().isEmpty())
            return {};
        // Only ESvgGlyph is turned into a null picture; any other exception passes on to the
        // caller.
        try {
            return RenderSvgGlyph(text, ARule, APixelRatio);
        } catch (const ESvgGlyph& e) {
            LogOnce(text, e.what());
            return {};
        }
    }
    }
    return {};
}

// The geometry is updated as well as the look because both size hints are computed from the
// current picture.
template <class TQtButton> void TGlyphButton<TQtButton>::GlyphChanged() {
    this->updateGeometry();
    this->update();
}

template <class TQtButton> void TGlyphButton<TQtButton>::SetKind(TButtonKind AValue) {
    // std::exchange stores the new kind and returns the old one, so relayout happens only on a
    // real change; the other setters that use it repaint the same way.
    if (std::exchange(FSource.Kind, AValue) != AValue)
        GlyphChanged();
}

template <class TQtButton> void TGlyphButton<TQtButton>::SetGlyphStyle(const QString& AName) {
    FSource.GlyphStyle = AName;
    GlyphChanged();
}

template <class TQtButton> void TGlyphButton<TQtButton>::SetImageBook(const QString& AFolder) {
    FSource.ImageBook = AFolder;
    this->update();
}

template <class TQtButton> void TGlyphButton<TQtButton>::SetGlyph(const QPixmap& APixmap) {
    FSource.Glyph = APixmap;
    GlyphChanged();
}

template <class TQtButton> bool TGlyphButton<TQtButton>::SetSvg(QString& ATarget, const QString& AText) {
    // An empty or whitespace-only text is stored without a check and clears that look's SVG; an
    // ill-formed one returns false before anything is stored.
    if (!AText.trimmed().isEmpty() && !IsWellFormedSvg(AText))
        return false;
    ATarget = AText;
    GlyphChanged();
    return true;
}

template <class TQtButton> bool TGlyphButton<TQtButton>::SetGlyphSVG(const QString& AText) {
    return SetSvg(FSource.GlyphSVG, AText);
}

template <class TQtButton> bool TGlyphButton<TQtButton>::SetGlyphSVGHot(const QString& AText) {
    return SetSvg(FSource.GlyphSVGHot, AText);
}

template <class TQtButton> bool TGlyphButton<TQtButton>::SetGlyphSVGPressed(const QString& AText) {
    return SetSvg(FSource.GlyphSVGPressed, AText);
}

template <class TQtButton> void TGlyphButton<TQtButton>::SetCorners(TCorners AValue) {
    if (std::exchange(FCorners, AValue) != AValue)
        this->update();
}

template <class TQtButton> void TGlyphButton<TQtButton>::SetCornerType(TCornerType AValue) {
    if (std::exchange(FCornerType, AValue) != AValue)
        this->update();
}

// Repaints on every call, even with unchanged radii; the radii are clamped only when the path is
// built.
template <class TQtButton> void TGlyphButton<TQtButton>::SetRadius(qreal AX, qreal AY) {
    FXRadius = AX;
    FYRadius = AY;
    this->update();
}

template <class TQtButton> void TGlyphButton<TQtButton>::SetSides(TSides AValue) {
    if (std::exchange(FSides, AValue) != AValue)
        this->update();
}

template <class TQtButton> void TGlyphButton<TQtButton>::enterEvent(QEnterEvent* AEvent) {
    // The hot flag is set before the base handler runs, and update only queues a repaint, so the
    // next paint shows the hover look.
    FHot = true;
    this->update();
    TQtButton::enterEvent(AEvent);
}

template <class TQtButton> void TGlyphButton<TQtButton>::leaveEvent(QEvent* AEvent) {
    FHot = false;
    this->update();
    TQtButton::leaveEvent(AEvent);
}

// The member definitions live only in this file, so these instantiations, matching the header's
// extern declarations, are the only button types TGlyphButton can be used with.
template class TGlyphButton<QPushButton>;
template class TGlyphButton<QToolButton>;

TBitBtn::TBitBtn(QWidget* AParent)
    : TGlyphButton(AParent) {
    setProperty("style", QStringLiteral("buttonstyle"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

TBitBtn::TBitBtn(const QString& AText, QWidget* AParent)
    : TBitBtn(AParent) {
    setText(AText);
}

void TBitBtn::SetSeparatorKind(TSeparatorKind AValue) {
    if (std::exchange(FSeparatorKind, AValue) != AValue)
        update();
}

QImage TBitBtn::CurrentPicture() const {
    // The pressed look covers both held down and checked; push buttons use the required size rule,
    // while speed buttons use the 24 default.
    return FSource.Picture(FHot, isDown() || isChecked(), TSvgSizeRule::srRequired, devicePixelRatioF());
}

// An SVG kind counts as shown even with an empty text, while a stylized glyph is rendered to find
// out, which the picture cache keeps cheap.
bool TBitBtn::GlyphShown() const {
    switch (FSource.Kind) {
    case TButtonKind::bkCustomGlyph:
        return !FSource.Glyph.isNull();
    case TButtonKind::bkSimleSVG:
        return true;
    case TButtonKind::bkStylizedGlyph:
        return !CurrentPicture().isNull();
    }
    return false;
}

TGlyphLayout TBitBtn::Layout() const {
    return BitBtnLayout(rect(), GlyphShown(), !text().isEmpty());
}

bool TBitBtn::TextFits() const {
    if (text().isEmpty())
        return true;
    const QRect place = Layout().Text;
    const QFontMetrics metrics = fontMetrics();
    // The 8 added to the advance matches the padding that minimumSizeHint gives the text, so a
    // button at its minimum size fits.
    return metrics.horizontalAdvance(text()) + 8 <= place.width() && metrics.height() <= place.height();
}

QSize TBitBtn::sizeHint() const {
    const QSize least = minimumSizeHint();
    return QSize(least.width() + (text().isEmpty() ? 0 : 24), least.height());
}

QSize TBitBtn::minimumSizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // Example: font height 16 and a text advance of 60 give a height of max(30, 26) = 30 and, with
    // a glyph, a width of 30 + 68 + 16 = 114, which BitBtnLayout splits into a 30 square, 68 of
    // text and 16 free.
    const int height = std::max(30, metrics.height() + 10);
    if (text().isEmpty())
        return QSize(height, height);
    const int textWidth = metrics.horizontalAdvance(text()) + 8;
    return QSize(GlyphShown() ? height + textWidth + 16 : textWidth, height);
}

void TBitBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QColor fill = (isDown() || isChecked()) ? FDownColor : FHot ? FHotColor : FFaceColor;
    PaintBackground(painter, rect(), FCorners, FCornerType, FXRadius, FYRadius, FSides, fill, FLineColor);
    if (hasFocus()) {
        // The focused button shows a ring inside its outline, so Enter's target is visible.
        painter.setPen(
            QPen(QColor(FTextColor.red(), FTextColor.green(), FTextColor.blue(), 110), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), FXRadius, FYRadius);
    }
    const TGlyphLayout layout = Layout();
    PaintPicture(painter, CurrentPicture(), layout.Glyph);
    if (!text().isEmpty()) {
        painter.setPen(FTextColor);
        painter.setFont(font());
        painter.drawText(layout.Text, Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
    // Drawn last, so the separator lies over the background, glyph and text.
    const QRect separator = SeparatorRect(rect(), FSeparatorKind);
    if (!separator.isEmpty())
        painter.fillRect(separator, FSeparatorColor);
}

TSpeedBtn::TSpeedBtn(QWidget* AParent)
    : TGlyphButton(AParent) {
    setProperty("style", QStringLiteral("speedbuttonstyle"));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // With TabFocus the button takes focus only from the keyboard, not from a click.
    setFocusPolicy(Qt::TabFocus);
}

void TSpeedBtn::SetGlyphAlign(TGlyphAlign AValue) {
    FGlyphAlign = AValue;
    updateGeometry();
    update();
}
void TSpeedBtn::SetTextSpacing(int AValue) {
    FTextSpacing = AValue;
    updateGeometry();
    update();
}
void TSpeedBtn::SetTextAlignment(Qt::Alignment AValue) {
    FTextAlign = AValue;
    update();
}

QImage TSpeedBtn::CurrentPicture() const {
    return FSource.Picture(FHot, IsPressedLook(), TSvgSizeRule::srDefault24, devicePixelRatioF());
}

TGlyphLayout TSpeedBtn::Layout() const {
    // The glyph's size is the picture's logical size, so the rectangle does not grow with the
    // pixel ratio.
    const QImage picture = CurrentPicture();
    return SpeedBtnLayout(rect(), picture.deviceIndependentSize().toSize(), !picture.isNull(),
                          !text().isEmpty(), FGlyphAlign, FTextAlign, FTextSpacing);
}

bool TSpeedBtn::TextFits() const {
    if (text().isEmpty())
        return true;
    const QRect place = Layout().Text;
    const QFontMetrics metrics = fontMetrics();
    // Unlike the push button, no padding is added: the text fits when its advance and height fit
    // the rectangle exactly.
    return metrics.horizontalAdvance(text()) <= place.width() && metrics.height() <= place.height();
}

QSize TSpeedBtn::minimumSizeHint() const {
    const QImage picture = CurrentPicture();
    const QSize glyph = picture.isNull() ? QSize() : picture.deviceIndependentSize().toSize();
    // Without a text, the size is the glyph plus 4 on each side, or 24 × 24 when there is no
    // picture.
    if (text().isEmpty())
        return glyph.isEmpty() ? QSize(24, 24) : glyph + QSize(8, 8);
    const QFontMetrics metrics = fontMetrics();
    // Example with a 24 × 24 glyph, font height 16, advance 40 and left alignment with spacing 8:
    // the text needs 48, so gaLeft gives 74 × 28 and gaTop gives max(24, 48) + 4 = 52 by 24 + 2 +
    // 16 + 2 = 44.
    const int spacing = (FTextAlign & (Qt::AlignLeft | Qt::AlignRight)) ? FTextSpacing : 0;
    const int textWidth = metrics.horizontalAdvance(text()) + spacing;
    const bool sideways = FGlyphAlign == TGlyphAlign::gaLeft || FGlyphAlign == TGlyphAlign::gaRight;
    if (glyph.isEmpty())
        return QSize(textWidth, metrics.height() + 4);
    if (sideways)
        return QSize(glyph.width() + 2 + textWidth, std::max(glyph.height(), metrics.height()) + 4);
    return QSize(std::max(glyph.width(), textWidth) + 4, glyph.height() + 2 + metrics.height() + 2);
}

QSize TSpeedBtn::sizeHint() const {
    const QSize least = minimumSizeHint();
    // A text adds 16 in width and 4 in height; a glyph-only button prefers its minimum.
    return text().isEmpty() ? least : least + QSize(16, 4);
}

void TSpeedBtn::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const bool pressed = IsPressedLook();
    const QColor fill = pressed ? FDownColor : FHot ? FHotColor : FFaceColor;
    PaintBackground(painter, rect(), FCorners, FCornerType, FXRadius, FYRadius, FSides, fill, FLineColor);
    const TGlyphLayout layout = Layout();
    PaintPicture(painter, CurrentPicture(), layout.Glyph);
    if (!text().isEmpty()) {
        // A default-constructed QColor is invalid, so the checked colour is used only once it is
        // set.
        painter.setPen(pressed && FCheckedTextColor.isValid() ? FCheckedTextColor : FTextColor);
        painter.setFont(font());
        // The horizontal alignment is the button's own; the text is always centred vertically.
        painter.drawText(layout.Text, int(FTextAlign | Qt::AlignVCenter), text());
    }
}

} // namespace pxh
