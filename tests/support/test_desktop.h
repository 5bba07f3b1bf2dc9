// A private X server (Xvfb, a free display picked by the server) with openbox if asked, for desktop tests.
#pragma once

#include "support/skip.h"
#include "support/xvfb.h"

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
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
    // What such a command prints, trimmed; empty when it fails.
    QString Output(const QString& AProgram, const QStringList& AArgs, int ATimeoutMs = 5000) const;
    // Where `xdotool getwindowgeometry` places AWindow; a field it does not tell is 0.
    QRect WindowRect(const QString& AWindow) const;
    // Saves APicture to AFile and makes it the root window's background; false when it cannot be saved.
    // Whether the background took is for a grab to tell: display answers 1 even when it does.
    bool ShowOnRoot(const QImage& APicture, const QString& AFile) const;
    // For a program started on this display: the xcb platform and DISPLAY.
    QProcessEnvironment ProgramEnvironment() const;

private:
    QString FDisplay;
    QString FError;
    bool FMissing = false;
    // Declared first, so it is stopped last.
    std::unique_ptr<TXvfb> FServer;
    std::unique_ptr<QProcess> FWindowManager;
    QTemporaryDir FReadyFolder;
};

} // namespace pxh::test

// A desktop whose programs are missing skips (see PXH_SKIP); one that did not come up fails.
#define PXH_REQUIRE_DESKTOP(desktop)                                                                         \
    do {                                                                                                     \
        if ((desktop).Missing())                                                                             \
            PXH_SKIP((desktop).Error());                                                                     \
        ASSERT_TRUE((desktop).Ok()) << (desktop).Error().toStdString();                                      \
    } while (0)
