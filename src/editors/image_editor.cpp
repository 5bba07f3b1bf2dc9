// The image editor control: input handling, whole-image operations and painting through the shared render.
#include "editors/image_editor.h"

#include "base/logger.h"
#include "editors/counter_objects.h"
#include "editors/text_objects.h"
#include "editors/tool_cursors.h"

#include <QApplication>
#include <QClipboard>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QWheelEvent>
#include <QWindow>
#include <cstring>

namespace pxh {

namespace {

constexpr int SmallInc = 5;
constexpr int LargeInc = 50;

// Copies AArea (inside both) of one picture into another of the same size and 32-bit format.
void CopyArea(QImage& ADest, const QImage& ASource, const QRect& AArea) {
    const std::size_t rowBytes = std::size_t(AArea.width()) * 4;
    for (int y = AArea.top(); y <= AArea.bottom(); ++y) {
        std::memcpy(ADest.scanLine(y) + std::size_t(AArea.left()) * 4,
                    ASource.constScanLine(y) + std::size_t(AArea.left()) * 4, rowBytes);
    }
}

bool IsTextKind(const TGraphicObj* AObject) {
    return AObject != nullptr &&
           (AObject->GraphicType() == gtText || AObject->GraphicType() == gtTextBalloon);
}

} // namespace

TImageEditor::TImageEditor(QWidget* AParent)
    : QWidget(AParent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    resize(305, 305);
    FView.SetClientSize(size());
}

TImageEditor::~TImageEditor() {
    // Objects keep a pointer to their host; none may call back while the editor goes.
    for (const TGraphicObjPtr& object : FList.Items()) {
        object->OnComplete = nullptr;
    }
    if (FGraphicObject) {
        FGraphicObject->OnComplete = nullptr;
    }
}

void TImageEditor::SetBitmap(const QImage& AImage) {
    FBitmap = AImage;
    BaseChanged();
    FView.SetBitmapSize(Bitmap().size());
    update();
}

void TImageEditor::SetBitmapPointer(QImage* APicture) {
    FBitmapPointer = APicture;
    BaseChanged();
    FView.SetBitmapSize(Bitmap().size());
    update();
}

void TImageEditor::ReplaceBitmap(const QImage& AImage) {
    // A new picture, never painted into, so that history records keep sharing the old one.
    EditedBitmap() = AImage;
    BaseChanged();
    FView.SetBitmapSize(Bitmap().size());
}

void TImageEditor::SetZoom(double AZoom) {
    SetZoomAt(AZoom, QPointF(width() / 2.0, height() / 2.0));
}

void TImageEditor::SetZoomAt(double AZoom, const QPointF& AAnchor) {
    FView.SetZoomAt(AZoom, AAnchor);
    update();
    if (OnScale) {
        OnScale();
    }
}

bool TImageEditor::SetZoomMin(double AValue) {
    if (!FView.SetZoomLow(AValue)) {
        return false;
    }
    SetZoom(FView.Zoom());
    return true;
}

bool TImageEditor::SetZoomMax(double AValue) {
    if (!FView.SetZoomHigh(AValue)) {
        return false;
    }
    SetZoom(FView.Zoom());
    return true;
}

void TImageEditor::Fit(TFitMode AMode) {
    if (Bitmap().isNull()) {
        return;
    }
    FView.Fit(AMode);
    update();
    if (OnScale) {
        OnScale();
    }
}

void TImageEditor::ScrollImage(int AH, int AV, bool ADoH, bool ADoV) {
    if (FView.ScrollImage(AH, AV, ADoH, ADoV)) {
        update();
    }
}

void TImageEditor::SetGraphic(TGraphic AValue) {
    if (DeselectAll()) {
        update();
    }
    FGraphic = AValue;
    UpdateCursorAtPointer();
}

void TImageEditor::SetToolColor(QRgb AValue) {
    if (AValue == FToolColor) {
        return;
    }
    FToolColor = AValue;
    for (const TGraphicObjPtr& object : FList.Items()) {
        if (object->Selected() && object->Completed() && object->Color() != AValue) {
            FHistory.Add(haObjectSnapshot, object);
            object->SetColor(AValue);
            FModified = true;
        }
    }
    update();
}

void TImageEditor::SetToolSize(int AValue) {
    AValue = std::clamp(AValue, 1, 3);
    if (AValue == FToolSize) {
        return;
    }
    FToolSize = AValue;
    for (const TGraphicObjPtr& object : FList.Items()) {
        if (object->Selected() && object->Completed() && object->Size() != AValue) {
            FHistory.Add(haObjectSnapshot, object);
            object->SetSize(AValue);
            FModified = true;
        }
    }
    UpdateCursorAtPointer();
    update();
}

TGraphicObj* TImageEditor::EditedText() const {
    TGraphicObj* selected = SelectedObject();
    return IsTextKind(selected) && !FGraphicObject ? selected : nullptr;
}

void TImageEditor::RaiseText() {
    FEditedText = EditedText();
    if (OnText) {
        OnText(EditedText());
    }
}

void TImageEditor::TextEditChanged() {
    if (!FTextQuiet && EditedText() != FEditedText) {
        RaiseText();
    }
}

TGraphicObj* TImageEditor::SelectedObject() const {
    for (const TGraphicObjPtr& object : FList.Items()) {
        if (object->Selected()) {
            return object.get();
        }
    }
    return nullptr;
}

void TImageEditor::ReAssignNumbers() {
    RenumberCounters(FList);
    if (FGraphicObject && FGraphicObject->GraphicType() == gtNumber &&
        !FList.Contains(FGraphicObject.get())) {
        int count = 0;
        for (const TGraphicObjPtr& object : FList.Items()) {
            count += object->GraphicType() == gtNumber ? 1 : 0;
        }
        static_cast<TGONumber&>(*FGraphicObject).SetNumber(count + 1);
    }
}

void TImageEditor::ApplyRecord(bool AUndo) {
    if (FLeftBtnPressed || FRightBtnPressed || FGraphicObject) {
        return;
    }
    THistoryRec* record = AUndo ? FHistory.Undo() : FHistory.Redo();
    if (record == nullptr) {
        return;
    }
    FModified = true;
    FGOFrame = nullptr;
    QImage picture = Bitmap();
    if (AUndo) {
        UndoRecord(*record, FList, picture);
    } else {
        RedoRecord(*record, FList, picture);
    }
    if (picture.size() != Bitmap().size() || picture.cacheKey() != Bitmap().cacheKey()) {
        ReplaceBitmap(picture);
    }
    // Restored shapes refresh what they derive from their points, so the next resize starts from them.
    for (const TGraphicObjPtr& object : FList.Items()) {
        object->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
        object->AfterComplete();
    }
    ReAssignNumbers();
    BaseChanged();
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    TextEditChanged();
    update();
}

void TImageEditor::Undo() {
    ApplyRecord(true);
}

void TImageEditor::Redo() {
    ApplyRecord(false);
}

void TImageEditor::DeleteSelected() {
    if (FLeftBtnPressed || FRightBtnPressed || SelectedObject() == nullptr) {
        return;
    }
    const TGraphicObjVector objects = FList.Items();
    FHistory.Add(haObjectDel, &objects);
    for (const TGraphicObjPtr& object : objects) {
        if (object->Selected()) {
            // Cleared directly: the removing deselect of an empty text box would record it a second time.
            object->TGraphicObj::SetSelected(false);
            FList.Extract(object.get());
            BaseChanged();
        }
    }
    FModified = true;
    ReAssignNumbers();
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    TextEditChanged();
    update();
}

void TImageEditor::DeleteAll() {
    if (FLeftBtnPressed || FRightBtnPressed || FList.Count() == 0) {
        return;
    }
    const TGraphicObjVector objects = FList.Items();
    FHistory.Add(haObjectDel, &objects, nullptr, THistoryTake::Every);
    for (const TGraphicObjPtr& object : objects) {
        object->TGraphicObj::SetSelected(false);
    }
    FList.Clear();
    FModified = true;
    BaseChanged();
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    TextEditChanged();
    update();
}

QImage TImageEditor::GetAsBitmap() {
    const std::lock_guard lock(FLock);
    if (!FBaseValid) {
        FBaseLayer = RenderBaseLayer(Bitmap(), FList);
        FBaseValid = true;
    }
    QImage result = FBaseLayer.copy();
    RenderOverBase(result, FList, {});
    return result;
}

void TImageEditor::PaintObjects(QImage& ABitmap) {
    const std::lock_guard lock(FLock);
    if (ABitmap.isNull()) {
        return;
    }
    QImage result = RenderBaseLayer(ABitmap, FList);
    RenderOverBase(result, FList, {});
    ABitmap = result.format() == ABitmap.format() ? result : result.convertToFormat(ABitmap.format());
}

void TImageEditor::EnlargeCanvas(QSize APicture) {
    const TEnlargement room = EnlargedCanvas(Bitmap().size(), APicture);
    const TGraphicObjVector objects = FList.Items();
    FHistory.Add(haFullSnapshot, &objects, &Bitmap(), THistoryTake::Every);
    QImage canvas(room.Size,
                  Bitmap().format() == QImage::Format_Invalid ? QImage::Format_RGB32 : Bitmap().format());
    canvas.fill(0xFFFFFFFF);
    {
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(room.Offset, Bitmap());
    }
    for (const TGraphicObjPtr& object : objects) {
        if (object->PointCount() > 0) {
            object->SetMovePoint(object->Point(0));
            object->TranslateCursor(
                {object->Point(0).X + float(room.Offset.x()), object->Point(0).Y + float(room.Offset.y())});
            object->AfterComplete();
        }
    }
    ReplaceBitmap(canvas);
}

bool TImageEditor::PasteImage(const QImage& APicture) {
    if (APicture.isNull() || FGraphicObject || Bitmap().isNull()) {
        return false;
    }
    const QSize image = Bitmap().size();
    if (APicture.width() > image.width() || APicture.height() > image.height()) {
        // Without a host to ask, or with no room for a larger canvas, the image keeps its size.
        const bool room = AllowedPictureSize(EnlargedCanvas(image, APicture.size()).Size);
        const TEnlargeAnswer answer =
            OnAskEnlarge && room ? OnAskEnlarge(APicture.size(), image) : TEnlargeAnswer::Keep;
        if (answer == TEnlargeAnswer::Cancel) {
            return false;
        }
        if (answer == TEnlargeAnswer::Enlarge) {
            EnlargeCanvas(APicture.size());
        }
    }
    DeselectAll();
    auto object = std::make_shared<TGOImage>(this);
    object->SetImage(APicture);
    const TFloatPoint centre = FView.ClientToBitmap(QPointF(width() / 2.0, height() / 2.0), true, false);
    object->AddPoint(
        {float(int(centre.X) - APicture.width() / 2), float(int(centre.Y) - APicture.height() / 2)});
    object->AfterComplete();
    object->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
    FList.Add(object);
    FHistory.Add(haObjectAdd, TGraphicObjPtr(object));
    SelectOnly(object.get());
    FModified = true;
    update();
    return true;
}

bool TImageEditor::PasteImage() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QImage picture =
        data != nullptr && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (picture.isNull()) {
        if (OnPasteFailed) {
            OnPasteFailed();
        }
        update();
        return false;
    }
    return PasteImage(picture);
}

