// Speech balloon: a filled body with text and a tail that points at an anchor.
#include "editors/balloon_object.h"

#include "base/logger.h"

#include <QPainter>
#include <optional>

namespace pxh {

namespace {

// Solves A1 + t·r = AB1 + u·s with 2D cross products; parallel or collinear segments give a zero
// denominator and no result.
std::optional<QPointF> SegmentIntersection(QPointF A1, QPointF A2, QPointF AB1, QPointF AB2) {
    const QPointF r = A2 - A1;
    const QPointF s = AB2 - AB1;
    const double denom = r.x() * s.y() - r.y() * s.x();
    if (denom == 0) {
        return std::nullopt;
    }
    const QPointF d = AB1 - A1;
    const double t = (d.x() * s.y() - d.y() * s.x()) / denom;
    const double u = (d.x() * r.y() - d.y() * r.x()) / denom;
    // Both parameters must lie within 0..1, endpoints included, so the segments meet within their
    // own lengths.
    if (t < 0 || t > 1 || u < 0 || u > 1) {
        return std::nullopt;
    }
    return A1 + t * r;
}

} // namespace

// ---- TGOTextBalloon ----

int NearestSide(const TFloatRect& AR, TFloatPoint AP) {
    // The distances are listed as top, right, bottom, left, and the strict comparison keeps the
    // earlier side when two are equal.
    const float d[4] = {std::abs(AP.Y - AR.Top), std::abs(AR.Right - AP.X), std::abs(AR.Bottom - AP.Y),
                        std::abs(AP.X - AR.Left)};
    int best = 0;
    for (int i = 1; i < 4; ++i) {
        if (d[i] < d[best]) {
            best = i;
        }
    }
    return best;
}

// Only one coordinate changes. For a body of 0..100 × 0..50 and an anchor at (90,10), top and
// right are both 10 away, top wins the tie, and the anchor becomes (90,0).
void TGOTextBalloon::AnchorToNearestSide() {
    const TFloatRect body = Body();
    switch (NearestSide(body, FAnchorPoint)) {
    case 0:
        FAnchorPoint.Y = body.Top;
        break;
    case 1:
        FAnchorPoint.X = body.Right;
        break;
    case 2:
        FAnchorPoint.Y = body.Bottom;
        break;
    default:
        FAnchorPoint.X = body.Left;
        break;
    }
}

void TGOTextBalloon::AddPoint(TFloatPoint APoint) {
    // Only the second point of a balloon that is still being drawn is handled here; every other
    // call goes to the base class.
    if (Completed() || PointCount() != 1) {
        TGraphicObj::AddPoint(APoint);
        return;
    }
    const double s = ScreenScale();
    const float m = float(Margin());
    const float threshold = float(2 * m * s);
    const TFloatPoint first = Point(0);
    // A drag smaller than 2·margin·scale in either direction counts as a click: the click point
    // becomes the anchor, and a default body is placed below it.
    if (std::abs(APoint.X - first.X) < threshold || std::abs(APoint.Y - first.Y) < threshold) {
        FAnchorPoint = first;
        const int d = RoundAway(100 * s);
        const int e = RoundAway(20 * s);
        const int width = BitmapSize().width();
        const TFloatPoint p = APoint.Rounded();
        // The body is centred on the click, shifted left when it would pass the right edge, and
        // clamped at 0 last. For example, width 300, s = 1 and x = 280 give left = 199.
        float left = p.X - float(d / 2);
        if (p.X + float(d / 2) > float(width)) {
            left = float(width - d - 1);
        }
        if (p.X - float(d / 2) < 0) {
            left = 0;
        }
        // The default body is 50 pixels tall; auto width then lets TryResize fit it to the text.
        SetBody({left, p.Y + float(e), left + float(d), p.Y + float(e) + 50});
        FAutoWidth = true;
        TryResize();
    } else {
        // After a real drag, the dragged box becomes the body. It is grown until it is larger than
        // twice the margin plus one font height in each direction.
        TFloatRect r = TFloatRect::FromPoints(first, APoint);
        const float limit = float(2 * m * s + FontPixels());
        while (r.Width() <= limit) {
            r = r.Inflated(1, 0);
        }
        while (r.Height() <= limit) {
            r = r.Inflated(0, 1);
        }
        SetBody(r);
        // The anchor goes 20·scale above the middle of the top edge, but never above the picture's
        // top.
        FAnchorPoint = {(r.Left + r.Right) / 2, std::max(0.0f, r.Top - float(RoundAway(20 * s)))};
        FAutoWidth = false;
    }
    TGraphicObj::SetLastPoint(APoint.Rounded());
    SetCompleted(true);
    RaiseComplete();
}

bool TGOTextBalloon::AfterComplete() {
    const bool result = TGOText::AfterComplete();
    // Once the text is complete, an anchor that ends up inside the body is moved onto the body's
    // nearest side.
    if (Completed() && PointCount() >= 4 && Body().Contains(FAnchorPoint)) {
        AnchorToNearestSide();
    }
    return result;
}

void TGOTextBalloon::TryResize() {
    if (PointCount() < 4) {
        return;
    }
    // A balloon with a fixed width uses the plain text resize; only an auto-width balloon is
    // fitted to its text.
    if (!FAutoWidth) {
        TGOText::TryResize();
        return;
    }
    try {
        const int m = Margin();
        const TFloatRect r = Body().Inflated(-float(m + 2), -float(m));
        const QSizeF extent = LayoutExtent(*CreateLayout(r.ToQt()));
        const float centre = (Body().Left + Body().Right) / 2;
        // The width stays symmetric about the old centre and is at least MinWidth on each side.
        // For example, text 73 wide with m = 5 gives ceil(36.5) + 5 = 42 on each side.
        const float half = std::max(float(MinWidth()), float(std::ceil(extent.width() / 2)) + float(m));
        TFloatRect body = Body();
        body.Left = centre - half;
        body.Right = centre + half;
        // The top stays fixed; the bottom moves to one margin below the text.
        body.Bottom = std::ceil(r.Top + float(extent.height())) + float(m);
        SetBody(body);
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TGOTextSimple.TryResize"));
    }
}

TGOTextBalloon::TOutline TGOTextBalloon::Outline() const {
    TOutline result;
    const TFloatRect body = Body();
    // The tail's direction comes from the centre of the body shrunk by half of MinWidth. When the
    // anchor lies inside that inner box, no side is crossed and no tail is built.
    const float half = float(MinWidth() / 2);
    const TFloatRect inner = body.Inflated(-half, -half);
    const QPointF c = inner.Center().ToQt();
    const QPointF anchor = FAnchorPoint.ToQt();
    const QPointF rc[4] = {{inner.Left, inner.Top},
                           {inner.Right, inner.Top},
                           {inner.Right, inner.Bottom},
                           {inner.Left, inner.Bottom}};
    std::optional<QPointF> x;
    for (int side = 0; side < 4 && !x; ++side) {
        x = SegmentIntersection(c, anchor, rc[side], rc[(side + 1) % 4]);
    }
    const double l = RoundAway(body.Left), t = RoundAway(body.Top), r = RoundAway(body.Right),
                 b = RoundAway(body.Bottom);
    // Each corner is three points that cut it diagonally by 2 pixels, so the outline has slightly
    // bevelled corners.
    const QPolygonF corners[4] = {QPolygonF({{l, t + 2}, {l + 1, t + 1}, {l + 2, t}}),
                                  QPolygonF({{r - 2, t}, {r - 1, t + 1}, {r, t + 2}}),
                                  QPolygonF({{r, b - 2}, {r - 1, b - 1}, {r - 2, b}}),
                                  QPolygonF({{l + 2, b}, {l + 1, b - 1}, {l, b - 2}})};
    QPolygonF tail;
    if (x && !body.Contains(FAnchorPoint)) {
        const QPointF xr(RoundAway(x->x()), RoundAway(x->y()));
        const double dist = std::hypot(anchor.x() - xr.x(), anchor.y() - xr.y());
        // Beta is the half-angle at the anchor that gives the tail a base about MinWidth wide at
        // distance dist.
        const double beta = std::atan2(MinWidth() / 2.0, dist);
        const double phi = std::atan2(xr.y() - anchor.y(), xr.x() - anchor.x());
        const QPointF bc[4] = {{body.Left, body.Top},
                               {body.Right, body.Top},
                               {body.Right, body.Bottom},
                               {body.Left, body.Bottom}};
        // Casts a ray of length dist from the anchor at the given angle. It returns the first body
        // side the ray crosses, with the crossing rounded, or -1 when it crosses none.
        auto hit = [&](double AAngle) -> std::pair<int, QPointF> {
            const QPointF end = anchor + dist * QPointF(std::cos(AAngle), std::sin(AAngle));
            for (int side = 0; side < 4; ++side) {
                if (auto p = SegmentIntersection(anchor, end, bc[side], bc[(side + 1) % 4])) {
                    return {side, QPointF(RoundAway(p->x()), RoundAway(p->y()))};
                }
            }
            return {-1, {}};
        };
        const auto [sideP, p] = hit(phi + beta);
        const auto [sideQ, q] = hit(phi - beta);
        // Sides 0 top, 1 right, 2 bottom, 3 left; the case numbers go round from the left side.
        if (sideP >= 0 && sideQ >= 0) {
            // Both edges on one side give the odd cases 1, 3, 5, 7. Edges on two sides next to
            // each other clockwise give the corner cases 2, 4, 6, 8. Anything else stays case 0,
            // and the tail is left out of the polygon.
            if (sideP == sideQ) {
                result.Case = sideP == 3 ? 1 : 3 + 2 * sideP;
            } else if (sideQ == (sideP + 1) % 4) {
                result.Case = sideP == 3 ? 2 : 4 + 2 * sideP;
            }
        }
        tail = QPolygonF({p, QPointF(RoundAway(anchor.x()), RoundAway(anchor.y())), q});
    }
    // Side attachments go after the corner that starts the side; corner cases replace the corner.
    static constexpr int afterCorner[9] = {-1, 3, -1, 0, -1, 1, -1, 2, -1};
    // For example, both edges on top give case 3, and the tail goes in after the top-left corner.
    // Top then right gives case 4, and the tail takes the place of the top-right corner.
    static constexpr int replaceCorner[9] = {-1, -1, 0, -1, 1, -1, 2, -1, 3};
    for (int i = 0; i < 4; ++i) {
        if (replaceCorner[result.Case] == i) {
            result.Polygon += tail;
            continue;
        }
        result.Polygon += corners[i];
        if (afterCorner[result.Case] == i) {
            result.Polygon += tail;
        }
    }
    return result;
}

bool TGOTextBalloon::ContainsPoint(const QPointF& AClient) const {
    return PointCount() >= 4 && Body().Contains(ClientToBitmap(AClient, true));
}

TFloatRect TGOTextBalloon::GetBoundsRect() const {
    if (PointCount() < 4) {
        return TGraphicObj::GetBoundsRect();
    }
    if (!FMoveAnchor) {
        return Body();
    }
    // With FMoveAnchor set, the bounds come from the full outline, tail included; otherwise they
    // are just the body.
    const QRectF r = Outline().Polygon.boundingRect();
    return {float(r.left()), float(r.top()), float(r.right()), float(r.bottom())};
}

QRgb TGOTextBalloon::TextColor() const {
    const QColor c = QColor::fromRgba(Color());
    // A dark fill gets white text and a light one black: mid grey (128·3 = 384) is at or below
    // 500, so its text is white.
    return c.red() + c.green() + c.blue() <= 500 ? 0xFFFFFFFF : 0xFF000000;
}

QRectF TGOTextBalloon::TextRect() const {
    const float m = float(Margin());
    return Body().Inflated(-m, -m).ToQt();
}

std::unique_ptr<QTextLayout> TGOTextBalloon::PlacedLayout() const {
    const QRectF area = TextRect();
    auto layout = CreateLayout(area);
    const QSizeF extent = LayoutExtent(*layout);
    // The offsets are clamped at 0, so text larger than the area starts at its top-left corner
    // instead of moving up or left.
    const double dx = std::max(0.0, (area.width() - extent.width()) / 2);
    const double dy = std::max(0.0, (area.height() - extent.height()) / 2);
    layout->setPosition(area.topLeft() + QPointF(dx, dy));
    return layout;
}

void TGOTextBalloon::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    if (PointCount() < 4) {
        // While the balloon is still being drawn, only the dragged rectangle is shown.
        DrawSelectionRect(painter, TFloatRect::FromPoints(Point(0), LastPoint()).ToQt());
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(Color()));
    painter.drawPolygon(Outline().Polygon);
    // The clip is saved and restored so that it limits only the text and not later painting on the
    // same painter.
    painter.save();
    painter.setClipRect(TextRect());
    PaintText(painter);
    painter.restore();
}

