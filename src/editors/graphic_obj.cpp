// Annotation object base: point list, object list and the protocol every kind shares.
#include "editors/graphic_obj.h"

#include "base/logger.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <stdexcept>

namespace pxh {

// ---- TPointList ----

const TFloatPoint& TPointList::At(int AIndex) const {
    // Checked access that every indexed read goes through; Delete and Set call it first, so a bad
    // index throws before anything changes.
    if (AIndex < 0 || AIndex >= Count()) {
        throw std::out_of_range("point index " + std::to_string(AIndex) + " out of range");
    }
    return FItems[std::size_t(AIndex)];
}

// Reports a single edit only outside a BeginUpdate / EndUpdate batch; inside one, the report is
// left to EndUpdate.
void TPointList::Changed() {
    if (FUpdateCount == 0 && OnChange) {
        OnChange();
    }
}

void TPointList::Add(TFloatPoint APoint) {
    FItems.push_back(APoint);
    Changed();
}

// Index Count() is allowed and appends; anything beyond it throws.
void TPointList::Insert(int AIndex, TFloatPoint APoint) {
    if (AIndex < 0 || AIndex > Count()) {
        throw std::out_of_range("point insert index out of range");
    }
    FItems.insert(FItems.begin() + AIndex, APoint);
    Changed();
}

void TPointList::Delete(int AIndex) {
    // Called only for its bounds check, so erase never gets an invalid iterator.
    At(AIndex);
    FItems.erase(FItems.begin() + AIndex);
    Changed();
}

void TPointList::Set(int AIndex, TFloatPoint APoint) {
    At(AIndex);
    FItems[std::size_t(AIndex)] = APoint;
    Changed();
}

void TPointList::Clear() {
    FItems.clear();
    Changed();
}

void TPointList::Assign(const TPointList& ASource) {
    Assign(ASource.FItems);
}

// The batch makes a whole replacement report exactly one change rather than none.
void TPointList::Assign(std::vector<TFloatPoint> APoints) {
    BeginUpdate();
    FItems = std::move(APoints);
    EndUpdate();
}

// The count never drops below zero, and OnChange runs on every call whatever the nesting depth or
// whether anything changed.
void TPointList::EndUpdate() {
    if (FUpdateCount > 0) {
        --FUpdateCount;
    }
    if (OnChange) {
        OnChange();
    }
}

// ---- TGraphicObj ----

std::atomic<int> TGraphicObj::FLiveCount{0};

// AParent is dereferenced at once, so it must not be null. The size is clamped to 1..3 so that
// SizeIndex always stays inside the three-entry size tables.
TGraphicObj::TGraphicObj(IGraphicHost* AParent)
    : FParent(AParent) {
    FColor = AParent->ToolColor();
    FSize = std::clamp(AParent->ToolSize(), 1, 3);
    ++FLiveCount;
}

TGraphicObj::~TGraphicObj() {
    --FLiveCount;
}

// Same clamp as the constructor: 0 becomes 1 and 5 becomes 3.
void TGraphicObj::SetSize(int AValue) {
    AValue = std::clamp(AValue, 1, 3);
    if (AValue != FSize) {
        FSize = AValue;
    }
}

// An empty list gives the marker rectangle (-1,-1,-1,-1). Seeding from the first point means min
// and max need no sentinel values, and the result is already normalized.
TFloatRect TGraphicObj::GetBoundsRect() const {
    if (FPointList.IsEmpty()) {
        return {-1, -1, -1, -1};
    }
    TFloatRect r{FPointList[0].X, FPointList[0].Y, FPointList[0].X, FPointList[0].Y};
    for (const TFloatPoint& p : FPointList.Items()) {
        r.Left = std::min(r.Left, p.X);
        r.Top = std::min(r.Top, p.Y);
        r.Right = std::max(r.Right, p.X);
        r.Bottom = std::max(r.Bottom, p.Y);
    }
    return r;
}

// FCompleted and FPaintFailed are left alone. The point list is copied through Assign, so the
// target's OnChange fires once.
void TGraphicObj::Assign(const TGraphicObj& ASource) {
    FParent = ASource.FParent;
    FLastPoint = ASource.FLastPoint;
    FMovePoint = ASource.FMovePoint;
    FResizeKnot = ASource.FResizeKnot;
    FPointList.Assign(ASource.FPointList);
    FSize = ASource.FSize;
    FColor = ASource.FColor;
    FText = ASource.FText;
    FTextScale = ASource.FTextScale;
    FSelected = ASource.FSelected;
}

// The factory gives the copy the same concrete kind, and the virtual Assign lets that kind copy
// its own fields; the copy starts out not completed.
std::shared_ptr<TGraphicObj> TGraphicObj::Clone() const {
    TGraphicObjPtr copy = CreateGraphicObj(GraphicType(), FParent);
    copy->Assign(*this);
    return copy;
}

// All points equal to the first means no area. An empty list also counts as empty, because all_of
// over no items is true and front() is never evaluated then.
bool TGraphicObj::EmptyArea() const {
    const auto& items = FPointList.Items();
    return std::all_of(items.begin(), items.end(),
                       [&](const TFloatPoint& AP) { return AP == items.front(); });
}

// The hit area is a 20 by 20 client-pixel square around each handle. When handles overlap, the
// lowest index wins.
int TGraphicObj::PtNearKnot(const QPointF& AClient) const {
    for (int i = 0; i < FPointList.Count(); ++i) {
        const QPointF c = BitmapToClient(FPointList[i], true);
        if (std::abs(c.x() - AClient.x()) <= 10 && std::abs(c.y() - AClient.y()) <= 10) {
            return i;
        }
    }
    return -1;
}

bool TGraphicObj::ContainsPoint(const QPointF&) const {
    return false;
}

void TGraphicObj::RaiseComplete() {
    if (OnComplete) {
        OnComplete(*this);
    }
}

// Points beyond PointsNeeded are dropped and do not move FLastPoint. Completion fires once, when
// the count reaches the target: with PointsNeeded 2, the second point completes the object and
// raises OnComplete, and later calls return early.
void TGraphicObj::AddPoint(TFloatPoint APoint) {
    if (FCompleted) {
        return;
    }
    if (FPointList.Count() < PointsNeeded()) {
        FPointList.Add(APoint);
        FLastPoint = APoint;
    }
    FCompleted = FPointList.Count() >= PointsNeeded();
    if (FCompleted) {
        RaiseComplete();
    }
}

// Completion is derived again from the point count, so a kind that changed its points can end up
// not completed.
bool TGraphicObj::AfterComplete() {
    FCompleted = FPointList.Count() >= PointsNeeded();
    return true;
}

// Finishes an incomplete object by adding the last tracked position once more; this completes it
// only if one point was missing.
void TGraphicObj::DoComplete() {
    if (!FCompleted) {
        AddPoint(FLastPoint);
    }
}

void TGraphicObj::Resize(TFloatPoint ANewPoint) {
    // A handle index that names no point moves nothing.
    if (FResizeKnot >= 0 && FResizeKnot < FPointList.Count()) {
        FPointList.Set(FResizeKnot, ANewPoint);
    }
}

// The points are scaled into a copy and assigned in one go, so listeners see one change instead of
// one per point; the same holds for the translations below.
void TGraphicObj::TranslateScale(double AScale) {
    std::vector<TFloatPoint> points = FPointList.Items();
    for (TFloatPoint& p : points) {
        p = ScaledPoint(p, AScale, AScale);
    }
    FPointList.Assign(std::move(points));
}

void TGraphicObj::TranslateScaleXY(double AScaleX, double AScaleY) {
    std::vector<TFloatPoint> points = FPointList.Items();
    for (TFloatPoint& p : points) {
        p = ScaledPoint(p, AScaleX, AScaleY);
    }
    FPointList.Assign(std::move(points));
}

// Moves every point by the distance from FMovePoint to ACursor, then stores ACursor as the new
// reference so each call applies only the new motion. For example, reference (10,10) and cursor
// (13,8) give a delta of (3,-2).
void TGraphicObj::TranslateCursor(TFloatPoint ACursor) {
    const TFloatPoint delta = ACursor - FMovePoint;
    std::vector<TFloatPoint> points = FPointList.Items();
    for (TFloatPoint& p : points) {
        p = p + delta;
    }
    FPointList.Assign(std::move(points));
    FMovePoint = FMovePoint + delta;
}

void TGraphicObj::TranslateRect(const QRect& ARect) {
    std::vector<TFloatPoint> points = FPointList.Items();
    for (TFloatPoint& p : points) {
        p = CroppedPoint(p, ARect);
    }
    FPointList.Assign(std::move(points));
}

void TGraphicObj::PrepareCanvas(QPainter& APainter) const {
    const double s = ScreenScale();
    QPen pen(QColor::fromRgba(FColor), LineWidths[std::size_t(SizeIndex())] * s, Qt::SolidLine, Qt::SquareCap,
             Qt::MiterJoin);
    APainter.setPen(pen);
    APainter.setBrush(QColor::fromRgba(FColor));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, int(FontSizes[std::size_t(SizeIndex())] * FTextScale * s)));
    APainter.setFont(font);
    APainter.setRenderHint(QPainter::Antialiasing, true);
}

