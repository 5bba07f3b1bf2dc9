// The editor's questions answered by the program's boxes: each way of ending the enlarge question, and the
// message of a failed paste.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "editors/image_editor.h"
#include "ui/form_gallery.h"
#include "widgets/dialog_forms.h"
#include "widgets/editor_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// Runs AAction on the modal box open when the event loop runs next, and keeps what it found.
void OnModalSoon(std::function<void(TMessageForm&)> AAction) {
    // The box is modal and blocks inside the call that opened it, so a zero-delay timer fires from
    // the box's own event loop. The action is copied into the lambda because it runs after
    // OnModalSoon returns.
    QTimer::singleShot(0, [AAction] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        AAction(*box);
    });
}

struct TAnswerCase {
    const char* Name;
    // End closes the box in one way. Image is the bitmap size expected afterwards, and Objects is
    // the number of graphic objects expected.
    std::function<void(TConfirmBigImageForm&)> End;
    QSize Image;
    int Objects;
};

TEST(EditorDialogs, TheEnlargeQuestionDecidesThePaste) {
    // Fixes the language, so LocalizedText gives the same text the box shows.
    test::UseLanguage(1033);
    // A 500 by 200 picture is pasted onto a 400 by 300 bitmap. "yes" widens the bitmap to 500 by
    // 300 and adds the picture. "no" keeps the size but still adds it. Cancel, Escape and the
    // close button add nothing.
    const TAnswerCase cases[] = {
        {"yes", [](TConfirmBigImageForm& ABox) { ABox.btnOk->click(); }, {500, 300}, 1},
        {"no", [](TConfirmBigImageForm& ABox) { ABox.btnNo->click(); }, {400, 300}, 1},
        {"cancel", [](TConfirmBigImageForm& ABox) { ABox.btnCancel->click(); }, {400, 300}, 0},
        {"Escape",
         [](TConfirmBigImageForm& ABox) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&ABox, &escape);
         },
         {400, 300},
         0},
        {"close button", [](TConfirmBigImageForm& ABox) { ABox.btnClose->click(); }, {400, 300}, 0},
    };
    for (const TAnswerCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QWidget owner;
        TImageEditor editor(&owner);
        owner.resize(800, 600);
        editor.resize(800, 600);
        owner.show();
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::gray);
        editor.SetBitmap(image);
        // The timer is queued before PasteImage, because the question box opened by the paste
        // blocks until it is answered.
        ConnectEditorDialogs(editor, &owner);
        QString message;
        OnModalSoon([&](TMessageForm& ABox) {
            message = ABox.lblMessage->text();
            auto* big = qobject_cast<TConfirmBigImageForm*>(&ABox);
            ASSERT_NE(big, nullptr);
            c.End(*big);
        });
        QImage picture(500, 200, QImage::Format_RGB32);
        picture.fill(Qt::green);
        editor.PasteImage(picture);
        EXPECT_EQ(message, LocalizedText(txtTheImageYouWantToAddBeyondThe));
        EXPECT_EQ(editor.Bitmap().size(), c.Image);
        EXPECT_EQ(editor.GraphicObjectList().Count(), c.Objects);
        // Boxes deleted later through the event queue are destroyed here, so the next case's
        // active modal widget is its own box.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(EditorDialogs, AFailedPasteSaysSo) {
    test::UseLanguage(1033);
    QWidget owner;
    TImageEditor editor(&owner);
    owner.show();
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::gray);
    editor.SetBitmap(image);
    ConnectEditorDialogs(editor, &owner);
    // The clipboard holds only text, so the paste without an argument finds no picture.
    QApplication::clipboard()->setText(QStringLiteral("no picture"));
    QString message;
    OnModalSoon([&](TMessageForm& ABox) {
        message = ABox.lblMessage->text();
        ABox.btnOk->click();
    });
    // The failed paste returns false, and only after the message box has been answered.
    EXPECT_FALSE(editor.PasteImage());
    EXPECT_FALSE(message.isEmpty());
    EXPECT_EQ(message, LocalizedText(txtCantPasteImage));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace pxh
