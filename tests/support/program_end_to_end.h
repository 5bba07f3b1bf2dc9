// The set-up the end-to-end suites share: a private desktop, the local service, the program's own folders
// and configuration, an optional private session bus, the program started on that desktop, and its link.
#pragma once

#include "model/pixhoard_config.h"
#include "service/service_process.h"
#include "support/position_pattern.h"
#include "support/program_runner.h"
#include "support/session_bus.h"
#include "support/skip.h"
#include "support/temp_root.h"
#include "support/test_desktop.h"

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

namespace pxh::test {

// Header-only: the suites that use it link the model and build the service helper already.
class TProgramEndToEnd : public ::testing::Test {
protected:
    struct TSetup {
        // A dbus-daemon of the test's own, so notifications and the tray reach no other test.
        bool PrivateBus = false;
        // The root window shows the position pattern, for tests that check a captured area.
        bool PatternOnRoot = false;
        // Sets the suite's values on the loaded configuration before it is saved for the program.
        std::function<void(TPixhoardConfig&)> Configure;
    };

    // Brings the set-up up; a derived SetUp calls it first and returns when IsSkipped() or
    // HasFatalFailure() tell that it did not come up.
    void SetUpProgram(const TSetup& ASetup) {
        PXH_REQUIRE_DESKTOP(FDesktop);
        if (ASetup.PatternOnRoot) {
            ASSERT_TRUE(
                FDesktop.ShowOnRoot(PatternImage(QRect(0, 0, 1920, 1080)), FRoot.path() + "/pattern.png"));
        }
        if (ASetup.PrivateBus) {
            FBus.emplace(SessionBusOptions(FRoot.runtime()));
            PXH_REQUIRE_PEER(*FBus);
        }
        FRoot.applyToThisProcess();
        QDir().mkpath(FRoot.appData());
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        config->SetStartWithWindows(false);
        if (ASetup.Configure)
            ASetup.Configure(*config);
        ASSERT_TRUE(config->Save());
    }
    bool SetUpFailed() const { return IsSkipped() || HasFatalFailure(); }
    // Signed in as the account the local service knows; no browser or links window opens on a link.
    static void SignInAlice(TPixhoardConfig& AConfig) {
        AConfig.SetSilentMode(true);
        AConfig.SetShowLinkWindow(false);
        AConfig.SetPXHUser("alice");
        AConfig.SetPXHPassword("secret");
        AConfig.SetPXHUserActive(true);
    }

    void TearDown() override {
        if (FProgram)
            Terminate(*FProgram);
        FBus.reset();
    }

    // The bus address, empty without a private bus.
    QString BusAddress() const { return FBus ? FBus->Captured(1) : QString(); }
    // The program's environment: this desktop, the local service and its FTP intake, and the private bus.
    QProcessEnvironment ProgramEnvironment() const {
        QProcessEnvironment env = FDesktop.ProgramEnvironment();
        env.insert("PIXHOARD_SERVICE_ROOT", FService.Root());
        env.insert("PIXHOARD_FTP_INTAKE", QStringLiteral("pixhoard@127.0.0.1:%1").arg(FService.FtpPort()));
        if (FBus)
            env.insert("DBUS_SESSION_BUS_ADDRESS", BusAddress());
        return env;
    }
    // Starts the program with AEnvironment (ProgramEnvironment() when empty).
    void StartPixhoard(const QProcessEnvironment& AEnvironment = {}) {
        FProgram =
            StartProgram(FRoot, "pixhoard", {}, AEnvironment.isEmpty() ? ProgramEnvironment() : AEnvironment);
    }
    // Starts the program and waits until it looks for a tray host: the last step of its start-up, after
    // the hot keys.
    void StartPixhoardAndWaitForTray() {
        StartPixhoard();
        ASSERT_TRUE(WaitFor([this] { return ReadLogs(FRoot).contains("tray host"); }))
            << ReadLogs(FRoot).toStdString();
    }

