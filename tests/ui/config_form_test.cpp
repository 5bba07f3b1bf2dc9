// The settings window as a user drives it, offscreen: keys typed into a hot-key box, Cancel and OK.
#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "config_form_fixture.h"
#include "support/temp_root.h"
#include "ui/config_form.h"

#include <QApplication>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace pxh::test {
namespace {

// Each test starts from a saved configuration and a shown, active settings window whose
// environment hooks only record what the form asks for: opened links, applied changes and account
// changes.
class ConfigFormTest : public ConfigFormFixture {
protected:
    // The form is created only after the fixture's setup, because it reads FConfig and FKeys.
    void SetUp() override {
        ConfigFormFixture::SetUp();
        // Saving first gives StoredFile() a baseline on disk, so a test can later check the file
        // byte for byte.
        ASSERT_TRUE(FConfig->Save());
        TConfigForm::TEnvironment env;
        env.Config = FConfig;
        env.OpenURL = [this](const QString& AUrl) { FOpened << AUrl; };
        // This root is the prefix of the account link expected in
        // SignOutEmptiesTheAccountAndTellsTheMenu.
        env.ServiceRoot = QStringLiteral("http://127.0.0.1:47800/");
        env.Applied = [this](const TConfigEffects&) { ++FApplied; };
        env.AccountChanged = [this] { ++FAccountChanges; };
        FForm = new TConfigForm(std::move(env), FKeys);
        // The window is shown, made active and exposed before any test runs, so that setFocus and
        // simulated key presses reach the hot-key boxes offscreen.
        FForm->show();
        QApplication::setActiveWindow(FForm);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm));
    }
    void TearDown() override {
        // FForm is a QPointer, so it reads null if the form already freed itself, for example
        // after OK, and deleting null does nothing.
        delete FForm.data();
        // Lets events queued while the form was destroyed run before the next test starts.
        QApplication::processEvents();
    }
    // Looks up a hot-key box by the object name "edtHK" followed by its number; returns null if no
    // such box exists.
    QLineEdit* Box(int AId) { return FForm->findChild<QLineEdit*>(QStringLiteral("edtHK%1").arg(AId)); }
    void Focus(QWidget* AWidget) {
        AWidget->setFocus(Qt::MouseFocusReason);
        // Processing events here lets the box's focus-in handling run before the test checks the
        // held keys.
        QApplication::processEvents();
    }

    TFakeHotKeys FKeys;
    QPointer<TConfigForm> FForm;
    QStringList FOpened;
    int FApplied = 0;
    int FAccountChanges = 0;
};

