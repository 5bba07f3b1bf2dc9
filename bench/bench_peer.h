// A peer program for the benchmarks: started, its port read from its output, ended with the object.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

namespace pxh::bench {

// Owns one child process for its whole life. The constructor returns only once the child's merged
// output matches the pattern, and the destructor ends the child. Copying is deleted so that two
// objects never end the same child.
class TPeer {
public:
    TPeer(const QString& AProgram, const QStringList& AArgs, const QString& APattern) {
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
        FProcess.start(AProgram, AArgs);
        QByteArray Output;
        const QRegularExpression Pattern(APattern);
        QElapsedTimer Timer;
        Timer.start();
        // Output is read for at most 30 seconds, and the loop stops early when the child exits. In
        // either case the program prints the output gathered so far and exits with code 1 instead
        // of throwing.
        while (Timer.elapsed() < 30000 && FProcess.state() != QProcess::NotRunning) {
            FProcess.waitForReadyRead(200);
            Output += FProcess.readAll();
            // The whole output so far is matched each time, so a match split across two reads is
            // still found.
            const auto Match = Pattern.match(QString::fromUtf8(Output));
            if (Match.hasMatch()) {
                // Index 0 holds the whole match and later indices hold the pattern's groups.
                Captured = Match.capturedTexts();
                return;
            }
        }
        std::fprintf(stderr, "%s did not start: %s\n", qPrintable(AProgram), Output.constData());
        std::exit(1);
    }
    ~TPeer() {
        // Asks the child to end, then waits up to 10 s before killing it.
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished();
    }
    TPeer(const TPeer&) = delete;
    TPeer& operator=(const TPeer&) = delete;
    QStringList Captured;
    qint64 Pid() const { return FProcess.processId(); }

private:
    QProcess FProcess;
};

} // namespace pxh::bench
