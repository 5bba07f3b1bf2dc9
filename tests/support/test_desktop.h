// A private X server (Xvfb, a free display picked by the server) with openbox if asked, for desktop tests.
#pragma once

#include "support/skip.h"

#include <QProcess>
#include <QSize>
#include <QString>
#include <memory>

namespace pxh::test {

class TestDesktop {
public:
    struct TOptions {
        int Width = 1920;
        int Height = 1080;
        bool WindowManager = false;
        // A second X screen of this size when valid (two monitors, as Qt lists them).
        QSize SecondScreen;
    };

    // Starts the server and waits until it accepts clients (and the window manager is up, if asked).
    // Failed() tells why not; under CI=true a missing program is a failure, elsewhere a skip.
    explicit TestDesktop(TOptions AOptions);
    TestDesktop()
        : TestDesktop(TOptions{}) {}
    ~TestDesktop();

    bool Ok() const { return FError.isEmpty(); }
    // Xvfb, xdpyinfo or openbox is not installed (rather than failing to come up).
    bool Missing() const { return FMissing; }
    const QString& Error() const { return FError; }
    // ":N"
    const QString& Display() const { return FDisplay; }
    // Sets DISPLAY of this process (for in-process Qt or xcb clients created afterwards).
    void ApplyToThisProcess() const;

    // Runs a command on this display (xdotool, xrandr, xclip ...); answers its exit code, -1 on failure.
    int Run(const QString& AProgram, const QStringList& AArgs, QByteArray* AOutput = nullptr,
            int ATimeoutMs = 30000) const;

private:
    QString FDisplay;
    QString FError;
    bool FMissing = false;
    std::unique_ptr<QProcess> FServer;
    std::unique_ptr<QProcess> FWindowManager;
};

} // namespace pxh::test

// A desktop whose programs are missing skips (see PXH_SKIP); one that did not come up fails.
#define PXH_REQUIRE_DESKTOP(desktop)                                                                         \
    do {                                                                                                     \
        if ((desktop).Missing())                                                                             \
            PXH_SKIP((desktop).Error());                                                                     \
        ASSERT_TRUE((desktop).Ok()) << (desktop).Error().toStdString();                                      \
    } while (0)