// The stored file is copied before any typing, so the test can show that Cancel leaves the disk
// untouched.
TEST_F(ConfigFormTest, TypedKeysAreRefusedOrHeldAtOnceAndCancelGivesTheOldOnesBack) {
    const QByteArray stored = StoredFile();
    FForm->ShowPage(2);
    QLineEdit* box = Box(1);
    ASSERT_NE(box, nullptr);
    Focus(box);
    ASSERT_TRUE(box->hasFocus());
    // While a box listens, no global key may catch the press.
    EXPECT_TRUE(FKeys.Held.empty());

    // Ctrl+S is refused: a message appears and the draft keeps 2113, the value that Cancel later
    // restores.
    QTest::keyClick(box, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(FForm->lblHKMessage->text().isEmpty());
    EXPECT_EQ(FForm->Model().Draft().HotKeys[1], 2113);

    // Another key's combination is refused and named.
    QTest::keyClick(box, Qt::Key_A, Qt::ShiftModifier | Qt::MetaModifier);
    // 3137 is the value held for key 2, checked below, so a refusal names the combination that
    // already has that key.
    EXPECT_TRUE(FForm->lblHKMessage->text().contains(HotKeyToText(3137)))
        << FForm->lblHKMessage->text().toStdString();

    // An accepted combination changes the draft and the held key at once, clears the message and
    // moves the focus on.
    QTest::keyClick(box, Qt::Key_F5, Qt::ControlModifier);
    EXPECT_EQ(FForm->Model().Draft().HotKeys[1], 0x274);
    EXPECT_EQ(FKeys.Held[1], 0x274);
    EXPECT_TRUE(FForm->lblHKMessage->text().isEmpty());
    // The focus moved on: every key is held again, the new one included.
    EXPECT_FALSE(box->hasFocus());
    EXPECT_EQ(box->text(), HotKeyToText(0x274));
    EXPECT_EQ(FKeys.Held[2], 3137);

    // Escape in a box keeps what it had.
    Focus(Box(3));
    QTest::keyClick(Box(3), Qt::Key_Escape);
    EXPECT_EQ(Box(3)->text(), HotKeyToText(3142));

    // Cancel has to undo the held key that was changed during editing, leave the config value and
    // file unchanged, and never call Applied.
    FForm->btnCancel->click();
    QApplication::processEvents();
    EXPECT_EQ(FKeys.Held[1], 2113);
    EXPECT_EQ(FConfig->GetHotKeyValue(1), 2113);
    EXPECT_EQ(StoredFile(), stored);
    EXPECT_EQ(FApplied, 0);
}

// Changes are made on four pages before a single OK click, and are then checked through a
// configuration read back from disk, not through FConfig.
TEST_F(ConfigFormTest, OkWritesEveryPageOnceAndCloses) {
    FForm->ShowPage(1);
    FForm->Switches[QStringLiteral("chkSettPlaySounds")]->click();
    FForm->cmbSettTrayAction->setCurrentIndex(3);
    FForm->ShowPage(2);
    Focus(Box(7));
    QTest::keyClick(Box(7), Qt::Key_R, Qt::ControlModifier | Qt::AltModifier);
    FForm->ShowPage(3);
    FForm->chkProxyUse->click();
    QTest::keyClicks(FForm->edtProxyHost, QStringLiteral("proxy.example.org"));
    FForm->edtProxyPort->setValue(3128);
    FForm->ShowPage(4);
    FForm->btnSrvAdd->click();
    QTest::keyClicks(FForm->edtSrvAddress, QStringLiteral("ftp.example.org"));
    FForm->btnOk->click();
    QApplication::processEvents();

    EXPECT_EQ(FApplied, 1);
    // With OK the form may free itself, which leaves the QPointer null, or it may only hide;
    // either counts as closed.
    EXPECT_TRUE(FForm.isNull() || !FForm->isVisible());
    // A fresh instance that loads the file proves the values were saved, not just held in memory.
    auto reread = MakeInterfaced<TPixhoardConfig>();
    reread->Load();
    EXPECT_TRUE(reread->GetPlaySounds());
    EXPECT_EQ(reread->GetTrayAction(), 3);
    EXPECT_EQ(reread->GetHotKeyValue(7), 0x352);
    EXPECT_TRUE(reread->GetProxyActive());
    EXPECT_EQ(reread->GetProxyHost(), QStringLiteral("proxy.example.org"));
    EXPECT_EQ(reread->GetProxyPort(), 3128);
    // Adding a server gives it the localized "new" name, which is how it is found again.
    ASSERT_NE(reread->GetUploadServers()->FindByName(LocalizedText(txtNew)), nullptr);
    EXPECT_EQ(reread->GetUploadServers()->FindByName(LocalizedText(txtNew))->GetURL(),
              QStringLiteral("ftp.example.org"));
    EXPECT_EQ(FKeys.Held[7], 0x352);
}

// The user name holds a space, a slash and a hash, so the link has to percent-encode all three
// inside a single path segment.
TEST_F(ConfigFormTest, SignOutEmptiesTheAccountAndTellsTheMenu) {
    FConfig->SetPXHUser(QStringLiteral("anna k/#1"));
    FConfig->SetPXHUserActive(true);
    // RefreshAccount is needed because the form was built before the account was set in SetUp.
    FForm->RefreshAccount();
    ASSERT_TRUE(FForm->lblPrfLogOff->isVisible());
    // The account's page names the account as one path segment.
    QTest::mouseClick(FForm->lblPrfUserUrl, Qt::LeftButton);
    ASSERT_EQ(FOpened.size(), 1);
    // Each character is encoded: space becomes %20, '/' becomes %2F and '#' becomes %23, appended
    // after the service root and "u/".
    EXPECT_EQ(FOpened[0], QStringLiteral("http://127.0.0.1:47800/u/anna%20k%2F%231"));

    QTest::mouseClick(FForm->lblPrfLogOff, Qt::LeftButton);
    EXPECT_FALSE(FConfig->GetPXHUserActive());
    EXPECT_EQ(FConfig->GetPXHUser(), QString());
    EXPECT_EQ(FAccountChanges, 1);
    EXPECT_TRUE(FForm->edtPrfUserName->isVisible());
    // Signing out also leaves the expiry combo at index 3.
    EXPECT_EQ(FForm->cmbSettExpire->currentIndex(), 3);
}

} // namespace
} // namespace pxh::test