void TImageEditor::CropImage(const QRect& ARect) {
    const QRect r = ARect.normalized().intersected(QRect(QPoint(0, 0), Bitmap().size()));
    if (r.isEmpty()) {
        return;
    }
    const TGraphicObjVector objects = FList.Items();
    FHistory.Add(haFullSnapshot, &objects, &Bitmap(), THistoryTake::Every);
    FModified = true;
    const QImage rendered = GetAsBitmap();
    for (const TGraphicObjPtr& object : objects) {
        object->TGraphicObj::SetSelected(false);
    }
    FList.Clear();
    ReplaceBitmap(rendered.copy(r).convertToFormat(Bitmap().format()));
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    update();
}

bool TImageEditor::ResizeImage(QSize ASize) {
    const QSize old = Bitmap().size();
    if (!AllowedPictureSize(ASize) || old.isEmpty() || FGraphicObject) {
        return false;
    }
    if (ASize == old) {
        return true;
    }
    // Made first, so that a failed allocation leaves picture, objects and history as they were.
    QImage scaled = Bitmap().scaled(ASize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return false;
    }
    const TGraphicObjVector objects = FList.Items();
    FHistory.Add(haFullSnapshot, &objects, &Bitmap(), THistoryTake::Every);
    FModified = true;
    const double fx = double(ASize.width()) / old.width();
    const double fy = double(ASize.height()) / old.height();
    for (const TGraphicObjPtr& object : objects) {
        object->TranslateScaleXY(fx, fy);
        object->AfterComplete();
    }
    ReplaceBitmap(scaled);
    update();
    return true;
}

