// The hot-key page on a real X server: keys typed with xdotool into a box, the grabs they leave behind, and
// another X client that holds a key.
#include "../platform/desktop_test_main.h"
#include "base/localizer.h"
#include "form_gallery.h"
#include "platform/hot_keys.h"
#include "platform/x11_hot_keys.h"
#include "support/temp_root.h"
#include "ui/config_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace pxh::test {
namespace {

// Modifier masks in X's own terms, combined as TOtherClient grabs with them; Mod1 stands for Alt
// and Mod4 for the Win key under the server's usual keymap.
constexpr std::uint16_t CCtrl = XCB_MOD_MASK_CONTROL;
constexpr std::uint16_t CAlt = XCB_MOD_MASK_1;
constexpr std::uint16_t CShift = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t CSuper = XCB_MOD_MASK_4;

// Another X client: it holds one combination for as long as it lives, or only tries whether it could.
class TOtherClient {
public:
    // Connects through DISPLAY on a connection of its own, apart from the application's, and grabs
    // on the root window of the first screen.
    TOtherClient()
        : FConnection(xcb_connect(nullptr, nullptr)) {
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    }
    ~TOtherClient() { xcb_disconnect(FConnection); }
    // True when the X server gave it the combination (no other client holds it).
    bool Grab(xcb_keysym_t AKeysym, std::uint16_t AModifiers) {
        // The keysym is mapped to the first keycode the server's keymap lists for it; with none,
        // keycode 0 is used.
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(FConnection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, AKeysym);
        const xcb_keycode_t keycode = codes ? codes[0] : 0;
        free(codes);
        xcb_key_symbols_free(symbols);
        // xcb_request_check blocks until the server answers, so an error, such as another client
        // already holding the combination, is known before Grab returns.
        xcb_generic_error_t* error =
            xcb_request_check(FConnection, xcb_grab_key_checked(FConnection, 1, FRoot, AModifiers, keycode,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return error == nullptr;
    }
    bool CanGrab(xcb_keysym_t AKeysym, std::uint16_t AModifiers) {
        const bool granted = Grab(AKeysym, AModifiers);
        // Releases every key this client holds on the root in any modifier state, so CanGrab
        // leaves nothing behind, but it also drops what an earlier Grab on this client took.
        xcb_ungrab_key(FConnection, XCB_GRAB_ANY, FRoot, XCB_MOD_MASK_ANY);
        // No reply is awaited here that would push the ungrab out, so it is flushed explicitly
        // before the test goes on.
        xcb_flush(FConnection);
        return granted;
    }

private:
    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
};

class ConfigFormDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a usable desktop the test stops here, skipped or failed.
        PXH_REQUIRE_DESKTOP(SharedDesktop());
        // The folder variables are set before the config is created and loaded below.
        FRoot.applyToThisProcess();
        // The messages are texts of the language files.
        UseLanguage(1033);
        FConfig = MakeInterfaced<TPixhoardConfig>();
        FConfig->Load();
        // The grabber uses the application's own X connection and records each hot-key id it
        // reports in FPressed, which Press reads.
        FGrabber = std::make_unique<TX11HotKeyGrabber>(TX11HotKeyGrabber::ApplicationConnection(),
                                                       [this](int AId) { FPressed.push_back(AId); });
        FHotKeys = std::make_unique<TPXHHotKeys>(*FGrabber, [this]() -> IConfigPtr { return FConfig; });
        // The configured keys are grabbed before any test starts, so a test can check them from
        // TOtherClient at once.
        FHotKeys->RegisterHotKeys(false, false);
    }
    void TearDown() override {
        // A test may already have deleted the form; data() is then null, and deleting null does
        // nothing.
        delete FForm.data();
        QApplication::processEvents();
    }
    void Open() {
        TConfigForm::TEnvironment env;
        env.Config = FConfig;
        env.OpenURL = [](const QString&) {};
        FForm = new TConfigForm(std::move(env), *FHotKeys);
        // Page 2 holds the hot-key boxes that Box looks up.
        FForm->ShowPage(2);
        FForm->show();
        FForm->activateWindow();
        // xdotool types into the focused window, so nothing is typed until this window is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(FForm, 10000));
    }
    // Boxes are found by object name, for example edtHK2 for hot key 2.
    QLineEdit* Box(int AId) { return FForm->findChild<QLineEdit*>(QStringLiteral("edtHK%1").arg(AId)); }
    // A click into the box, then the keys as a hand types them.
    void Type(int AId, const QString& AKeys) {
        QTest::mouseClick(Box(AId), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Box(AId)->hasFocus(); }, 5000));
        // --clearmodifiers releases any modifier held in the X session while xdotool types, so
        // only AKeys reach the box.
        EXPECT_EQ(SharedDesktop().Run("xdotool", {"key", "--clearmodifiers", AKeys}), 0);
        // Gives the box 400 ms to take the keys and move focus on.
        QTest::qWait(400);
    }
    // Presses AKeys outside any box and answers the hot keys that caught them.
    std::vector<int> Press(const QString& AKeys) {
        FPressed.clear();
        EXPECT_EQ(SharedDesktop().Run("xdotool", {"key", "--clearmodifiers", AKeys}), 0);
        QElapsedTimer timer;
        timer.start();
        // Waits up to 3 s for the first report, serving events meanwhile; a combination no hot key
        // catches costs the full 3 s and answers empty.
        while (FPressed.empty() && timer.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return FPressed;
    }

    TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> FConfig;
    std::unique_ptr<TX11HotKeyGrabber> FGrabber;
    std::unique_ptr<TPXHHotKeys> FHotKeys;
    std::vector<int> FPressed;
    QPointer<TConfigForm> FForm;
};

