// Form bases and the message and confirmation boxes: placement, results, sizes, first show, lifetime.
#include "base/language_fixture.h"
#include "form_gallery.h"
#include "widgets/dialog_forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// Each case gives the area's origin plus half of (area size minus box size), using integer
// division that truncates toward zero.
TEST(Centring, CentresByIntegerDivision) {
    const struct {
        const char* Name;
        QRect Area;
        QSize Box;
        QPoint Expected;
    } cases[] = {
        {"over a form", QRect(100, 50, 800, 600), QSize(400, 220), QPoint(300, 240)},
        {"an odd difference rounds toward zero", QRect(0, 0, 801, 601), QSize(400, 220), QPoint(200, 190)},
        {"a box larger than the form", QRect(100, 100, 300, 100), QSize(400, 220), QPoint(50, 40)},
        {"a display with a negative origin", QRect(-1920, -200, 1920, 1080), QSize(415, 200),
         QPoint(-1168, 240)},
        {"a box larger by an odd amount", QRect(0, 0, 100, 100), QSize(401, 221), QPoint(-150, -60)},
    };
    // Worked cases: x = 100 + (800-400)/2 = 300 and y = 50 + (600-220)/2 = 240; (801-400)/2 = 200;
    // a larger box gives 100 + (300-400)/2 = 50; a negative origin gives -1920 + 1505/2 = -1168;
    // (100-401)/2 = -150 and not -151.
    for (const auto& c : cases)
        EXPECT_EQ(CentredTopLeft(c.Area, c.Box), c.Expected) << c.Name;
}

TEST(Centring, WithoutAFormUsesTheDisplayUnderThePointer) {
    // With no parent the box has no form to centre on, so its expected place comes from the
    // rectangle of the display under the pointer.
    TMessageForm* box = CreateMessageDialog(QStringLiteral("text"), nullptr);
    const QRect screen = ScreenRectUnderPointer();
    // An empty screen rectangle would make the comparison meaningless, so the test stops here.
    ASSERT_FALSE(screen.isEmpty());
    EXPECT_EQ(box->pos(), CentredTopLeft(screen, box->size()));
    delete box;
}

TEST(Centring, OverAFormCentresOnIt) {
    QWidget form;
    form.setGeometry(130, 90, 700, 500);
    form.show();
    TConfirmForm* box =
        CreateConfirmDialog(QStringLiteral("Sure?"), QStringLiteral("Yes"), QStringLiteral("No"), &form);
    EXPECT_EQ(box->parentWidget(), &form);
    // The frame geometry is used, so the box centres over the form including its window frame.
    EXPECT_EQ(box->pos(), CentredTopLeft(form.frameGeometry(), box->size()));
    delete box;
}

// One value for each way a modal box can be ended: a button, the Escape key or the close button.
enum class TEnd { Ok, No, Cancel, Escape, Close };

// Ends the modal box that is open when the event loop runs next.
void EndModalSoon(TEnd AEnd) {
    // A zero-delay timer fires only after exec() has started its own event loop, so the box exists
    // and is the active modal widget by then.
    QTimer::singleShot(0, [AEnd] {
        auto* box = qobject_cast<TMessageForm*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Escape goes in as a key event; every other end clicks a button, and a No on the
        // big-image box is told apart by its type before the cancel fallback.
        if (AEnd == TEnd::Escape) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(box, &escape);
        } else if (AEnd == TEnd::Close) {
            box->btnClose->click();
        } else if (AEnd == TEnd::Ok) {
            box->btnOk->click();
        } else if (auto* big = qobject_cast<TConfirmBigImageForm*>(box); big && AEnd == TEnd::No) {
            big->btnNo->click();
        } else {
            static_cast<TConfirmForm*>(box)->btnCancel->click();
        }
    });
}

