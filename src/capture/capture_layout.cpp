// The loupe and pane placement table of the capture form.
#include "capture/capture_layout.h"

#include <cmath>

namespace pxh {

qreal SnapToPhysical(qreal AValue, qreal AZoom) {
    return AZoom > 0 ? std::round(AValue * AZoom) / AZoom : AValue;
}

// Chooses which side of the pointer the loupe and the pane sit on, from the drag direction and the
// room left in the form. Each branch yields offsets from the snapped pointer, which become
// rectangles at the end.
TLoupePlacement PlaceLoupeAndPane(const TLoupePlacementInput& AInput) {
    const qreal z = AInput.Zoom;
    const QPointF p(SnapToPhysical(AInput.Pointer.x(), z), SnapToPhysical(AInput.Pointer.y(), z));
    const qreal l = AInput.Left, t = AInput.Top, r = AInput.Right, b = AInput.Bottom;
    const qreal w = AInput.Width, h = AInput.Height;
    // A hidden pane or zoom tool counts as zero size, so the offsets built from it stop reserving
    // room for it.
    const qreal pw = AInput.ShowSizePane ? 116 : 0, ph = AInput.ShowSizePane ? 61 : 0;
    const qreal lw = AInput.ShowZoomTool ? 94 : 0, lh = lw;
    const bool rightward = r >= l, downward = b >= t;
    // The loupe goes under the pointer when a downward drag leaves LoupeSize below b within h, or
    // when an upward drag has b smaller than LoupeSize.
    const bool below = (downward && h >= b + LoupeSize) || (!downward && b < LoupeSize);

    QPointF loupe, pane;
    // Records which corner the loupe hangs from, so the zoom-tool nudge below pushes it away from
    // the pointer.
    int quadrant = 0;
    if (rightward && w >= r + LoupeSize) {
        if (below) {
            loupe = {0, 0};
            quadrant = 0;
            if (r > pw && downward) {
                pane = {-6, 6};
            } else if (r > pw && !downward) {
                pane = {6, lh};
            } else if (b > ph) {
                pane = {pw, -ph};
            } else {
                pane = {pw + lw, 6};
            }
        } else {
            loupe = {0, -LoupeSize};
            quadrant = 270;
            if (h > b + ph + 6 && w > r + pw + 6) {
                pane = {pw + 6, 6};
            } else if (w > r + pw + 6) {
                pane = {pw + 6, -ph - 6 - lh};
            } else {
                pane = {-6, -ph - 6};
            }
        }
    } else if (rightward) {
        if (below) {
            loupe = {-LoupeSize, 0};
            quadrant = 90;
            pane = (b > ph + 6 && !downward) ? QPointF(-6, -ph - 6) : QPointF(-lw - 6, 6);
        } else {
            loupe = {-LoupeSize, -lh};
            quadrant = 180;
            pane = {-lw, -ph - 6};
        }
    } else if (r >= LoupeSize) {
        if (below) {
            loupe = {-LoupeSize, 0};
            quadrant = 90;
            if (b > ph + 6 && r > pw + 6) {
                pane = {-6, -ph - 6};
            } else if (b > t || r < pw + 6) {
                pane = {pw + 6, 6};
            } else {
                pane = {-6, LoupeSize};
            }
        } else {
            loupe = {-LoupeSize, -LoupeSize};
            quadrant = 180;
            if (h > b + ph && r > pw + 6) {
                pane = {-6, 6};
            } else if (!downward && w > r + pw + 6) {
                pane = {pw + 6, -ph - 6};
            } else if (downward) {
                pane = {-6, -LoupeSize - ph};
            } else {
                pane = {-LoupeSize, -ph - 6};
            }
        }
    } else {
        if (below) {
            loupe = {0, 0};
            quadrant = 0;
            pane = r > pw + 6 ? QPointF(-6, 6) : QPointF(LoupeSize + pw, 6);
        } else {
            loupe = {0, -LoupeSize};
            quadrant = 270;
            pane = r > pw + 6 ? QPointF(-6, -ph - 6) : QPointF(LoupeSize + pw, -ph - 6);
        }
    }
    // Quadrant 270 takes the default case, which nudges right and up.
    if (AInput.ShowZoomTool) {
        switch (quadrant) {
        case 0:
            loupe += QPointF(6, 6);
            break;
        case 90:
            loupe += QPointF(-6, 6);
            break;
        case 180:
            loupe += QPointF(-6, -6);
            break;
        default:
            loupe += QPointF(6, -6);
        }
    }
    const auto aligned = [z](QPointF APoint) {
        return QPointF(SnapToPhysical(APoint.x(), z), SnapToPhysical(APoint.y(), z));
    };
    TLoupePlacement result;
    result.Loupe = QRectF(aligned(p + loupe), QSizeF(LoupeSize, LoupeSize));
    // The pane's origin is PaneWidth left of the pointer, so an offset of {-6, 6} puts the pane's
    // right edge 6 left of the pointer and its top 6 below it.
    result.Pane = QRectF(aligned(QPointF(p.x() - PaneWidth, p.y()) + pane), QSizeF(PaneWidth, PaneHeight));
    return result;
}

} // namespace pxh
