// The speech balloon: a text box with a filled body and a tail that points at an anchor.
#pragma once

#include "editors/pointer_object.h"
#include "editors/text_object.h"

#include <QPolygonF>

namespace pxh {

class TGOTextBalloon : public TPointerObject<TGOText> {
public:
    using TPointerObject::TPointerObject;
    TGraphic GraphicType() const override { return gtTextBalloon; }
    void AddPoint(TFloatPoint APoint) override;
    bool AfterComplete() override;
    void Resize(TFloatPoint ANewPoint) override;
    void TranslateCursor(TFloatPoint ACursor) override;
    int PtNearKnot(const QPointF& AClient) const override;
    // The body only: a click beside it, though inside the box its tail spans, picks what lies there.
    bool ContainsPoint(const QPointF& AClient) const override;
    void PaintKnots(QImage& ABitmap) override;
    TFloatRect GetBoundsRect() const override;
    void TryResize() override;
    // A balloon keeps its place while empty; only one still sized by its text goes.
    bool EmptyTextBox() const override { return false; }
    bool RemovedWhenLeftEmpty() const override { return Text().isEmpty() && AutoWidth(); }
    bool ClickLeavesSelection() const override { return true; }

    void SetAnchorPoint(TFloatPoint AValue) { FAnchorPoint = AValue; }

    // The attachment case 0..8 of the tail and the outline polygon, clockwise, in whole pixels.
    struct TOutline {
        int Case = 0;
        QPolygonF Polygon;
    };
    TOutline Outline() const;

protected:
    void DoPaint(QImage& ABitmap) override;
    void PaintFrameShape(QPainter& APainter, int APass) override;
    QRectF TextRect() const override;
    std::unique_ptr<QTextLayout> PlacedLayout() const override;
    QRgb TextColor() const override;

private:
    // Puts an anchor that lies inside the body onto the body's nearest side.
    void AnchorToNearestSide();
};

// Which side of R is nearest to P: 0 top, 1 right, 2 bottom, 3 left; ties go in that order.
int NearestSide(const TFloatRect& AR, TFloatPoint AP);

} // namespace pxh