TEST_F(ConfigFormDesktop, ATypedKeyWorksAtOnceAndFreesTheOldOne) {
    TOtherClient other;
    ASSERT_FALSE(other.CanGrab(XK_a, CShift | CSuper)); // hot key 2, Shift + Win + A, is ours
    Open();
    Type(2, QStringLiteral("ctrl+alt+k"));
    EXPECT_EQ(Box(2)->text(), QStringLiteral("Ctrl + Alt + K"));
    // The draft holds the new combination before OK is pressed; it is checked by its stored
    // number.
    EXPECT_EQ(FForm->Model().Draft().HotKeys[2], 0x34B);
    EXPECT_FALSE(Box(2)->hasFocus());

    // Even before OK, the new key is live and the old one is released: the other client can now
    // take Shift+Win+A but not Ctrl+Alt+K.
    EXPECT_EQ(Press(QStringLiteral("ctrl+alt+k")), std::vector<int>{2});
    EXPECT_TRUE(other.CanGrab(XK_a, CShift | CSuper));
    EXPECT_FALSE(other.CanGrab(XK_k, CCtrl | CAlt));

    FForm->btnOk->click();
    QApplication::processEvents();
    // After OK the same value is stored, and the key is still caught.
    EXPECT_EQ(FConfig->GetHotKeyValue(2), 0x34B);
    EXPECT_EQ(Press(QStringLiteral("ctrl+alt+k")), std::vector<int>{2});
}

TEST_F(ConfigFormDesktop, CancelGivesTheOldKeyBack) {
    TOtherClient other;
    Open();
    Type(2, QStringLiteral("ctrl+alt+k"));
    ASSERT_EQ(FForm->Model().Draft().HotKeys[2], 0x34B);
    FForm->btnCancel->click();
    QApplication::processEvents();
    // Cancel restores the stored value, 3137, and the old grab with it, so Ctrl+Alt+K is free
    // again.
    EXPECT_EQ(FConfig->GetHotKeyValue(2), 3137);
    EXPECT_FALSE(other.CanGrab(XK_a, CShift | CSuper));
    EXPECT_TRUE(other.CanGrab(XK_k, CCtrl | CAlt));
    EXPECT_EQ(Press(QStringLiteral("shift+super+a")), std::vector<int>{2});
}

TEST_F(ConfigFormDesktop, AWindowGoneWithABoxListeningLeavesTheKeysHeld) {
    TOtherClient other;
    Open();
    QTest::mouseClick(Box(4), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box(4)->hasFocus(); }, 5000));
    // While the box listens, nothing is held.
    ASSERT_TRUE(other.CanGrab(XK_a, CShift | CSuper));
    // Deleting the window while box 4 listens must restore the grabs it let go, so Shift+Win+A
    // belongs to hot key 2 again.
    delete FForm.data();
    QApplication::processEvents();
    EXPECT_FALSE(other.CanGrab(XK_a, CShift | CSuper));
    EXPECT_EQ(Press(QStringLiteral("shift+super+a")), std::vector<int>{2});
}

TEST_F(ConfigFormDesktop, EditorShortcutsAndEscapeLeaveTheKeyAsItWas) {
    Open();
    Type(3, QStringLiteral("ctrl+s"));
    // An editor shortcut such as Ctrl+S is refused: a message appears, the draft keeps 3142, and
    // the box keeps focus for another try.
    EXPECT_FALSE(FForm->lblHKMessage->text().isEmpty());
    EXPECT_EQ(FForm->Model().Draft().HotKeys[3], 3142);
    EXPECT_TRUE(Box(3)->hasFocus());
    EXPECT_EQ(SharedDesktop().Run("xdotool", {"key", "Escape"}), 0);
    // Escape must restore the box's text to the key it had.
    QTest::qWait(300);
    EXPECT_EQ(Box(3)->text(), QStringLiteral("Shift + Win + F"));
    EXPECT_TRUE(FForm->isVisible()); // Escape in a box is the box's, not the window's
}

TEST_F(ConfigFormDesktop, DefaultKeysStepAroundAKeyAnotherClientHolds) {
    // The keys are released and registered again around the other client's grab, so registration
    // runs while Win+A is taken.
    FHotKeys->UnregisterHotKeys();
    TOtherClient other;
    ASSERT_TRUE(other.Grab(XK_a, CSuper));
    FHotKeys->RegisterHotKeys(false, false);
    Open();
    // The defaults then give hot key 1 Win + W, a combination no one holds, and pressing it
    // reaches hot key 1.
    FForm->btnHKSetDefault->click();
    EXPECT_EQ(Box(1)->text(), QStringLiteral("Win + W"));
    EXPECT_EQ(Press(QStringLiteral("super+w")), std::vector<int>{1});
}

} // namespace
} // namespace pxh::test