TGraphicObj* TImageEditor::DuplicateSelectedObject(bool AOffset) {
    TGraphicObj* source = SelectedObject();
    if (source == nullptr) {
        return nullptr;
    }
    if (source->GraphicType() == gtText && source->Text().isEmpty()) {
        return source;
    }
    TGraphicObjPtr copy = source->Clone();
    copy->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
    // A copy is complete from the start, so that nothing visible is missing from the rendered picture.
    copy->AfterComplete();
    if (AOffset) {
        const TFloatRect b = source->BoundsRect();
        const QSize size = Bitmap().size();
        int dx = 0;
        if (b.Right + 5 < size.width()) {
            dx = 5;
        } else if (b.Left - 5 >= 0) {
            dx = -5;
        }
        int dy = 0;
        if (b.Bottom + 5 < size.height()) {
            dy = 5;
        } else if (dx == 0 && b.Top - 5 >= 0) {
            dy = -5;
        }
        copy->SetMovePoint(copy->Point(0));
        copy->TranslateCursor({copy->Point(0).X + float(dx), copy->Point(0).Y + float(dy)});
    }
    FList.Add(copy);
    FHistory.Add(haObjectAdd, copy);
    SelectOnly(copy.get());
    if (copy->GraphicType() == gtNumber) {
        ReAssignNumbers();
    }
    if (copy->GraphicType() == gtBlur) {
        BaseChanged();
    }
    FModified = true;
    update();
    return copy.get();
}

void TImageEditor::RemoveIfEmptyText(TGraphicObj& AObject) {
    if (!IsTextKind(&AObject) || !AObject.Text().isEmpty()) {
        return;
    }
    if (AObject.GraphicType() == gtTextBalloon && !static_cast<TGOText&>(AObject).AutoWidth()) {
        return;
    }
    const TGraphicObjPtr keep = FList.At(FList.IndexOf(&AObject));
    FHistory.Add(haObjectDel, keep);
    FList.Extract(&AObject);
}

void TImageEditor::SelectOnly(TGraphicObj* AObject) {
    const TGraphicObjVector objects = FList.Items();
    for (const TGraphicObjPtr& object : objects) {
        if (object.get() != AObject && object->Selected()) {
            object->SetSelected(false);
            RemoveIfEmptyText(*object);
        }
    }
    if (AObject != nullptr) {
        AObject->SetSelected(true);
    }
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    TextEditChanged();
}

bool TImageEditor::DeselectAll() {
    bool changed = false;
    const TGraphicObjVector objects = FList.Items();
    for (const TGraphicObjPtr& object : objects) {
        if (object->Selected()) {
            object->SetSelected(false);
            RemoveIfEmptyText(*object);
            changed = true;
        }
    }
    if (changed && OnObjectListChange) {
        OnObjectListChange();
    }
    TextEditChanged();
    return changed;
}

std::pair<int, int> TImageEditor::HitTest(const QPointF& AClient, Qt::KeyboardModifiers AModifiers) const {
    if (FGraphicObject) {
        return {-1, -1};
    }
    const bool bodies = FGraphic == gtNone || AModifiers.testAnyFlags(Qt::AltModifier | Qt::ControlModifier);
    int selectedIndex = -1;
    int selectedKnot = -1;
    for (int i = FList.Count() - 1; i >= 0; --i) {
        if (FList.At(i)->Selected()) {
            selectedIndex = i;
            selectedKnot = FList.At(i)->PtNearKnot(AClient);
            break;
        }
    }
    for (int i = FList.Count() - 1; i >= 0; --i) {
        TGraphicObj& object = *FList.At(i);
        const int knot = object.Selected() ? object.PtNearKnot(AClient) : -1;
        if (knot >= 0) {
            return {i, knot};
        }
        if (bodies && object.ContainsPoint(AClient)) {
            if (selectedKnot >= 0) {
                return {selectedIndex, selectedKnot};
            }
            return {i, -1};
        }
    }
    return {-1, -1};
}

TFloatPoint TImageEditor::ImagePoint(const QPointF& AClient) const {
    return FView.ClientToBitmap(AClient, true, true);
}

TFloatPoint TImageEditor::Clamped(TFloatPoint AP) const {
    const QSize size = Bitmap().size();
    return {std::clamp(AP.X, 0.0f, float(std::max(0, size.width() - 1))),
            std::clamp(AP.Y, 0.0f, float(std::max(0, size.height() - 1)))};
}

