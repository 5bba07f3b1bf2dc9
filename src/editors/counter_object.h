// The numbered counter: a circle with its number and a tail to an anchor, and how counters are numbered.
#pragma once

#include "editors/pointer_object.h"

#include <QFont>

namespace pxh {

class TGONumber : public TPointerObject<TGraphicObj> {
public:
    using TPointerObject::TPointerObject;
    int PointsNeeded() const override { return 2; }
    TGraphic GraphicType() const override { return gtNumber; }
    void SetLastPoint(TFloatPoint AValue) override;
    void SetSize(int AValue) override;
    void AddPoint(TFloatPoint APoint) override;
    bool EmptyArea() const override { return false; }
    bool NumberedInOrder() const override { return true; }
    int PtNearKnot(const QPointF& AClient) const override;
    bool ContainsPoint(const QPointF& AClient) const override;
    TFloatRect CoveredRect() const override;
    void Resize(TFloatPoint ANewPoint) override;
    void TranslateCursor(TFloatPoint ACursor) override;
    void PaintKnots(QImage& ABitmap) override;
    void Assign(const TGraphicObj& ASource) override;

    int Number() const { return FNumber; }
    void SetNumber(int AValue) { FNumber = AValue; }
    // Where the counter stands among the others; kept through undo and redo, so that the numbers that
    // RenumberCounters derives from it come back exactly. 0 until the counter is first numbered.
    double OrderKey() const { return FOrderKey; }
    void SetOrderKey(double AValue) { FOrderKey = AValue; }
    TFloatPoint Centre() const { return PointCount() > 0 ? Point(0) : LastPoint(); }
    // Radius of the circle proper, from the size of the number.
    int Radius() const;
    // The circle's square: centre plus or minus the radius, inflated by the margin.
    TFloatRect Square() const;
    QFont CounterFont() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;

private:
    TFloatPoint TopCentre() const;
    TFloatPoint BottomCentre() const;

    int FNumber = 10000;
    double FOrderKey = 0;
};

// Counters read 1, 2, 3, ... in their order. The order is kept as a key of each counter rather than read
// back from the shown numbers: those change when another counter goes, and would put a counter that comes
// back by redo in a different place. A new counter goes last; a duplicate goes right after its original.
void RenumberCounters(const class TGraphicObjectList& AList);
// A counter being drawn, not yet in the list, shows the number it will get: one past the list's counters.
void NumberDrawnCounter(const TGraphicObjectList& AList, TGraphicObj& ADrawn);

} // namespace pxh
