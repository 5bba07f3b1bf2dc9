// The image editor control: shows a picture with its annotations, zooms, scrolls and turns input into edits.
#pragma once

#include "editors/editor_render.h"
#include "editors/editor_render_cache.h"
#include "editors/editor_view.h"
#include "editors/history.h"
#include "editors/picture_resize.h"

#include <QCursor>
#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <mutex>
#include <optional>

namespace pxh {

enum class TGraphicMode : std::uint8_t { New, Move, Resize };

// The host's answer when a pasted picture is larger than the image: make room, paste as it is, or nothing.
enum class TEnlargeAnswer : std::uint8_t { Enlarge, Keep, Cancel };

// The widget holds the state and wires its helpers; each job lives apart: input in image_editor_input.cpp,
// clipboard and paste in image_editor_paste.cpp, hit testing and z-order in editor_arrangement, crop and
// resize as history commands in image_commands, the working copy in TEditorRenderCache, geometry in
// TEditorView. It asks each object's kind what it needs to know and never switches on the kind.
class TImageEditor : public QWidget, public IGraphicHost {
public:
    explicit TImageEditor(QWidget* AParent = nullptr);
    ~TImageEditor() override;

    // The edited picture: the one set with SetBitmapPointer, else the editor's own.
    const QImage& Bitmap() const { return FBitmapPointer != nullptr ? *FBitmapPointer : FBitmap; }
    void SetBitmap(const QImage& AImage);
    // Edits the caller's picture in place; the editor never releases it. None goes back to its own.
    void SetBitmapPointer(QImage* APicture);

    TEditorView& View() { return FView; }
    const TEditorView& View() const { return FView; }
    void SetZoom(double AZoom);
    // The image point under AAnchor (client) stays under it.
    void SetZoomAt(double AZoom, const QPointF& AAnchor);
    void Fit(TFitMode AMode);
    void ZoomInc() { SetZoom(FView.Zoom() + FView.ZoomIncrement() / 100.0); }
    void ZoomDec() { SetZoom(FView.Zoom() - FView.ZoomIncrement() / 100.0); }
    void ZoomIncRange() { SetZoom(pxh::ZoomIncRange(FView.Zoom())); }
    void ZoomDecRange() { SetZoom(pxh::ZoomDecRange(FView.Zoom())); }
    double ZoomMin() const { return FView.ZoomLow(); }
    double ZoomMax() const { return FView.ZoomHigh(); }
    // A value outside [0.1, 10], or one that would put the minimum above the maximum, is refused.
    bool SetZoomMin(double AValue);
    bool SetZoomMax(double AValue);
    // The step of ZoomInc / ZoomDec in percent, clamped to 0..100.
    void SetZoomIncrement(int AValue) { FView.SetZoomIncrement(AValue); }
    void ScrollImage(int AH, int AV, bool ADoH, bool ADoV);

    TGraphic Graphic() const { return FGraphic; }
    void SetGraphic(TGraphic AValue);
    void SetToolColor(QRgb AValue);
    void SetToolSize(int AValue);
    bool Modified() const { return FModified; }
    void SetModified(bool AValue) { FModified = AValue; }
    // The control has been entered by focus.
    bool Active() const { return FActive; }
    // The text box or balloon whose text the keyboard edits now, or none.
    TGraphicObj* EditedText() const;

    TGraphicObjectList& GraphicObjectList() { return FList; }
    THistory& History() { return FHistory; }
    TGraphicObj* GraphicObject() const { return FGraphicObject.get(); }
    TGraphicObj* SelectedObject() const;
    virtual bool CanUndo() const { return FHistory.CanUndo(); }
    virtual bool CanRedo() const { return FHistory.CanRedo(); }
    virtual void Undo();
    virtual void Redo();
    virtual void ReAssignNumbers();

    void DeleteSelected();
    void DeleteAll();
    void CropImage(const QRect& ARect);
    // Scales the picture and every object, x and y each by their own ratio; sizes below 1 x 1 are refused.
    bool ResizeImage(QSize ASize);
    TGraphicObj* DuplicateSelectedObject(bool AOffset);
    // The picture with every object and no screen decorations: what is saved, sent and printed. An object
    // being dragged shows as its release would leave it (a blur blurs, it is not a frame).
    QImage GetAsBitmap();
    // GetAsBitmap, or none when an object could not be painted (a blur too large for the memory), so that no
    // area meant to be hidden goes out unblurred.
    std::optional<QImage> PictureToPublish();
    // Renders every object onto ABitmap (a picture of the image's size, such as a video frame) as GetAsBitmap
    // does onto the image: blurs first, then the others in list order, no decorations.
    void PaintObjects(QImage& ABitmap);
    // Inserts a picture as a selected object at the centre of the view. A picture larger than the image
    // asks OnAskEnlarge first. Answers whether it was pasted.
    bool PasteImage(const QImage& APicture);
    // Pastes the clipboard's picture; a clipboard without a readable picture raises OnPasteFailed.
    bool PasteImage();
    // The working copy, decorations included; a paint makes only the area it shows valid.
    const QImage& WorkingCopy() const { return FRender.WorkingCopy(); }
    // Rebuilds the whole working copy as a paint would, without needing the widget to be shown.
    void RenderWorkingCopy();

    // The region the last paint event covered.
    const QRegion& LastPaintRegion() const { return FLastPaintRegion; }