    // The drop zone's window once it is mapped and two looks agree on its place (mapped is not yet placed);
    // empty when it did not come. APlace gets that place.
    QString SettledDropZone(QRect* APlace = nullptr) {
        QString zone;
        WaitFor([&] {
            zone = FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "^Pixhoard DropZone$"})
                       .section('\n', 0, 0);
            return !zone.isEmpty();
        });
        QRect placed;
        if (zone.isEmpty() || !WaitFor([&] {
                const QRect now = FDesktop.WindowRect(zone);
                return std::exchange(placed, now) == now && !now.isEmpty();
            }))
            return {};
        if (APlace)
            *APlace = placed;
        return zone;
    }

    // A right click in the middle of the settled drop zone, which opens the tray menu; the zone's window,
    // empty (and no click) when it did not come.
    QString RightClickDropZone() {
        QRect placed;
        const QString zone = SettledDropZone(&placed);
        if (zone.isEmpty())
            return {};
        const QPoint middle = placed.center();
        FDesktop.Run("xdotool",
                     {"mousemove", QString::number(middle.x()), QString::number(middle.y()), "click", "3"});
        return zone;
    }

    // The text on the X clipboard, trimmed; empty when there is none.
    QString Clipboard() const {
        QByteArray out;
        if (FDesktop.Run("xclip", {"-o", "-selection", "clipboard"}, &out, 5000) != 0)
            return QString();
        return QString::fromUtf8(out).trimmed();
    }
    // Waits for a link of the local service on the clipboard; the link, or empty (with the clipboard and
    // the program's log in the failure) when none came within ALimit.
    QString WaitForLink(std::chrono::seconds ALimit = std::chrono::seconds(20)) {
        QString link;
        const bool came = WaitFor(
            [&] {
                link = Clipboard();
                return link.startsWith(FService.Root());
            },
            ALimit);
        EXPECT_TRUE(came) << "no link on the clipboard: " << link.toStdString() << "\n"
                          << ReadLogs(FRoot).toStdString();
        return came ? link : QString();
    }

    // The middle of the drop zone on the screen, once it shows; (-1, -1) when it never did.
    QPoint DropZoneMiddle() {
        QString zone;
        const bool shown = WaitFor([&] {
            zone = FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "^Pixhoard DropZone$"})
                       .section('\n', 0, 0);
            return !zone.isEmpty();
        });
        EXPECT_TRUE(shown) << "no drop zone";
        return shown ? FDesktop.WindowRect(zone).topLeft() + QPoint(27, 27) : QPoint(-1, -1);
    }
    // A real XDND drag of APaths from the test's drag source (built as pixhoard_drag_source) to ATarget, in
    // small moves as a hand makes them. The source stays a few seconds to answer the target: keep it.
    std::unique_ptr<QProcess> DragFiles(const QStringList& APaths, QPoint ATarget) {
        auto source = StartProgram(FRoot, "pixhoard_drag_source", APaths, ProgramEnvironment());
        const QPoint start(660, 460);
        // The press must land in the source: wait until it is mapped where the window manager placed it.
        EXPECT_TRUE(WaitFor([&] {
            const QString window =
                FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "^drag source$"})
                    .section('\n', 0, 0);
            return !window.isEmpty() && FDesktop.WindowRect(window).contains(start);
        })) << "no drag source";
        FDesktop.Run("xdotool", {"mousemove", "660", "460", "mousedown", "1"});
        for (int step = 1; step <= 10; ++step) {
            const QPoint at = start + (ATarget - start) * step / 10;
            FDesktop.Run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
            QThread::msleep(60);
        }
        FDesktop.Run("xdotool", {"mouseup", "1"});
        return source;
    }

    TempRoot FRoot;
    TestDesktop FDesktop{TestDesktop::TOptions{1920, 1080, true}};
    TServiceProcess FService{{"--test-mode", "--account", "alice:secret"}};
    std::optional<TPeerProcess> FBus;
    std::unique_ptr<QProcess> FProgram;
};

} // namespace pxh::test
