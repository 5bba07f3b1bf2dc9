// The image editor's questions answered with the program's boxes.
#include "widgets/editor_dialogs.h"

#include "base/localizer.h"
#include "base/text_ids.h"
#include "widgets/dialog_forms.h"

#include <QPointer>

namespace pxh {

// Any result other than Yes, OK or No, such as the Cancel that Escape gives, counts as Cancel, so
// nothing is pasted.
TEnlargeAnswer AskEnlargeWorkspace(QWidget* AParent) {
    QPointer<TConfirmBigImageForm> box = new TConfirmBigImageForm(AParent);
    // No owner is passed, so the box is centred on the display under the pointer whatever AParent
    // is.
    CentreBox(*box, nullptr);
    const int result = box->exec();
    switch (result) {
    case mrYes:
    case mrOk:
        return TEnlargeAnswer::Enlarge;
    case mrNo:
        return TEnlargeAnswer::Keep;
    default:
        return TEnlargeAnswer::Cancel;
    }
}

void ConnectEditorDialogs(TImageEditor& AEditor, QWidget* AOwner) {
    QPointer<QWidget> owner = AOwner;
    AEditor.OnAskEnlarge = [owner](QSize, QSize) { return AskEnlargeWorkspace(owner); };
    AEditor.OnPasteFailed = [owner] { ShowMessageDialog(LocalizedText(txtCantPasteImage), owner); };
}

} // namespace pxh
