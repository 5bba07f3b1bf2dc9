// The settings window as the program's forms open it: one window, the cloud-disk token accepted only while a
// connect the user started is pending, and freed with the other forms on a restart.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "config_form_fixture.h"
#include "net/quiet_desktop.h"
#include "support/idle_engine.h"
#include "ui/app_forms.h"

#include <QApplication>
#include <QDir>
#include <QTest>

namespace pxh::test {
namespace {

class AppFormsSettings : public ConfigFormFixture {
protected:
    void SetUp() override {
        // The base fixture is set up first; FConfig, which every callback below uses, is not
        // declared in this class.
        ConfigFormFixture::SetUp();
        TAppForms::TSetup setup;
        // Config and engine are handed over as callbacks, so the forms get the fixture's objects
        // whenever they call them.
        setup.Config = [this]() -> IConfigPtr { return FConfig; };
        setup.Engine = [this]() -> IPixhoardPtr { return FEngine; };
        FForms.SetSetup(std::move(setup));
        FForms.SetMenuEnvironment([this] {
            TMenuForm::TEnvironment env;
            env.Config = FConfig;
            env.WatchOutsideClicks = false;
            return env;
        });
        FForms.SetSettingsEnvironment(
            [this] {
                TConfigForm::TEnvironment env;
                env.Config = FConfig;
                env.OpenURL = [](const QString&) {};
                // ConnectDisk only counts calls; the tests read FConnects to see that the form
                // started a connect.
                env.ConnectDisk = [this] { ++FConnects; };
                return env;
            },
            FDesktop);
        // After this call the tray menu exists among the top-level windows, where the language
        // test finds it without showing anything.
        FForms.CreateForms();
    }
    void HandTokenOver() {
        // The hand-over has the shape of a browser redirect to the program's own scheme, carrying
        // the token T0k3n in its fragment; the tests expect exactly that token to be stored.
        FHandOvers.Push(
            {THandOverOrigin::hoBrowser,
             QDir::homePath(),
             QString(),
             {QStringLiteral("pxh://app/?yandex#access_token=T0k3n&token_type=bearer&expires_in=3600")}});
        // qWait runs the event loop for 100 ms, so the queued hand-over can be delivered before
        // the config is checked.
        QTest::qWait(100);
    }

    THandOverQueue FHandOvers;
    TQuietDesktop FDesktop;
    IPixhoardPtr FEngine = MakeInterfaced<TIdleEngine>();
    // FHandOvers and FDesktop are declared before FForms, so they are built before it and
    // destroyed after it.
    TAppForms FForms{FHandOvers, FDesktop};
    int FConnects = 0;
};

TEST_F(AppFormsSettings, ATokenCountsOnlyWhileAConnectIsPending) {
    FForms.ShowSettings();
    TConfigForm* form = FForms.SettingsForm();
    ASSERT_NE(form, nullptr);
    // A second ShowSettings must hand back the same window, not open another.
    FForms.ShowSettings();
    EXPECT_EQ(FForms.SettingsForm(), form);

    // No connect has been started yet, so this token must be ignored.
    HandTokenOver();
    EXPECT_TRUE(FConfig->GetUploadYandexToken().isEmpty());

    // The connect button is clicked on page 4; the counter shows that the form asked for a
    // connect.
    form->ShowPage(4);
    form->btnSrvYaDiskConnect->click();
    EXPECT_EQ(FConnects, 1);
    HandTokenOver();
    EXPECT_EQ(FConfig->GetUploadYandexToken(), QStringLiteral("T0k3n"));
    // Once the token is taken, the buttons flip: connect off, disconnect on.
    EXPECT_FALSE(form->btnSrvYaDiskConnect->isEnabled());
    EXPECT_TRUE(form->btnSrvYaDiskDisconnect->isEnabled());

    // The connect is used up: a second line does not replace the token.
    FConfig->SetUploadYandexToken(QStringLiteral("kept"));
    HandTokenOver();
    EXPECT_EQ(FConfig->GetUploadYandexToken(), QStringLiteral("kept"));
}

TEST_F(AppFormsSettings, ARestartFreesTheWindowAndTheNextOpensAnew) {
    FForms.ShowSettings();
    // QPointer turns null when the form is deleted, which is how the test sees that
    // FreeSecondaryForms deleted it.
    QPointer<TConfigForm> form = FForms.SettingsForm();
    ASSERT_TRUE(form);
    FForms.FreeSecondaryForms();
    EXPECT_TRUE(form.isNull());
    FForms.ShowSettings();
    EXPECT_NE(FForms.SettingsForm(), nullptr);
}

} // namespace
} // namespace pxh::test

namespace pxh::test {
namespace {

// A language chosen in the window changes every open window at once, the tray menu among them.
TEST_F(AppFormsSettings, ANewLanguageReachesTheOpenMenuAtOnce) {
    TMenuForm* menu = nullptr;
    // The fixture keeps no pointer to the menu, so it is looked up among the top-level widgets;
    // the last match wins.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TMenuForm*>(window))
            menu = found;
    ASSERT_NE(menu, nullptr);
    const QString english = menu->btnConfig->text();
    FForms.ShowSettings();
    TConfigForm* form = FForms.SettingsForm();
    // The language is picked by its item data, 1049, not by its position in the list.
    form->cmbSettLng->setCurrentIndex(form->cmbSettLng->findData(1049));
    ASSERT_EQ(form->Model().Draft().Language, 1049);
    form->btnOk->click();
    EXPECT_EQ(FConfig->GetLanguage(), 1049);
    // The open menu's text must change on OK alone, without the menu being reopened.
    EXPECT_NE(menu->btnConfig->text(), english);
    EXPECT_EQ(menu->btnConfig->text(), LocalizedText(txtSettings));
    // Switching back to 1033 keeps the new language from reaching later tests in the same process.
    UseLanguage(1033);
}

} // namespace
} // namespace pxh::test
