// Notifications on a private session bus, received by a recording notification server of the test; without
// a server, the program's own notices on the private display.
#include "base/localizer.h"
#include "desktop_test_main.h"
#include "platform/notice_window.h"
#include "platform/notifications.h"
#include "platform/tray_icon.h"
#include "support/program_runner.h"
#include "support/session_bus.h"
#include "support/skip.h"
#include "support/temp_root.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <optional>

using namespace pxh;
using namespace pxh::test;

namespace {

// Keeps the arguments of one Notify call as the recorder received them after crossing the bus.
struct TReceived {
    QString AppName, Icon, Summary, Body;
    QStringList Actions;
    QVariantMap Hints;
    int Timeout = 0;
};

// Answers the capabilities a case chooses and records every notification.
class TRecordingServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // The markup case appends body-markup and only then builds a fresh notifier, so every notifier
    // before it meets a server without markup.
    QStringList Capabilities{"actions", "body"};
    std::vector<TReceived> Received;

public slots:
    QStringList GetCapabilities() { return Capabilities; }
    // The unnamed uint is the id to replace, and it is ignored. The returned id is the 1-based
    // count of notifications received, so the first is 1 and the third is 3. Clearing Received
    // starts the count at 1 again.
    uint Notify(const QString& AAppName, uint, const QString& AIcon, const QString& ASummary,
                const QString& ABody, const QStringList& AActions, const QVariantMap& AHints, int ATimeout) {
        Received.push_back({AAppName, AIcon, ASummary, ABody, AActions, AHints, ATimeout});
        return uint(Received.size());
    }
    // Does nothing, so a closed notification stays in Received.
    void CloseNotification(uint) {}
    // QtDBus sends non-const reference parameters as extra output arguments. The reply therefore
    // carries the name first, then the vendor, the version and the spec version.
    QString GetServerInformation(QString& AVendor, QString& AVersion, QString& ASpec) {
        AVendor = "test";
        AVersion = "1";
        ASpec = "1.2";
        return "recorder";
    }
};

// A bus of this test's own, so no other test's program reaches the recorder.
class PrivateBusNotifications : public ::testing::Test {
protected:
    // Order matters here: start the private daemon, join it twice, export the recorder and claim
    // the service name, and only then set up the localizer. The notifier is built lazily later, so
    // it never looks for a server before the recorder owns the name.
    void SetUp() override {
        // The session configuration auto-starts no notification server: none is installed with the test
        // packages, and the recorder owns the name before anything asks for it.
        FDaemon.emplace(SessionBusOptions(FRoot.runtime()));
        PXH_REQUIRE_PEER(*FDaemon);
        // Both connections below join this one address, so the recorder and the program under test
        // share a bus that no other test reaches.
        const QString address = FDaemon->Captured(1);
        // The two distinct connection names make Qt open two separate connections. A call from the
        // client therefore really travels through the daemon to the recorder, and the recorder's
        // signals reach the client from another peer.
        FServerBus.emplace(QDBusConnection::connectToBus(address, "recorder"));
        FClientBus.emplace(QDBusConnection::connectToBus(address, "client"));
        ASSERT_TRUE(FServerBus->isConnected() && FClientBus->isConnected())
            << address.toStdString() << " " << FServerBus->lastError().message().toStdString();
        // ExportAllSlots publishes every public slot of the recorder as a method of the interface
        // named in its class info, at the standard object path.
        ASSERT_TRUE(FServerBus->registerObject("/org/freedesktop/Notifications", &FServer,
                                               QDBusConnection::ExportAllSlots));
        // Owning the well-known name is what routes the notifier's calls here; the no-server case
        // gives it up again.
        ASSERT_TRUE(FServerBus->registerService("org.freedesktop.Notifications"));

        // The source tree's language files supply the translated strings the cases compare
        // against, such as the action label.
        auto localizer = std::make_shared<TLocalizer>(QStringList{SourceDir() + "/resources/Lngs"});
        localizer->SetLocaleID(0x0409);
        SetGlobalLocalizer(localizer);
    }
    // Teardown runs in reverse order of use. The localizer and the notifier go first, since the
    // notifier holds a copy of a connection; then the held copies go, then the named connections,
    // and the daemon last.
    void TearDown() override {
        SetGlobalLocalizer(nullptr);
        FNotifier.reset();
        // This is unset when SetUp stopped before the buses were made, for example when the daemon
        // could not be required.
        if (FServerBus) {
            // Every copy goes before the connections are closed.
            FServerBus.reset();
            FClientBus.reset();
            QDBusConnection::disconnectFromBus("recorder");
            QDBusConnection::disconnectFromBus("client");
        }
        FDaemon.reset();
    }

