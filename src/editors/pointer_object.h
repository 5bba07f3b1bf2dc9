// The base of the kinds with a tail that points at an anchor (the balloon, the counter): the anchor, and how
// it follows the picture's rescale and crop and is copied.
#pragma once

#include "editors/graphic_obj.h"

#include <utility>
#include <vector>

namespace pxh {

// TBody is the kind's body (a text box, a plain object); the anchor comes on top of its points.
template <class TBody> class TPointerObject : public TBody {
public:
    using TBody::TBody;

    TFloatPoint AnchorPoint() const { return FAnchorPoint; }
    // The anchor moves with the body until it is placed apart from it.
    bool MoveAnchor() const { return FMoveAnchor; }

    // The body and the tail up to its tip, wherever the tip was placed.
    TFloatRect CoveredRect() const override {
        const TFloatRect body = TBody::CoveredRect();
        if (this->PointCount() == 0) {
            return body;
        }
        return {std::min(body.Left, FAnchorPoint.X), std::min(body.Top, FAnchorPoint.Y),
                std::max(body.Right, FAnchorPoint.X), std::max(body.Bottom, FAnchorPoint.Y)};
    }
    // The pointer's tip follows the picture's rescale and crop like the points do.
    void TranslateScale(double AScale) override {
        TBody::TranslateScale(AScale);
        FAnchorPoint = ScaledPoint(FAnchorPoint, AScale, AScale);
    }
    void TranslateScaleXY(double AScaleX, double AScaleY) override {
        TBody::TranslateScaleXY(AScaleX, AScaleY);
        FAnchorPoint = ScaledPoint(FAnchorPoint, AScaleX, AScaleY);
    }
    void TranslateRect(const QRect& ARect) override {
        TBody::TranslateRect(ARect);
        FAnchorPoint = CroppedPoint(FAnchorPoint, ARect);
    }
    void Assign(const TGraphicObj& ASource) override {
        TBody::Assign(ASource);
        if (const auto* pointer = dynamic_cast<const TPointerObject*>(&ASource)) {
            FAnchorPoint = pointer->FAnchorPoint;
            FMoveAnchor = pointer->FMoveAnchor;
        }
    }

protected:
    // Moves every point by ADelta, and the anchor too while it moves with the body.
    void ShiftBy(TFloatPoint ADelta) {
        std::vector<TFloatPoint> points = this->PointList().Items();
        for (TFloatPoint& p : points) {
            p = p + ADelta;
        }
        this->PointList().Assign(std::move(points));
        if (FMoveAnchor) {
            FAnchorPoint = FAnchorPoint + ADelta;
        }
    }

    TFloatPoint FAnchorPoint;
    bool FMoveAnchor = true;
};

} // namespace pxh