// Language 1033 is set so the boxes are built with the texts these cases depend on.
TEST(Boxes, EachWayOfEndingGivesItsResult) {
    test::UseLanguage(1033);
    const struct {
        const char* Name;
        std::function<TMessageForm*()> Make;
        TEnd End;
        int Result;
    } cases[] = {
        {"message OK", [] { return new TMessageForm; }, TEnd::Ok, mrOk},
        {"message Escape", [] { return new TMessageForm; }, TEnd::Escape, mrCancel},
        {"confirm OK", [] { return new TConfirmForm; }, TEnd::Ok, mrYes},
        {"confirm cancel button", [] { return new TConfirmForm; }, TEnd::Cancel, mrNo},
        {"confirm Escape", [] { return new TConfirmForm; }, TEnd::Escape, mrCancel},
        {"big image yes", [] { return new TConfirmBigImageForm; }, TEnd::Ok, mrYes},
        {"big image no", [] { return new TConfirmBigImageForm; }, TEnd::No, mrNo},
        {"big image cancel", [] { return new TConfirmBigImageForm; }, TEnd::Cancel, mrCancel},
        {"big image Escape", [] { return new TConfirmBigImageForm; }, TEnd::Escape, mrCancel},
        {"close button", [] { return new TConfirmForm; }, TEnd::Close, QDialog::Rejected},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Held in a QPointer so the test can see the box vanish when it frees itself.
        QPointer<TMessageForm> box = c.Make();
        EndModalSoon(c.End);
        // Cancel means No on the plain confirmation but Cancel on the big-image box, and the close
        // button gives QDialog::Rejected rather than an mr value.
        EXPECT_EQ(box->exec(), c.Result);
        // A closed box frees itself.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(box.isNull());
    }
}

// Both Cancel and Escape make the boolean helper return false; only the OK button, which gives
// Yes, makes it true.
TEST(Boxes, ConfirmAnswersTrueOnlyForYes) {
    for (const auto& [end, answer] :
         {std::pair{TEnd::Ok, true}, {TEnd::Cancel, false}, {TEnd::Escape, false}}) {
        EndModalSoon(end);
        EXPECT_EQ(
            ShowConfirmDialog(QStringLiteral("Go?"), QStringLiteral("Go"), QStringLiteral("Stay"), nullptr),
            answer);
    }
}

// Return answers as the default button says; a question asked for a web page defaults to No.
TEST(Boxes, ReturnGivesTheDefaultAnswer) {
    for (const auto& [answerDefault, answer] :
         {std::pair{TConfirmDefault::cdYes, true}, {TConfirmDefault::cdNo, false}}) {
        // Return is sent as a press and a release to the focused widget, or to the box itself if
        // nothing has focus, so the default button answers the way a real key would.
        QTimer::singleShot(0, [] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : box;
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(focused, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(focused, &release);
        });
        // With cdNo the default button is No, so Return gives false.
        EXPECT_EQ(ShowConfirmDialog("Upload?", "Yes", "No", nullptr, answerDefault), answer);
    }
}