    // Builds one notifier on the first call and returns that same one afterwards; the arguments of
    // later calls are ignored while it exists. A case that needs another bus, another fallback or
    // another server capability resets FNotifier first. The settings lambda reads FSettings on
    // each call, so changes between two Notify calls take effect.
    TFreedesktopNotifier& Notifier(std::optional<QDBusConnection> ABus = std::nullopt,
                                   TFreedesktopNotifier::TFallback AFallback = {}) {
        if (!FNotifier) {
            FNotifier = std::make_unique<TFreedesktopNotifier>(
                ABus ? *ABus : *FClientBus, [this](const QString& ALink) { FOpened.push_back(ALink); },
                [this] { return FSettings; }, "/data/ToastLogo.png", std::move(AFallback));
            FNotifier->Init();
        }
        return *FNotifier;
    }
    // Pumps events in slices of 20 ms until the predicate holds or AMs milliseconds pass, then
    // returns the predicate's final value. Spin with a predicate that is always false is a fixed
    // wait: it lets late replies and signals arrive so a test can prove that nothing more came.
    static bool Spin(const std::function<bool()>& ADone, int AMs = 5000) {
        QElapsedTimer timer;
        timer.start();
        while (!ADone() && timer.elapsed() < AMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return ADone();
    }
    // Broadcasts a signal from the recorder's connection with the standard path and interface, the
    // way a real server announces ActionInvoked or NotificationClosed.
    void EmitFromServer(const QString& ASignal, const QVariantList& AArgs) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", ASignal);
        signal.setArguments(AArgs);
        FServerBus->send(signal);
    }

    // Declared before the daemon, so the runtime folder outlives it during destruction.
    TempRoot FRoot;
    std::optional<TPeerProcess> FDaemon;
    std::optional<QDBusConnection> FServerBus, FClientBus;
    TRecordingServer FServer;
    TNotificationSettings FSettings;
    std::unique_ptr<TFreedesktopNotifier> FNotifier;
    // Holds the links that the notifier or the local notices asked to open, in the order they were
    // asked.
    std::vector<QString> FOpened;
};

} // namespace

