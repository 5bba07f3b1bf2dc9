// The image editor control's input: pointer drags that draw, move and resize objects, the keys, the wheel
// and pinch zoom.
#include "base/logger.h"
#include "editors/editor_arrangement.h"
#include "editors/image_editor.h"

#include <QApplication>
#include <QClipboard>
#include <QGestureEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPinchGesture>
#include <QWheelEvent>

namespace pxh {

namespace {

// Scroll steps in scroll units: SmallInc for Ctrl+arrow, LargeInc for Ctrl+Shift+arrow, the page
// keys and each wheel notch.
constexpr int SmallInc = 5;
constexpr int LargeInc = 50;

} // namespace

// Stores the modifiers and pointer for later moves and hover. A press outside the image only
// deselects. A left press with no drag running either grabs the object under the pointer or, with
// a tool chosen, starts a new object. FSaveCursor becomes the anchor that right-drag zoom and
// left-drag panning measure from.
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
    FRender.ForgetDragLayer();
    FLeftBtnPressed = AEvent->button() == Qt::LeftButton;
    FRightBtnPressed = AEvent->button() == Qt::RightButton;
    if (FLeftBtnPressed && !FGraphicObject) {
        // Hit testing uses the press position cut down to whole client pixels.
        const auto [index, knot] = HitTest(QPointF(std::trunc(pos.x()), std::trunc(pos.y())), FModifiers);
        // An object under the pointer is grabbed even when a drawing tool is chosen. With no tool,
        // a press on empty image only deselects.
        if (index >= 0 || FGraphic == gtNone) {
            if (index < 0) {
                if (DeselectAll()) {
                    update();
                }
            } else {
                TGraphicObjPtr object = FList.At(index);
                // A press on an empty text box neither selects nor drags it.
                if (!object->EmptyTextBox()) {
                    if (!object->Selected()) {
                        // Choosing another object clears the tool, so a later press on empty image
                        // pans instead of drawing.
                        FGraphic = gtNone;
                        SelectOnly(object.get());
                    }
                    // Alt drags a copy that is not offset, and the original stays in place. On a
                    // handle this happens only when the object's kind leaves Alt free there.
                    if (FModifiers.testFlag(Qt::AltModifier) && (knot < 0 || !object->UsesAltOnHandles())) {
                        TGraphicObj* copy = DuplicateSelectedObject(false);
                        // DuplicateSelectedObject answers a raw pointer, so the shared pointer is
                        // looked up through its index to keep FGraphicObject owning.
                        object = FList.At(FList.IndexOf(copy));
                    }
                    FGraphicObject = object;
                    object->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
                    // The snapshot is taken before anything moves, so undo returns the object to
                    // its state before the drag; it then stays uncompleted until FinishDrag.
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
            // FNewTextMove records whether the object just deselected is one whose click leaves
            // the selection. FinishDrag then drops a new object made by a plain click, so that
            // click only deselects.
            const TGraphicObj* previous = SelectedObject();
            DeselectAll();
            FNewTextMove = previous != nullptr && previous->ClickLeavesSelection();
            FGraphicMode = TGraphicMode::New;
            FGraphicObject = CreateGraphicObj(FGraphic, this);
            if (FGraphicObject) {
                FGraphicObject->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
                FGraphicObject->SetColor(FToolColor);
                FGraphicObject->SetSize(FToolSize);
                // Objects numbered in order get their numbers reassigned before their first point
                // is added.
                if (FGraphicObject->NumberedInOrder()) {
                    ReAssignNumbers();
                }
                FGraphicObject->AddPoint(ImagePoint(pos));
            }
        }
    }
    FSaveCursor = pos;
    update();
}

// Checks in this order: a drag in progress, a right-button zoom drag, a left-button pan with no
// tool, cross-hair repainting, and otherwise hover. Exceptions are logged and not passed on.
// FSaveCursor moves on with every event, so zoom and pan steps are measured from the previous
// event.
void TImageEditor::mouseMoveEvent(QMouseEvent* AEvent) {
    FModifiers = AEvent->modifiers();
    const QPointF pos = AEvent->position();
    const QPointF oldPointer = FPointer;
    FPointer = pos;
    try {
        if (FGraphicObject) {
            // The area before the change is kept so that both the old and the new extent get
            // repainted.
            const TFloatRect before = FGraphicObject->CoveredRect();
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
            // A listed object that paints into the image layer, such as a blur, makes that layer
            // stale on every move. An object not yet listed does not.
            if (FGraphicObject->PaintsIntoBase() && FList.Contains(FGraphicObject.get())) {
                BaseChanged();
            }
            // A drawn shape grows from its first point to the pointer.
            TFloatRect after = FGraphicObject->CoveredRect();
            if (FGraphicMode == TGraphicMode::New && FGraphicObject->PointCount() > 0) {
                after = TFloatRect::FromPoints(FGraphicObject->Point(0), p);
                RepaintObject(before.Normalized(), after);
                RepaintObject(TFloatRect::FromPoints(FGraphicObject->Point(0), FGraphicObject->Point(0)),
                              after);
            } else {
                RepaintObject(before, after);
            }
        } else if (FRightBtnPressed) {
            // Dragging up zooms in by 0.01 per pixel, or by 0.002 below 100%. Example: 50 px up at
            // zoom 2 gives 2.5; at zoom 0.5 it gives 0.6.
            const double divisor = FView.RawZoom() < 1 ? 500.0 : 100.0;
            SetZoom(FView.Zoom() + (FSaveCursor.y() - pos.y()) / divisor);
        } else if (FLeftBtnPressed && FGraphic == gtNone) {
            // Pans by the pointer's move since the last event and repaints only when the view
            // actually moved.
            if (FView.Pan(FSaveCursor.toPoint(), pos.toPoint())) {
                update();
            }
        } else if (ToolShowsCrossHair()) {
            // Repaints bands 2k pixels wide around the old and new cross-hair lines. Example: a
            // shown scale of 1.5 gives k = 4, so the strips are 8 pixels wide.
            const int k = int(std::ceil(FView.ShownScale())) + 2;
            update(QRect(int(oldPointer.x()) - k, 0, 2 * k, height()));
            update(QRect(0, int(oldPointer.y()) - k, width(), 2 * k));
            update(QRect(int(pos.x()) - k, 0, 2 * k, height()));
            update(QRect(0, int(pos.y()) - k, width(), 2 * k));
        } else {
            const auto [index, knot] = HitTest(pos, FModifiers);
            // The hit test at the old pointer tells whether the hovered object changed. Only then
            // are the frames of the old and new objects repainted.
            const int oldIndex = HitTest(oldPointer, FModifiers).first;
            // The hover frame follows the pointer.
            if (index != oldIndex) {
                if (oldIndex >= 0) {
                    RepaintObject(FList.At(oldIndex)->CoveredRect(), FList.At(oldIndex)->CoveredRect());
                }
                if (index >= 0) {
                    RepaintObject(FList.At(index)->CoveredRect(), FList.At(index)->CoveredRect());
                }
            }
            UpdateCursor(index, knot);
            FSaveCursor = pos;
            // UpdateCursor has already set the cursor, so the common UpdateCursorAtPointer below
            // is skipped.
            return;
        }
        UpdateCursorAtPointer();
    } catch (...) {
        ZRLogException(std::current_exception(), QStringLiteral(" TImageEditor.MouseMove "));
    }
    FSaveCursor = pos;
}

// Ends the drag at release. For a new object, the right button discards it, crop tools crop the
// image, and objects that complete on release complete. A plain click after a deselect drops the
// object; otherwise the release point becomes its last and added point. A moved or resized object
// completes through DoComplete.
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
        if (object->CropsOnRelease()) {
            // The release shapes the frame as a move does (Shift squares it, Alt centres it on the press);
            // its far edge may reach the picture's width and height, so that the last column can be kept.
            const QSize size = Bitmap().size();
            // The far edge is clamped to [0, size] and not [0, size - 1]. Example: on a 640 x 480
            // image, a release at x = 700 becomes 640, so the crop keeps column 639.
            object->SetLastPoint(
                {std::clamp(p.X, 0.0f, float(size.width())), std::clamp(p.Y, 0.0f, float(size.height()))});
            FGraphicObject.reset();
            const QRect area = object->CropArea(size);
            // A click without a drag gives an empty area and crops nothing.
            if (!area.isEmpty()) {
                CropImage(area);
            }
            RaiseText();
            return;
        }
        if (object->CompletesOnRelease()) {
            object->SetCompleted(true);
            ObjectCompleted(*object);
        } else if (object->ClickLeavesSelection() && object->LastPoint() == p && FNewTextMove) {
            FGraphicObject.reset();
        } else {
            object->SetLastPoint(Clamped(p));
            object->AddPoint(Clamped(p));
        }
    } else {
        if (object->CompletesOnRelease()) {
            object->SetCompleted(true);
        }
        object->DoComplete();
    }
    // Whatever the object did, no drag outlives its release.
    if (FGraphicObject == object) {
        FGraphicObject.reset();
        // If the object was not marked completed, it still gets AfterComplete when the drag is
        // cleared.
        if (!object->Completed()) {
            object->AfterComplete();
        }
    }
}

