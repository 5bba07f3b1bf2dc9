// Message boxes and the links window on a real X desktop: real key presses, the real clipboard.
#include "../platform/desktop_test_main.h"
#include "form_gallery.h"
#include "support/program_runner.h"
#include "widgets/dialog_forms.h"
#include "widgets/links_form.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using test::RunAlongside;

// Once the modal box is the active window, presses the key through the X server.
void PressWhenActive(const QString& AKey) {
    // The timer has no parent because the function returns before the box opens; it is driven by
    // the event loop that the caller's exec() runs, polling every 50 ms.
    auto* poll = new QTimer;
    poll->setInterval(50);
    // The start time lives on the heap so the lambda can share it with the timer; it is deleted
    // once polling ends.
    auto* started = new QElapsedTimer;
    started->start();
    QObject::connect(poll, &QTimer::timeout, [poll, started, AKey] {
        QWidget* box = QApplication::activeModalWidget();
        // The key is sent only when a modal box is active and has a focused widget, so that the X
        // server delivers it to the box and not to a window that was active earlier.
        if (box && box->isActiveWindow() && QApplication::focusWidget()) {
            poll->stop();
            // The call does not wait for xdotool. --clearmodifiers keeps any held modifier from
            // changing the key.
            QProcess::startDetached(QStringLiteral("xdotool"), {"key", "--clearmodifiers", AKey});
        } else if (started->elapsed() > 10000) {
            // After 10 seconds of waiting the poll gives up.
            poll->stop();
            if (box)
                box->close(); // the test fails on the result instead of hanging
        }
        // Cleanup runs after either branch has stopped the timer. deleteLater is used because this
        // code runs inside the timer's own timeout signal.
        if (!poll->isActive()) {
            poll->deleteLater();
            delete started;
        }
    });
    poll->start();
}

// Each of the three kinds of box must give the result the test expects for Return and for Escape.
TEST(DesktopBoxes, EnterAndEscapeGiveTheirResults) {
    PXH_REQUIRE_DESKTOP(test::SharedDesktop());
    // 1033 is the locale the gallery's localizer is installed for here.
    test::UseLanguage(1033);
    const struct {
        const char* Name;
        std::function<TMessageForm*()> Make;
        const char* Key;
        int Result;
    } cases[] = {
        {"message Enter", [] { return CreateMessageDialog("Done.", nullptr); }, "Return", mrOk},
        {"message Escape", [] { return CreateMessageDialog("Done.", nullptr); }, "Escape", mrCancel},
        {"confirm Enter", [] { return CreateConfirmDialog("Go?\r\nReally?", "Go", "Stay", nullptr); },
         "Return", mrYes},
        {"confirm Escape", [] { return CreateConfirmDialog("Go?", "Go", "Stay", nullptr); }, "Escape",
         mrCancel},
        {"big image Enter", [] { return new TConfirmBigImageForm; }, "Return", mrYes},
        {"big image Escape", [] { return new TConfirmBigImageForm; }, "Escape", mrCancel},
    };
    // The poll is armed before exec() because exec() blocks until the box closes; the poll then
    // fires inside exec()'s event loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMessageForm* box = c.Make();
        PressWhenActive(QString::fromLatin1(c.Key));
        // exec() returns the result code that the pressed key chose.
        EXPECT_EQ(box->exec(), c.Result);
    }
}

TEST(DesktopBoxes, ConfirmDialogAnswersFromTheKeyboard) {
    PXH_REQUIRE_DESKTOP(test::SharedDesktop());
    // Return answers yes (true) and Escape answers no (false).
    PressWhenActive(QStringLiteral("Return"));
    EXPECT_TRUE(ShowConfirmDialog("Replace the picture?", "Replace", "Keep", nullptr));
    PressWhenActive(QStringLiteral("Escape"));
    EXPECT_FALSE(ShowConfirmDialog("Replace the picture?", "Replace", "Keep", nullptr));
}

TEST(DesktopLinks, CopyAndCtrlCReachTheXClipboard) {
    PXH_REQUIRE_DESKTOP(test::SharedDesktop());
    test::UseLanguage(1033);
    // The form is built with no config, the local service address and no opener.
    auto* form = new TLinksForm({nullptr, QStringLiteral("http://127.0.0.1:47800/"), {}});
    auto response = TUploadResponse::FromReply(
        "<xml><url>http://127.0.0.1:47800/i/AbC</url><codeTemplates>b||BLOG\tf||[url]FORUM[/url]\ti||IM\tw||W"
        "</codeTemplates></xml>");
    form->SetUploadResponse(IUploadResponsePtr(response.get()));
    form->show();
    // Clicks and keys only reach the form once it is the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 5000));

    // xclip reads the clipboard from a separate process, which shows the text reached the X
    // clipboard and not only Qt's.
    QTest::mouseClick(form->btnCopy, Qt::LeftButton);
    QByteArray out;
    ASSERT_EQ(RunAlongside("xclip", {"-selection", "clipboard", "-o"}, &out), 0);
    EXPECT_EQ(out, "http://127.0.0.1:47800/i/AbC");

    // The Forum button puts the forum code in memLink. Focusing memLink makes the X key press
    // below land there.
    form->btnForum->click();
    form->memLink->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->memLink->hasFocus(); }, 5000));
    ASSERT_EQ(RunAlongside("xdotool", {"key", "--clearmodifiers", "ctrl+c"}), 0);
    // The form owns the selection once it has taken the key; xclip then asks it for the text.
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return QGuiApplication::clipboard()->text() == QLatin1String("[url]FORUM[/url]"); }, 5000));
    // The second read repeats the check through X now that Qt reports the forum code.
    ASSERT_EQ(RunAlongside("xclip", {"-selection", "clipboard", "-o"}, &out), 0);
    EXPECT_EQ(out, "[url]FORUM[/url]");

    // The QPointer becomes null if the form is deleted when it closes.
    const QPointer<TLinksForm> alive(form);
    ASSERT_EQ(RunAlongside("xdotool", {"key", "--clearmodifiers", "Escape"}), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Posted deferred deletes are flushed so that a deleteLater on the form takes effect
            // and nulls the pointer. Either a deleted form or a hidden one passes.
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !alive || !alive->isVisible();
        },
        5000))
        << "Escape closes the links window";
}

} // namespace
} // namespace pxh