// Case one: the message loses its leading "name —" prefix, gets its first letter upper-cased and
// joins the text on a new line, giving "File uploaded\nShot.png". The summary falls back to the
// program name because the title is empty. Case two turns \r\n into \n, strips both prefixes and
// upper-cases the Cyrillic letter while keeping the trailing space.
TEST_F(PrivateBusNotifications, TextTitleAndLinkActionReachTheServer) {
    const struct {
        const char* name;
        QString text, link, title, message;
        QString summary, body;
        bool actions;
    } cases[] = {
        {"link and message", "File uploaded", "https://example.org/f/1", "", "Pixhoard \u2014 shot.png",
         "Pixhoard", "File uploaded\nShot.png", true},
        {"own title, every prefix removed, Cyrillic upper-cased", "A\r\nB", "", "Done",
         "Pixhoard \u2014 файл Pixhoard \u2014 ", "Done", "A\nB\nФайл ", false},
        {"no message", "Only text", "", "", "", "Pixhoard", "Only text", false},
        {"the service's message repeats the title", "URL copied to the clipboard", "https://example.org/f/2",
         "File uploaded", "File uploaded", "File uploaded", "URL copied to the clipboard", true},
        {"or the text, whatever its case", "Done", "", "", "Pixhoard \u2014 done", "Pixhoard", "Done", false},
    };
    for (const auto& c : cases) {
        // Only this case's notification should be in Received, so back() is the one it sent.
        FServer.Received.clear();
        Notifier().Notify(c.text, c.link, c.title, c.message);
        ASSERT_TRUE(Spin([&] { return !FServer.Received.empty(); })) << c.name;
        const TReceived& got = FServer.Received.back();
        EXPECT_EQ(got.AppName, "Pixhoard") << c.name;
        EXPECT_EQ(got.Summary, c.summary) << c.name;
        EXPECT_EQ(got.Body, c.body) << c.name;
        EXPECT_EQ(got.Icon, "/data/ToastLogo.png") << c.name;
        // The notifier asks the server to show every notification for 10000 ms.
        EXPECT_EQ(got.Timeout, 10000) << c.name;
        EXPECT_EQ(got.Hints.value("desktop-entry").toString(), "pixhoard") << c.name;
        EXPECT_TRUE(got.Hints.value("suppress-sound").toBool()) << c.name;
        // The list alternates key and label. The keys "default" and "open" both carry the
        // localized label, and they are sent only when a link is given.
        const QStringList actions{"default", "Open in browser", "open", "Open in browser"};
        EXPECT_EQ(got.Actions, c.actions ? actions : QStringList()) << c.name;
    }
}

// By the recorder's count, id 1 is the first notification with a link, id 2 has none and id 3 has
// a link. "default" on id 2 opens nothing, "open" on id 3 opens its link, and id 1 is closed
// before its action, so only the third link may be opened.
TEST_F(PrivateBusNotifications, InvokingTheActionOpensTheLinkOfThatNotificationOnly) {
    Notifier().Notify("first", "https://example.org/1", "", "");
    Notifier().Notify("second", "", "", "");
    Notifier().Notify("third", "http://example.org/3", "", "");
    ASSERT_TRUE(Spin([&] { return FServer.Received.size() == 3; }));
    // Ids are those the server answered: 1, 2, 3. Let their replies arrive before acting on them.
    Spin([] { return false; }, 300);
    EmitFromServer("ActionInvoked", {uint(2), QString("default")});
    EmitFromServer("ActionInvoked", {uint(3), QString("open")});
    // Closing id 1 must make the notifier forget its link before the action for it arrives.
    EmitFromServer("NotificationClosed", {uint(1), uint(2)});
    EmitFromServer("ActionInvoked", {uint(1), QString("default")}); // closed: its link is gone
    ASSERT_TRUE(Spin([&] { return !FOpened.empty(); }));
    // Waits so that any late second opening would show up in the check below.
    Spin([] { return false; }, 300);
    EXPECT_EQ(FOpened, std::vector<QString>{"http://example.org/3"});
}

// With hints off, neither the plain notification nor the error is sent. With hints on and sounds
// on, the warning arrives without the suppress-sound hint, and its body is unescaped because the
// server lists no body-markup.
TEST_F(PrivateBusNotifications, SettingsAndMarkupShapeWhatIsSent) {
    FSettings.ShowHints = false;
    Notifier().Notify("hidden", "https://example.org/", "", "");
    Notifier().NotifyError("hidden too");
    FSettings.ShowHints = true;
    FSettings.PlaySounds = true;
    Notifier().NotifyWarning("<b>a & b</b>");
    ASSERT_TRUE(Spin([&] { return !FServer.Received.empty(); }));
    // The fixed wait lets the two suppressed notifications arrive if they were sent after all, so
    // the size check below catches them.
    Spin([] { return false; }, 300);
    ASSERT_EQ(FServer.Received.size(), 1u);
    EXPECT_EQ(FServer.Received[0].Icon, "dialog-warning");
    EXPECT_EQ(FServer.Received[0].Body, "<b>a & b</b>"); // this server reads no markup
    EXPECT_FALSE(FServer.Received[0].Hints.contains("suppress-sound"));

    // A server that reads markup gets names escaped, so they show as they are.
    FNotifier.reset();
    FServer.Capabilities << "body-markup";
    Notifier().NotifyError("<b>a & b</b>");
    ASSERT_TRUE(Spin([&] { return FServer.Received.size() == 2; }));
    EXPECT_EQ(FServer.Received[1].Body, "&lt;b&gt;a &amp; b&lt;/b&gt;");
    EXPECT_EQ(FServer.Received[1].Icon, "dialog-error");
}

