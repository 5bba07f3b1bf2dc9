// Push and speed buttons with a glyph from the style's pictures, a bitmap or a small SVG text, on a
// background whose corners and outlined sides can be chosen so that neighbours form segmented groups.
#pragma once

#include "widgets/svg_glyph.h"

#include <QColor>
#include <QFlags>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>

namespace pxh {

enum class TButtonKind { bkStylizedGlyph, bkCustomGlyph, bkSimleSVG };
enum class TCorner { TopLeft = 1, TopRight = 2, BottomLeft = 4, BottomRight = 8 };
Q_DECLARE_FLAGS(TCorners, TCorner)
enum class TCornerType { Round, Bevel, InnerRound, InnerLine };
enum class TSide { Top = 1, Left = 2, Bottom = 4, Right = 8 };
Q_DECLARE_FLAGS(TSides, TSide)
enum class TSeparatorKind { skNone, skLeft, skTop, skRight, skBottom };
enum class TGlyphAlign { gaLeft, gaRight, gaTop, gaBottom };

constexpr TCorners AllCorners =
    TCorners(TCorner::TopLeft) | TCorner::TopRight | TCorner::BottomLeft | TCorner::BottomRight;
constexpr TSides AllSides = TSides(TSide::Top) | TSide::Left | TSide::Bottom | TSide::Right;

// Where the glyph and the text go inside a button's rectangle.
struct TGlyphLayout {
    QRect Glyph; // empty when no glyph is shown
    QRect Text;
    bool operator==(const TGlyphLayout&) const = default;
};

// Push button: with a text the glyph is docked left and square, and the text keeps 16 free on its
// right; without a text the glyph fills the button.
TGlyphLayout BitBtnLayout(const QRect& ABounds, bool AGlyphShown, bool AHasText);
// Speed button: docked by AAlign with the glyph's own width or height and margins of 2 except
// towards the text; the text's margins follow its horizontal alignment.
TGlyphLayout SpeedBtnLayout(const QRect& ABounds, QSize AGlyphSize, bool AGlyphShown, bool AHasText,
                            TGlyphAlign AAlign, Qt::Alignment ATextAlign, int ATextSpacing);
// The separator line of a push button, 1 wide and 4 short of each end; empty for skNone.
QRect SeparatorRect(const QRect& ABounds, TSeparatorKind AKind);
// The background outline for the chosen corners.
QPainterPath ButtonBackgroundPath(const QRectF& ABounds, TCorners ACorners, TCornerType AType, qreal AXRadius,
                                  qreal AYRadius);

// What both button kinds share: the glyph's source and the background's shape.
class TGlyphSource {
public:
    TButtonKind Kind = TButtonKind::bkStylizedGlyph;
    QString GlyphStyle;
    QString ImageBook; // a resource folder of named SVG pictures; empty: the application's
    QPixmap Glyph;
    QString GlyphSVG, GlyphSVGHot, GlyphSVGPressed;

