// The numbered counter and the numbering of counters.
#include "editors/counter_object.h"

#include "base/logger.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <numbers>

namespace pxh {

QFont TGONumber::CounterFont() const {
    QFont font(QStringLiteral("Calibri"));
    // The pixel size comes from the size table times the screen scale and is at least 1, even at
    // very small scales.
    font.setPixelSize(std::max(1, int(FontSizes[std::size_t(SizeIndex())] * ScreenScale())));
    return font;
}

int TGONumber::Radius() const {
    try {
        const QFontMetricsF metrics(CounterFont());
        const QString text = QString::number(FNumber);
        // The radius is half of the larger of the text width and the line height; for example, an
        // advance of 14 and a height of 18 give 9.
        return std::max(int(metrics.horizontalAdvance(text)) / 2, int(metrics.height()) / 2);
    } catch (...) {
        // If measuring throws, the exception is logged and the radius is 0, so Square shrinks to
        // the text margin alone.
        ZRLogException(std::current_exception(), QStringLiteral(" TGONumber.TryResize "));
        return 0;
    }
}

TFloatRect TGONumber::Square() const {
    const TFloatPoint c = Centre();
    const float r = float(Radius() + TextMargins[std::size_t(SizeIndex())]);
    return {c.X - r, c.Y - r, c.X + r, c.Y + r};
}

TFloatPoint TGONumber::TopCentre() const {
    return {Centre().X, Square().Top};
}
TFloatPoint TGONumber::BottomCentre() const {
    return {Centre().X, Square().Bottom};
}

void TGONumber::SetLastPoint(TFloatPoint AValue) {
    // Only a counter being drawn pins its pointer here; a press on the handle of a placed one moves nothing
    // until the pointer does.
    if (PointCount() >= 1 && !Completed() && ResizeKnot() < 0) {
        const TFloatPoint c = Centre();
        // The pointer follows the cursor only once the cursor is outside the circle; while it is
        // inside, nothing changes.
        if (std::hypot(AValue.X - c.X, AValue.Y - c.Y) >= Square().Width() / 2) {
            TGraphicObj::SetLastPoint(AValue);
            // The first move after placing the centre adds the second point, which the later moves
            // then update.
            if (PointCount() == 1) {
                PointList().Add(AValue.Rounded());
            }
            FAnchorPoint = AValue;
            FMoveAnchor = false;
        }
        return;
    }
    TGraphicObj::SetLastPoint(AValue);
}

void TGONumber::SetSize(int AValue) {
    TGraphicObj::SetSize(AValue);
    if (FMoveAnchor && PointCount() > 0) {
        // A size change changes the radius, so an anchor attached to the circle is moved back to
        // its top.
        FAnchorPoint = TopCentre();
    }
}

void TGONumber::AddPoint(TFloatPoint APoint) {
    if (Completed()) {
        return;
    }
    // The first point is the centre, and the anchor starts at the bottom of the circle.
    if (PointCount() == 0) {
        TGraphicObj::AddPoint(APoint);
        FAnchorPoint = BottomCentre();
        return;
    }
    if (PointCount() == 1) {
        const TFloatPoint c = Centre();
        const TFloatRect square = Square();
        PointList().Add(APoint);
        TGraphicObj::SetLastPoint(APoint);
        // The anchor moves to the second point only when that point is more than one square width
        // or height from the centre.
        if (std::abs(APoint.X - c.X) > square.Width() || std::abs(APoint.Y - c.Y) > square.Height()) {
            FAnchorPoint = APoint;
            FMoveAnchor = true;
        }
    }
    // RaiseComplete fires only once PointsNeeded points exist; until then the counter stays
    // incomplete.
    SetCompleted(PointCount() >= PointsNeeded());
    if (Completed()) {
        RaiseComplete();
    }
}

TFloatRect TGONumber::CoveredRect() const {
    const TFloatRect pointer = TPointerObject::CoveredRect();
    if (PointCount() == 0) {
        return pointer;
    }
    const TFloatRect circle = Square();
    // The covered area is the union of the pointer's area and the circle's square.
    return {std::min(pointer.Left, circle.Left), std::min(pointer.Top, circle.Top),
            std::max(pointer.Right, circle.Right), std::max(pointer.Bottom, circle.Bottom)};
}

int TGONumber::PtNearKnot(const QPointF& AClient) const {
    const QPointF a = BitmapToClient(FAnchorPoint, true);
    // The anchor is the counter's only knot, index 0, hit within 10 client pixels on each axis.
    return std::abs(a.x() - AClient.x()) <= 10 && std::abs(a.y() - AClient.y()) <= 10 ? 0 : -1;
}

bool TGONumber::ContainsPoint(const QPointF& AClient) const {
    if (PointCount() == 0) {
        return false;
    }
    const TFloatRect square = Square();
    const QPointF tl = BitmapToClient({square.Left, square.Top}, false);
    const QPointF br = BitmapToClient({square.Right, square.Bottom}, false);
    const double t = HitTolerance();
    // The hit test is an ellipse in client coordinates around the square, widened by HitTolerance.
    // For a 20 × 20 box, a point 6 across and 8 down from the centre gives 0.36 + 0.64 = 1, which
    // is a hit.
    const QRectF r = QRectF(tl, br).normalized().adjusted(-t, -t, t, t);
    const double a = r.width() / 2;
    const double b = r.height() / 2;
    // A box with zero width or height returns false here instead of dividing by zero below.
    if (a <= 0 || b <= 0) {
        return false;
    }
    const double dx = AClient.x() - r.center().x();
    const double dy = AClient.y() - r.center().y();
    return dx * dx / (a * a) + dy * dy / (b * b) <= 1.0;
}

void TGONumber::Resize(TFloatPoint AN) {
    // A handle dropped on the circle sends the anchor back to its top; one dropped outside leaves
    // a free pointer at that spot.
    if (Square().Contains(AN)) {
        FMoveAnchor = true;
        FAnchorPoint = TopCentre();
    } else {
        FAnchorPoint = AN;
        FMoveAnchor = false;
    }
}

void TGONumber::TranslateCursor(TFloatPoint ACursor) {
    const TFloatPoint delta = (ACursor - MovePoint()).Rounded();
    ShiftBy(delta);
    // After a move, a free anchor that now lies inside the circle is put back at the top of the
    // circle.
    if (!FMoveAnchor && Square().Contains(FAnchorPoint)) {
        FAnchorPoint = TopCentre();
    }
    SetMovePoint(MovePoint() + delta);
}

void TGONumber::PaintKnots(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PaintKnot(FAnchorPoint.X, FAnchorPoint.Y, painter);
}

void TGONumber::Assign(const TGraphicObj& ASource) {
    TPointerObject::Assign(ASource);
    if (const auto* number = dynamic_cast<const TGONumber*>(&ASource)) {
        FNumber = number->FNumber;
        FOrderKey = number->FOrderKey;
    }
}

void TGONumber::DoPaint(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    PrepareCanvas(painter);
    const QColor color = QColor::fromRgba(Color());
    painter.setPen(QPen(color, 1));
    painter.setBrush(color);
    const TFloatRect square = Square();
    painter.drawEllipse(square.ToQt());
    const QPointF c = Centre().ToQt();
    const double r = square.Height() / 2;
    const double theta = std::atan2(FAnchorPoint.Y - c.y(), FAnchorPoint.X - c.x());
    constexpr double deg = std::numbers::pi / 180;
    // The tail is a triangle from the anchor to two points on the circle, at plus and minus the
    // table's half-angle around the direction of the anchor.
    const double half = CounterTailAngles[std::size_t(SizeIndex())] * deg;
    painter.drawPolygon(
        QPolygonF({FAnchorPoint.ToQt(), c + r * QPointF(std::cos(theta - half), std::sin(theta - half)),
                   c + r * QPointF(std::cos(theta + half), std::sin(theta + half))}));
    painter.setFont(CounterFont());
    painter.setPen(
        QColor::fromRgba(color.red() + color.green() + color.blue() <= 500 ? 0xFFFFFFFF : 0xFF000000));
    // TextDontClip lets a number wider than the circle spill past it instead of being cut off.
    painter.drawText(square.ToQt(), Qt::AlignCenter | Qt::TextDontClip, QString::number(FNumber));
}

void TGONumber::PaintFrameShape(QPainter& APainter, int) {
    APainter.setBrush(Qt::NoBrush);
    APainter.drawEllipse(Square().ToQt());
}

void RenumberCounters(const TGraphicObjectList& AList) {
    std::vector<TGONumber*> counters;
    // The counters are collected in list order, along with the highest order key among them.
    double highest = 0;
    for (const TGraphicObjPtr& object : AList.Items()) {
        if (auto* counter = dynamic_cast<TGONumber*>(object.get())) {
            counters.push_back(counter);
            highest = std::max(highest, counter->OrderKey());
        }
    }
    for (TGONumber* counter : counters) {
        // Counters without a key (0 or less) get new keys above the highest, in list order, so
        // they sort after all keyed counters.
        if (counter->OrderKey() <= 0) {
            highest += 1;
            counter->SetOrderKey(highest);
        }
    }
    // The sort is stable, so counters with equal keys keep their list order.
    std::stable_sort(counters.begin(), counters.end(), [](const TGONumber* A_, const TGONumber* AB) {
        return A_->OrderKey() < AB->OrderKey();
    });
    // Equal keys come from duplicates: later copies get keys between the original and the next counter.
    for (std::size_t i = 0; i < counters.size();) {
        std::size_t end = i + 1;
        while (end < counters.size() && counters[end]->OrderKey() == counters[i]->OrderKey()) {
            ++end;
        }
        const double key = counters[i]->OrderKey();
        const double next = end < counters.size() ? counters[end]->OrderKey() : key + 1;
        for (std::size_t j = i + 1; j < end; ++j) {
            // Copies of one key are spread evenly up to the next key. Keys 2, 2, 2, 5 become 2, 3,
            // 4, 5, and a final group 7, 7 becomes 7, 7.5.
            counters[j]->SetOrderKey(key + (next - key) * double(j - i) / double(end - i));
        }
        i = end;
    }
    for (std::size_t i = 0; i < counters.size(); ++i) {
        // The numbers run from 1 in key order, whatever the order of the list.
        counters[i]->SetNumber(int(i) + 1);
    }
}

void NumberDrawnCounter(const TGraphicObjectList& AList, TGraphicObj& ADrawn) {
    auto* drawn = dynamic_cast<TGONumber*>(&ADrawn);
    if (drawn == nullptr) {
        return;
    }
    int count = 0;
    for (const TGraphicObjPtr& object : AList.Items()) {
        // Every counter in the list is counted. With three counters there, the drawn one gets 4.
        count += dynamic_cast<const TGONumber*>(object.get()) != nullptr ? 1 : 0;
    }
    drawn->SetNumber(count + 1);
}

} // namespace pxh