// A middle-button release resets the zoom to 1 and leaves the button flags and any drag untouched.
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

// Shift zooms by range steps, Alt scrolls sideways, Ctrl with two or more objects moves one in the
// z-order, and otherwise the view scrolls vertically. A positive delta scrolls back by LargeInc.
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
        TGraphicObj* target = FrameObject();
        if (target == nullptr) {
            const auto [index, knot] = HitTest(AEvent->position(), FModifiers);
            target = index >= 0 ? FList.At(index).get() : nullptr;
        }
        if (target == nullptr) {
            AEvent->ignore();
            return;
        }
        FGOFrame = FList.At(FList.IndexOf(target));
        Arrange(target, delta > 0 ? 1 : -1);
    } else {
        ScrollImage(0, v.Current + (delta > 0 ? -LargeInc : LargeInc), false, true);
    }
    AEvent->accept();
    update();
}

// Moves the object by translating from its first point. Example: with the first point at (100, 40)
// and ADX = 10, the cursor goes to (110, 40). No history step is added here; ProcessKeyDown adds a
// snapshot before calling.
void TImageEditor::MoveSelected(int ADX, int ADY) {
    TGraphicObj* object = SelectedObject();
    if (object == nullptr || object->PointCount() == 0) {
        return;
    }
    const TFloatRect before = object->CoveredRect();
    object->SetMovePoint(object->Point(0));
    object->TranslateCursor({object->Point(0).X + float(ADX), object->Point(0).Y + float(ADY)});
    object->AfterComplete();
    if (object->PaintsIntoBase()) {
        BaseChanged();
    }
    FModified = true;
    RepaintObject(before, object->CoveredRect());
}

