// A horizontal track bar with two more thumbs that bound its value from below and above.
#pragma once

#include <QColor>
#include <QStyleOptionSlider>
#include <QWidget>

namespace pxh {

class TTrackBarMinMax : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor RangeColor MEMBER FRangeColor)
    Q_PROPERTY(QColor OutsideColor MEMBER FOutsideColor)
    Q_PROPERTY(QColor ThumbColor MEMBER FThumbColor)
    Q_PROPERTY(QColor ThumbLineColor MEMBER FThumbLineColor)
public:
    enum class TThumb { None, Value, Min, Max };

    explicit TTrackBarMinMax(QWidget* AParent = nullptr);

    double Min() const { return FMin; }
    double Max() const { return FMax; }
    double Value() const { return FValue; }
    double ValueMin() const { return FValueMin; }
    double ValueMax() const { return FValueMax; }
    Qt::Orientation Orientation() const { return FOrientation; }

    // The bounds keep the value and both range ends inside them.
    void SetRange(double AMin, double AMax);
    void SetValue(double AValue);
    // Held to [Min, Max]; pulls the value up to it. The two ends are not checked against each other.
    void SetValueMin(double AValue);
    // Held to [Min, Max]; pulls the value down to it.
    void SetValueMax(double AValue);
    void SetOrientation(Qt::Orientation AValue);

    // Element rectangles; the range elements are empty in vertical orientation or when not shown.
    QRect MainTrackRect() const;
    QRect ValueThumbRect() const;
    QRect ThumbStartRect() const;
    QRect ThumbEndRect() const;
    QRect TrackStartRect() const;
    QRect TrackEndRect() const;
    // The value the pointer at APos stands for.
    double ValueAt(const QPoint& APos) const;
    TThumb Pressed() const { return FPressed; }

    QSize sizeHint() const override;

signals:
    void Changed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    QStyleOptionSlider Option(double APosition) const;
    QRect HandleRect(double APosition) const;
    void Notify();

    double FMin = 0, FMax = 10, FValue = 0, FValueMin = 0, FValueMax = 10;
    Qt::Orientation FOrientation = Qt::Horizontal;
    TThumb FPressed = TThumb::None;
    QColor FRangeColor{0x1f, 0x7a, 0xe0}, FOutsideColor{0xc9, 0xce, 0xd6}, FThumbColor{Qt::white},
        FThumbLineColor{0x59, 0x63, 0x6e};
};

} // namespace pxh
