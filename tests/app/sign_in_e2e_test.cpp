// Signing in from the tray menu of the real program against the local service: with a password typed
// into the panel, and through the browser, whose key line counts only while the menu's sign-in waits.
#include "support/program_end_to_end.h"

#include <QDir>
#include <QFile>
#include <QRect>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <utility>

namespace pxh::test {
namespace {

class SignInEndToEnd : public TProgramEndToEnd {
protected:
    void SetUp() override {
        SetUpProgram({.Configure = [](TPixhoardConfig& AConfig) {
            AConfig.SetPXHUserActive(false);
            AConfig.SetMenuHeight(600);
            AConfig.SetShowDropBox(true);
            AConfig.SetPosXDropBox(900);
            AConfig.SetPosYDropBox(300);
        }});
        if (SetUpFailed())
            return;
        // The browser records what it was asked to open.
        FOpened = FRoot.path() + "/opened.txt";
        FBrowser = FRoot.path() + "/browser.sh";
        QFile browser(FBrowser);
        ASSERT_TRUE(browser.open(QIODevice::WriteOnly));
        browser.write(QString("#!/bin/sh\necho \"$1\" >> '%1'\n").arg(FOpened).toUtf8());
        browser.close();
        browser.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QProcessEnvironment Env() const {
        QProcessEnvironment env = ProgramEnvironment();
        env.insert("BROWSER", FBrowser);
        return env;
    }
    // Starts the program and opens its tray menu with a right click on the drop zone; the menu's window.
    QString StartAndOpenMenu() {
        StartPixhoard(Env());
        const QString zone = RightClickDropZone();
        if (zone.isEmpty())
            return {};
        const QString pid = QString::number(FProgram->processId());
        QString menu;
        WaitFor([&] {
            for (const QString& window :
                 FDesktop.Output("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n'))
                // The program's own notices (no notification service here) are no menu.
                if (!window.isEmpty() && window != zone &&
                    FDesktop.Output("xdotool", {"getwindowname", window}) != "Pixhoard Notice")
                    menu = window;
            return !menu.isEmpty();
        });
        // The window manager hands it the focus before the typing starts.
        EXPECT_TRUE(WaitFor([&] { return FDesktop.Output("xdotool", {"getactivewindow"}) == menu; },
                            std::chrono::seconds(10)))
            << "the menu did not take the focus";
        return menu;
    }
    void Keys(const QStringList& AKeys) {
        FDesktop.Run("xdotool", QStringList{"key", "--delay", "40"} + AKeys);
    }
    void Type(const QString& AText) { FDesktop.Run("xdotool", {"type", "--delay", "30", AText}); }
    bool LogShows(const QString& AText, int ACount = 1) {
        return WaitFor([&] { return ReadLogs(FRoot).count(AText) >= ACount; }, std::chrono::seconds(20));
    }
    // The configuration the program saved at its exit.
    TIntrusivePtr<TPixhoardConfig> SavedConfig() {
        EXPECT_EQ(Terminate(*FProgram), 0);
        FProgram.reset();
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        return config;
    }

    QString FBrowser, FOpened;
};

TEST_F(SignInEndToEnd, ThePanelSignsInWithTheRightPasswordAndSaysSoForAWrongOne) {
    const QString menu = StartAndOpenMenu();
    ASSERT_FALSE(menu.isEmpty()) << ReadLogs(FRoot).toStdString();
    EXPECT_EQ(FDesktop.WindowRect(menu).height(), 570) << "signed out: the guest height";
    Type("alice");
    Keys({"Tab"});
    Type("wrong");
    Keys({"Return"});
    ASSERT_TRUE(LogShows("TMenuForm.SignIn: the service refused the account alice"))
        << ReadLogs(FRoot).toStdString();
    EXPECT_FALSE(ReadLogs(FRoot).contains("wrong"));

    Keys({"ctrl+a"});
    Type("secret");
    Keys({"Return"});
    ASSERT_TRUE(LogShows("TMenuForm.SignIn: signed in as alice")) << ReadLogs(FRoot).toStdString();
    // The history section takes the panel's place at the account's height.
    EXPECT_TRUE(WaitFor([&] { return FDesktop.WindowRect(menu).height() == 640; }))
        << FDesktop.WindowRect(menu).height();
    const auto config = SavedConfig();
    EXPECT_TRUE(config->GetPXHUserActive());
    EXPECT_EQ(config->GetPXHUser(), "alice");
    EXPECT_EQ(config->GetPXHPassword(), "secret");
}

TEST_F(SignInEndToEnd, ABrowserKeyLineSignsInOnlyWhileTheMenusSignInIsPending) {
    ASSERT_EQ(FService.Control("social_key", R"({"key":"K7Q2x","login":"alice"})").Status, 200);
    const QString menu = StartAndOpenMenu();
    ASSERT_FALSE(menu.isEmpty()) << ReadLogs(FRoot).toStdString();
    const QStringList keyLine = {"--url", "pxh://app?key=K7Q2x"};

    // Nobody started a sign-in: the line is refused and the key never reaches the service.
    ASSERT_EQ(RunProgram(FRoot, "pixhoard", keyLine, std::chrono::seconds(30), Env()).ExitCode, 0);
    ASSERT_TRUE(LogShows("WMSendToProcess: No sign-in is pending for"));

    // Past the password, the sign-in button and the sign-up link to the first social link.
    Keys({"Tab", "Tab", "Tab", "Tab", "Return"});
    ASSERT_TRUE(LogShows("TSocialSignIn: browser sign-in pending")) << ReadLogs(FRoot).toStdString();
    EXPECT_TRUE(WaitFor([&] {
        QFile opened(FOpened);
        return opened.open(QIODevice::ReadOnly) &&
               opened.readAll().startsWith(
                   (FService.Root() + "social/app_login.php?type=vk&language=").toUtf8());
    })) << "the sign-in page went to the browser";

    ASSERT_EQ(RunProgram(FRoot, "pixhoard", keyLine, std::chrono::seconds(30), Env()).ExitCode, 0);
    ASSERT_TRUE(LogShows("TSocialSignIn: signed in as alice")) << ReadLogs(FRoot).toStdString();
    EXPECT_TRUE(WaitFor([&] { return FDesktop.WindowRect(menu).height() == 640; }))
        << "the menu shows the account";

    // One key per sign-in: the same line again is refused.
    ASSERT_EQ(RunProgram(FRoot, "pixhoard", keyLine, std::chrono::seconds(30), Env()).ExitCode, 0);
    ASSERT_TRUE(LogShows("WMSendToProcess: No sign-in is pending for", 2));
    const QString log = ReadLogs(FRoot);
    EXPECT_FALSE(log.contains("K7Q2x")) << "keys are masked in the log";
    EXPECT_TRUE(log.contains("<password>***</password>"));

    const auto config = SavedConfig();
    EXPECT_TRUE(config->GetPXHUserActive());
    EXPECT_EQ(config->GetPXHUser(), "alice");
    EXPECT_FALSE(config->GetPXHPassword().isEmpty());
    EXPECT_NE(config->GetPXHPassword(), "secret") << "an app password of its own, not the account's";
}

// A service with no browser sign-in answers its page with "not found": the program says so at once and
// takes no key line, where it used to wait ten minutes for a key that could not come.
TEST_F(SignInEndToEnd, ASocialSignInAgainstAServiceWithoutItEndsAtOnce) {
    const QString menu = StartAndOpenMenu();
    ASSERT_FALSE(menu.isEmpty()) << ReadLogs(FRoot).toStdString();
    Keys({"Tab", "Tab", "Tab", "Tab", "Return"});
    ASSERT_TRUE(LogShows("TSocialSignIn: The service does not offer sign-in with VK (it answered 404)."))
        << ReadLogs(FRoot).toStdString();
    ASSERT_EQ(RunProgram(FRoot, "pixhoard", {"--url", "pxh://app?key=K7Q2x"}, std::chrono::seconds(30), Env())
                  .ExitCode,
              0);
    EXPECT_TRUE(LogShows("WMSendToProcess: No sign-in is pending for"));
    EXPECT_FALSE(ReadLogs(FRoot).contains("TLoginSocialOperation"));
}

} // namespace
} // namespace pxh::test
