// The text box with its in-place editing, and the text selection it keeps.
#pragma once

#include "editors/graphic_obj.h"

#include <QFont>
#include <QPolygonF>
#include <QTextLayout>

namespace pxh {

// A text selection whose caret end is remembered, so that Shift+arrows extend from the caret side.
struct TTextSelectionRange {
    bool FSetStart = false;
    int SelStart = 0;
    int SelEnd = 0;
    void Collapse(int APos) { SelStart = SelEnd = APos; }
    bool Empty() const { return SelStart == SelEnd; }
    int Length() const { return SelEnd - SelStart; }
    void ExtendTo(int APos);
};

// Width and height of a laid-out text, from its position.
QSizeF LayoutExtent(const QTextLayout& ALayout);

// Line breaks inside the program are CR LF; LF and CR alone become CR LF.
QString NormalizeLineBreaks(const QString& AText);

class TGOText : public TGraphicObj {
public:
    using TGraphicObj::TGraphicObj;
    int PointsNeeded() const override { return 2; }
    TGraphic GraphicType() const override { return gtText; }
    void SetSelected(bool AValue) override;
    void SetSize(int AValue) override;
    void SetText(const QString& AValue) override;
    void AddPoint(TFloatPoint APoint) override;
    void Resize(TFloatPoint ANewPoint) override;
    bool ContainsPoint(const QPointF& AClient) const override;
    void Assign(const TGraphicObj& ASource) override;
    bool EditsText() const override { return true; }
    bool TextKeyDown(int AKey, const QString& AKeyText, Qt::KeyboardModifiers AModifiers) override {
        return KeyDown(AKey, AKeyText, AModifiers);
    }
    bool TextSelected() const override { return !FSelection.Empty(); }
    bool EmptyTextBox() const override { return Text().isEmpty(); }
    bool RemovedWhenLeftEmpty() const override { return Text().isEmpty(); }

    virtual void TryResize();
    // The rectangle the text needs inside AR, measured line by line.
    virtual TFloatRect CalcTextRect(const TFloatRect& AR) const;
    // A laid-out copy of the text whose positions are indices into Text.
    virtual std::unique_ptr<QTextLayout> CreateLayout(const QRectF& AR) const;
    // The editing keys; answers whether the key was used.
    bool KeyDown(int AKey, const QString& AKeyText, Qt::KeyboardModifiers AModifiers);

    int CaretPos() const { return FCaretPos; }
    void SetCaretPos(int APos) { FCaretPos = std::clamp(APos, 0, int(Text().size())); }
    const TTextSelectionRange& Selection() const { return FSelection; }
    void SetSelection(int AStart, int AEnd, bool ASetStart = false);
    bool AutoWidth() const { return FAutoWidth; }
    void SetAutoWidth(bool AValue) { FAutoWidth = AValue; }
    QFont LayoutFont() const;
    QFont MeasureFont() const;
    // Height of one text line: the measured height of "W", truncated.
    int LineHeight() const;
    // Caret bar in bitmap coordinates: x and bottom rounded up, top down, to even pixels.
    QRect CaretRect() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
    int Margin() const { return TextMargins[std::size_t(SizeIndex())]; }
    int MinWidth() const { return TextMinWidths[std::size_t(SizeIndex())]; }
    double FontPixels() const { return FontSizes[std::size_t(SizeIndex())] * ScreenScale(); }
    TFloatRect Body() const { return TFloatRect::FromPoints(Point(0), Point(2)); }
    void SetBody(const TFloatRect& AR);
    // Where the text is laid out and the layout placed there (for painting and caret lookups).
    virtual QRectF TextRect() const;
    virtual std::unique_ptr<QTextLayout> PlacedLayout() const;
    virtual QRgb TextColor() const { return Color(); }
    void PaintText(QPainter& APainter);
    // Replaces the selection (or inserts at the caret) with AText.
    void ReplaceSelection(const QString& AText);

    int FCaretPos = 0;
    bool FAutoWidth = false;
    TTextSelectionRange FSelection;

private:
    int PrevPosition(int APos) const;
    int NextPosition(int APos) const;
    int WordLeft(int APos) const;
    int WordRight(int APos) const;
    int VerticalPosition(int APos, int ADirection) const;
    void TextChanged();
};

} // namespace pxh
