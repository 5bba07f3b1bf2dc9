// Four-point annotations: rectangle, ellipse, blur area and crop frame.
#pragma once

#include "editors/graphic_obj.h"

namespace pxh {

// Base of the three shape classes below; each of them inherits its point handling, flags and frame
// drawing unless it overrides them.
class TGORectangle : public TGraphicObj {
public:
    using TGraphicObj::TGraphicObj;
    int PointsNeeded() const override { return 4; }
    TGraphic GraphicType() const override { return gtRectangle; }
    void SetLastPoint(TFloatPoint AValue) override;
    void AddPoint(TFloatPoint APoint) override;
    bool AfterComplete() override;
    void Resize(TFloatPoint ANewPoint) override;
    void TranslateCursor(TFloatPoint ACursor) override;
    bool ContainsPoint(const QPointF& AClient) const override;
    void Assign(const TGraphicObj& ASource) override;

    bool Filled() const { return FFilled; }
    void SetFilled(bool AValue) { FFilled = AValue; }
    bool Centric() const { return FCentric; }
    TFloatRect OrigRect() const { return FOrigRect; }
    // The normalised rectangle from the first point to the third (or to LastPoint while drawing).
    TFloatRect ShapeRect() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
    // True when the Ctrl key's state differs from FInvertFilled: with FInvertFilled false, holding
    // Ctrl asks for a fill, and with it true, holding Ctrl asks for an outline only.
    bool FillWanted() const { return KeyDown(Qt::ControlModifier) != FInvertFilled; }

    TFloatPoint FCenterPoint;
    bool FCentric = false;
    bool FFilled = false;
    TFloatRect FOrigRect;
    // Reverses the meaning of the Ctrl key in FillWanted.
    bool FInvertFilled = false;
};

// Keeps the rectangle's fields and flags but has its own point placement, completion, resizing,
// hit testing and painting.
class TGOEllipse : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphic GraphicType() const override { return gtEllipse; }
    void AddPoint(TFloatPoint APoint) override;
    bool AfterComplete() override;
    void Resize(TFloatPoint ANewPoint) override;
    bool ContainsPoint(const QPointF& AClient) const override;
    // The rectangle the ellipse is inscribed in.
    TFloatRect EllipseRect() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
};

// Keeps the rectangle's point placement, completion and resizing; only the hit test and the
// painting differ.
class TGOBlur : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphic GraphicType() const override { return gtBlur; }
    bool ContainsPoint(const QPointF& AClient) const override;
    // The whole-pixel area that painting blurs, before clipping to the image.
    QRect BlurRect() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
};

// Everything but its type and its painting comes from TGORectangle.
class TGOCrop : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphic GraphicType() const override { return gtCrop; }

protected:
    void DoPaint(QImage& ABitmap) override;
};

} // namespace pxh