// Pass 0 draws a dark dashed outline and pass 1 a light dotted one, so the frame shows on any
// background. The fill is the object colour inverted, fully opaque, and the pen scales with zoom.
void TGraphicObj::PrepareFrameCanvas(QPainter& APainter, int APass) const {
    const double s = ScreenScale();
    const QColor fill = QColor::fromRgba(FColor);
    APainter.setBrush(QColor(255 - fill.red(), 255 - fill.green(), 255 - fill.blue(), 255));
    QPen pen(QColor::fromRgba(APass == 0 ? 0xFF333333 : 0xFFCCCCCC), 2 * Zoom() * s,
             APass == 0 ? Qt::DashLine : Qt::DotLine, Qt::FlatCap, Qt::MiterJoin);
    APainter.setPen(pen);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(std::max(1, int(FontSizes[std::size_t(SizeIndex())] * s)));
    APainter.setFont(font);
    APainter.setRenderHint(QPainter::Antialiasing, true);
}

// The failure flag is cleared on every call, so PaintFailed only describes the latest paint. An
// object with no points draws nothing and counts as a success.
void TGraphicObj::Paint(QImage& ABitmap) {
    FPaintFailed = false;
    try {
        if (!FPointList.IsEmpty()) {
            DoPaint(ABitmap);
        }
    } catch (...) {
        FPaintFailed = true;
        ZRLogException(std::current_exception(),
                       QStringLiteral(" TGraphicObj(%1).Paint.DoPaint ").arg(ClassName()));
    }
}

