// Even-odd point-in-polygon test shared by the capture helpers and the annotation hit tests.
#pragma once

#include <QList>
#include <QPointF>

namespace pxh {

// Even-odd rule; fewer than three corners hold nothing.
inline bool PointInPolygon(const QPointF& APoint, const QList<QPointF>& APolygon) {
    if (APolygon.size() < 3)
        return false;
    bool inside = false;
    for (qsizetype i = 0, j = APolygon.size() - 1; i < APolygon.size(); j = i++) {
        const QPointF& a = APolygon[i];
        const QPointF& b = APolygon[j];
        if ((a.y() > APoint.y()) != (b.y() > APoint.y()) &&
            APoint.x() < (b.x() - a.x()) * (APoint.y() - a.y()) / (b.y() - a.y()) + a.x())
            inside = !inside;
    }
    return inside;
}

} // namespace pxh
