// The image editor control: the picture and its objects, zoom, selection, undo, whole-image commands and
// painting.
#include "editors/image_editor.h"

#include "editors/counter_object.h"
#include "editors/editor_arrangement.h"
#include "editors/image_commands.h"
#include "editors/kind_registry.h"
#include "editors/tool_cursors.h"

#include <QPaintEvent>
#include <QPainter>
#include <QWindow>

namespace pxh {

TImageEditor::TImageEditor(QWidget* AParent)
    : QWidget(AParent) {
    // Strong focus lets keys reach the editor; mouse tracking gives hover, cursor and crosshair
    // updates with no button held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // paintEvent fills its whole rectangle itself, so nothing needs erasing behind it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    grabGesture(Qt::PinchGesture);
    resize(305, 305);
    // The view needs the client size before any zoom or fit is worked out.
    FView.SetClientSize(size());
}

TImageEditor::~TImageEditor() {
    // Objects keep a pointer to their host; none may call back while the editor goes.
    for (const TGraphicObjPtr& object : FList.Items()) {
        object->OnComplete = nullptr;
    }
    // The object being drawn may not be listed yet, so its callback is cleared on its own.
    if (FGraphicObject) {
        FGraphicObject->OnComplete = nullptr;
    }
}

void TImageEditor::SetBitmap(const QImage& AImage) {
    // Stores the editor's own copy; the view then learns the size that Bitmap() answers, so zoom
    // and scroll limits follow.
    FBitmap = AImage;
    BaseChanged();
    FView.SetBitmapSize(Bitmap().size());
    update();
}

void TImageEditor::SetBitmapPointer(QImage* APicture) {
    // Only the pointer is stored, so APicture has to outlive its use here.
    FBitmapPointer = APicture;
    BaseChanged();
    FView.SetBitmapSize(Bitmap().size());
    update();
}

void TImageEditor::ReplaceBitmap(const QImage& AImage) {
    // A new picture, never painted into, so that history records keep sharing the old one.
    EditedBitmap() = AImage;
    // Unlike SetBitmap it does not repaint; callers call update when they are done.
    BaseChanged();
    FView.SetBitmapSize(Bitmap().size());
}

void TImageEditor::SetZoom(double AZoom) {
    // Zooms about the middle of the control.
    SetZoomAt(AZoom, QPointF(width() / 2.0, height() / 2.0));
}

void TImageEditor::SetZoomAt(double AZoom, const QPointF& AAnchor) {
    FView.SetZoomAt(AZoom, AAnchor);
    update();
    // OnScale is told after every zoom change.
    if (OnScale) {
        OnScale();
    }
}

bool TImageEditor::SetZoomMin(double AValue) {
    if (!FView.SetZoomLow(AValue)) {
        return false;
    }
    // Applies the current zoom again, so the view and OnScale see it against the new limit; false
    // when the view refuses the value.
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
    // Nothing to fit without a picture.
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
    // Repaints only when the view reports that it scrolled.
    if (FView.ScrollImage(AH, AV, ADoH, ADoV)) {
        update();
    }
}

void TImageEditor::SetGraphic(TGraphic AValue) {
    // Switching tools deselects everything, which can remove an empty text box; the repaint runs
    // only when some selection changed.
    if (DeselectAll()) {
        update();
    }
    FGraphic = AValue;
    UpdateCursorAtPointer();
}

void TImageEditor::SetToolColor(QRgb AValue) {
    // An equal colour changes nothing. Otherwise each selected, completed object of another colour
    // gets its own snapshot first, so each recolouring can be undone alone; an object still being
    // drawn is skipped.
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
    // Kept within 1 to 3, so 5 becomes 3 and 0 becomes 1; the cursor follows, since its artwork
    // depends on the size.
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
    // The first selected object counts, and only while it edits text and nothing is being drawn.
    return selected != nullptr && selected->EditsText() && !FGraphicObject ? selected : nullptr;
}

void TImageEditor::RaiseText() {
    // Remembers the text handed out, so TextEditChanged can tell whether it changed; a typing
    // object other than it is forgotten.
    FEditedText = EditedText();
    if (FEditedText != FTypingObject) {
        FTypingObject = nullptr;
    }
    if (OnText) {
        OnText(EditedText());
    }
}

void TImageEditor::TextEditChanged() {
    // FTextQuiet holds the notification back while ObjectCompleted selects, since that method
    // raises it itself afterwards.
    if (!FTextQuiet && EditedText() != FEditedText) {
        RaiseText();
    }
}

TGraphicObj* TImageEditor::FrameObject() const {
    // The frame is held weakly and counts only while it is alive and still listed, so a removed
    // object is not treated as the frame.
    const TGraphicObjPtr frame = FGOFrame.lock();
    return frame && FList.Contains(frame.get()) ? frame.get() : nullptr;
}

TGraphicObj* TImageEditor::SelectedObject() const {
    // Answers the first selected object in list order, or null.
    for (const TGraphicObjPtr& object : FList.Items()) {
        if (object->Selected()) {
            return object.get();
        }
    }
    return nullptr;
}

void TImageEditor::ReAssignNumbers() {
    RenumberCounters(FList);
    // A counter still being drawn is not listed yet, so it is numbered apart from the others.
    if (FGraphicObject && !FList.Contains(FGraphicObject.get())) {
        NumberDrawnCounter(FList, *FGraphicObject);
    }
}

void TImageEditor::ApplyRecord(bool AUndo) {
    // Undo and redo wait while a mouse button is held or an object is being drawn.
    if (FLeftBtnPressed || FRightBtnPressed || FGraphicObject) {
        return;
    }
    THistoryRec* record = AUndo ? FHistory.Undo() : FHistory.Redo();
    if (record == nullptr) {
        return;
    }
    FModified = true;
    FGOFrame.reset();
    FTypingObject = nullptr;
    // A local copy that the record functions may replace; it is compared with the shown picture
    // afterwards.
    QImage picture = Bitmap();
    if (AUndo) {
        UndoRecord(*record, FList, picture);
    } else {
        RedoRecord(*record, FList, picture);
    }
    // A different size or cache key means the record put another picture in; otherwise the shown
    // picture stays as it is.
    if (picture.size() != Bitmap().size() || picture.cacheKey() != Bitmap().cacheKey()) {
        ReplaceBitmap(picture);
    }
    // Every listed object gets the editor's completion callback again, including objects that came
    // back from a record.
    for (const TGraphicObjPtr& object : FList.Items()) {
        object->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
    }
    // Shapes are refreshed before the counters are renumbered and the base is marked changed.
    RefreshRestored(FList);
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
    // The list form with the default filter takes only the selected objects and records their
    // indices in the full list, before any extraction shifts them.
    FHistory.Add(haObjectDel, &objects);
    // Runs over the copy, because Extract changes FList.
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
    // Every takes unselected objects too, so that undo brings back the whole list.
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

std::optional<TGraphicObjectList> TImageEditor::FinishedList() const {
    // Only a drawing already in the list and not yet completed needs this; otherwise callers
    // render FList as it is.
    if (!FGraphicObject || FGraphicObject->Completed() || !FList.Contains(FGraphicObject.get())) {
        return std::nullopt;
    }
    TGraphicObjectList finished;
    for (const TGraphicObjPtr& object : FList.Items()) {
        if (object != FGraphicObject) {
            finished.Add(object);
            continue;
        }
        // A copy, so that the drag goes on undisturbed.
        TGraphicObjPtr copy = object->Clone();
        copy->SetCompleted(true);
        finished.Add(copy);
    }
    return finished;
}

QImage TImageEditor::GetAsBitmap() {
    const std::lock_guard lock(FLock);
    if (const std::optional<TGraphicObjectList> finished = FinishedList()) {
        QImage result = RenderBaseLayer(Bitmap(), *finished);
        RenderOverBase(result, *finished, {});
        return result;
    }
    // Without such a drawing, the working base layer is copied, so painting over it does not touch
    // the kept layer.
    QImage result = FRender.BaseLayer(Bitmap(), FList).copy();
    RenderOverBase(result, FList, {});
    return result;
}

std::optional<QImage> TImageEditor::PictureToPublish() {
    const std::lock_guard lock(FLock);
    const std::optional<TGraphicObjectList> finished = FinishedList();
    const TGraphicObjectList& list = finished ? *finished : FList;
    // Rendered afresh: a layer kept from an earlier paint would not tell whether its blurs succeeded.
    QImage result = RenderBaseLayer(Bitmap(), list);
    RenderOverBase(result, list, {});
    // Nothing is answered when the render is null or the PaintFailed check over the list holds.
    if (result.isNull() || list.ForEach([](TGraphicObj& AObject) { return AObject.PaintFailed(); })) {
        return std::nullopt;
    }
    return result;
}

void TImageEditor::PaintObjects(QImage& ABitmap) {
    const std::lock_guard lock(FLock);
    if (ABitmap.isNull()) {
        return;
    }
    const std::optional<TGraphicObjectList> finished = FinishedList();
    const TGraphicObjectList& list = finished ? *finished : FList;
    QImage result = RenderBaseLayer(ABitmap, list);
    RenderOverBase(result, list, {});
    // Brought back to the caller's format when the render produced another.
    ABitmap = result.format() == ABitmap.format() ? result : result.convertToFormat(ABitmap.format());
}

void TImageEditor::CropImage(const QRect& ARect) {
    // Normalized and clipped to the picture: on a 100x100 picture, a rectangle at (-10, -10) of
    // size 50x50 becomes (0, 0) of size 40x40. An empty result crops nothing and records nothing.
    const QRect r = ARect.normalized().intersected(QRect(QPoint(0, 0), Bitmap().size()));
    if (r.isEmpty()) {
        return;
    }
    FModified = true;
    // The render is GetAsBitmap, so drawn objects stay in the cropped pixels; CropCommand empties
    // the list.
    ReplaceBitmap(CropCommand(FHistory, FList, Bitmap(), r, [this] { return GetAsBitmap(); }));
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    update();
}

bool TImageEditor::ResizeImage(QSize ASize) {
    const QSize old = Bitmap().size();
    // Refused while drawing, for sizes AllowedPictureSize rejects, and for an empty picture, whose
    // zero width ResizeCommand would divide by.
    if (!AllowedPictureSize(ASize) || old.isEmpty() || FGraphicObject) {
        return false;
    }
    // The same size succeeds without recording a step.
    if (ASize == old) {
        return true;
    }
    std::optional<QImage> scaled = ResizeCommand(FHistory, FList, Bitmap(), ASize);
    if (!scaled) {
        return false;
    }
    FModified = true;
    ReplaceBitmap(*scaled);
    update();
    return true;
}

void TImageEditor::RemoveIfEmptyText(TGraphicObj& AObject) {
    // Only kinds that ask to go when left empty are removed here.
    if (!AObject.RemovedWhenLeftEmpty()) {
        return;
    }
    // The shared pointer keeps the object alive through Extract; the one-object delete form
    // records no index, so undo puts it back on top.
    const TGraphicObjPtr keep = FList.At(FList.IndexOf(&AObject));
    FHistory.Add(haObjectDel, keep);
    FList.Extract(&AObject);
}

void TImageEditor::SelectOnly(TGraphicObj* AObject) {
    // Runs over a copy, because RemoveIfEmptyText may take objects out of FList.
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
    // Answers whether anything was deselected; TextEditChanged runs either way.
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
    // Nothing can be hit while an object is being drawn; the answer is (-1, -1).
    if (FGraphicObject) {
        return {-1, -1};
    }
    // Bodies are picked in selection mode, and with Alt (duplicate) or Ctrl (arrange) under any tool.
    const bool bodies = FGraphic == gtNone || AModifiers.testAnyFlags(Qt::AltModifier | Qt::ControlModifier);
    return HitTestObjects(FList, AClient, bodies);
}

TFloatPoint TImageEditor::ImagePoint(const QPointF& AClient) const {
    return FView.ClientToBitmap(AClient, true, true);
}

TFloatPoint TImageEditor::Clamped(TFloatPoint AP) const {
    // Kept within the pixel range: on a picture 100 wide, x 120 becomes 99 and -3 becomes 0; an
    // empty picture clamps to 0.
    const QSize size = Bitmap().size();
    return {std::clamp(AP.X, 0.0f, float(std::max(0, size.width() - 1))),
            std::clamp(AP.Y, 0.0f, float(std::max(0, size.height() - 1)))};
}

QRect TImageEditor::ClientRectOf(const TFloatRect& ARect) const {
    const double k = FView.ShownScale();
    const QPointF origin(FView.TopLeft().x() - FView.HScroll().Current,
                         FView.TopLeft().y() - FView.VScroll().Current);
    const TFloatRect r = ARect.Normalized();
    // Adding 1 to right and bottom covers the whole last pixel: at scale 2 with origin (10, 10),
    // pixels 0 to 4 span client 10 to 20.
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
    // New means drawn in New mode and not yet listed.
    const bool isNew = FGraphicMode == TGraphicMode::New && !FList.Contains(&AObject);
    // Holds the drawn object, since FGraphicObject is reset below while the object may still be
    // added.
    TGraphicObjPtr keep = FGraphicObject;
    if (isNew) {
        if (AObject.EmptyArea()) {
            // Cleared with the object, so that nothing reads it after it is gone.
            FGraphicObject.reset();
            update();
            return;
        }
        if (AObject.CropsOnRelease()) {
            // The release crops to it.
            return;
        }
        // Only the object being drawn is added here.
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
            // Recorded after selecting, with the shared pointer taken from the list.
            FHistory.Add(haObjectAdd, FList.At(FList.IndexOf(&AObject)));
            if (AObject.NumberedInOrder()) {
                ReAssignNumbers();
            }
        }
        // Kinds that paint into the base need the base rebuilt.
        if (AObject.PaintsIntoBase()) {
            BaseChanged();
        }
    }
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    RaiseText();
    update();
}

void TImageEditor::showEvent(QShowEvent* AEvent) {
    QWidget::showEvent(AEvent);
    UpdateScale();
}

void TImageEditor::UpdateCursor(int AIndex, int AKnot) {
    // Leaves the cursor alone while the left button is held.
    if (FLeftBtnPressed) {
        return;
    }
    if (AIndex >= 0 || FGraphicObject) {
        FToolCursorShown = false;
        // A handle shows the size cursor, Alt over a body the copy cursor, anything else the
        // pointing hand.
        setCursor(AKnot >= 0                                                ? Qt::SizeAllCursor
                  : FModifiers.testFlag(Qt::AltModifier) && !FGraphicObject ? Qt::DragCopyCursor
                                                                            : Qt::PointingHandCursor);
        return;
    }
    if (FView.OverImage(FPointer) && FGraphic != gtNone) {
        const std::optional<TToolCursorArt> art = ToolCursorArt(FGraphic, FToolSize);
        // Without artwork the tool's number serves as the name.
        const QString name = art ? art->Name : QString::number(int(FGraphic));
        // Loaded only when the artwork changes; the display scale is part of what is loaded.
        if (name.compare(FToolCursorName, Qt::CaseInsensitive) != 0 || FToolCursorScale != FView.Scale()) {
            FToolCursor = ToolCursor(FGraphic, FToolSize, FView.Scale());
            FToolCursorName = name;
            FToolCursorScale = FView.Scale();
            FToolCursorShown = false;
        }
        // Set once per load rather than on every move.
        if (!FToolCursorShown) {
            setCursor(FToolCursor);
            FToolCursorShown = true;
        }
        return;
    }
    FToolCursorShown = false;
    setCursor(Qt::ArrowCursor);
}

bool TImageEditor::ToolShowsCrossHair() const {
    const TKindInfo* tool = KindInfo(FGraphic);
    return tool != nullptr && tool->CrossHair;
}

void TImageEditor::UpdateCursorAtPointer() {
    // A negative x marks no known pointer position, and then nothing counts as hit.
    const auto [index, knot] = FPointer.x() >= 0 ? HitTest(FPointer, FModifiers) : std::pair{-1, -1};
    UpdateCursor(index, knot);
}

void TImageEditor::UpdateScale() {
    const QWindow* handle = window() != nullptr ? window()->windowHandle() : nullptr;
    // The window handle's ratio is preferred; without one the widget's own ratio is used.
    const double scale = handle != nullptr ? handle->devicePixelRatio() : devicePixelRatioF();
    if (scale != FView.Scale()) {
        FView.SetScale(scale);
        BaseChanged();
        update();
    }
}

void TImageEditor::resizeEvent(QResizeEvent*) {
    UpdateScale();
    // The scale is checked before the view gets the new size.
    FView.SetClientSize(size());
}

void TImageEditor::RenderWorkingCopy() {
    RenderWorkingCopy(QRect());
}

void TImageEditor::RenderWorkingCopy(const QRect& AArea) {
    const std::lock_guard lock(FLock);
    if (Bitmap().isNull()) {
        FRender.Clear();
        return;
    }
    TRenderDecorations decorations;
    decorations.Selection = true;
    // The drawing in progress is passed apart only while it is not listed; once listed it is drawn
    // with the list.
    decorations.InProgress =
        FGraphicObject && !FList.Contains(FGraphicObject.get()) ? FGraphicObject.get() : nullptr;
    // The frame object takes the hover before any hit under the pointer.
    if (TGraphicObj* frame = FrameObject()) {
        decorations.Hover = frame;
    } else if (FPointer.x() >= 0) {
        const auto [index, knot] = HitTest(FPointer, FModifiers);
        decorations.Hover = index >= 0 ? FList.At(index).get() : nullptr;
    }
    if (ToolShowsCrossHair() && !FGraphicObject && FView.OverImage(FPointer)) {
        decorations.CrossHair = true;
        decorations.CrossHairAt = ImagePoint(FPointer);
    }
    FRender.Render(
        Bitmap(), FList, decorations, AArea,
        {FGraphicObject.get(), FGraphicObject && SelectedObject() == FGraphicObject.get(), FView.Scale()});
}

void TImageEditor::paintEvent(QPaintEvent* AEvent) {
    FLastPaintRegion = AEvent->region();
    QPainter painter(this);
    painter.fillRect(AEvent->rect(), palette().window());
    if (Bitmap().isNull()) {
        return;
    }
    // k is screen pixels per image pixel. At k 2 with origin (10, 0), a repaint of client x 30 to
    // 70 covers image x 10 to 30, widened by 2 on each side for smoothing.
    const double k = FView.ShownScale();
    const QPointF origin(FView.TopLeft().x() - FView.HScroll().Current,
                         FView.TopLeft().y() - FView.VScroll().Current);
    // The image pixels under the repainted rectangle, with a margin for smoothing's neighbours.
    const QRectF shown((AEvent->rect().left() - origin.x()) / k, (AEvent->rect().top() - origin.y()) / k,
                       AEvent->rect().width() / k, AEvent->rect().height() / k);
    RenderWorkingCopy(shown.toAlignedRect().adjusted(-2, -2, 2, 2));
    // Smoothing only below twice the size at a display scale of 1, so larger zooms show crisp
    // pixels.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, FView.RawZoom() < 2 && FView.Scale() == 1);
    const QRectF target(origin,
                        QSizeF(FRender.WorkingCopy().width() * k, FRender.WorkingCopy().height() * k));
    // Only the source pixels under the repainted region are scaled.
    const QRectF dirty = QRectF(AEvent->rect()).intersected(target);
    // A repaint wholly off the picture draws only the background.
    if (dirty.isEmpty()) {
        return;
    }
    const QRectF source((dirty.left() - origin.x()) / k, (dirty.top() - origin.y()) / k, dirty.width() / k,
                        dirty.height() / k);
    painter.drawImage(dirty, FRender.WorkingCopy(), source);
}

} // namespace pxh
