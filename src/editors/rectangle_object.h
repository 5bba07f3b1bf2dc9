// The rectangle, the base of the kinds drawn as a frame from one corner to the other.
#pragma once

#include "editors/graphic_obj.h"

namespace pxh {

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
    // Alt on a handle resizes about the centre.
    bool UsesAltOnHandles() const override { return true; }

    bool Filled() const { return FFilled; }
    void SetFilled(bool AValue) { FFilled = AValue; }
    bool Centric() const { return FCentric; }
    TFloatRect OrigRect() const { return FOrigRect; }
    // The normalised rectangle from the first point to the third (or to LastPoint while drawing).
    TFloatRect ShapeRect() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
    bool FillWanted() const { return KeyDown(Qt::ControlModifier) != FInvertFilled; }

    TFloatPoint FCenterPoint;
    bool FCentric = false;
    bool FFilled = false;
    TFloatRect FOrigRect;
    bool FInvertFilled = false;
};

} // namespace pxh