QRect TImageEditor::ClientRectOf(const TFloatRect& ARect) const {
    const double k = FView.ShownScale();
    const QPointF origin(FView.TopLeft().x() - FView.HScroll().Current,
                         FView.TopLeft().y() - FView.VScroll().Current);
    const TFloatRect r = ARect.Normalized();
    return QRectF(origin + QPointF(r.Left * k, r.Top * k),
                  origin + QPointF((r.Right + 1) * k, (r.Bottom + 1) * k))
        .toAlignedRect();
}

void TImageEditor::RepaintObject(const TFloatRect& AOld, const TFloatRect& ANew) {
    // Outlines, handles, shadows and arrow heads reach past the bounds; the margin covers the widest.
    const int margin = int(60 * std::max(1.0, FView.ShownScale()));
    update(ClientRectOf(AOld).united(ClientRectOf(ANew)).adjusted(-margin, -margin, margin, margin));
}

void TImageEditor::ObjectCompleted(TGraphicObj& AObject) {
    FModified = true;
    const bool isNew = FGraphicMode == TGraphicMode::New && !FList.Contains(&AObject);
    TGraphicObjPtr keep = FGraphicObject;
    if (isNew) {
        if (AObject.EmptyArea()) {
            // Cleared with the object, so that nothing reads it after it is gone.
            FGraphicObject.reset();
            update();
            return;
        }
        if (AObject.GraphicType() == gtCrop) {
            // The release crops to it.
            return;
        }
        if (keep.get() == &AObject) {
            FList.Add(keep);
        }
    }
    FGraphicObject.reset();
    if (FList.Contains(&AObject)) {
        AObject.AfterComplete();
        if (isNew) {
            // The notification below covers the text object this selects.
            FTextQuiet = true;
            SelectOnly(&AObject);
            FTextQuiet = false;
            FHistory.Add(haObjectAdd, FList.At(FList.IndexOf(&AObject)));
            if (AObject.GraphicType() == gtNumber) {
                ReAssignNumbers();
            }
        }
        if (AObject.GraphicType() == gtBlur) {
            BaseChanged();
        }
    }
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    RaiseText();
    update();
}

void TImageEditor::mousePressEvent(QMouseEvent* AEvent) {
    FModifiers = AEvent->modifiers();
    const QPointF pos = AEvent->position();
    FPointer = pos;
    if (AEvent->button() == Qt::MiddleButton) {
        return;
    }
    if (!FView.OverImage(pos)) {
        if (DeselectAll()) {
            update();
        }
        return;
    }
    // Objects may have changed since the last drag.
    FDragLayerFor = nullptr;
    FLeftBtnPressed = AEvent->button() == Qt::LeftButton;
    FRightBtnPressed = AEvent->button() == Qt::RightButton;
    if (FLeftBtnPressed && !FGraphicObject) {
        const auto [index, knot] = HitTest(QPointF(std::trunc(pos.x()), std::trunc(pos.y())), FModifiers);
        if (index >= 0 || FGraphic == gtNone) {
            if (index < 0) {
                if (DeselectAll()) {
                    update();
                }
            } else {
                TGraphicObjPtr object = FList.At(index);
                const bool emptyText = object->GraphicType() == gtText && object->Text().isEmpty();
                if (!emptyText) {
                    if (!object->Selected()) {
                        FGraphic = gtNone;
                        SelectOnly(object.get());
                    }
                    const bool shape =
                        object->GraphicType() == gtRectangle || object->GraphicType() == gtEllipse;
                    if (FModifiers.testFlag(Qt::AltModifier) && (knot < 0 || !shape)) {
                        TGraphicObj* copy = DuplicateSelectedObject(false);
                        object = FList.At(FList.IndexOf(copy));
                    }
                    FGraphicObject = object;
                    object->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
                    FHistory.Add(haObjectSnapshot, object);
                    object->SetCompleted(false);
                    if (knot < 0) {
                        FGraphicMode = TGraphicMode::Move;
                        object->SetMovePoint(ImagePoint(pos));
                    } else {
                        FGraphicMode = TGraphicMode::Resize;
                        object->SetResizeKnot(knot);
                        object->SetLastPoint(Clamped(ImagePoint(pos)));
                    }
                }
            }
        } else {
            const TGraphicObj* previous = SelectedObject();
            DeselectAll();
            FNewTextMove = previous != nullptr && previous->GraphicType() == gtTextBalloon;
            FGraphicMode = TGraphicMode::New;
            FGraphicObject = CreateGraphicObj(FGraphic, this);
            if (FGraphicObject) {
                FGraphicObject->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
                FGraphicObject->SetColor(FToolColor);
                FGraphicObject->SetSize(FToolSize);
                if (FGraphic == gtNumber) {
                    ReAssignNumbers();
                }
                FGraphicObject->AddPoint(ImagePoint(pos));
            }
        }
    }
    FSaveCursor = pos;
    update();
}