// Each pass is wrapped in save/restore so one pass's pen and brush do not carry into the next. A
// failure here is logged but does not set PaintFailed.
void TGraphicObj::PaintFrame(QImage& ABitmap) {
    if (FPointList.IsEmpty()) {
        return;
    }
    try {
        QPainter painter(&ABitmap);
        for (int pass = 0; pass < 2; ++pass) {
            painter.save();
            PrepareFrameCanvas(painter, pass);
            PaintFrameShape(painter, pass);
            painter.restore();
        }
    } catch (...) {
        ZRLogException(std::current_exception(),
                       QStringLiteral(" TGraphicObj(%1).Paint.DoPaint ").arg(ClassName()));
    }
}

// The square is 6 × ScreenScale wide and centred on the point; its 2-pixel outline does not scale.
void TGraphicObj::PaintKnot(float AX, float AY, QPainter& APainter) const {
    const double half = 3 * ScreenScale();
    APainter.setPen(QPen(QColor::fromRgba(0xFF000000), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    APainter.setBrush(QColor::fromRgba(0xFFFFFFFF));
    APainter.drawRect(QRectF(AX - half, AY - half, 2 * half, 2 * half));
}

void TGraphicObj::PaintKnots(QImage& ABitmap) {
    QPainter painter(&ABitmap);
    for (const TFloatPoint& p : FPointList.Items()) {
        PaintKnot(p.X, p.Y, painter);
    }
}

QString TGraphicObj::ClassName() const {
    return GraphicClassName(GraphicType());
}

// Uses capacity rather than size, so reserved but unused storage is counted too.
std::size_t TGraphicObj::ApproxBytes() const {
    return sizeof(*this) + FPointList.Items().capacity() * sizeof(TFloatPoint) +
           std::size_t(FText.capacity()) * sizeof(QChar);
}

// Uses at least 8, or half the line width when that is larger, times zoom. For example, size 3 at
// zoom 2 gives max(8, 10) × 2 = 20, truncated to an integer.
int TGraphicObj::HitTolerance() const {
    return int(std::max(8.0, LineWidths[std::size_t(SizeIndex())] / 2.0) * Zoom());
}

// ---- TGraphicObjectList ----

void TGraphicObjectList::Insert(int AIndex, TGraphicObjPtr AObject) {
    // An out-of-range index inserts at the nearer end instead of failing.
    AIndex = std::clamp(AIndex, 0, Count());
    FItems.insert(FItems.begin() + AIndex, std::move(AObject));
}

int TGraphicObjectList::IndexOf(const TGraphicObj* AObject) const {
    for (int i = 0; i < Count(); ++i) {
        if (FItems[std::size_t(i)].get() == AObject) {
            return i;
        }
    }
    return -1;
}

// Returns null when the object is not in the list; otherwise the list's reference is moved out
// before the slot is erased.
TGraphicObjPtr TGraphicObjectList::Extract(const TGraphicObj* AObject) {
    const int index = IndexOf(AObject);
    if (index < 0) {
        return nullptr;
    }
    TGraphicObjPtr result = std::move(FItems[std::size_t(index)]);
    FItems.erase(FItems.begin() + index);
    return result;
}

void TGraphicObjectList::Delete(int AIndex) {
    FItems.erase(FItems.begin() + AIndex);
}

// Stops at the first object whose call answers true.
bool TGraphicObjectList::ForEach(const std::function<bool(TGraphicObj&)>& AFunction) const {
    for (const TGraphicObjPtr& object : FItems) {
        if (AFunction(*object)) {
            return true;
        }
    }
    return false;
}

// A solid white line under black 4-on, 4-off dashes keeps the outline visible on both light and
// dark pixels. Antialiasing is off so the one-pixel line stays crisp, and save/restore hands the
// painter back unchanged.
void DrawSelectionRect(QPainter& APainter, const QRectF& ARect) {
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing, false);
    APainter.setBrush(Qt::NoBrush);
    APainter.setPen(QPen(Qt::white, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    APainter.drawRect(ARect);
    QPen dash(Qt::black, 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dash.setDashPattern({4, 4});
    APainter.setPen(dash);
    APainter.drawRect(ARect);
    APainter.restore();
}

} // namespace pxh