namespace {

// Clicks the private display at a global point, as a person would.
void ClickAt(QPoint AGlobal) {
    // Runs xdotool on the shared display to move the pointer and press button 1, and expects a
    // zero exit code.
    ASSERT_EQ(SharedDesktop().Run("xdotool", {"mousemove", QString::number(AGlobal.x()),
                                              QString::number(AGlobal.y()), "click", "1"}),
              0);
}

// Finds the message balloon of a system tray icon by its Qt class name among the visible top-level
// windows. Returns null when none is shown.
QWidget* VisibleBalloon() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && QLatin1String(widget->metaObject()->className()) == "QBalloonTip")
            return widget;
    return nullptr;
}

// Joins every label's text with '|' so that one contains() check searches all labels at once.
QString LabelTexts(const QWidget& AWidget) {
    QStringList texts;
    for (const QLabel* label : AWidget.findChildren<QLabel*>())
        texts << label->text();
    return texts.join('|');
}

// An XEmbed tray strip along the top of the private display.
class TTrayHost {
public:
    // Starts the tray program on the shared display as an opaque strip 128 by 32 pixels at the top
    // left, one that does not grow.
    TTrayHost() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", SharedDesktop().Display());
        FProcess.setProcessEnvironment(environment);
        FProcess.start("trayer", {"--edge", "top", "--align", "left", "--widthtype", "pixel", "--width",
                                  "128", "--heighttype", "pixel", "--height", "32", "--expand", "false",
                                  "--transparent", "false"});
    }
    // Terminates the tray and waits for it to end, then pumps events until Qt no longer reports a
    // tray.
    ~TTrayHost() {
        FProcess.terminate();
        FProcess.waitForFinished();
        // The next test finds no host again.
        WaitFor([] {
            QCoreApplication::processEvents();
            return !QSystemTrayIcon::isSystemTrayAvailable();
        });
    }
    // Returns false when the process could not be started, for example when the program is not
    // installed.
    bool Started() { return FProcess.waitForStarted(); }

private:
    QProcess FProcess;
};

} // namespace

// The start notice has seven lines with language line breaks; every one of them must be read whole.
TEST(NoticeWindow, GrowsToItsWholeText) {
    // Six key lines are joined with \r\n. Every word-wrapped label must hold no \r, must be at
    // least as tall as its text needs at its width, and must end inside the window.
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << QStringLiteral("Shift + Win + %1 \u2014 a line of the start notice that names a key").arg(i);
    const TNotice notice{"Pixhoard", lines.join("\r\n"), "https://example.org/f/1",
                         TNoticeKind::nkInformation};
    TNoticeWindow window(notice, {}, 20000);
    window.show();
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->wordWrap())
            continue;
        EXPECT_FALSE(label->text().contains('\r')) << label->text().toStdString();
        EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        EXPECT_LE(label->geometry().bottom(), window.rect().bottom());
    }
}

