// The drop zone of the real program on a private desktop with a window manager: its window state, the
// hot key, a position left off-screen, a tray host that comes late, and Alt+F4 running the exit sequence.
#include "support/program_runner.h"
#include "support/test_desktop.h"

#include <QFile>
#include <QPoint>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

class DropZoneDesktop : public ::testing::Test {
protected:
    DropZoneDesktop()
        : FDesktop(TestDesktop::TOptions{1920, 1080, true}) {}

    std::unique_ptr<QProcess> Start() {
        return StartProgram(FRoot, "pixhoard", {}, FDesktop.ProgramEnvironment());
    }
    // The zone's window once it is mapped.
    QString ZoneWindow() const {
        QString id;
        WaitFor([&] {
            id = FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "^Pixhoard DropZone$"})
                     .section('\n', 0, 0);
            return !id.isEmpty();
        });
        return id;
    }
    bool ZoneVisible() const {
        return !FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "^Pixhoard DropZone$"})
                    .isEmpty();
    }
    // A zone that stays gives no sign of it: a wrong hide gets the two seconds a right one takes at most
    // here; true when none came.
    bool StaysVisible() const {
        return !WaitFor([&] { return !ZoneVisible(); }, std::chrono::seconds(2));
    }
    // A tray host on this desktop, once its panel is mapped; null when trayer cannot start.
    std::unique_ptr<QProcess> StartTray() const {
        auto tray = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", FDesktop.Display());
        tray->setProcessEnvironment(environment);
        tray->start("trayer", {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width", "128",
                               "--heighttype", "pixel", "--height", "32", "--expand", "false"});
        if (!tray->waitForStarted())
            return nullptr;
        EXPECT_TRUE(WaitFor([&] {
            return !FDesktop.Output("xdotool", {"search", "--onlyvisible", "--class", "trayer"}).isEmpty();
        })) << "the tray host maps its panel";
        return tray;
    }
    QPoint Position(const QString& AWindow) const { return FDesktop.WindowRect(AWindow).topLeft(); }
    // Drags the zone by AOffset as a hand would: pressed, moved in steps, released.
    void DragZone(const QString& AWindow, const QPoint& AOffset) const {
        const QPoint grip = Position(AWindow) + QPoint(20, 30);
        FDesktop.Run("xdotool",
                     {"mousemove", QString::number(grip.x()), QString::number(grip.y()), "mousedown", "1"});
        for (int step = 1; step <= 8; ++step) {
            const QPoint at = grip + AOffset * step / 8;
            FDesktop.Run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
            QThread::msleep(40);
        }
        FDesktop.Run("xdotool", {"mouseup", "1"});
    }
    QString ConfigFile() const { return FRoot.appData() + "/Pixhoard.cfg"; }

    TempRoot FRoot;
    TestDesktop FDesktop;
};

TEST_F(DropZoneDesktop, FloatsAboveWithoutTaskbarEntryAndAltF4RunsTheExitSequence) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    auto program = Start();
    const QString zone = ZoneWindow();
    ASSERT_FALSE(zone.isEmpty());
    const QString state = FDesktop.Output("xprop", {"-id", zone, "_NET_WM_STATE"});
    EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")) << state.toStdString();
    EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.toStdString();

    ASSERT_TRUE(WaitFor([&] { return QFile::exists(ConfigFile()); }));
    QFile::remove(ConfigFile());
    FDesktop.Run("xdotool", {"windowactivate", "--sync", zone});
    FDesktop.Run("xdotool", {"key", "--window", zone, "alt+F4"});
    ASSERT_TRUE(WaitFor([&] { return !IsRunning(*program); })) << "Alt+F4 ends the program";
    EXPECT_TRUE(QFile::exists(ConfigFile())) << "the exit sequence saved the configuration";
    EXPECT_FALSE(QFile::exists(FRoot.runtime() + "/pixhoard/pixhoard.sock")) << "the lock is free";
}

