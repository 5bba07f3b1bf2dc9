// The image editor control's clipboard and paste: a pasted picture (with room made for it on request) and
// duplicates of the selected object.
#include "editors/editor_arrangement.h"
#include "editors/image_commands.h"
#include "editors/image_editor.h"
#include "editors/picture_object.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

namespace pxh {

// Runs the enlarge command on the history, object list and current bitmap for a picture of the
// given size; the command hands the enlarged canvas back through the lambda, which installs it
// with ReplaceBitmap.
void TImageEditor::EnlargeCanvas(QSize APicture) {
    EnlargeCanvasCommand(FHistory, FList, Bitmap(), APicture,
                         [this](const QImage& ACanvas) { ReplaceBitmap(ACanvas); });
}

// Refuses a null picture, an editor with no bitmap, or one with an object still in FGraphicObject.
// On success the picture becomes one new selected TGOImage and the method returns true.
bool TImageEditor::PasteImage(const QImage& APicture) {
    if (APicture.isNull() || FGraphicObject || Bitmap().isNull()) {
        return false;
    }
    const QSize image = Bitmap().size();
    // Only a picture wider or taller than the image raises the question, for example an 800 × 600
    // picture onto a 640 × 480 image.
    if (APicture.width() > image.width() || APicture.height() > image.height()) {
        // Without a host to ask, or with no room for a larger canvas, the image keeps its size.
        const bool room = AllowedPictureSize(EnlargedCanvas(image, APicture.size()).Size);
        // OnAskEnlarge is called only when it is set and the enlarged size is allowed; otherwise
        // the answer is Keep.
        const TEnlargeAnswer answer =
            OnAskEnlarge && room ? OnAskEnlarge(APicture.size(), image) : TEnlargeAnswer::Keep;
        if (answer == TEnlargeAnswer::Cancel) {
            return false;
        }
        // Keep falls through and pastes onto the canvas at its current size.
        if (answer == TEnlargeAnswer::Enlarge) {
            EnlargeCanvas(APicture.size());
        }
    }
    // Clears the old selection first, so the new picture ends up as the only selected object.
    DeselectAll();
    auto object = std::make_shared<TGOImage>(this);
    object->SetImage(APicture);
    const TFloatPoint centre = FView.ClientToBitmap(QPointF(width() / 2.0, height() / 2.0), true, false);
    // Centres the picture on the view's centre point, truncated to whole pixels. A centre of (320,
    // 240) and a picture of 101 × 50 give a top-left of (270, 215), because the integer halving
    // drops the odd pixel.
    object->AddPoint(
        {float(int(centre.X) - APicture.width() / 2), float(int(centre.Y) - APicture.height() / 2)});
    object->AfterComplete();
    // OnComplete is assigned only after AfterComplete, so that earlier call cannot reach
    // ObjectCompleted through this handler.
    object->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
    FList.Add(object);
    FHistory.Add(haObjectAdd, TGraphicObjPtr(object));
    SelectOnly(object.get());
    FModified = true;
    update();
    return true;
}

// A missing clipboard, no image format and a conversion that yields a null image all take the same
// failure path.
bool TImageEditor::PasteImage() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    const QImage picture =
        data != nullptr && data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (picture.isNull()) {
        // OnPasteFailed is optional; the widget is repainted whether or not it is set.
        if (OnPasteFailed) {
            OnPasteFailed();
        }
        update();
        return false;
    }
    return PasteImage(picture);
}

// Returns null when nothing is selected. An empty text box is returned as it is, and nothing is
// copied or added for it.
TGraphicObj* TImageEditor::DuplicateSelectedObject(bool AOffset) {
    TGraphicObj* source = SelectedObject();
    if (source == nullptr) {
        return nullptr;
    }
    if (source->EmptyTextBox()) {
        return source;
    }
    TGraphicObjPtr copy = source->Clone();
    // Unlike PasteImage, the handler is set before AfterComplete runs.
    copy->OnComplete = [this](TGraphicObj& AObject) { ObjectCompleted(AObject); };
    // A copy is complete from the start, so that nothing visible is missing from the rendered picture.
    copy->AfterComplete();
    if (AOffset) {
        // Moves the whole copy by the offset: the move point is the copy's first point, and the
        // cursor goes to that point plus the offset. A first point of (10, 10) with an offset of
        // (16, 16) lands at (26, 26).
        const QPoint offset = DuplicateOffset(source->BoundsRect(), Bitmap().size());
        copy->SetMovePoint(copy->Point(0));
        copy->TranslateCursor({copy->Point(0).X + float(offset.x()), copy->Point(0).Y + float(offset.y())});
    }
    FList.Add(copy);
    FHistory.Add(haObjectAdd, copy);
    SelectOnly(copy.get());
    // Numbered kinds get their numbers reassigned so the copy takes its place in the sequence.
    if (copy->NumberedInOrder()) {
        ReAssignNumbers();
    }
    if (copy->PaintsIntoBase()) {
        BaseChanged();
    }
    FModified = true;
    update();
    // The pointer stays valid while FList holds the shared copy.
    return copy.get();
}

} // namespace pxh