// With a 320 by 90 notice, the expected rectangles imply an 8-pixel gap. Left of the zone:
// 900-320-8=572. A zone at x 100 leaves no room, so the notice goes right: 100+160+8=268. Stacking
// steps 90+8 down: 500, 598, 696. A top of 1040 is clamped to 1080-90=990, and -60 is clamped to
// 0. Without a zone the notice sits at 1920-320-8=1592, y 8.
TEST(NoticePlacement, BesideTheDropZoneBelowTheOpenNoticesAndOnTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(320, 90);
    const struct {
        const char* name;
        QRect anchor;
        std::vector<QRect> taken;
        QRect expected;
    } cases[] = {
        {"left of the zone, top-aligned", {900, 500, 160, 120}, {}, {572, 500, 320, 90}},
        {"no room on the left: right of the zone", {100, 500, 160, 120}, {}, {268, 500, 320, 90}},
        {"below an open notice", {900, 500, 160, 120}, {{572, 500, 320, 90}}, {572, 598, 320, 90}},
        {"below two open notices",
         {900, 500, 160, 120},
         {{572, 598, 320, 90}, {572, 500, 320, 90}},
         {572, 696, 320, 90}},
        {"a zone at the bottom keeps the notice on the screen",
         {900, 1040, 160, 120},
         {},
         {572, 990, 320, 90}},
        {"a zone off the top", {900, -60, 160, 120}, {}, {572, 0, 320, 90}},
        {"no zone: the screen's top right", {}, {}, {1592, 8, 320, 90}},
        {"no zone, one notice open", {}, {{1592, 8, 320, 90}}, {1592, 106, 320, 90}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaceNotice(size, c.anchor, screen, c.taken), c.expected) << c.name;
    // A second screen to the right of the first.
    EXPECT_EQ(PlaceNotice(size, {}, {1920, 0, 1280, 1024}, {}), QRect(2872, 8, 320, 90));
}

// Four cases combine a bus without the service's owner, or a connection that never connects, with
// no tray or an XEmbed tray. Without a tray the program's own notice shows beside the zone. With a
// tray the tray balloon carries the text and no own window opens. In every case a click opens the
// link.
TEST_F(PrivateBusNotifications, WithoutAServerTheNoticeReachesTheUserWithItsLink) {
    PXH_REQUIRE_DESKTOP(SharedDesktop());
    // Nobody owns the notification service's name any more.
    ASSERT_TRUE(FServerBus->unregisterService("org.freedesktop.Notifications"));

    // A stand-in for the drop zone, handed to the notices as their anchor.
    QWidget zone(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    zone.resize(54, 54);
    zone.move(900, 500);
    zone.show();
    // The anchor is the zone's frame geometry, so the test waits until the window manager has
    // placed it at 900, 500.
    ASSERT_TRUE(Spin([&] { return zone.isVisible() && zone.frameGeometry().topLeft() == QPoint(900, 500); }));

    std::optional<TTrayHost> host;
    std::optional<TTrayIcon> icon;
    const struct {
        const char* name;
        bool bus; // a session bus without the server, or no session bus at all
        bool tray;
    } cases[] = {
        {"bus without a server, no tray", true, false},
        {"no session bus, no tray", false, false},
        {"bus without a server, XEmbed tray", true, true},
        {"no session bus, XEmbed tray", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tray host and the icon are made at the first tray case and kept for the rest. This
        // is why the cases without a tray come first.
        if (c.tray && !icon) {
            host.emplace();
            ASSERT_TRUE(host->Started()) << "trayer (Debian package trayer)";
            ASSERT_TRUE(Spin([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
            icon.emplace(std::function<void()>{}, std::function<void()>{});
            ASSERT_TRUE(icon->Show());
        }
        FOpened.clear();
        // The tray-icon getter returns null until an icon exists. The anchor getter reads the
        // zone's current frame each time it is called.
        TLocalNotices notices([&]() -> QSystemTrayIcon* { return icon ? &icon->Icon() : nullptr; },
                              [this](const QString& ALink) { FOpened.push_back(ALink); },
                              [&zone] { return zone.frameGeometry(); }, 20000);
        // Resetting makes Notifier build a new one with this case's bus and fallback.
        FNotifier.reset();
        // Connecting to a socket path that does not exist gives a connection that is not
        // connected. Disconnecting "nobus" at the end of each case makes the next connectToBus
        // with that name try again instead of returning the old connection.
        Notifier(c.bus ? *FClientBus : QDBusConnection::connectToBus("unix:path=/nonexistent", "nobus"),
                 [&](const TNotice& ANotice) { notices.Show(ANotice); })
            .Notify("File uploaded", "https://example.org/f/1", "", "Pixhoard \u2014 shot.png");

        if (!c.tray) {
            ASSERT_TRUE(
                Spin([&] { return !notices.Windows().empty() && notices.Windows()[0]->isVisible(); }));
            TNoticeWindow& window = *notices.Windows()[0];
            EXPECT_EQ(window.Notice().Summary, "Pixhoard");
            EXPECT_EQ(window.Notice().Body, "File uploaded\nShot.png");
            EXPECT_TRUE(LabelTexts(window).contains("File uploaded\nShot.png"));
            // Beside the drop zone, on its left, where the user looks for the program.
            const QRect placed = window.frameGeometry(), anchor = zone.frameGeometry();
            // Together with the two lines below, this demands that the notice lies left of the
            // zone, at most 20 pixels away, with its top level with the zone's.
            EXPECT_LT(placed.right(), anchor.left());
            EXPECT_LE(anchor.left() - placed.right(), 20);
            EXPECT_EQ(placed.top(), anchor.top());
            EXPECT_EQ(VisibleBalloon(), nullptr);
            ASSERT_NE(window.LinkLabel(), nullptr);
            QLabel& link = *window.LinkLabel();
            // Clicks 4 pixels in from the link's left edge, at half its height, where the link
            // text starts.
            ClickAt(link.mapToGlobal(QPoint(4, link.height() / 2)));
            ASSERT_TRUE(Spin([&] { return !FOpened.empty(); }));
            EXPECT_EQ(FOpened, std::vector<QString>{"https://example.org/f/1"});
            EXPECT_TRUE(Spin([&] { return notices.Windows().empty(); }))
                << "opening the link closes the notice";
        } else {
            ASSERT_TRUE(Spin([] { return VisibleBalloon() != nullptr; }));
            QWidget& balloon = *VisibleBalloon();
            EXPECT_TRUE(LabelTexts(balloon).contains("File uploaded")) << LabelTexts(balloon).toStdString();
            EXPECT_TRUE(notices.Windows().empty());
            // Clicking the balloon's centre must lead to the link opener, just as the own notice's
            // link does.
            ClickAt(balloon.mapToGlobal(balloon.rect().center()));
            ASSERT_TRUE(Spin([&] { return !FOpened.empty(); }));
            EXPECT_EQ(FOpened, std::vector<QString>{"https://example.org/f/1"});
            // Waits for the balloon to go so the next case does not find the old one.
            Spin([] { return VisibleBalloon() == nullptr; });
        }
        FNotifier.reset();
        QDBusConnection::disconnectFromBus("nobus");
    }
    // The icon goes before the tray host is destroyed at the end of the scope.
    icon.reset();
}

// While the recorder owns the name, both notifications reach it and the fallback is never called.
// Local notices built directly, with no tray, opener or anchor, stack without overlapping and
// close by themselves after 700.
TEST_F(PrivateBusNotifications, OwnNoticesStackAndCloseThemselvesWhileAServerTakesAllOfIt) {
    PXH_REQUIRE_DESKTOP(SharedDesktop());
    int fellBack = 0;
    Notifier(std::nullopt, [&](const TNotice&) { ++fellBack; }).Notify("shown by the server", "", "", "");
    Notifier().NotifyError("this one too");
    ASSERT_TRUE(Spin([&] { return FServer.Received.size() == 2; }));
    Spin([] { return false; }, 300);
    EXPECT_EQ(fellBack, 0);

    // The short 700 lets the self-closing check below finish well within Spin's 5000 ms.
    TLocalNotices notices({}, {}, {}, 700);
    notices.Show({"Pixhoard", "first", "", TNoticeKind::nkInformation});
    notices.Show({"Pixhoard", "second", "", TNoticeKind::nkError});
    ASSERT_TRUE(Spin([&] { return notices.Windows().size() == 2 && notices.Windows()[1]->isVisible(); }));
    const QRect first = notices.Windows()[0]->frameGeometry(), second = notices.Windows()[1]->frameGeometry();
    EXPECT_FALSE(first.intersects(second));
    EXPECT_GT(second.top(), first.top());
    EXPECT_TRUE(Spin([&] { return notices.Windows().empty(); })) << "the notices close by themselves";
}

#include "notifications_test.moc"