void TImageEditor::mouseMoveEvent(QMouseEvent* AEvent) {
    FModifiers = AEvent->modifiers();
    const QPointF pos = AEvent->position();
    const QPointF oldPointer = FPointer;
    FPointer = pos;
    try {
        if (FGraphicObject) {
            const TFloatRect before = FGraphicObject->BoundsRect();
            const TFloatPoint p = Clamped(ImagePoint(pos));
            switch (FGraphicMode) {
            case TGraphicMode::New:
                FNewTextMove = false;
                FGraphicObject->SetLastPoint(p);
                break;
            case TGraphicMode::Move:
                FGraphicObject->TranslateCursor(p);
                break;
            case TGraphicMode::Resize:
                FGraphicObject->Resize(p);
                break;
            }
            if (FGraphicObject->GraphicType() == gtBlur && FList.Contains(FGraphicObject.get())) {
                BaseChanged();
            }
            // A drawn shape grows from its first point to the pointer.
            TFloatRect after = FGraphicObject->BoundsRect();
            if (FGraphicMode == TGraphicMode::New && FGraphicObject->PointCount() > 0) {
                after = TFloatRect::FromPoints(FGraphicObject->Point(0), p);
                RepaintObject(before.Normalized(), after);
                RepaintObject(TFloatRect::FromPoints(FGraphicObject->Point(0), FGraphicObject->Point(0)),
                              after);
            } else {
                RepaintObject(before, after);
            }
        } else if (FRightBtnPressed) {
            const double divisor = FView.RawZoom() < 1 ? 500.0 : 100.0;
            SetZoom(FView.Zoom() + (FSaveCursor.y() - pos.y()) / divisor);
        } else if (FLeftBtnPressed && FGraphic == gtNone) {
            if (FView.Pan(FSaveCursor.toPoint(), pos.toPoint())) {
                update();
            }
        } else if (FGraphic == gtCrop) {
            const int k = int(std::ceil(FView.ShownScale())) + 2;
            update(QRect(int(oldPointer.x()) - k, 0, 2 * k, height()));
            update(QRect(0, int(oldPointer.y()) - k, width(), 2 * k));
            update(QRect(int(pos.x()) - k, 0, 2 * k, height()));
            update(QRect(0, int(pos.y()) - k, width(), 2 * k));
        } else {
            const auto [index, knot] = HitTest(pos, FModifiers);
            const int oldIndex = HitTest(oldPointer, FModifiers).first;
            // The hover frame follows the pointer.
            if (index != oldIndex) {
                if (oldIndex >= 0) {
                    RepaintObject(FList.At(oldIndex)->BoundsRect(), FList.At(oldIndex)->BoundsRect());
                }
                if (index >= 0) {
                    RepaintObject(FList.At(index)->BoundsRect(), FList.At(index)->BoundsRect());
                }
            }
            UpdateCursor(index, knot);
            FSaveCursor = pos;
            return;
        }
        UpdateCursorAtPointer();
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TImageEditor.MouseMove "));
    }
    FSaveCursor = pos;
}

void TImageEditor::FinishDrag(const QPointF& AClient, Qt::MouseButton AButton) {
    TGraphicObjPtr object = FGraphicObject;
    if (!object) {
        return;
    }
    const TFloatPoint p = ImagePoint(AClient);
    if (FGraphicMode == TGraphicMode::New) {
        if (AButton == Qt::RightButton) {
            FGraphicObject.reset();
            return;
        }
        const TGraphic kind = object->GraphicType();
        if (kind == gtCrop) {
            FGraphicObject.reset();
            // What the frame showed, normalised; the far edge may reach the width and height.
            const TFloatPoint a = object->Point(0);
            const QSize size = Bitmap().size();
            const TFloatPoint b{std::clamp(p.X, 0.0f, float(size.width())),
                                std::clamp(p.Y, 0.0f, float(size.height()))};
            const QRect r(QPoint(int(std::min(a.X, b.X)), int(std::min(a.Y, b.Y))),
                          QPoint(int(std::max(a.X, b.X)) - 1, int(std::max(a.Y, b.Y)) - 1));
            if (r.width() > 0 && r.height() > 0 && a.X != b.X && a.Y != b.Y) {
                CropImage(r);
            }
            RaiseText();
            return;
        }
        if (kind == gtPen || kind == gtMarker) {
            object->SetCompleted(true);
            ObjectCompleted(*object);
        } else if (kind == gtTextBalloon && object->LastPoint() == p && FNewTextMove) {
            FGraphicObject.reset();
        } else {
            object->SetLastPoint(Clamped(p));
            object->AddPoint(Clamped(p));
        }
    } else {
        if (object->GraphicType() == gtPen || object->GraphicType() == gtMarker) {
            object->SetCompleted(true);
        }
        object->DoComplete();
    }
    // Whatever the object did, no drag outlives its release.
    if (FGraphicObject == object) {
        FGraphicObject.reset();
        if (!object->Completed()) {
            object->AfterComplete();
        }
    }
}

void TImageEditor::mouseReleaseEvent(QMouseEvent* AEvent) {
    FModifiers = AEvent->modifiers();
    FPointer = AEvent->position();
    if (AEvent->button() == Qt::MiddleButton) {
        SetZoom(1);
        return;
    }
    FLeftBtnPressed = false;
    FRightBtnPressed = false;
    // A release always ends the drag, whatever scrolling is pending.
    FinishDrag(AEvent->position(), AEvent->button());
    FSaveCursor = AEvent->position();
    UpdateCursorAtPointer();
    update();
}

void TImageEditor::wheelEvent(QWheelEvent* AEvent) {
    FModifiers = AEvent->modifiers();
    // Alt+wheel may come on the horizontal axis.
    const int delta = AEvent->angleDelta().y() != 0 ? AEvent->angleDelta().y() : AEvent->angleDelta().x();
    const TScroll& h = FView.HScroll();
    const TScroll& v = FView.VScroll();
    if (FModifiers.testFlag(Qt::ShiftModifier)) {
        delta > 0 ? ZoomIncRange() : ZoomDecRange();
    } else if (FModifiers.testFlag(Qt::AltModifier)) {
        ScrollImage(h.Current + (delta > 0 ? -LargeInc : LargeInc), 0, true, false);
    } else if (FModifiers.testFlag(Qt::ControlModifier) && FList.Count() >= 2) {
        TGraphicObj* target = FGOFrame;
        if (target == nullptr) {
            const auto [index, knot] = HitTest(AEvent->position(), FModifiers);
            target = index >= 0 ? FList.At(index).get() : nullptr;
        }
        if (target == nullptr) {
            AEvent->ignore();
            return;
        }
        FGOFrame = target;
        const int index = FList.IndexOf(target);
        const int to = std::clamp(index + (delta > 0 ? 1 : -1), 0, FList.Count() - 1);
        if (to != index) {
            TGraphicObjPtr keep = FList.Extract(target);
            FList.Insert(to, keep);
            FModified = true;
            BaseChanged();
        }
    } else {
        ScrollImage(0, v.Current + (delta > 0 ? -LargeInc : LargeInc), false, true);
    }
    AEvent->accept();
    update();
}

