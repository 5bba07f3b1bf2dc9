// The image editor control: shows a picture with its annotations, zooms, scrolls and turns input into edits.
#pragma once

#include "editors/editor_render.h"
#include "editors/editor_view.h"
#include "editors/history.h"

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <mutex>

namespace pxh {

enum class TGraphicMode : std::uint8_t { New, Move, Resize };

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
    void Fit(TFitMode AMode);
    void ZoomIncRange() { SetZoom(pxh::ZoomIncRange(FView.Zoom())); }
    void ZoomDecRange() { SetZoom(pxh::ZoomDecRange(FView.Zoom())); }
    void ScrollImage(int AH, int AV, bool ADoH, bool ADoV);

    TGraphic Graphic() const { return FGraphic; }
    void SetGraphic(TGraphic AValue);
    void SetToolColor(QRgb AValue);
    void SetToolSize(int AValue);
    bool Modified() const { return FModified; }
    void SetModified(bool AValue) { FModified = AValue; }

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
    // The picture with every object and no screen decorations: what is saved, sent and printed.
    QImage GetAsBitmap();
    // The working copy of the last paint, decorations included.
    const QImage& WorkingCopy() const { return FMemoryBitmap; }
    // Rebuilds the working copy as a paint would, without needing the widget to be shown.
    void RenderWorkingCopy();

    // The region the last paint event covered.
    const QRegion& LastPaintRegion() const { return FLastPaintRegion; }

    // (index, handle) of the object under a client position, or (-1, -1).
    std::pair<int, int> HitTest(const QPointF& AClient, Qt::KeyboardModifiers AModifiers) const;
    void ProcessKeyDown(QKeyEvent* AEvent);

    std::function<void()> OnScale;
    std::function<void()> OnObjectListChange;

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
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;

private:
    QImage& EditedBitmap() { return FBitmapPointer != nullptr ? *FBitmapPointer : FBitmap; }
    void ReplaceBitmap(const QImage& AImage);
    void ObjectCompleted(TGraphicObj& AObject);
    void FinishDrag(const QPointF& AClient, Qt::MouseButton AButton);
    void SelectOnly(TGraphicObj* AObject);
    bool DeselectAll();
    void RemoveIfEmptyText(TGraphicObj& AObject);
    void MoveSelected(int ADX, int ADY);
    void ApplyRecord(bool AUndo);
    void UpdateScale();
    // Marks the image + blur layer stale (the image or a blur changed).
    void BaseChanged() {
        FBaseValid = false;
        FDragLayerFor = nullptr;
    }
    void RepaintObject(const TFloatRect& AOld, const TFloatRect& ANew);
    QRect ClientRectOf(const TFloatRect& ARect) const;
    TFloatPoint ImagePoint(const QPointF& AClient) const;
    TFloatPoint Clamped(TFloatPoint P) const;

    QImage FBitmap;
    QImage* FBitmapPointer = nullptr;
    QImage FMemoryBitmap;
    QImage FBaseLayer;
    bool FBaseValid = false;
    // While an object is dragged: the picture with every object below it, which does not change.
    QImage FDragLayer;
    const TGraphicObj* FDragLayerFor = nullptr;
    int FDragLayerCount = -1;
    // The dragged object's painted area in the last frame, in image pixels.
    QRect FDragPrevRect;
    QRegion FLastPaintRegion;
    TEditorView FView;
    TGraphicObjectList FList;
    TGraphicObjPtr FGraphicObject;
    TGraphicMode FGraphicMode = TGraphicMode::New;
    TGraphicObj* FGOFrame = nullptr;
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
    std::recursive_mutex FLock;
};

} // namespace pxh
