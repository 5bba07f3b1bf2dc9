// A private desktop: the shared Xvfb starter, openbox on it if asked, and commands run on its display.
#include "support/test_desktop.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <unistd.h>

namespace pxh::test {

TestDesktop::TestDesktop(TOptions AOptions) {
    // A missing xdpyinfo sets FMissing, which PXH_REQUIRE_DESKTOP turns into a skip (a failure
    // under CI) rather than a failed set-up.
    if (QStandardPaths::findExecutable("xdpyinfo").isEmpty()) {
        FError = "xdpyinfo is not installed (Debian package x11-utils)";
        FMissing = true;
        return;
    }
    FServer = std::make_unique<TXvfb>(
        TXvfb::TOptions{QSize(AOptions.Width, AOptions.Height), AOptions.SecondScreen});
    if (!FServer->Ok()) {
        // The server's Missing flag is carried over, so an absent Xvfb skips, while an installed
        // one that did not come up fails.
        FError = FServer->Error();
        FMissing = FServer->Missing();
        return;
    }
    FDisplay = FServer->Display();

    if (AOptions.WindowManager) {
        if (QStandardPaths::findExecutable("openbox").isEmpty()) {
            FError = "openbox is not installed (Debian package openbox)";
            FMissing = true;
            return;
        }
        FWindowManager = std::make_unique<QProcess>();
        // openbox gets the real environment with only DISPLAY changed to this server.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", FDisplay);
        FWindowManager->setProcessEnvironment(env);
        // Openbox names itself on the root before it listens for map requests, and a window mapped in
        // between is never managed (never shown); the startup command runs once it does listen.
        const QString ready = FReadyFolder.filePath("ready");
        // --sm-disable keeps openbox from looking for a session manager; touching the ready file
        // is the startup command the loop below waits on.
        FWindowManager->start("openbox", {"--sm-disable", "--startup", "touch " + ready});
        bool up = false;
        // Polls every 20 ms for up to 1500 rounds, about 30 s, before giving up.
        for (int i = 0; i < 1500 && !up; ++i) {
            up = QFile::exists(ready);
            if (!up)
                ::usleep(20000);
        }
        if (!up)
            FError = "openbox did not take the screen";
    }
}

TestDesktop::~TestDesktop() {
    // Only the window manager is stopped here: 5 s after SIGTERM, then a kill.
    if (FWindowManager && FWindowManager->state() != QProcess::NotRunning) {
        FWindowManager->terminate();
        if (!FWindowManager->waitForFinished(5000)) {
            FWindowManager->kill();
            FWindowManager->waitForFinished(5000);
        }
    }
    // The server stops with FServer, after its clients.
}

void TestDesktop::ApplyToThisProcess() const {
    qputenv("DISPLAY", FDisplay.toUtf8());
}

int TestDesktop::Run(const QString& AProgram, const QStringList& AArgs, QByteArray* AOutput,
                     int ATimeoutMs) const {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", FDisplay);
    process.setProcessEnvironment(env);
    process.start(AProgram, AArgs);
    // A program that cannot start, or that outlasts ATimeoutMs, answers -1 just like a crash, and
    // its output is not read.
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(ATimeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        return -1;
    }
    if (AOutput)
        *AOutput = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString TestDesktop::Output(const QString& AProgram, const QStringList& AArgs, int ATimeoutMs) const {
    QByteArray out;
    // Any nonzero exit gives an empty string, so a caller cannot tell a failed command from one
    // that printed nothing.
    return Run(AProgram, AArgs, &out, ATimeoutMs) == 0 ? QString::fromUtf8(out).trimmed() : QString();
}

QRect TestDesktop::WindowRect(const QString& AWindow) const {
    const QString shell = Output("xdotool", {"getwindowgeometry", "--shell", AWindow});
    // Each field is matched as a whole line KEY=number in xdotool's --shell output; a missing line
    // captures nothing, and toInt of that gives 0. For lines X=10 and WIDTH=300, the rect starts
    // at x 10 and is 300 wide.
    const auto field = [&](const char* AName) {
        return QRegularExpression(QString("^%1=(-?\\d+)$").arg(AName), QRegularExpression::MultilineOption)
            .match(shell)
            .captured(1)
            .toInt();
    };
    return QRect(field("X"), field("Y"), field("WIDTH"), field("HEIGHT"));
}

bool TestDesktop::ShowOnRoot(const QImage& APicture, const QString& AFile) const {
    if (!APicture.save(AFile))
        return false;
    // Run's result is not used, so only a failed save makes this answer false.
    Run("display", {"-window", "root", AFile});
    return true;
}

QProcessEnvironment TestDesktop::ProgramEnvironment() const {
    QProcessEnvironment env;
    // Meant as the extra environment for StartProgram: it overrides the offscreen platform
    // StartProgram sets and puts the program on this server.
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("DISPLAY", FDisplay);
    return env;
}

} // namespace pxh::test