void TImageEditor::MoveSelected(int ADX, int ADY) {
    TGraphicObj* object = SelectedObject();
    if (object == nullptr || object->PointCount() == 0) {
        return;
    }
    const TFloatRect before = object->BoundsRect();
    object->SetMovePoint(object->Point(0));
    object->TranslateCursor({object->Point(0).X + float(ADX), object->Point(0).Y + float(ADY)});
    object->AfterComplete();
    if (object->GraphicType() == gtBlur) {
        BaseChanged();
    }
    FModified = true;
    RepaintObject(before, object->BoundsRect());
}

void TImageEditor::ProcessKeyDown(QKeyEvent* AEvent) {
    const int key = AEvent->key();
    const Qt::KeyboardModifiers mods = AEvent->modifiers();
    FModifiers = mods;
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt) {
        return;
    }
    UpdateCursorAtPointer();
    TGraphicObj* selected = SelectedObject();
    if (IsTextKind(selected) && !mods.testFlag(Qt::AltModifier) &&
        static_cast<TGOText*>(selected)->KeyDown(key, AEvent->text(), mods)) {
        update();
        return;
    }
    if (AEvent->matches(QKeySequence::Paste)) {
        // Only a picture on the clipboard makes Ctrl+V the editor's.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        if (data != nullptr && data->hasImage()) {
            PasteImage();
            return;
        }
        AEvent->ignore();
        return;
    }
    // Typed characters stand for keys whose code differs between layouts.
    const QString text = AEvent->text();
    int mapped = key;
    if (text == QStringLiteral("/")) {
        mapped = Qt::Key_Slash;
    } else if (text == QStringLiteral("+")) {
        mapped = Qt::Key_Plus;
    } else if (text == QStringLiteral("-")) {
        mapped = Qt::Key_Minus;
    } else if (text == QStringLiteral("*")) {
        mapped = Qt::Key_Asterisk;
    } else if (text == QStringLiteral("]") || text == QString(QChar(0x44A)) ||
               text == QString(QChar(0x42A))) {
        mapped = Qt::Key_BracketRight;
    } else if (text == QStringLiteral("[") || text == QString(QChar(0x445)) ||
               text == QString(QChar(0x425))) {
        mapped = Qt::Key_BracketLeft;
    }
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool shift = mods.testFlag(Qt::ShiftModifier);
    const bool alt = mods.testFlag(Qt::AltModifier);
    const TScroll& h = FView.HScroll();
    const TScroll& v = FView.VScroll();
    switch (mapped) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (FGraphicObject) {
            FGraphicObject->DoComplete();
        } else if (ctrl && selected != nullptr) {
            DeselectAll();
        }
        break;
    case Qt::Key_PageUp:
        ctrl ? ScrollImage(h.Current - LargeInc, 0, true, false)
             : ScrollImage(0, v.Current - LargeInc, false, true);
        break;
    case Qt::Key_PageDown:
        ctrl ? ScrollImage(h.Current + LargeInc, 0, true, false)
             : ScrollImage(0, v.Current + LargeInc, false, true);
        break;
    case Qt::Key_Home:
        ctrl ? ScrollImage(h.Min, 0, true, false) : ScrollImage(0, v.Min, false, true);
        break;
    case Qt::Key_End:
        ctrl ? ScrollImage(h.Max, 0, true, false) : ScrollImage(0, v.Max, false, true);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int dx = mapped == Qt::Key_Left ? -1 : mapped == Qt::Key_Right ? 1 : 0;
        const int dy = mapped == Qt::Key_Up ? -1 : mapped == Qt::Key_Down ? 1 : 0;
        if (ctrl) {
            const int step = shift ? LargeInc : SmallInc;
            ScrollImage(h.Current + dx * step, v.Current + dy * step, dx != 0, dy != 0);
        } else if (selected != nullptr && (!IsTextKind(selected) || alt)) {
            const int step = shift ? 10 : 1;
            FHistory.Add(haObjectSnapshot, FList.At(FList.IndexOf(selected)));
            MoveSelected(dx * step, dy * step);
        }
        break;
    }
    case Qt::Key_Delete:
        DeleteSelected();
        break;
    case Qt::Key_Asterisk:
        Fit(TFitMode::Best);
        break;
    case Qt::Key_Plus:
        FView.ZoomInc();
        SetZoom(FView.Zoom());
        break;
    case Qt::Key_Minus:
        FView.ZoomDec();
        SetZoom(FView.Zoom());
        break;
    case Qt::Key_Slash:
        SetZoom(1);
        break;
    case Qt::Key_BracketRight:
    case Qt::Key_BracketLeft:
        if (selected != nullptr) {
            const int index = FList.IndexOf(selected);
            const int to =
                std::clamp(index + (mapped == Qt::Key_BracketRight ? 1 : -1), 0, FList.Count() - 1);
            if (to != index) {
                TGraphicObjPtr keep = FList.Extract(selected);
                FList.Insert(to, keep);
                FModified = true;
                BaseChanged();
            }
        }
        break;
    default:
        if (ctrl && key >= Qt::Key_0 && key <= Qt::Key_9) {
            SetZoom(std::max(1, key - Qt::Key_0));
        }
        break;
    }
    update();
}

void TImageEditor::keyPressEvent(QKeyEvent* AEvent) {
    ProcessKeyDown(AEvent);
}

