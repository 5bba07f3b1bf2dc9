// The arrow: a line with a head at its end.
#pragma once

#include "editors/line_object.h"

namespace pxh {

class TGOArrow : public TGOLine {
public:
    using TGOLine::TGOLine;
    TGraphic GraphicType() const override { return gtArrow; }
    void Assign(const TGraphicObj& ASource) override;
    // The head triangle [tip, left, right] and the end of the shaft, or no shaft when too short.
    struct TArrowGeometry {
        QPolygonF Head;
        bool HasShaft = false;
        QPointF ShaftEnd;
    };
    TArrowGeometry Geometry() const;
    const QPolygonF& ArrowPoints() const { return FArrowPoints; }

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;

private:
    QPolygonF FArrowPoints;
};

} // namespace pxh