TEST_F(DropZoneDesktop, HotKeyHidesAndShowsAndALostZoneComesBackIntoView) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    {
        auto program = Start();
        ASSERT_FALSE(ZoneWindow().isEmpty());
        EXPECT_EQ(Terminate(*program), 0);
    }
    // A position left on a monitor that is gone.
    QFile file(ConfigFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QRegularExpression posX("PosXDropBox=\"-?\\d+\"");
    ASSERT_TRUE(text.contains(posX)) << text.toStdString();
    text.replace(posX, "PosXDropBox=\"5000\"");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();

    auto program = Start();
    const QString zone = ZoneWindow();
    ASSERT_FALSE(zone.isEmpty());
    const QPoint where = Position(zone);
    EXPECT_GE(where.x(), 0);
    EXPECT_LE(where.x() + 54, 1920) << where.x();

    // Alt+Win+X, the drop zone's hot key; a tray host is missing here, so only a tray host's presence
    // would let it hide: the switch still flips and the zone stays reachable.
    FDesktop.Run("xdotool", {"key", "super+alt+x"});
    EXPECT_TRUE(StaysVisible()) << "without a tray host the zone stays";
    EXPECT_EQ(Terminate(*program), 0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString saved = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(saved.contains(
        QRegularExpression("ShowDropBox=\"(false|0)\"", QRegularExpression::CaseInsensitiveOption)))
        << saved.toStdString();
}

TEST_F(DropZoneDesktop, HotKeyHidesAndShowsTheZoneWhenATrayHostExists) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    const auto tray = StartTray();
    if (!tray)
        PXH_SKIP("trayer cannot be started (Debian package trayer)");
    auto program = Start();
    ASSERT_FALSE(ZoneWindow().isEmpty());
    for (const bool visible : {false, true, false}) {
        FDesktop.Run("xdotool", {"key", "super+alt+x"});
        EXPECT_TRUE(WaitFor([&] { return ZoneVisible() == visible; }, std::chrono::seconds(5))) << visible;
    }
    EXPECT_EQ(Terminate(*program), 0);
}

TEST_F(DropZoneDesktop, AMovedZoneReopensWhereItWasLeft) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    QPoint left;
    {
        auto program = Start();
        const QString zone = ZoneWindow();
        ASSERT_FALSE(zone.isEmpty());
        const QPoint start = Position(zone);
        DragZone(zone, QPoint(-300, 150));
        ASSERT_TRUE(WaitFor([&] { return Position(zone) == start + QPoint(-300, 150); }))
            << Position(zone).x() << "," << Position(zone).y();
        left = Position(zone);
        // Ended at once, before the zone loses the focus: the exit sequence stores the place.
        EXPECT_EQ(Terminate(*program), 0);
    }
    auto program = Start();
    const QString zone = ZoneWindow();
    ASSERT_FALSE(zone.isEmpty());
    EXPECT_EQ(Position(zone), left);
    EXPECT_EQ(Terminate(*program), 0);
}

// The session ends while an area is being chosen from a hot key: the capture form's own loop is left before
// the engine goes, so the end is clean and the configuration is saved.
TEST_F(DropZoneDesktop, AnExitSignalWhileAnAreaIsChosenEndsCleanly) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    auto program = Start();
    ASSERT_FALSE(ZoneWindow().isEmpty());
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(ConfigFile()); }));
    QFile::remove(ConfigFile());
    FDesktop.Run("xdotool", {"key", "super+a"});
    ASSERT_TRUE(WaitFor([&] { return !ZoneVisible(); })) << "the zone hides for the capture";
    EXPECT_EQ(Terminate(*program), 0) << program->readAllStandardError().right(3000).toStdString();
    EXPECT_TRUE(QFile::exists(ConfigFile())) << "the exit sequence saved the configuration";
}

