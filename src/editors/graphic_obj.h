// Annotation object base: points, the owner interface, the size tables and the shared protocol.
#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace pxh {

// The tool enumeration; each value is also the GraphicType of its class.
enum TGraphic : std::uint8_t {
    gtLine = 0,
    gtArrow = 1,
    gtPen = 2,
    gtRectangle = 3,
    gtEllipse = 4,
    gtTextBalloon = 5,
    gtCrop = 6,
    gtMarker = 7,
    gtBlur = 8,
    gtText = 9,
    gtNumber = 10,
    gtNone = 11,
    gtImage = 12,
};
// One past the highest tool value: the size of tables indexed by tool.
inline constexpr std::size_t GraphicCount = gtImage + 1;

// Size-dependent constants, indexed by Size - 1.
inline constexpr std::array<int, 3> LineWidths{2, 6, 20};
inline constexpr std::array<int, 3> FontSizes{13, 18, 40};
inline constexpr std::array<int, 3> MeasureFontSizes{13, 18, 40};
inline constexpr std::array<int, 3> ArrowHeadSizes{11, 19, 42};
inline constexpr std::array<int, 3> MarkerHalfHeights{8, 16, 32};
inline constexpr std::array<int, 3> TextMargins{5, 8, 15};
inline constexpr std::array<int, 3> TextMinWidths{15, 20, 25};
inline constexpr std::array<int, 3> CounterTailAngles{30, 30, 30};

// Half away from zero, the one rounding rule of the program.
inline int RoundAway(double AValue) {
    return static_cast<int>(std::lround(AValue));
}

struct TFloatPoint {
    float X = 0;
    float Y = 0;
    friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
    TFloatPoint operator+(const TFloatPoint& A_) const { return {X + A_.X, Y + A_.Y}; }
    TFloatPoint operator-(const TFloatPoint& A_) const { return {X - A_.X, Y - A_.Y}; }
    TFloatPoint Rounded() const { return {float(RoundAway(X)), float(RoundAway(Y))}; }
    QPointF ToQt() const { return {X, Y}; }
    static TFloatPoint FromQt(const QPointF& AP) { return {float(AP.x()), float(AP.y())}; }
};

// A point of the picture once the picture is scaled, and once it is cropped to ARect (held inside the crop);
// every kind moves its points and anchors this one way.
inline TFloatPoint ScaledPoint(TFloatPoint APoint, double AScaleX, double AScaleY) {
    return {float(RoundAway(APoint.X * AScaleX)), float(RoundAway(APoint.Y * AScaleY))};
}
inline TFloatPoint CroppedPoint(TFloatPoint APoint, const QRect& ARect) {
    return {float(RoundAway(std::clamp<double>(APoint.X - ARect.left(), 0, ARect.width()))),
            float(RoundAway(std::clamp<double>(APoint.Y - ARect.top(), 0, ARect.height())))};
}

// Edges as coordinates; Normalized swaps inverted edges. Contains is inclusive on all four edges.
struct TFloatRect {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
    static TFloatRect FromPoints(TFloatPoint A_, TFloatPoint AB) {
        return TFloatRect{A_.X, A_.Y, AB.X, AB.Y}.Normalized();
    }
    TFloatRect Normalized() const {
        return {std::min(Left, Right), std::min(Top, Bottom), std::max(Left, Right), std::max(Top, Bottom)};
    }
    TFloatRect Inflated(float ADx, float ADy) const {
        return {Left - ADx, Top - ADy, Right + ADx, Bottom + ADy};
    }
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    bool Contains(TFloatPoint AP) const {
        return AP.X >= Left && AP.X <= Right && AP.Y >= Top && AP.Y <= Bottom;
    }
    // Half-open containment as the toolkit's rectangles have it; an inverted rectangle contains nothing.
    bool ContainsExclusive(TFloatPoint AP) const {
        return AP.X >= Left && AP.X < Right && AP.Y >= Top && AP.Y < Bottom;
    }
    TFloatPoint Center() const { return {(Left + Right) / 2, (Top + Bottom) / 2}; }
    QRectF ToQt() const { return QRectF(QPointF(Left, Top), QPointF(Right, Bottom)); }
};

// What an annotation needs from the editor that owns it.
class IGraphicHost {
public:
    virtual ~IGraphicHost() = default;
    virtual double Zoom() const = 0;
    virtual double ScreenScale() const = 0;
    virtual QRgb ToolColor() const = 0;
    virtual int ToolSize() const = 0;
    virtual QSize BitmapSize() const = 0;
    // Always trimmed to the image.
    virtual TFloatPoint ClientToBitmap(const QPointF& AClient, bool AFloor) const = 0;
    virtual QPointF BitmapToClient(const TFloatPoint& ABitmap, bool AFloor) const = 0;
    // The modifier keys of the input event being handled.
    virtual Qt::KeyboardModifiers InputModifiers() const = 0;
};