    // The picture for the current look; null when there is none. An SVG that cannot be built is
    // logged once per text and shows nothing: it is found while painting, where nothing may throw.
    QImage Picture(bool AHot, bool APressed, TSvgSizeRule ARule, qreal APixelRatio) const;
    // The SVG text the look uses (hot, then pressed, then normal).
    QString ChosenSvg(bool AHot, bool APressed) const;
};

// What both glyph buttons share: the glyph's source, the outline's shape and the hover state.
template <class TQtButton> class TGlyphButton : public TQtButton {
public:
    using TQtButton::TQtButton;

    TButtonKind Kind() const { return FSource.Kind; }
    void SetKind(TButtonKind AValue);
    void SetGlyphStyle(const QString& AName);
    void SetImageBook(const QString& AFolder);
    void SetGlyph(const QPixmap& APixmap);
    // False (and nothing changes) for a text that is not well-formed XML.
    bool SetGlyphSVG(const QString& AText);
    bool SetGlyphSVGHot(const QString& AText);
    bool SetGlyphSVGPressed(const QString& AText);
    void SetCorners(TCorners AValue);
    void SetCornerType(TCornerType AValue);
    void SetRadius(qreal AX, qreal AY);
    void SetSides(TSides AValue);
    TCorners Corners() const { return FCorners; }
    TSides Sides() const { return FSides; }

protected:
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    // Size and look both follow a change of the glyph.
    void GlyphChanged();

    TGlyphSource FSource;
    TCorners FCorners = AllCorners;
    TCornerType FCornerType = TCornerType::Round;
    qreal FXRadius = 2, FYRadius = 2;
    TSides FSides = AllSides;
    bool FHot = false;

private:
    bool SetSvg(QString& ATarget, const QString& AText);
};

extern template class TGlyphButton<QPushButton>;
extern template class TGlyphButton<QToolButton>;

class TBitBtn : public TGlyphButton<QPushButton> {
    Q_OBJECT
    Q_PROPERTY(QColor FaceColor MEMBER FFaceColor)
    Q_PROPERTY(QColor HotColor MEMBER FHotColor)
    Q_PROPERTY(QColor DownColor MEMBER FDownColor)
    Q_PROPERTY(QColor LineColor MEMBER FLineColor)
    Q_PROPERTY(QColor TextColor MEMBER FTextColor)
    Q_PROPERTY(QColor SeparatorColor MEMBER FSeparatorColor)
public:
    explicit TBitBtn(QWidget* AParent = nullptr);
    TBitBtn(const QString& AText, QWidget* AParent = nullptr);

    void SetSeparatorKind(TSeparatorKind AValue);
    TSeparatorKind SeparatorKind() const { return FSeparatorKind; }

    bool GlyphShown() const;
    TGlyphLayout Layout() const;
    // Whether the text fits its place at the current size: no part of it is cut off.
    bool TextFits() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage CurrentPicture() const;

    TSeparatorKind FSeparatorKind = TSeparatorKind::skNone;
    QColor FFaceColor{0xee, 0xf1, 0xf5}, FHotColor{0xe1, 0xe6, 0xed}, FDownColor{0xcf, 0xd6, 0xdf};
    QColor FLineColor{0xc3, 0xca, 0xd4}, FTextColor{0x1f, 0x23, 0x28}, FSeparatorColor{0xc3, 0xca, 0xd4};
};

class TSpeedBtn : public TGlyphButton<QToolButton> {
    Q_OBJECT
    Q_PROPERTY(QColor FaceColor MEMBER FFaceColor)
    Q_PROPERTY(QColor HotColor MEMBER FHotColor)
    Q_PROPERTY(QColor DownColor MEMBER FDownColor)
    Q_PROPERTY(QColor LineColor MEMBER FLineColor)
    Q_PROPERTY(QColor TextColor MEMBER FTextColor)
    Q_PROPERTY(QColor CheckedTextColor MEMBER FCheckedTextColor)
public:
    explicit TSpeedBtn(QWidget* AParent = nullptr);

    void SetGlyphAlign(TGlyphAlign AValue);
    void SetTextSpacing(int AValue);
    void SetTextAlignment(Qt::Alignment AValue);

    bool IsHot() const { return FHot; }
    bool IsPressedLook() const { return isChecked() || isDown(); }
    // The SVG text of the current look.
    QString CurrentSvg() const { return FSource.ChosenSvg(FHot, IsPressedLook()); }
    QImage CurrentPicture() const;
    TGlyphLayout Layout() const;
    bool TextFits() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    TGlyphAlign FGlyphAlign = TGlyphAlign::gaLeft;
    int FTextSpacing = 8;
    Qt::Alignment FTextAlign = Qt::AlignHCenter;
    QColor FFaceColor{Qt::transparent}, FHotColor{0xe6, 0xeb, 0xf1}, FDownColor{0xd5, 0xdd, 0xe7};
    QColor FLineColor{Qt::transparent}, FTextColor{0x1f, 0x23, 0x28}, FCheckedTextColor;
};

} // namespace pxh

Q_DECLARE_OPERATORS_FOR_FLAGS(pxh::TCorners)
Q_DECLARE_OPERATORS_FOR_FLAGS(pxh::TSides)
