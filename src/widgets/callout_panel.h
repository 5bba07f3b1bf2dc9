// A panel drawn as a speech bubble whose pointer aims at the control that opened it.
#pragma once

#include <QColor>
#include <QFrame>
#include <QPainterPath>

namespace pxh {

enum class TCalloutPointer { cpUp, cpDown };

// The bubble's outline in ASize: a rounded body and a pointer of APointerSize on the chosen side, its tip at
// APointerX (held inside the rounded corners).
QPainterPath CalloutPath(QSizeF ASize, TCalloutPointer APointer, qreal APointerX, qreal APointerSize = 8,
                         qreal ARadius = 6);

class TCalloutPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor FillColor MEMBER FFillColor)
    Q_PROPERTY(QColor LineColor MEMBER FLineColor)
public:
    static constexpr int PointerSize = 8;
    explicit TCalloutPanel(TCalloutPointer APointer, QWidget* AParent = nullptr);

    TCalloutPointer Pointer() const { return FPointer; }
    void SetPointerX(int AValue);
    int PointerX() const { return FPointerX; }
    // Places the panel so that its pointer's tip touches AAnchor's middle edge (in the parent's coordinates).
    void PointAt(const QRect& AAnchor);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    TCalloutPointer FPointer;
    int FPointerX = -1;
    QColor FFillColor{Qt::white}, FLineColor{0xc3, 0xca, 0xd4};
};

} // namespace pxh