// A growable list of points that reports changes, batched inside BeginUpdate / EndUpdate.
class TPointList {
public:
    std::function<void()> OnChange;

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // Checked: a read past the end throws std::out_of_range.
    const TFloatPoint& At(int AIndex) const;
    const TFloatPoint& operator[](int AIndex) const { return At(AIndex); }
    const std::vector<TFloatPoint>& Items() const { return FItems; }
    void Add(TFloatPoint APoint);
    void Insert(int AIndex, TFloatPoint APoint);
    void Delete(int AIndex);
    void Set(int AIndex, TFloatPoint APoint);
    void Clear();
    void Assign(const TPointList& ASource);
    void Assign(std::vector<TFloatPoint> APoints);
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    bool IsUpdating() const { return FUpdateCount > 0; }

private:
    void Changed();
    std::vector<TFloatPoint> FItems;
    int FUpdateCount = 0;
};

class TGraphicObj {
public:
    explicit TGraphicObj(IGraphicHost* AParent);
    TGraphicObj(const TGraphicObj&) = delete;
    TGraphicObj& operator=(const TGraphicObj&) = delete;
    virtual ~TGraphicObj();

    IGraphicHost* Parent() const { return FParent; }
    TPointList& PointList() { return FPointList; }
    const TPointList& PointList() const { return FPointList; }
    int PointCount() const { return FPointList.Count(); }
    TFloatPoint Point(int AIndex) const { return FPointList.At(AIndex); }

    TFloatPoint LastPoint() const { return FLastPoint; }
    virtual void SetLastPoint(TFloatPoint AValue) { FLastPoint = AValue; }
    TFloatPoint MovePoint() const { return FMovePoint; }
    void SetMovePoint(TFloatPoint AValue) { FMovePoint = AValue; }
    int ResizeKnot() const { return FResizeKnot; }
    void SetResizeKnot(int AValue) { FResizeKnot = AValue; }
    bool Completed() const { return FCompleted; }
    void SetCompleted(bool AValue) { FCompleted = AValue; }
    std::function<void(TGraphicObj&)> OnComplete;

    bool Selected() const { return FSelected; }
    virtual void SetSelected(bool AValue) { FSelected = AValue; }
    int Size() const { return FSize; }
    virtual void SetSize(int AValue);
    QString Text() const { return FText; }
    virtual void SetText(const QString& AValue) { FText = AValue; }
    QRgb Color() const { return FColor; }
    void SetColor(QRgb AValue) { FColor = AValue; }
    float TextScale() const { return FTextScale; }
    void SetTextScale(float AValue) { FTextScale = AValue; }

    virtual int PointsNeeded() const = 0;
    virtual TGraphic GraphicType() const = 0;
    TFloatRect BoundsRect() const { return GetBoundsRect(); }
    virtual TFloatRect GetBoundsRect() const;
    // Everything the object paints, line widths and heads aside: a tail or pointer reaches past the bounds.
    virtual TFloatRect CoveredRect() const { return GetBoundsRect().Normalized(); }

    // Copies the state, not Completed; kinds add every field that defines their shape and look.
    virtual void Assign(const TGraphicObj& ASource);
    // A new object of the same kind and owner holding this one's state (not completed).
    std::shared_ptr<TGraphicObj> Clone() const;

    virtual bool EmptyArea() const;
    virtual int PtNearKnot(const QPointF& AClient) const;
    virtual bool ContainsPoint(const QPointF& AClient) const;
    virtual void AddPoint(TFloatPoint APoint);
    virtual bool AfterComplete();
    virtual void DoComplete();
    virtual void Resize(TFloatPoint ANewPoint);
    virtual void TranslateScale(double AScale);
    // Scales x and y apart, for a picture resized without keeping its proportions.
    virtual void TranslateScaleXY(double AScaleX, double AScaleY);
    virtual void TranslateCursor(TFloatPoint ACursor);
    virtual void TranslateRect(const QRect& ARect);

    // Never throws: a failure is logged and the object is left (partly) undrawn, which PaintFailed tells
    // until the next paint.
    void Paint(QImage& ABitmap);
    bool PaintFailed() const { return FPaintFailed; }
    void PaintFrame(QImage& ABitmap);
    virtual void PaintKnots(QImage& ABitmap);
    void PaintKnot(float AX, float AY, QPainter& APainter) const;