// Answers whether the text object took the key. A session goes on while the same box is listed and
// the history position is still the step the session made. Example: typing "a" adds step N and "b"
// adds nothing, but after an undo the next key starts a new step.
bool TImageEditor::TypeIntoText(TGraphicObj& AText, QKeyEvent* AEvent) {
    const int index = FList.IndexOf(&AText);
    const bool going = index >= 0 && FTypingObject == &AText && FTypingStep == FHistory.Position();
    // The state before the session's first change; a key that changes nothing records nothing.
    const TGraphicObjPtr earlier = going || index < 0 ? nullptr : AText.Clone();
    const QString before = AText.Text();
    if (!AText.TextKeyDown(AEvent->key(), AEvent->text(), AEvent->modifiers())) {
        return false;
    }
    if (AText.Text() != before) {
        FModified = true;
        if (earlier) {
            FHistory.AddSnapshot(FList.At(index), earlier);
            FTypingObject = &AText;
            FTypingStep = FHistory.Position();
            if (OnObjectListChange) {
                OnObjectListChange();
            }
        }
    }
    return true;
}

// Refuses when the object is not listed or clamping leaves its index unchanged. Example: with 3
// objects, index 2 moved by +1 clamps back to 2 and answers false.
bool TImageEditor::Arrange(TGraphicObj* AObject, int ASteps) {
    const int index = FList.IndexOf(AObject);
    if (index < 0 || std::clamp(index + ASteps, 0, FList.Count() - 1) == index) {
        return false;
    }
    // The order is part of the picture: undo puts it back, and a redo after it can no longer reorder.
    const TGraphicObjVector objects = FList.Items();
    FHistory.Add(haFullSnapshot, &objects, nullptr, THistoryTake::Every);
    MoveInZOrder(FList, AObject, ASteps);
    FModified = true;
    BaseChanged();
    if (OnObjectListChange) {
        OnObjectListChange();
    }
    return true;
}