// The zone hides for each capture; the window manager would place it anew when it comes back.
TEST_F(DropZoneDesktop, TheZoneKeepsItsPlaceThroughCapturesAndItIsStoredAtExit) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    auto program = Start();
    const QString zone = ZoneWindow();
    ASSERT_FALSE(zone.isEmpty());
    const QPoint place = Position(zone) + QPoint(-900, 300);
    DragZone(zone, QPoint(-900, 300));
    ASSERT_TRUE(WaitFor([&] { return Position(zone) == place; }))
        << Position(zone).x() << "," << Position(zone).y();
    for (int capture = 0; capture < 2; ++capture) {
        ASSERT_EQ(RunProgram(FRoot, "pixhoard", {"pxh://app?op=area"}, std::chrono::seconds(30),
                             FDesktop.ProgramEnvironment())
                      .ExitCode,
                  0);
        ASSERT_TRUE(WaitFor([&] { return !ZoneVisible(); })) << "the zone hides for the capture";
        // Escape until the capture form, once it is up and holds the keyboard, gives up.
        ASSERT_TRUE(WaitFor([&] {
            FDesktop.Run("xdotool", {"key", "Escape"});
            return WaitFor([&] { return ZoneVisible(); }, std::chrono::milliseconds(500));
        }));
        // Long enough for a window manager's placement to land.
        EXPECT_TRUE(WaitFor([&] { return Position(ZoneWindow()) == place; }))
            << capture << ": " << Position(ZoneWindow()).x() << "," << Position(ZoneWindow()).y();
    }
    EXPECT_EQ(Terminate(*program), 0);
    QFile config(ConfigFile());
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(config.readAll());
    EXPECT_TRUE(text.contains(QString(R"(PosXDropBox="%1" PosYDropBox="%2")").arg(place.x()).arg(place.y())))
        << text.toStdString();
}

TEST_F(DropZoneDesktop, ATrayStartedAfterTheProgramLetsASwitchedOffZoneHide) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    auto program = Start();
    ASSERT_FALSE(ZoneWindow().isEmpty());
    FDesktop.Run("xdotool", {"key", "super+alt+x"});
    ASSERT_TRUE(StaysVisible()) << "switched off, but no tray host yet";

    auto tray = StartTray();
    if (!tray)
        PXH_SKIP("trayer cannot be started (Debian package trayer)");
    EXPECT_TRUE(WaitFor([&] { return !ZoneVisible(); }, std::chrono::seconds(10)))
        << "the zone follows the switch once a tray host is there";
    tray->terminate();
    tray->waitForFinished();
    EXPECT_TRUE(WaitFor([&] { return ZoneVisible(); }, std::chrono::seconds(10)))
        << "the tray host went away: the zone is the way in again";
    EXPECT_EQ(Terminate(*program), 0);
}

TEST_F(DropZoneDesktop, ARealDropOfTwoFilesPublishesThemAsOneJobAndKeepsThem) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    const QString first = FRoot.home() + "/first shot.png";
    const QString second = FRoot.home() + "/second.png";
    WritePatternFile(first, 100);
    WritePatternFile(second, 200);
    auto program = Start();
    const QString zone = ZoneWindow();
    ASSERT_FALSE(zone.isEmpty());
    const QPoint target = Position(zone) + QPoint(27, 27);

    auto source = StartProgram(FRoot, "pixhoard_drag_source", {first, second}, FDesktop.ProgramEnvironment());
    QString sourceWindow;
    ASSERT_TRUE(WaitFor([&] {
        sourceWindow = FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "^drag source$"});
        return !sourceWindow.isEmpty();
    }));
    // The press must land in the source: wait until the window manager has placed it.
    ASSERT_TRUE(WaitFor([&] { return FDesktop.WindowRect(sourceWindow).contains(QPoint(660, 460)); }));
    FDesktop.Run("xdotool", {"mousemove", "660", "460", "mousedown", "1"});
    // XDND follows the pointer in steps, as a hand would move it.
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = QPoint(660, 460) + (target - QPoint(660, 460)) * step / 10;
        FDesktop.Run("xdotool", {"mousemove", QString::number(at.x()), QString::number(at.y())});
        QThread::msleep(60);
    }
    FDesktop.Run("xdotool", {"mouseup", "1"});
    QByteArray chosen;
    ASSERT_TRUE(WaitFor(
        [&] {
            source->waitForReadyRead(50);
            chosen += source->readAllStandardOutput();
            return chosen.contains('\n');
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(chosen.trimmed(), "copy") << "a drop never moves the originals";
    EXPECT_TRUE(WaitFor([&] { return ReadLogs(FRoot).contains("loBGDragDrop: 2 file(s)"); },
                        std::chrono::seconds(10)))
        << ReadLogs(FRoot).toStdString();
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(Terminate(*program), 0);
}

} // namespace
} // namespace pxh::test