    // (index, handle) of the object under a client position, or (-1, -1).
    std::pair<int, int> HitTest(const QPointF& AClient, Qt::KeyboardModifiers AModifiers) const;
    void ProcessKeyDown(QKeyEvent* AEvent);
    void ProcessKeyUp(QKeyEvent* AEvent);

    // After every zoom change.
    std::function<void()> OnScale;
    // After objects were added, removed, selected, deselected or rearranged, and when typing into a text
    // object starts a history step.
    std::function<void()> OnObjectListChange;
    // After every completed object and every crop, and whenever the keyboard starts or stops editing a text
    // object; with the text object being edited, or none.
    std::function<void(TGraphicObj* AEdited)> OnText;
    // When the control is entered by focus.
    std::function<void()> OnActiveChange;
    // The enlarge question for a pasted picture larger than the image; without it the image keeps its size.
    std::function<TEnlargeAnswer(QSize APicture, QSize AImage)> OnAskEnlarge;
    // A paste found no readable picture.
    std::function<void()> OnPasteFailed;

    // IGraphicHost
    double Zoom() const override { return FView.Zoom(); }
    double ScreenScale() const override { return FView.Scale(); }
    QRgb ToolColor() const override { return FToolColor; }
    int ToolSize() const override { return FToolSize; }
    QSize BitmapSize() const override { return Bitmap().size(); }
    TFloatPoint ClientToBitmap(const QPointF& AClient, bool AFloor) const override {
        return FView.ClientToBitmap(AClient, AFloor, true);
    }
    QPointF BitmapToClient(const TFloatPoint& ABitmap, bool AFloor) const override {
        return FView.BitmapToClient(ABitmap, AFloor);
    }
    Qt::KeyboardModifiers InputModifiers() const override { return FModifiers; }

protected:
    bool event(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    QImage& EditedBitmap() { return FBitmapPointer != nullptr ? *FBitmapPointer : FBitmap; }
    void ReplaceBitmap(const QImage& AImage);
    // The listed objects for an output, the one being dragged replaced by a finished copy; none while no
    // listed object is being dragged.
    std::optional<TGraphicObjectList> FinishedList() const;
    void ObjectCompleted(TGraphicObj& AObject);
    void FinishDrag(const QPointF& AClient, Qt::MouseButton AButton);
    void SelectOnly(TGraphicObj* AObject);
    bool DeselectAll();
    void RemoveIfEmptyText(TGraphicObj& AObject);
    void MoveSelected(int ADX, int ADY);
    // Moves AObject ASteps up or down the z-order as one history step; answers whether it moved.
    bool Arrange(TGraphicObj* AObject, int ASteps);
    // The keys of the text being edited; typing is one history step per editing session of a box.
    bool TypeIntoText(TGraphicObj& AText, QKeyEvent* AEvent);
    void ApplyRecord(bool AUndo);
    // The arranged object while it is still listed, or none.
    TGraphicObj* FrameObject() const;
    void UpdateScale();
    // The cursor for what lies under the pointer: handle, object, the tool's own, or the arrow.
    void UpdateCursor(int AIndex, int AKnot);
    void UpdateCursorAtPointer();
    // The chosen tool draws a cross-hair over the image (cropping).
    bool ToolShowsCrossHair() const;
    // Raises OnText when the text object the keyboard edits changed.
    void TextEditChanged();
    void RaiseText();
    void Pinch(int ASteps, const QPointF& AAt);
    void EnlargeCanvas(QSize APicture);
    // Marks the image + blur layer stale (the image or a blur changed).
    void BaseChanged() { FRender.BaseChanged(); }
    void RepaintObject(const TFloatRect& AOld, const TFloatRect& ANew);
    // Makes the working copy valid inside AArea (image pixels; null: all of it).
    void RenderWorkingCopy(const QRect& AArea);
    QRect ClientRectOf(const TFloatRect& ARect) const;
    TFloatPoint ImagePoint(const QPointF& AClient) const;
    TFloatPoint Clamped(TFloatPoint AP) const;

    QImage FBitmap;
    QImage* FBitmapPointer = nullptr;
    TEditorRenderCache FRender;
    QRegion FLastPaintRegion;
    TEditorView FView;
    TGraphicObjectList FList;
    TGraphicObjPtr FGraphicObject;
    TGraphicMode FGraphicMode = TGraphicMode::New;
    // The object Ctrl+wheel arranges until a key is released; held weakly and used only while it is listed,
    // since a crop, an undo or a removed empty text box takes it out of the list.
    std::weak_ptr<TGraphicObj> FGOFrame;
    THistory FHistory;
    TGraphic FGraphic = gtNone;
    QRgb FToolColor = 0xFFFF0000;
    int FToolSize = 1;
    bool FModified = true;
    bool FNewTextMove = false;
    bool FLeftBtnPressed = false;
    bool FRightBtnPressed = false;
    QPointF FSaveCursor;
    QPointF FPointer{-1, -1};
    Qt::KeyboardModifiers FModifiers;
    bool FActive = false;
    const TGraphicObj* FEditedText = nullptr;
    // The text box whose typing the history step at FTypingStep holds; typing goes on in that step.
    const TGraphicObj* FTypingObject = nullptr;
    int FTypingStep = -1;
    bool FTextQuiet = false;
    QCursor FToolCursor;
    QString FToolCursorName;
    double FToolCursorScale = 0;
    bool FToolCursorShown = false;
    TPinchSteps FPinch;
    std::recursive_mutex FLock;
};

} // namespace pxh