void TImageEditor::ProcessKeyUp(QKeyEvent* AEvent) {
    FModifiers = AEvent->modifiers();
    FGOFrame = nullptr;
    UpdateCursorAtPointer();
    update();
}

void TImageEditor::keyReleaseEvent(QKeyEvent* AEvent) {
    ProcessKeyUp(AEvent);
}

void TImageEditor::focusInEvent(QFocusEvent* AEvent) {
    QWidget::focusInEvent(AEvent);
    FActive = true;
    UpdateCursorAtPointer();
    if (OnActiveChange) {
        OnActiveChange();
    }
}

void TImageEditor::enterEvent(QEnterEvent* AEvent) {
    QWidget::enterEvent(AEvent);
    FPointer = AEvent->position();
    UpdateCursorAtPointer();
}

void TImageEditor::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    UpdateScale();
}

void TImageEditor::UpdateCursor(int AIndex, int AKnot) {
    if (FLeftBtnPressed) {
        return;
    }
    if (AIndex >= 0 || FGraphicObject) {
        FToolCursorShown = false;
        setCursor(AKnot >= 0                                                ? Qt::SizeAllCursor
                  : FModifiers.testFlag(Qt::AltModifier) && !FGraphicObject ? Qt::DragCopyCursor
                                                                            : Qt::PointingHandCursor);
        return;
    }
    if (FView.OverImage(FPointer) && FGraphic != gtNone) {
        const std::optional<TToolCursorArt> art = ToolCursorArt(FGraphic, FToolSize);
        const QString name = art ? art->Name : QString::number(int(FGraphic));
        // Loaded only when the artwork changes; the display scale is part of what is loaded.
        if (name.compare(FToolCursorName, Qt::CaseInsensitive) != 0 || FToolCursorScale != FView.Scale()) {
            FToolCursor = ToolCursor(FGraphic, FToolSize, FView.Scale());
            FToolCursorName = name;
            FToolCursorScale = FView.Scale();
            FToolCursorShown = false;
        }
        if (!FToolCursorShown) {
            setCursor(FToolCursor);
            FToolCursorShown = true;
        }
        return;
    }
    FToolCursorShown = false;
    setCursor(Qt::ArrowCursor);
}

void TImageEditor::UpdateCursorAtPointer() {
    const auto [index, knot] = FPointer.x() >= 0 ? HitTest(FPointer, FModifiers) : std::pair{-1, -1};
    UpdateCursor(index, knot);
}

void TImageEditor::Pinch(int ASteps, const QPointF& AAt) {
    for (; ASteps > 0; --ASteps) {
        SetZoomAt(pxh::ZoomIncRange(FView.Zoom()), AAt);
    }
    for (; ASteps < 0; ++ASteps) {
        SetZoomAt(pxh::ZoomDecRange(FView.Zoom()), AAt);
    }
}

bool TImageEditor::event(QEvent* AEvent) {
    switch (AEvent->type()) {
    case QEvent::NativeGesture: {
        auto* gesture = static_cast<QNativeGestureEvent*>(AEvent);
        if (gesture->gestureType() == Qt::BeginNativeGesture) {
            FPinch.Begin();
        } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The value is the change of scale since the last event.
            Pinch(FPinch.Feed(1.0 + gesture->value()), gesture->position());
        }
        AEvent->accept();
        return true;
    }
    case QEvent::Gesture: {
        auto* event = static_cast<QGestureEvent*>(AEvent);
        if (auto* pinch = static_cast<QPinchGesture*>(event->gesture(Qt::PinchGesture))) {
            if (pinch->state() == Qt::GestureStarted) {
                FPinch.Begin();
            } else if (pinch->state() == Qt::GestureUpdated &&
                       pinch->changeFlags().testFlag(QPinchGesture::ScaleFactorChanged)) {
                Pinch(FPinch.Feed(pinch->scaleFactor()), mapFromGlobal(pinch->centerPoint()));
            }
            event->accept(pinch);
            return true;
        }
        break;
    }
    case QEvent::ScreenChangeInternal:
        UpdateScale();
        break;
    default:
        break;
    }
    return QWidget::event(AEvent);
}

void TImageEditor::UpdateScale() {
    const QWindow* handle = window() != nullptr ? window()->windowHandle() : nullptr;
    const double scale = handle != nullptr ? handle->devicePixelRatio() : devicePixelRatioF();
    if (scale != FView.Scale()) {
        FView.SetScale(scale);
        BaseChanged();
        update();
    }
}

void TImageEditor::resizeEvent(QResizeEvent*) {
    UpdateScale();
    FView.SetClientSize(size());
}

QRect TImageEditor::PaintArea(const TGraphicObj& AObject) const {
    // Room for line widths, heads, shadows, handles and counters around the bounds.
    const int margin = RoundAway(96 * std::max(1.0, FView.Scale()));
    const TFloatRect b = AObject.BoundsRect().Normalized();
    return QRectF(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom))
        .toAlignedRect()
        .adjusted(-margin, -margin, margin, margin);
}

void TImageEditor::RenderWorkingCopy() {
    RenderWorkingCopy(QRect());
}

