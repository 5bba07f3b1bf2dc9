// The tray menu on a private desktop with openbox and a real XEmbed tray: a right click on the icon opens
// it next to the icon and on screen, whichever edge the tray sits on; Escape and a click elsewhere hide it.
#include "../platform/desktop_test_main.h"
#include "model/pixhoard_config.h"
#include "platform/tray_icon.h"
#include "support/program_runner.h"
#include "support/quiet_desktop.h"
#include "ui/menu_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pxh;
using namespace pxh::test;

namespace {

bool PumpUntil(const std::function<bool()>& ACondition) {
    return WaitFor([&] {
        QApplication::processEvents();
        return ACondition();
    });
}

// Lets the window manager finish mapping and focusing before the next input arrives.
void Settle() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(MenuDesktop, OpensAtTheTrayIconOnScreenAndHidesOnEscapeOrAClickElsewhere) {
    PXH_REQUIRE_DESKTOP(SharedDesktop());
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPXHUserActive(true);
    config->SetMenuHeight(500);
    TPendingSignIn pending;
    TMenuForm::TEnvironment env;
    env.Config = config;
    env.PendingSignIn = &pending;
    env.Version = QStringLiteral("1.0");
    TMenuForm menu(env);

    const struct {
        const char* Edge;
        const char* Align;
    } trays[] = {{"top", "left"}, {"bottom", "right"}, {"left", "left"}, {"right", "right"}};
    for (const auto& t : trays) {
        SCOPED_TRACE(t.Edge);
        QProcess tray;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), SharedDesktop().Display());
        tray.setProcessEnvironment(environment);
        tray.start(QStringLiteral("trayer"), {"--edge", t.Edge, "--align", t.Align, "--widthtype", "pixel",
                                              "--width", "64", "--heighttype", "pixel", "--height", "32",
                                              "--expand", "false", "--transparent", "false"});
        ASSERT_TRUE(tray.waitForStarted()) << "trayer: " << tray.errorString().toStdString();
        ASSERT_TRUE(PumpUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }));
        {
            TTrayIcon icon({}, [&menu] { menu.ShowAtPointer(); });
            ASSERT_TRUE(icon.Show());
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            // Docked in this tray, not in the one of the round before.
            const QRect band =
                QString(t.Edge) == "top"      ? QRect(0, 0, screen.width(), 40)
                : QString(t.Edge) == "bottom" ? QRect(0, screen.height() - 40, screen.width(), 40)
                : QString(t.Edge) == "left"   ? QRect(0, 0, 40, screen.height())
                                              : QRect(screen.width() - 40, 0, 40, screen.height());
            ASSERT_TRUE(PumpUntil([&] { return band.contains(icon.Icon().geometry().center()); }));
            Settle();
            const QPoint centre = icon.Icon().geometry().center();
            const auto rightClickIcon = [&] {
                // From elsewhere, so the icon sees the pointer enter before its press.
                SharedDesktop().Run(QStringLiteral("xdotool"), {"mousemove", "900", "500"});
                QApplication::processEvents();
                return SharedDesktop().Run(
                    QStringLiteral("xdotool"),
                    {"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
            };

            ASSERT_EQ(rightClickIcon(), 0);
            ASSERT_TRUE(PumpUntil([&] { return menu.isVisible() && menu.isActiveWindow(); }));
            Settle();
            const QRect shown = menu.frameGeometry();
            EXPECT_TRUE(screen.contains(shown))
                << shown.x() << "," << shown.y() << " " << shown.width() << "x" << shown.height();
            // Next to the icon: the icon's centre is on the menu's edge or inside a band around it.
            EXPECT_TRUE(shown.adjusted(-40, -40, 40, 40).contains(centre));
            ASSERT_EQ(SharedDesktop().Run(QStringLiteral("xdotool"), {"key", "Escape"}), 0);
            EXPECT_TRUE(PumpUntil([&] { return !menu.isVisible(); })) << "Escape";
            Settle();

            ASSERT_EQ(rightClickIcon(), 0);
            ASSERT_TRUE(PumpUntil([&] { return menu.isVisible(); }));
            Settle();
            // The bare desktop, far from the menu: no focus moves, only the raw button event tells.
            const QPoint away = shown.center().x() < screen.center().x() ? QPoint(screen.width() - 300, 500)
                                                                         : QPoint(300, 500);
            ASSERT_EQ(
                SharedDesktop().Run(QStringLiteral("xdotool"), {"mousemove", QString::number(away.x()),
                                                                QString::number(away.y()), "click", "1"}),
                0);
            EXPECT_TRUE(PumpUntil([&] { return !menu.isVisible(); })) << "a click on the desktop";
            icon.Hide();
        }
        tray.terminate();
        tray.waitForFinished();
        PumpUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); });
    }
}

