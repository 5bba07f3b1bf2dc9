// Starts Xvfb with -displayfd, so it picks a free display and says when it accepts clients.
#include "support/xvfb.h"

#include <QByteArray>
#include <QStandardPaths>
#include <QStringList>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pxh::test {

TXvfb::TXvfb(TOptions AOptions) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
        FError = "Xvfb is not installed (Debian package xvfb)";
        FMissing = true;
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        FError = "pipe failed";
        return;
    }
    FServer = std::make_unique<QProcess>();
    const int writeEnd = fds[1];
    // The server writes its display number to the inherited descriptor 3 once it accepts clients.
    FServer->setChildProcessModifier([writeEnd] {
        if (writeEnd == 3)
            ::fcntl(3, F_SETFD, 0);
        else
            ::dup2(writeEnd, 3);
    });
    // Nobody reads the server's output while it runs: a full pipe would stop it.
    FServer->setStandardOutputFile(QProcess::nullDevice());
    FServer->setStandardErrorFile(QProcess::nullDevice());
    const auto screen = [](QSize ASize) {
        return QStringLiteral("%1x%2x24").arg(ASize.width()).arg(ASize.height());
    };
    QStringList arguments{"-displayfd", "3", "-screen", "0", screen(AOptions.Screen)};
    if (AOptions.SecondScreen.isValid())
        arguments << "-screen"
                  << "1" << screen(AOptions.SecondScreen);
    arguments << "-nolisten"
              << "tcp"
              << "-noreset";
    FServer->start("Xvfb", arguments);
    ::close(writeEnd);
    QByteArray number;
    pollfd p{fds[0], POLLIN, 0};
    while (!number.contains('\n') && ::poll(&p, 1, 20000) > 0) {
        char buffer[16];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        number.append(buffer, n);
    }
    ::close(fds[0]);
    if (!number.contains('\n')) {
        FError = QStringLiteral("Xvfb did not start (%1)").arg(FServer->errorString());
        return;
    }
    FDisplay = ":" + QString::fromLatin1(number.trimmed());
}

TXvfb::~TXvfb() {
    if (!FServer || FServer->state() == QProcess::NotRunning)
        return;
    FServer->terminate();
    if (!FServer->waitForFinished(5000)) {
        FServer->kill();
        FServer->waitForFinished(5000);
    }
}

} // namespace pxh::test
