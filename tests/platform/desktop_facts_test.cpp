// The configuration told about the desktop: the screens of a two-screen Xvfb, screens that change to mixed
// scale, the sound inputs of a private PulseAudio server, and the folder countdown ticking on the UI thread.
#include "model/pixhoard_config.h"
#include "ops/ui_bridge.h"
#include "platform/desktop_facts.h"
#include "platform/sound_inputs.h"
#include "support/program_runner.h"
#include "support/temp_root.h"
#include "support/test_desktop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

using namespace pxh;
using namespace pxh::test;

namespace {

// Set by main to the Xvfb desktop it tried to start. Tests that need it check it through
// PXH_REQUIRE_DESKTOP.
TestDesktop* GDesktop = nullptr;

// On each poll, first processes Qt events and serves queued UI calls, then asks the condition, so
// work posted to the UI thread can make it true.
bool PumpUntil(const std::function<bool()>& ADone) {
    return WaitFor([&] {
        QCoreApplication::processEvents();
        ServeUiCalls();
        return ADone();
    });
}

// FRoot is applied to the process in SetUp, before each test body. FConfig is created with the
// fixture itself, which is before SetUp runs.
class DesktopFacts : public ::testing::Test {
protected:
    void SetUp() override { FRoot.applyToThisProcess(); }
    TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> FConfig = MakeInterfaced<TPixhoardConfig>();
};

} // namespace