void TGOTextBalloon::PaintFrameShape(QPainter& APainter, int) {
    if (PointCount() < 4) {
        return;
    }
    const float half = float(Margin()) / 2;
    APainter.setBrush(Qt::NoBrush);
    // The frame is drawn half a margin inside the body.
    APainter.drawRect(Body().Inflated(-half, -half).ToQt());
}

void TGOTextBalloon::PaintKnots(QImage& ABitmap) {
    TGraphicObj::PaintKnots(ABitmap);
    QPainter painter(&ABitmap);
    PaintKnot(FAnchorPoint.X, FAnchorPoint.Y, painter);
}

int TGOTextBalloon::PtNearKnot(const QPointF& AClient) const {
    // The corner knots from the base class take priority; the anchor knot, index 4, is hit within
    // 10 client pixels on each axis.
    const int corner = TGraphicObj::PtNearKnot(AClient);
    if (corner >= 0) {
        return corner;
    }
    const QPointF a = BitmapToClient(FAnchorPoint, true);
    if (std::abs(a.x() - AClient.x()) <= 10 && std::abs(a.y() - AClient.y()) <= 10) {
        return 4;
    }
    return -1;
}

void TGOTextBalloon::Resize(TFloatPoint AN) {
    // The knot indices used here are 0 top-left, 1 top-right, 2 bottom-right and 3 bottom-left.
    const int k = ResizeKnot();
    if (PointCount() < 4) {
        return;
    }
    if (k == 4) {
        // An anchor dragged into the body is moved onto its nearest side and marked with
        // FMoveAnchor; an anchor dragged outside stays exactly where it is dropped.
        if (Body().Contains(AN)) {
            FAnchorPoint = AN;
            AnchorToNearestSide();
            FMoveAnchor = true;
        } else {
            FAnchorPoint = AN;
            FMoveAnchor = false;
        }
        return;
    }
    if (k < 0 || k > 3) {
        return;
    }
    const float m2 = 2 * float(Margin());
    const TFloatPoint p0 = Point(0);
    const TFloatPoint p2 = Point(2);
    // A corner move is refused when it would leave less than two margins between opposite edges of
    // the body.
    if (((k == 0 || k == 1) && AN.Y > p2.Y - m2) || ((k == 2 || k == 3) && AN.Y < p0.Y + m2) ||
        ((k == 1 || k == 2) && AN.X < p0.X + m2) || ((k == 0 || k == 3) && AN.X > p2.X - m2)) {
        return;
    }
    TGOText::Resize(AN);
    // A resize that swallows the anchor puts it back on the nearest side.
    if (Body().Contains(FAnchorPoint)) {
        AnchorToNearestSide();
        FMoveAnchor = true;
    }
}

void TGOTextBalloon::TranslateCursor(TFloatPoint ACursor) {
    if (PointCount() < 4) {
        TGOText::TranslateCursor(ACursor);
        return;
    }
    const TFloatRect ref = FMoveAnchor ? GetBoundsRect() : Body();
    const QSize size = BitmapSize();
    TFloatPoint delta = ACursor - MovePoint();
    // Right and bottom first, so that a balloon larger than the picture keeps its left and top edges at 0.
    delta.X = std::min(delta.X, float(size.width() - 1) - ref.Right);
    delta.X = std::max(delta.X, -ref.Left);
    delta.Y = std::min(delta.Y, float(size.height() - 1) - ref.Bottom);
    delta.Y = std::max(delta.Y, -ref.Top);
    // The delta is rounded after clamping, so the points stay on whole pixels.
    delta = delta.Rounded();
    ShiftBy(delta);
    // The move point advances only by the delta actually applied, so a clamped drag does not build
    // up an offset from the cursor.
    SetMovePoint(MovePoint() + delta);
}

} // namespace pxh