// Modifier keys alone only update the modifiers. After that, a text being edited gets the key
// first unless Alt is held; then comes paste, then the layout mapping and the key switch. The
// event is accepted only on the paths that use it.
void TImageEditor::ProcessKeyDown(QKeyEvent* AEvent) {
    const int key = AEvent->key();
    const Qt::KeyboardModifiers mods = AEvent->modifiers();
    FModifiers = mods;
    // A key the editor does not use goes on to the window (Escape closes the form).
    AEvent->ignore();
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt) {
        return;
    }
    UpdateCursorAtPointer();
    TGraphicObj* selected = SelectedObject();
    if ((selected != nullptr && selected->EditsText()) && !mods.testFlag(Qt::AltModifier) &&
        TypeIntoText(*selected, AEvent)) {
        AEvent->accept();
        update();
        return;
    }
    if (AEvent->matches(QKeySequence::Paste)) {
        // Only a picture on the clipboard makes Ctrl+V the editor's.
        const QMimeData* data = QApplication::clipboard()->mimeData();
        if (data != nullptr && data->hasImage()) {
            AEvent->accept();
            PasteImage();
        }
        return;
    }
    // Typed characters stand for keys whose code differs between layouts.
    const QString text = AEvent->text();
    // Each bracket key also answers two further listed characters besides the bracket itself.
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
    // Accepted here; the branches that do nothing with the key ignore it again.
    AEvent->accept();
    switch (mapped) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter completes the object being drawn, and Ctrl+Enter deselects.
        if (FGraphicObject) {
            FGraphicObject->DoComplete();
        } else if (ctrl && selected != nullptr) {
            DeselectAll();
        } else {
            AEvent->ignore();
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
        // Ctrl+arrow scrolls by 5, or by 50 with Shift. Without Ctrl, the selected object moves by
        // 1 image pixel, or 10 with Shift, unless it edits text and Alt is not held. Each press is
        // its own undo step.
        if (ctrl) {
            const int step = shift ? LargeInc : SmallInc;
            ScrollImage(h.Current + dx * step, v.Current + dy * step, dx != 0, dy != 0);
        } else if (selected != nullptr && (!(selected != nullptr && selected->EditsText()) || alt)) {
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
        // The view takes the step, and SetZoom then applies the new zoom through the editor.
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
            Arrange(selected, mapped == Qt::Key_BracketRight ? 1 : -1);
        }
        break;
    default:
        // Uses the raw key, not the mapped one. Ctrl+3 zooms to 3, and Ctrl+0 gives 1 because of
        // the max.
        if (ctrl && key >= Qt::Key_0 && key <= Qt::Key_9) {
            SetZoom(std::max(1, key - Qt::Key_0));
        } else {
            AEvent->ignore();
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
    // Any key release ends Ctrl+wheel arranging.
    FGOFrame.reset();
    UpdateCursorAtPointer();
    update();
}

void TImageEditor::keyReleaseEvent(QKeyEvent* AEvent) {
    ProcessKeyUp(AEvent);
}

// Focus sets FActive; nothing here clears it.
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

// Each step is one range zoom step that keeps the image point under AAt fixed.
void TImageEditor::Pinch(int ASteps, const QPointF& AAt) {
    for (; ASteps > 0; --ASteps) {
        SetZoomAt(pxh::ZoomIncRange(FView.Zoom()), AAt);
    }
    for (; ASteps < 0; ++ASteps) {
        SetZoomAt(pxh::ZoomDecRange(FView.Zoom()), AAt);
    }
}

// Native zoom gestures and Qt pinch gestures both feed FPinch and zoom by the step count that Feed
// answers. A screen change updates the scale.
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
        // An event without a pinch gesture goes on to QWidget::event.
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
    case QEvent::ShortcutOverride: {
        // Copy and cut of selected text belong to the text being edited, not to the window's picture copy.
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        // Accepting ShortcutOverride delivers Copy and Cut as key presses to this widget, instead
        // of letting them fire the window's shortcut.
        const TGraphicObj* text = EditedText();
        if (text != nullptr && text->TextSelected() &&
            (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut))) {
            AEvent->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::event(AEvent);
}

} // namespace pxh
