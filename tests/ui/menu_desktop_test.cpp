// The tray menu on a private desktop with openbox and a real XEmbed tray: a right click on the icon opens
// it next to the icon and on screen, whichever edge the tray sits on; Escape and a click elsewhere hide it.
#include "../platform/desktop_test_main.h"
#include "model/pixhoard_config.h"
#include "platform/tray_icon.h"
#include "support/program_runner.h"
#include "ui/menu_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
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
    TMenuForm::TEnvironment env;
    env.Config = config;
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

} // namespace
