// The range track bar: bounds, element layout, painting and thumb dragging.
#include "widgets/track_bar_min_max.h"

#include "base/logger.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <cmath>

namespace pxh {

TTrackBarMinMax::TTrackBarMinMax(QWidget* AParent)
    : QWidget(AParent) {
    setProperty("style", QStringLiteral("trackbarminmaxstyle"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize TTrackBarMinMax::sizeHint() const {
    return FOrientation == Qt::Horizontal ? QSize(200, 28) : QSize(28, 200);
}

void TTrackBarMinMax::SetRange(double AMin, double AMax) {
    FMin = AMin;
    // FMax is never below FMin: SetRange(10, 5) gives 10..10. All three values are clamped into
    // the new range.
    FMax = std::max(AMin, AMax);
    FValueMin = std::clamp(FValueMin, FMin, FMax);
    FValueMax = std::clamp(FValueMax, FMin, FMax);
    FValue = std::clamp(FValue, FMin, FMax);
    Notify();
}

void TTrackBarMinMax::SetValue(double AValue) {
    // Clamped to the full range here; Notify then narrows it to the ends. With range 0–100 and
    // ends 20–80, SetValue(90) gives 90, then 80.
    FValue = std::clamp(AValue, FMin, FMax);
    Notify();
}

void TTrackBarMinMax::SetValueMin(double AValue) {
    // An equal value returns early, so no Changed is emitted.
    if (AValue == FValueMin)
        return;
    const double v = std::max(std::min(AValue, FMax), FMin);
    FValueMin = v;
    // The value is raised to the new start. A start above FValueMax is kept, because only the drag
    // code keeps the ends apart.
    FValue = std::max(FValue, v);
    Notify();
}

void TTrackBarMinMax::SetValueMax(double AValue) {
    if (AValue == FValueMax)
        return;
    const double v = std::max(std::min(AValue, FMax), FMin);
    FValueMax = v;
    FValue = std::min(FValue, v);
    Notify();
}

void TTrackBarMinMax::SetOrientation(Qt::Orientation AValue) {
    FOrientation = AValue;
    updateGeometry();
    update();
}

void TTrackBarMinMax::Notify() {
    // max runs last, so when the ends cross the value ends at FValueMin.
    FValue = std::min(FValue, FValueMax);
    FValue = std::max(FValue, FValueMin);
    update();
    emit Changed();
}

QStyleOptionSlider TTrackBarMinMax::Option(double APosition) const {
    QStyleOptionSlider option;
    option.initFrom(this);
    option.orientation = FOrientation;
    // The style works with integers: range 0.4–9.6 becomes 0–10, and position 3.5 rounds to 4.
    option.minimum = int(std::floor(FMin));
    option.maximum = int(std::ceil(FMax));
    option.sliderPosition = int(std::lround(APosition));
    option.sliderValue = option.sliderPosition;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // The whole widget rectangle, so handle and groove geometry come from the current style.
    option.rect = rect();
    return option;
}

QRect TTrackBarMinMax::HandleRect(double APosition) const {
    const QStyleOptionSlider option = Option(APosition);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect TTrackBarMinMax::MainTrackRect() const {
    const QStyleOptionSlider option = Option(FValue);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    if (FOrientation == Qt::Vertical)
        return groove;
    // Horizontal: a 4-pixel-high bar centred on the groove's middle line, inset 4 pixels from each
    // side. Vertical uses the style's groove as it is.
    return QRect(4, groove.center().y() - 2, width() - 8, 4);
}

QRect TTrackBarMinMax::ValueThumbRect() const {
    return HandleRect(FValue);
}

QRect TTrackBarMinMax::ThumbStartRect() const {
    // A vertical bar has no end thumbs; the empty rects are skipped when painting and contain no
    // pressed point.
    if (FOrientation == Qt::Vertical)
        return {};
    QRect r = HandleRect(FValueMin);
    // The left half of the handle at FValueMin: a 20-wide handle at x 50 gives x 50, width 10.
    r.setWidth(r.width() / 2);
    return r;
}

QRect TTrackBarMinMax::ThumbEndRect() const {
    if (FOrientation == Qt::Vertical)
        return {};
    QRect r = HandleRect(FValueMax);
    // Keeps the right edge and starts 2 pixels before the middle: left 50, width 20 gives left 58,
    // width 12.
    r.setLeft(r.left() + r.width() / 2 - 2);
    return r;
}

QRect TTrackBarMinMax::TrackStartRect() const {
    if (FOrientation == Qt::Vertical)
        return {};
    const QRect track = MainTrackRect();
    // Starts at the track's left end; its width is the start thumb's left coordinate.
    return QRect(track.left(), track.top(), ThumbStartRect().left(), track.height());
}

QRect TTrackBarMinMax::TrackEndRect() const {
    if (FOrientation == Qt::Vertical)
        return {};
    const QRect track = MainTrackRect();
    const QRect end = ThumbEndRect();
    // Runs from the end thumb's left edge to 4 pixels before the widget's right side, matching the
    // main track's inset.
    return QRect(end.left(), track.top(), width() - end.left() - 4, track.height());
}

double TTrackBarMinMax::ValueAt(const QPoint& APos) const {
    const QStyleOptionSlider option = Option(FValue);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = ValueThumbRect();
    const bool horizontal = FOrientation == Qt::Horizontal;
    const int length = horizontal ? handle.width() : handle.height();
    const int start = horizontal ? groove.left() : groove.top();
    // Free travel is the groove length minus the handle length. With a 200-pixel groove and a
    // 20-pixel handle it is 180; a pointer at x 110 from the groove start gives pos 100.
    const int span = (horizontal ? groove.width() : groove.height()) - length;
    // The pointer stands for the thumb's centre.
    const int pos = (horizontal ? APos.x() : APos.y()) - start - length / 2;
    // The result is a whole number within the integer bounds, and positions past either end give
    // that bound. max(span, 1) keeps the divisor above zero; SetValue clamps the result to
    // FMin..FMax.
    return QStyle::sliderValueFromPosition(option.minimum, option.maximum, pos, std::max(span, 1),
                                           option.upsideDown);
}

void TTrackBarMinMax::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const QRect track = MainTrackRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(FRangeColor);
    // The whole track is painted in the range colour first; the outside parts are painted over it.
    painter.drawRoundedRect(track, 2, 2);
    painter.setBrush(FOutsideColor);
    for (const QRect& outside : {TrackStartRect(), TrackEndRect()})
        if (!outside.isEmpty())
            painter.drawRoundedRect(outside, 2, 2);
    painter.setPen(QPen(FThumbLineColor, 1));
    painter.setBrush(FThumbLineColor);
    // The range ends are brackets: the start thumb's left half and the end thumb's right half.
    for (const QRect& thumb : {ThumbStartRect(), ThumbEndRect()})
        if (!thumb.isEmpty())
            painter.drawRoundedRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
    const QRectF value = QRectF(ValueThumbRect()).adjusted(2.5, 2.5, -2.5, -2.5);
    painter.setBrush(FThumbColor);
    const qreal side = std::min(value.width(), value.height());
    // A circle inset 2.5 pixels inside the handle, its diameter the shorter side.
    painter.drawEllipse(QRectF(value.center().x() - side / 2, value.center().y() - side / 2, side, side));
}

void TTrackBarMinMax::mousePressEvent(QMouseEvent* AEvent) {
    // Only the left button on an enabled bar starts a drag.
    if (AEvent->button() != Qt::LeftButton || !isEnabled())
        return;
    const QPoint pos = AEvent->position().toPoint();
    // The end thumbs are tested first, so where they overlap the value handle a press grabs the
    // end.
    if (ThumbStartRect().contains(pos))
        FPressed = TThumb::Min;
    else if (ThumbEndRect().contains(pos))
        FPressed = TThumb::Max;
    else {
        FPressed = TThumb::Value;
        // A press anywhere else moves the value to the pointer and starts dragging it.
        SetValue(ValueAt(pos));
    }
}

void TTrackBarMinMax::mouseMoveEvent(QMouseEvent* AEvent) {
    const double value = ValueAt(AEvent->position().toPoint());
    try {
        switch (FPressed) {
        case TThumb::None:
            return;
        case TThumb::Value:
            SetValue(value);
            break;
        // A dragged end never passes the other one; the setters themselves do not check that.
        case TThumb::Min:
            // With the end at 80, dragging the start to 95 leaves the start at 80.
            SetValueMin(std::min(value, FValueMax));
            break;
        case TThumb::Max:
            SetValueMax(std::max(value, FValueMin));
            break;
        }
    } catch (const std::exception& e) {
        // Any exception from the setters ends the drag, so later moves are not applied.
        FPressed = TThumb::None;
        ZRLog(QStringLiteral(" TTrackBarMinMax drag: ") + QString::fromUtf8(e.what()));
    }
}

void TTrackBarMinMax::mouseReleaseEvent(QMouseEvent*) {
    // Releasing any button ends the drag.
    FPressed = TThumb::None;
}

} // namespace pxh
