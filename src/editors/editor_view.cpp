// The image editor's geometry: zoom ladder, scroll recomputation and coordinate conversion.
#include "editors/editor_view.h"

#include <algorithm>
#include <cmath>

namespace pxh {

namespace {

// A single-precision zoom divided by the scale can land just under a quarter (0.7499999); the ladder steps
// from the value rounded to four decimals, so that such a value still moves.
double LadderValue(double AZoom) {
    // For example, 0.7499999 gives 7499.999, which rounds to 7500, that is 0.75.
    return std::round(AZoom * 10000.0) / 10000.0;
}

int QuarterFloor(double AZoom) {
    // Hundredths rounded down to a multiple of 25: 0.87 gives 87, then 75. The 1e-9 keeps products
    // such as 0.29 * 100 = 28.999999999999996 from truncating a whole hundredth low.
    return int(std::trunc(AZoom * 100.0 + 1e-9)) / 25 * 25;
}

} // namespace

double ZoomIncRange(double AZoom) {
    const double z = LadderValue(AZoom);
    // Up to 1.99 the ladder goes to the next quarter: 0.87 goes to 1.0, and 1.99 goes to 1.75 +
    // 0.25 = 2.0. Above that it goes to the next whole number, so 2.5 goes to 3.
    const double next = z <= 1.99 ? QuarterFloor(z) / 100.0 + 0.25 : std::trunc(z) + 1;
    return std::min(next, TEditorView::ZoomMax);
}

double ZoomDecRange(double AZoom) {
    const double z = LadderValue(AZoom);
    double next;
    if (z <= 2) {
        // For example, 1.0 goes to 0.75 and 2.0 goes to 1.75.
        next = QuarterFloor(z) / 100.0 - 0.25;
    } else if (z <= 3) {
        // Everything above 2 up to 3 steps down to 2, closing the gap between 2 and 2.01.
        next = 2;
    } else {
        // For example, 4.5 goes to 3.
        next = std::trunc(z) - 1;
    }
    // A quarter step below the lowest quarter gives 0, which is raised to ZoomMin.
    return std::max(next, TEditorView::ZoomMin);
}

int TPinchSteps::Feed(double AFactor) {
    // Written negated so that NaN is rejected as well.
    if (!(AFactor > 0) || !std::isfinite(AFactor)) {
        return 0;
    }
    // FScale keeps the remainder between events, so small changes add up: two events of 1.05 give
    // 1.1025, which makes one step and leaves about 1.0023.
    FScale *= AFactor;
    int steps = 0;
    // A small margin, so that ten exact 1 % steps are not lost to rounding.
    while (FScale >= StepFactor - 1e-9) {
        FScale /= StepFactor;
        ++steps;
    }
    // Closing the fingers steps out once FScale falls to about 0.909 (1 / 1.1).
    while (FScale <= 1 / StepFactor + 1e-9) {
        FScale *= StepFactor;
        --steps;
    }
    return steps;
}

void TEditorView::SetBitmapSize(QSize AValue) {
    FBitmap = AValue;
    RecomputeScroll();
}

void TEditorView::SetClientSize(QSize AValue) {
    FClient = AValue;
    RecomputeScroll();
}

void TEditorView::SetScale(double AValue) {
    // A non-positive or unchanged scale is ignored.
    if (AValue <= 0 || AValue == FScale) {
        return;
    }
    // The user-facing zoom stays what it was.
    const double z = Zoom();
    FScale = AValue;
    // With DPIScale, FZoom is device pixels, so zoom 1 at scale 2 stores 2 and ShownScale stays 1.
    FZoom = FDPIScale ? z * FScale : z;
    RecomputeScroll();
}

void TEditorView::SetDPIScale(bool AValue) {
    // Zoom is read under the old flag so that the user-facing value survives the switch. Only
    // FZoom, and with it ShownScale, changes.
    const double z = Zoom();
    FDPIScale = AValue;
    FZoom = FDPIScale ? z * FScale : z;
    RecomputeScroll();
}

bool TEditorView::SetZoomLow(double AValue) {
    // The negated form also rejects NaN.
    if (!(AValue >= ZoomMin && AValue <= ZoomMax && AValue <= FZoomHigh)) {
        return false;
    }
    FZoomLow = AValue;
    // Re-applying the current zoom clamps it into the new limits, keeping the image point at the
    // centre.
    SetZoom(Zoom());
    return true;
}

bool TEditorView::SetZoomHigh(double AValue) {
    if (!(AValue >= ZoomMin && AValue <= ZoomMax && AValue >= FZoomLow)) {
        return false;
    }
    FZoomHigh = AValue;
    SetZoom(Zoom());
    return true;
}

void TEditorView::SetZoomAt(double AZoom, const QPointF& AAnchor) {
    const double z = std::clamp(AZoom, FZoomLow, FZoomHigh);
    // The image point under the anchor, by the same conversion as the pointer's.
    const double k = ShownScale();
    const double px = (AAnchor.x() + FHScroll.Current - FTopLeft.x()) / k;
    const double py = (AAnchor.y() + FVScroll.Current - FTopLeft.y()) / k;
    FZoom = FDPIScale ? z * FScale : z;
    // The first recompute sets FTopLeft and the scroll ranges for the new zoom, which the anchored
    // position below relies on.
    RecomputeScroll();
    const double nk = ShownScale();
    // The scroll is chosen so that the point maps back to the anchor: point 50, anchor 100, new
    // scale 3 and no margin give 50 * 3 - 100 = 50. A negative value is raised to 0, because -1
    // would mean keeping the old position.
    RecomputeScroll(std::max(0, RoundAway(px * nk - AAnchor.x() + FTopLeft.x())),
                    std::max(0, RoundAway(py * nk - AAnchor.y() + FTopLeft.y())));
}

void TEditorView::Fit(TFitMode AMode) {
    if (FBitmap.isEmpty() || FClient.isEmpty()) {
        return;
    }
    const double rw = double(FClient.width()) / FBitmap.width();
    const double rh = double(FClient.height()) / FBitmap.height();
    const double ratio = AMode == TFitMode::Width ? rw : AMode == TFitMode::Height ? rh : std::min(rw, rh);
    // The ratio is in logical pixels; Zoom counts device pixels when DPIScale is off.
    SetZoom(FDPIScale ? ratio : ratio * FScale);
}

void TEditorView::RecomputeScroll(int AH, int AV) {
    const double k = ShownScale();
    const double shownW = FBitmap.width() * k;
    const double shownH = FBitmap.height() * k;
    // The image is centred when it is smaller than the control; otherwise its margin is 0.
    FTopLeft = QPoint(int(std::floor(std::max(0.0, (FClient.width() - shownW) / 2))),
                      int(std::floor(std::max(0.0, (FClient.height() - shownH) / 2))));
    FHScroll.Min = 0;
    FVScroll.Min = 0;
    // The scroll range is the part of the shown image that does not fit, or 0 when it fits.
    FHScroll.Max = int(std::floor(std::max(0.0, shownW - FClient.width())));
    FVScroll.Max = int(std::floor(std::max(0.0, shownH - FClient.height())));
    FHScroll.Current = std::clamp(AH < 0 ? FHScroll.Current : AH, FHScroll.Min, FHScroll.Max);
    FVScroll.Current = std::clamp(AV < 0 ? FVScroll.Current : AV, FVScroll.Min, FVScroll.Max);
}

bool TEditorView::ScrollImage(int AH, int AV, bool ADoH, bool ADoV) {
    // Copies of the old positions, for the comparison in the answer.
    const TScroll h = FHScroll;
    const TScroll v = FVScroll;
    if (ADoH) {
        FHScroll.Current = std::clamp(AH, FHScroll.Min, FHScroll.Max);
    }
    if (ADoV) {
        FVScroll.Current = std::clamp(AV, FVScroll.Min, FVScroll.Max);
    }
    return h.Current != FHScroll.Current || v.Current != FVScroll.Current;
}

bool TEditorView::Pan(QPoint AFrom, QPoint ATo) {
    if (FClient.width() <= 0 || FClient.height() <= 0) {
        return false;
    }
    // A drag across the whole control scrolls the whole range, in the opposite direction to the
    // pointer. For example, with range 1000 and width 500, dragging from 300 to 250 scrolls 100
    // right.
    const int dh = RoundAway(double(FHScroll.Max - FHScroll.Min) * (AFrom.x() - ATo.x()) / FClient.width());
    const int dv = RoundAway(double(FVScroll.Max - FVScroll.Min) * (AFrom.y() - ATo.y()) / FClient.height());
    return ScrollImage(FHScroll.Current + dh, FVScroll.Current + dv, true, true);
}

TFloatPoint TEditorView::ClientToBitmap(const QPointF& AClient, bool AFloor, bool ATrim) const {
    const double k = ShownScale();
    double x = (AClient.x() + FHScroll.Current - FTopLeft.x()) / k;
    double y = (AClient.y() + FVScroll.Current - FTopLeft.y()) / k;
    // The 1e-9 keeps values at a pixel boundary, such as 2.9999999999 floored or 3.0000000001
    // ceiled, on 3.
    x = AFloor ? std::floor(x + 1e-9) : std::ceil(x - 1e-9);
    y = AFloor ? std::floor(y + 1e-9) : std::ceil(y - 1e-9);
    if (ATrim) {
        // The clamp is inclusive, so the far edge may equal the width or height.
        x = std::clamp(x, 0.0, double(FBitmap.width()));
        y = std::clamp(y, 0.0, double(FBitmap.height()));
    }
    return {float(x), float(y)};
}

QPointF TEditorView::BitmapToClient(TFloatPoint ABitmap, bool AFloor) const {
    const double k = ShownScale();
    // Clamped to the last pixel; the max with 0 keeps an empty picture from giving a negative
    // upper bound.
    const double x = std::clamp(double(ABitmap.X), 0.0, std::max(0.0, FBitmap.width() - 1.0));
    const double y = std::clamp(double(ABitmap.Y), 0.0, std::max(0.0, FBitmap.height() - 1.0));
    // AFloor gives the pixel's leading edge on screen; otherwise it gives the edge after the
    // pixel. At k 2, pixel 3 maps to 6 or 8.
    const double cx = AFloor ? std::floor(x * k + 1e-9) : std::ceil((x + 1) * k - 1e-9);
    const double cy = AFloor ? std::floor(y * k + 1e-9) : std::ceil((y + 1) * k - 1e-9);
    return {cx + FTopLeft.x() - FHScroll.Current, cy + FTopLeft.y() - FVScroll.Current};
}

bool TEditorView::OverImage(const QPointF& AClient) const {
    const double k = ShownScale();
    const double x = (AClient.x() + FHScroll.Current - FTopLeft.x()) / k;
    const double y = (AClient.y() + FVScroll.Current - FTopLeft.y()) / k;
    // Half-open: x equal to the width is already past the image.
    return x >= 0 && y >= 0 && x < FBitmap.width() && y < FBitmap.height();
}

} // namespace pxh