void TImageEditor::RenderWorkingCopy(const QRect& AArea) {
    const std::lock_guard lock(FLock);
    if (Bitmap().isNull()) {
        FMemoryBitmap = QImage();
        return;
    }
    if (!FBaseValid) {
        FBaseLayer = RenderBaseLayer(Bitmap(), FList);
        FBaseValid = true;
    }
    TRenderDecorations decorations;
    decorations.Selection = true;
    decorations.InProgress =
        FGraphicObject && !FList.Contains(FGraphicObject.get()) ? FGraphicObject.get() : nullptr;
    if (FGOFrame != nullptr) {
        decorations.Hover = FGOFrame;
    } else if (FPointer.x() >= 0) {
        const auto [index, knot] = HitTest(FPointer, FModifiers);
        decorations.Hover = index >= 0 ? FList.At(index).get() : nullptr;
    }
    if (FGraphic == gtCrop && !FGraphicObject && FView.OverImage(FPointer)) {
        decorations.CrossHair = true;
        decorations.CrossHairAt = ImagePoint(FPointer);
    }
    // A dragged object repaints over a layer of everything below it, kept for the whole drag. A blur
    // changes the layer under it, so it is drawn in full.
    const TGraphicObj* dragged = FGraphicObject.get();
    const int draggedIndex = dragged != nullptr ? FList.IndexOf(dragged) : -1;
    const int below = dragged == nullptr ? -1 : draggedIndex >= 0 ? draggedIndex : FList.Count();
    // A paint needs only the area it shows; objects that cannot reach into it are left out. The rest of the
    // working copy is then stale, which nothing shows.
    const QRect whole = FBaseLayer.rect();
    const QRect area = AArea.isNull() ? whole : AArea.intersected(whole);
    const bool partial = area != whole && FMemoryBitmap.size() == whole.size() &&
                         FMemoryBitmap.format() == FBaseLayer.format();
    if (dragged == nullptr || dragged->GraphicType() == gtBlur) {
        FDragLayer = QImage();
        FDragScratch = QImage();
        FDragLayerFor = nullptr;
        if (!partial) {
            // Into the buffer of the last paint when it fits: a fresh one costs its page faults each time.
            if (FMemoryBitmap.size() == whole.size() && FMemoryBitmap.format() == FBaseLayer.format()) {
                CopyArea(FMemoryBitmap, FBaseLayer, whole);
            } else {
                FMemoryBitmap = FBaseLayer.copy();
            }
            RenderOverBase(FMemoryBitmap, FList, decorations);
            return;
        }
        CopyArea(FMemoryBitmap, FBaseLayer, area);
        for (const TGraphicObjPtr& object : FList.Items()) {
            if (object->GraphicType() != gtBlur && PaintArea(*object).intersects(area)) {
                PaintListedObject(*object, FMemoryBitmap, true);
            }
        }
        PaintDecorations(FMemoryBitmap, FList, decorations);
        return;
    }
    bool fresh = false;
    if (FDragLayerFor != dragged || FDragLayerCount != FList.Count() || FDragLayer.isNull()) {
        fresh = true;
        FDragLayer = FBaseLayer.copy();
        PaintObjectRange(FDragLayer, FList, 0, below, true);
        FDragLayerFor = dragged;
        FDragLayerCount = FList.Count();
    }
    const QRect current = draggedIndex >= 0 ? PaintArea(*dragged) : QRect();
    if (!fresh && draggedIndex < 0 && partial) {
        // An object being drawn lies above everything: the layer under it, then the object.
        CopyArea(FMemoryBitmap, FDragLayer, area);
        PaintDecorations(FMemoryBitmap, FList, decorations);
        return;
    }
    const bool incremental = !fresh && draggedIndex >= 0 && SelectedObject() == dragged &&
                             FMemoryBitmap.size() == FDragLayer.size() && !FDragPrevRect.isNull();
    if (!incremental) {
        FMemoryBitmap = FDragLayer.copy();
        PaintObjectRange(FMemoryBitmap, FList, below, FList.Count(), true);
        PaintDecorations(FMemoryBitmap, FList, decorations);
        FDragPrevRect = current;
        return;
    }
    // Only the old and new area changes. It is rebuilt on a scratch copy: the layer below, then the dragged
    // object and every object above that reaches into the area, painted whole; only the area is taken over,
    // so what those objects paint outside it does not matter.
    const QRect changed = FDragPrevRect.united(current).intersected(FMemoryBitmap.rect());
    if (FDragScratch.size() != FDragLayer.size() || FDragScratch.format() != FDragLayer.format()) {
        FDragScratch = QImage(FDragLayer.size(), FDragLayer.format());
    }
    CopyArea(FDragScratch, FDragLayer, changed);
    for (int i = draggedIndex; i < FList.Count(); ++i) {
        TGraphicObj& object = *FList.At(i);
        if (object.GraphicType() != gtBlur && (i == draggedIndex || PaintArea(object).intersects(changed))) {
            PaintListedObject(object, FDragScratch, true);
        }
    }
    CopyArea(FMemoryBitmap, FDragScratch, changed);
    PaintDecorations(FMemoryBitmap, FList, decorations);
    FDragPrevRect = current;
}

void TImageEditor::paintEvent(QPaintEvent* AEvent) {
    FLastPaintRegion = AEvent->region();
    QPainter painter(this);
    painter.fillRect(AEvent->rect(), palette().window());
    if (Bitmap().isNull()) {
        return;
    }
    const double k = FView.ShownScale();
    const QPointF origin(FView.TopLeft().x() - FView.HScroll().Current,
                         FView.TopLeft().y() - FView.VScroll().Current);
    // The image pixels under the repainted rectangle, with a margin for smoothing's neighbours.
    const QRectF shown((AEvent->rect().left() - origin.x()) / k, (AEvent->rect().top() - origin.y()) / k,
                       AEvent->rect().width() / k, AEvent->rect().height() / k);
    RenderWorkingCopy(shown.toAlignedRect().adjusted(-2, -2, 2, 2));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FView.RawZoom() < 2 && FView.Scale() == 1);
    const QRectF target(origin, QSizeF(FMemoryBitmap.width() * k, FMemoryBitmap.height() * k));
    // Only the source pixels under the repainted region are scaled.
    const QRectF dirty = QRectF(AEvent->rect()).intersected(target);
    if (dirty.isEmpty()) {
        return;
    }
    const QRectF source((dirty.left() - origin.x()) / k, (dirty.top() - origin.y()) / k, dirty.width() / k,
                        dirty.height() / k);
    painter.drawImage(dirty, FMemoryBitmap, source);
}

} // namespace pxh
