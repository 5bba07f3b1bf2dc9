// The straight line, the base of the two-point kinds, and the axis snapping they share with freehand strokes.
#pragma once

#include "editors/graphic_obj.h"

#include <QPolygonF>

namespace pxh {

// Horizontal, vertical or 45 degrees from AAnchor towards APointer, whichever is nearest.
TFloatPoint SnapToAxis(TFloatPoint AAnchor, TFloatPoint APointer);

class TGOLine : public TGraphicObj {
public:
    using TGraphicObj::TGraphicObj;
    int PointsNeeded() const override { return 2; }
    TGraphic GraphicType() const override { return gtLine; }
    void SetLastPoint(TFloatPoint AValue) override;
    void AddPoint(TFloatPoint APoint) override;
    void Resize(TFloatPoint ANewPoint) override;
    bool ContainsPoint(const QPointF& AClient) const override;
    // The hexagon hit region in client coordinates.
    QPolygonF HitPolygon() const;

protected:
    TFloatPoint EndPoint() const { return PointCount() >= 2 ? Point(1) : LastPoint(); }
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
};

} // namespace pxh