// English is set first, since the size and clipping checks depend on which texts are shown.
TEST(Boxes, HaveTheirSizesTextsAndFocus) {
    test::UseLanguage(1033);
    const struct {
        const char* Name;
        std::function<TMessageForm*()> Make;
        QSize Size;
    } cases[] = {
        {"message", [] { return CreateMessageDialog(QStringLiteral("Saved."), nullptr); }, QSize(400, 220)},
        {"confirm", [] { return CreateConfirmDialog("Sure?", "Yes", "No", nullptr); }, QSize(415, 200)},
        {"big image", [] { return new TConfirmBigImageForm; }, QSize(405, 228)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageForm* box = c.Make();
        box->show();
        // Focus and the final size settle only once the shown window has processed its events.
        QApplication::processEvents();
        EXPECT_EQ(box->size(), c.Size);
        // Either check passes, since offscreen the application's focus widget and the button's own
        // hasFocus may not match.
        EXPECT_TRUE(box->btnOk->hasFocus() || QApplication::focusWidget() == box->btnOk);
        EXPECT_TRUE(box->btnOk->isDefault());
        EXPECT_TRUE(box->windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
        // An empty list means no label or button text is cut off at the box's fixed size.
        EXPECT_TRUE(test::ClippedTexts(*box).isEmpty()) << test::ClippedTexts(*box).join('\n').toStdString();
        // close() is called rather than delete, on the expectation that the box frees itself as
        // the lifetime test showed.
        box->close();
    }
    // The message box's OK caption is compared to a fixed string and does not follow the English
    // texts the confirmation boxes use.
    auto* message = new TMessageForm;
    EXPECT_EQ(message->btnOk->text(), QString::fromUtf8("\u041E\u041A"));
    delete message;
    auto* big = new TConfirmBigImageForm;
    EXPECT_EQ(big->btnOk->text(), "Yes");
    EXPECT_EQ(big->btnNo->text(), "No");
    EXPECT_EQ(big->btnCancel->text(), "Cancel");
    EXPECT_TRUE(big->lblMessage->text().startsWith("The image you want to add"));
    delete big;
}

// Both boxes get the same words, so any difference in height comes from the line break alone.
TEST(Boxes, AQuestionWithALineBreakMakesTheBoxTaller) {
    TConfirmForm* flat =
        CreateConfirmDialog(QStringLiteral("Restart now? It takes a moment"), "Yes", "No", nullptr);
    TConfirmForm* broken =
        CreateConfirmDialog(QStringLiteral("Restart now?\r\nIt takes a moment"), "Yes", "No", nullptr);
    EXPECT_GT(broken->height(), flat->height());
    EXPECT_EQ(broken->width(), flat->width());
    // The CR LF pair shows in the label as a single "\n".
    EXPECT_EQ(broken->lblMessage->text(), "Restart now?\nIt takes a moment");
    for (TConfirmForm* box : {flat, broken}) {
        box->show();
        QApplication::processEvents();
        EXPECT_TRUE(test::ClippedTexts(*box).isEmpty()) << test::ClippedTexts(*box).join('\n').toStdString();
        box->close();
    }
}

TEST(Boxes, AMessageTooLongForTheBoxGrowsIt) {
    // Twelve copies of the sentence are more than the default 220-pixel height can hold.
    const QString longText = QString(QStringLiteral("A long sentence that keeps going. ")).repeated(12);
    TMessageForm* box = CreateMessageDialog(longText, nullptr);
    box->show();
    QApplication::processEvents();
    EXPECT_GT(box->height(), 220);
    EXPECT_TRUE(test::ClippedTexts(*box).isEmpty()) << test::ClippedTexts(*box).join('\n').toStdString();
    box->close();
}

// A form whose first-show hook counts its calls and then always throws, to check how the base
// class handles a failing hook.
class RaisingForm : public TCustomDlgForm2 {
public:
    int Runs = 0;

protected:
    void DoFirstShow() override {
        ++Runs;
        throw std::runtime_error("no icons");
    }
};

TEST(FormBase, AFailingFirstShowIsLoggedOnceAndTheFormShows) {
    test::TLogCapture log;
    QPointer<RaisingForm> form = new RaisingForm;
    // Delete-on-close is switched off so the form outlives the hide/show cycle and is freed only
    // by the delete at the end.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    EXPECT_TRUE(form->isVisible());
    // The first-show state is over even though the hook threw, so the second show below does not
    // run it again.
    EXPECT_FALSE(form->IsFirstShow());
    form->hide();
    form->show();
    EXPECT_EQ(form->Runs, 1);
    // The one log entry carries both the base class's text and the derived class name.
    EXPECT_EQ(log.Logger().CountContaining("TCustomPXHForm.DoShow in window"), 1);
    EXPECT_EQ(log.Logger().CountContaining("RaisingForm"), 1);
    delete form;
}

TEST(FormBase, EscapeClosesAModelessDialog) {
    QPointer<TMessageForm> box = new TMessageForm;
    box->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // A modeless box has no exec loop to end, so Escape has to close it, and deleting itself is
    // what makes the QPointer go null.
    QApplication::sendEvent(box, &escape);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
}

TEST(FormBase, HasTheSharedStyleAndTheScale) {
    TMessageForm* box = new TMessageForm;
    // The shared sheet is installed on the application when the first form is created.
    EXPECT_TRUE(qApp->styleSheet().contains("pxh--TCustomPXHForm"));
    const QString sheet = qApp->styleSheet();
    delete box;
    // A second kind of form must find the sheet already there and leave it byte-identical.
    delete new TConfirmForm;
    EXPECT_EQ(qApp->styleSheet(), sheet) << "a new window must not apply the sheet again";
    TConfirmForm form;
    EXPECT_EQ(form.ScreenScale(), QGuiApplication::primaryScreen()->devicePixelRatio());
    EXPECT_EQ(form.Padding(), QMargins(20, 20, 20, 20));
    EXPECT_TRUE(form.btnRestore->isHidden());
    EXPECT_TRUE(form.btnMinimize->isHidden());
    // The stack form is not freed on close, so the only deletion is the one at the end of its
    // scope.
    form.setAttribute(Qt::WA_DeleteOnClose, false);
}

} // namespace
} // namespace pxh