    // What the editor asks of a kind instead of switching on it; the defaults suit a plain shape.
    // A text box the keyboard writes into while it is selected.
    virtual bool EditsText() const { return false; }
    // The editing keys of a text box; answers whether the key was used.
    virtual bool TextKeyDown(int, const QString&, Qt::KeyboardModifiers) { return false; }
    // Part of its text is selected (what Ctrl+C copies).
    virtual bool TextSelected() const { return false; }
    // An empty text box, which can be neither picked nor duplicated.
    virtual bool EmptyTextBox() const { return false; }
    // Removed when it is deselected with nothing written in it.
    virtual bool RemovedWhenLeftEmpty() const { return false; }
    // Painted into the layer under every other object (a blur works on the picture below it), so that a
    // change of this object changes that layer.
    virtual bool PaintsIntoBase() const { return false; }
    // Numbered among the objects of its kind; the numbers are derived again whenever one comes or goes.
    virtual bool NumberedInOrder() const { return false; }
    // Its release crops the picture to it; it never joins the list.
    virtual bool CropsOnRelease() const { return false; }
    // The area of a picture of size AImage that such an object cuts out: the frame it shows.
    virtual QRect CropArea(QSize) const { return {}; }
    // Alt on one of its handles changes how it resizes, so Alt+drag there does not duplicate it.
    virtual bool UsesAltOnHandles() const { return false; }
    // Drawn while the button is held and complete on its release (a freehand stroke).
    virtual bool CompletesOnRelease() const { return false; }
    // A click that does not drag, right after an object of this kind was selected, only ends that selection
    // and draws no new object.
    virtual bool ClickLeavesSelection() const { return false; }

    QString ClassName() const;
    // What the object holds in memory, for the history's accounting.
    virtual std::size_t ApproxBytes() const;
    // Objects alive in this process; tests use it to find leaks.
    static int LiveCount() { return FLiveCount.load(); }

protected:
    virtual void PrepareCanvas(QPainter& APainter) const;
    virtual void PrepareFrameCanvas(QPainter& APainter, int APass) const;
    virtual void DoPaint(QImage& ABitmap) = 0;
    virtual void PaintFrameShape(QPainter& APainter, int APass) = 0;

    // Parent shortcuts.
    double Zoom() const { return FParent->Zoom(); }
    double ScreenScale() const { return FParent->ScreenScale(); }
    QSize BitmapSize() const { return FParent->BitmapSize(); }
    bool KeyDown(Qt::KeyboardModifier AKey) const { return FParent->InputModifiers().testFlag(AKey); }
    TFloatPoint ClientToBitmap(const QPointF& AP, bool AFloor) const {
        return FParent->ClientToBitmap(AP, AFloor);
    }
    QPointF BitmapToClient(TFloatPoint AP, bool AFloor) const { return FParent->BitmapToClient(AP, AFloor); }
    int SizeIndex() const { return FSize - 1; }
    // Outline tolerance in bitmap pixels (rectangle, ellipse) or client pixels (counter).
    int HitTolerance() const;
    void RaiseComplete();

    float FTextScale = 1.0f;

private:
    IGraphicHost* FParent;
    TPointList FPointList;
    TFloatPoint FLastPoint;
    TFloatPoint FMovePoint;
    int FResizeKnot = -1;
    bool FCompleted = false;
    QString FText;
    QRgb FColor = 0xFF000000;
    int FSize = 1;
    bool FSelected = false;
    bool FPaintFailed = false;
    static std::atomic<int> FLiveCount;
};

using TGraphicObjPtr = std::shared_ptr<TGraphicObj>;

// The editor's z-ordered objects: index 0 is drawn first.
class TGraphicObjectList {
public:
    int Count() const { return int(FItems.size()); }
    const TGraphicObjPtr& At(int AIndex) const { return FItems.at(std::size_t(AIndex)); }
    const std::vector<TGraphicObjPtr>& Items() const { return FItems; }
    void Add(TGraphicObjPtr AObject) { FItems.push_back(std::move(AObject)); }
    void Insert(int AIndex, TGraphicObjPtr AObject);
    int IndexOf(const TGraphicObj* AObject) const;
    bool Contains(const TGraphicObj* AObject) const { return IndexOf(AObject) >= 0; }
    // Takes the object out of the list; the caller gets the reference.
    TGraphicObjPtr Extract(const TGraphicObj* AObject);
    void Delete(int AIndex);
    void Clear() { FItems.clear(); }
    // Calls AFunction on each object in order until it answers true; answers whether one did.
    bool ForEach(const std::function<bool(TGraphicObj&)>& AFunction) const;

private:
    std::vector<TGraphicObjPtr> FItems;
};

// One entry per kind, by tool value; AParent is not owned.
TGraphicObjPtr CreateGraphicObj(TGraphic AKind, IGraphicHost* AParent);
QString GraphicClassName(TGraphic AKind);

// The dashed black-on-white outline used for selections and guides, one pixel wide.
void DrawSelectionRect(QPainter& APainter, const QRectF& ARect);

} // namespace pxh