// The result is the union of the screen rectangles, e.g. 1920 × 1080 at 0 joined with 1280 × 1024
// at x 1920 gives 3200 × 1080, and adding 800 × 600 at y 1080 makes it 1680 high. Per-monitor is
// true only when the device-pixel ratio or the logical DPI differs between screens; 1.001 against
// 1 and 96.2 against 96 count as equal. With no screens the result is a null rectangle and false.
TEST(DesktopInfo, PerMonitorOnlyWhenScreensOfDifferentScaleMeet) {
    const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024), below(0, 1080, 800, 600);
    const struct {
        const char* name;
        std::vector<TScreenFacts> screens;
        TDesktopInfo expected;
    } cases[] = {
        {"no screen", {}, {QRect(), false}},
        {"one screen at scale 2", {{left, 2, 192}}, {left, false}},
        {"two screens of one scale", {{left, 1, 96}, {right, 1, 96}}, {QRect(0, 0, 3200, 1080), false}},
        {"device-pixel ratios differ", {{left, 1, 96}, {right, 2, 96}}, {QRect(0, 0, 3200, 1080), true}},
        {"logical DPI differs", {{left, 1, 96}, {right, 1, 144}}, {QRect(0, 0, 3200, 1080), true}},
        {"a rounding difference is no scale",
         {{left, 1, 96}, {right, 1.001, 96.2}},
         {QRect(0, 0, 3200, 1080), false}},
        {"the third screen differs",
         {{left, 1, 96}, {right, 1, 96}, {below, 1.5, 96}},
         {QRect(0, 0, 3200, 1680), true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopInfoOf(c.screens), c.expected) << c.name;
}

TEST_F(DesktopFacts, BothScreensBoundTheDropZoneFromTheStart) {
    PXH_REQUIRE_DESKTOP(*GDesktop);
    // Two X screens, 1280 × 1024 and 800 × 1200, each at its own origin. Xvfb names both outputs "screen",
    // so Qt cannot scale them apart: mixed scale is the next test's, with the screens' facts given.
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    // X 5000 lies beyond both screens. The reads below show the bound is 1280 wide (clamped to
    // 1279) and 1200 high (1150 kept), the larger extent of the two screens.
    FConfig->SetPosXDropBox(5000);
    FConfig->SetPosYDropBox(1150);
    // The link applies the desktop's bounds at construction, so the clamping holds before any
    // screen change.
    TConfigDesktopLink link(FConfig);
    EXPECT_FALSE(FConfig->GetPerMonitor());
    EXPECT_EQ(FConfig->GetPosXDropBox(), 1279) << "a stored position is kept on the desktop";
    EXPECT_EQ(FConfig->GetPosYDropBox(), 1150) << "the taller second screen counts";
    // A negative coordinate is raised to 0.
    FConfig->SetPosYDropBox(-300);
    EXPECT_EQ(FConfig->GetPosYDropBox(), 0);
}

TEST_F(DesktopFacts, AScreenChangeToMixedScaleSwitchesPerMonitorOn) {
    std::vector<TScreenFacts> screens{{QRect(0, 0, 1920, 1080), 1, 96}};
    // The lambda replaces Qt's screens as the source of facts. It reads screens by reference, so
    // the later push_back is seen on the next read.
    TConfigDesktopLink link(FConfig, [&] { return screens; });
    EXPECT_FALSE(FConfig->GetPerMonitor());
    FConfig->SetPosXDropBox(2500);
    // With one 1920-wide screen, 2500 is clamped to its last column, 1919.
    EXPECT_EQ(FConfig->GetPosXDropBox(), 1919);

    screens.push_back({QRect(1920, 0, 1280, 1024), 1.5, 96});
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // The emitted signal makes the link re-read the screens. The new 1.5-scale screen switches
    // per-monitor on and widens the bound to 3200, so 2500 is kept.
    emit screen->geometryChanged(screen->geometry());
    EXPECT_TRUE(FConfig->GetPerMonitor());
    FConfig->SetPosXDropBox(2500);
    EXPECT_EQ(FConfig->GetPosXDropBox(), 2500);
}

TEST_F(DesktopFacts, TheRememberedFolderCountsDownOnTheUiThread) {
    // The dispatcher the program's start-up hands the configuration.
    const auto config = MakeInterfaced<TPixhoardConfig>(PostToUi);
    config->SetCountdownInterval(20);
    config->SetLastFolder("Holiday");
    config->SetLastFolderTimeLeft(2);
    // The UI thread is busy: no tick may touch the folder behind its back.
    QThread::msleep(300);
    EXPECT_EQ(config->GetLastFolder(), "Holiday");
    EXPECT_EQ(config->GetLastFolderTimeLeft(), 2);
    // Once pumped, the ticks bring the time left from 2 to 0 and the folder name is cleared.
    EXPECT_TRUE(PumpUntil([&] { return config->GetLastFolder().isEmpty(); }));
    EXPECT_EQ(config->GetLastFolderTimeLeft(), 0);
}

TEST_F(DesktopFacts, TheStoredSoundInputIsReturnedWhileTheServerHasIt) {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty()) {
        PXH_SKIP("pulseaudio is not installed (Debian package pulseaudio)");
    }
    const QString socket = FRoot.runtime() + "/pulse.sock";
    QProcess server;
    server.setProcessEnvironment(FRoot.environment());
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A private server: no default configuration, an anonymous unix socket in the temporary
    // runtime folder, a null sink "speakers" and a null source "microphone". PulseAudio gives the
    // sink a "speakers.monitor" source, which the check below expects.
    server.start("pulseaudio",
                 {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
                  "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket, "-L",
                  "module-null-sink sink_name=speakers", "-L", "module-null-source source_name=microphone"});
    ASSERT_TRUE(server.waitForStarted());
    // Kept so the variable can be restored at the end; a null value means it was unset.
    const QByteArray oldServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    // Polls with a 500 ms query timeout until the new server answers with a default input.
    ASSERT_TRUE(WaitFor([] { return !QuerySoundInputs(500).DefaultName.isEmpty(); }));

    const TAudioInputs inputs = QuerySoundInputs();
    EXPECT_EQ(inputs.DefaultName, "microphone");
    EXPECT_TRUE(inputs.Names.contains("microphone") && inputs.Names.contains("speakers.monitor"))
        << inputs.Names.join(',').toStdString();
    {
        // A stored name comes back while the server lists it. An unknown name such as "unplugged"
        // falls back to the default, "microphone".
        const struct {
            const char* stored;
            const char* read;
        } cases[] = {{"speakers.monitor", "speakers.monitor"},
                     {"microphone", "microphone"},
                     {"unplugged", "microphone"}};
        for (const auto& c : cases) {
            FConfig->SetLastAudioInName(c.stored);
            EXPECT_EQ(FConfig->GetLastAudioInName(QuerySoundInputs()), c.read) << c.stored;
        }
    }
    server.terminate();
    server.waitForFinished();

    // Without a server nobody waits for one and no name comes back.
    qputenv("PULSE_SERVER", ("unix:" + FRoot.runtime() + "/none.sock").toUtf8());
    QElapsedTimer timer;
    timer.start();
    const TAudioInputs none = QuerySoundInputs();
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_TRUE(none.DefaultName.isEmpty() && none.Names.isEmpty());
    if (oldServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", oldServer);
}

// Listing the tests exits before any desktop is started. A two-screen Xvfb of 1280 × 1024 and 800
// × 1200 is tried; if it fails, Qt uses the offscreen platform, so tests that need no desktop
// still run. The platform is chosen before QApplication is built because the application reads it
// at construction.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    TestDesktop desktop({.Width = 1280, .Height = 1024, .SecondScreen = QSize(800, 1200)});
    GDesktop = &desktop;
    if (desktop.Ok()) {
        desktop.ApplyToThisProcess();
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Marks the main thread as the UI thread for RunOnUi, PostToUi and ServeUiCalls.
    RecordUiThread();
    return RUN_ALL_TESTS();
}