// Signed out, as a new user is, the menu opens ready for the user name; Escape there, typed or not, hides
// it as Escape anywhere in the menu does.
TEST(MenuDesktop, SignedOutEscapeInTheSignInBoxesHidesTheMenu) {
    PXH_REQUIRE_DESKTOP(SharedDesktop());
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPXHUserActive(false);
    TPendingSignIn pending;
    TMenuForm::TEnvironment env;
    env.Config = config;
    env.PendingSignIn = &pending;
    TMenuForm menu(env);
    const struct {
        const char* Name;
        QStringList Before;
    } cases[] = {{"in the user name box", {}},
                 {"after typing a name", {"type", "bob"}},
                 {"in the password box", {"key", "Tab"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        menu.ShowMenu({200, 150});
        ASSERT_TRUE(PumpUntil([&] { return menu.isVisible() && menu.isActiveWindow(); }));
        Settle();
        EXPECT_EQ(QApplication::focusWidget(), menu.edtUser);
        if (!c.Before.isEmpty()) {
            ASSERT_EQ(SharedDesktop().Run(QStringLiteral("xdotool"), c.Before), 0);
            Settle();
        }
        EXPECT_TRUE(QApplication::focusWidget() == menu.edtUser ||
                    QApplication::focusWidget() == menu.edtPassword);
        ASSERT_EQ(SharedDesktop().Run(QStringLiteral("xdotool"), {"key", "Escape"}), 0);
        EXPECT_TRUE(PumpUntil([&] { return !menu.isVisible(); }));
        Settle();
    }
}

TEST(MenuDesktop, TheReleaseOfTheClickThatOpenedTheMenuDoesNotHideIt) {
    PXH_REQUIRE_DESKTOP(SharedDesktop());
    auto config = MakeInterfaced<TPixhoardConfig>();
    TPendingSignIn pending;
    TMenuForm::TEnvironment env;
    env.Config = config;
    env.PendingSignIn = &pending;
    TMenuForm menu(env);
    // A tray that acts on the press: the button is still down, away from the menu, when it opens.
    ASSERT_EQ(SharedDesktop().Run(QStringLiteral("xdotool"), {"mousemove", "1800", "1060", "mousedown", "3"}),
              0);
    menu.ShowMenu({100, 100});
    ASSERT_TRUE(PumpUntil([&] { return menu.isVisible(); }));
    Settle();
    ASSERT_EQ(SharedDesktop().Run(QStringLiteral("xdotool"), {"mouseup", "3"}), 0);
    Settle();
    EXPECT_TRUE(menu.isVisible());
    // A whole click there does hide it.
    ASSERT_EQ(SharedDesktop().Run(QStringLiteral("xdotool"), {"click", "3"}), 0);
    EXPECT_TRUE(PumpUntil([&] { return !menu.isVisible(); }));
}

TEST(MenuDesktop, AThousandEntriesListTheNewestAndTheCopyZoneFillsTheClipboard) {
    PXH_REQUIRE_DESKTOP(SharedDesktop());
    QTemporaryDir folder;
    auto history = MakeInterfaced<TUploadHistory>();
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 1000; ++i) {
        const QString thumb = QStringLiteral("t%1.png").arg(i);
        QImage picture(100, 75, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        if (i < 3)
            picture.save(folder.path() + '/' + thumb);
        auto rec = MakeInterfaced<TUploadHistoryRec>(now.addSecs(-60 * i),
                                                     QStringLiteral("http://127.0.0.1:47800/i/n%1").arg(i),
                                                     "", "", "", "", "", thumb, "", "shot.png", 1000);
        static_cast<TInterfacedObjectList<TUploadHistoryRec>&>(*history).Insert(i, rec);
    }
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPXHUserActive(true);
    config->SetMenuHeight(500);
    TQuietDesktop desktop;
    TPendingSignIn pending;
    auto env = TMenuForm::DefaultEnvironment(config, desktop, desktop);
    env.PendingSignIn = &pending;
    // The caption reads "v." and the version's numbers, never the program's name.
    EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d+\\.\\d+$").match(env.Version).hasMatch())
        << env.Version.toStdString();
    env.History = [&history]() -> IUploadHistoryPtr { return IUploadHistoryPtr(history.get()); };
    env.HistoryFolder = folder.path();
    QStringList opened;
    env.OpenURL = [&opened](const QString& AUrl) { opened << AUrl; };
    env.Notify = {};
    TMenuForm menu(env);
    menu.ShowMenu({100, 100});
    ASSERT_TRUE(PumpUntil([&] { return menu.isVisible() && menu.isActiveWindow(); }));
    Settle();
    ASSERT_EQ(menu.lbHistory->count(), 51);
    EXPECT_EQ(menu.lbHistory->Row(0)->URL, "http://127.0.0.1:47800/i/n0");

    const auto clickRow = [&](int ARow, int AX) {
        const QRect row = menu.lbHistory->visualItemRect(menu.lbHistory->item(ARow));
        const QPoint at = menu.lbHistory->viewport()->mapToGlobal(QPoint(AX, row.center().y()));
        return SharedDesktop().Run(QStringLiteral("xdotool"), {"mousemove", QString::number(at.x()),
                                                               QString::number(at.y()), "click", "1"});
    };
    // The picture zone opens the link and leaves the menu open; the copy zone copies and hides it.
    ASSERT_EQ(clickRow(1, 30), 0);
    EXPECT_TRUE(PumpUntil([&] { return opened == QStringList{"http://127.0.0.1:47800/i/n1"}; }));
    EXPECT_TRUE(menu.isVisible());
    ASSERT_EQ(clickRow(2, 250), 0);
    EXPECT_TRUE(PumpUntil([&] { return !menu.isVisible(); }));
    QByteArray copied;
    // The clipboard is served by this process, so xclip is asked while the event loop runs.
    EXPECT_TRUE(PumpUntil([&] {
        QProcess xclip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), SharedDesktop().Display());
        xclip.setProcessEnvironment(environment);
        xclip.start(QStringLiteral("xclip"), {"-o", "-selection", "clipboard"});
        while (!xclip.waitForFinished(20))
            QApplication::processEvents();
        copied = xclip.readAllStandardOutput();
        return copied == "http://127.0.0.1:47800/i/n2";
    })) << copied.toStdString();
}

} // namespace
