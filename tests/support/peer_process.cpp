// Starts a peer program, waits for its ready line in its output file, and stops it by its own pid.
#include "support/peer_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <csignal>
#include <thread>

namespace pxh::test {
namespace {

// Keeps the last 2000 bytes with "..." in front, so an error stays readable after a chatty peer;
// no output becomes a placeholder.
QString Tail(const QByteArray& AOutput) {
    constexpr qsizetype kShown = 2000;
    const QByteArray shown = AOutput.size() > kShown ? "..." + AOutput.right(kShown) : AOutput;
    return shown.isEmpty() ? QStringLiteral("(nothing printed)") : QString::fromUtf8(shown).trimmed();
}

} // namespace

TPeerProcess::TPeerProcess(const QString& AProgram, const QStringList& AArguments, const QString& APattern)
    : TPeerProcess(TOptions{.Program = AProgram, .Arguments = AArguments, .ReadyPattern = APattern}) {}

TPeerProcess::TPeerProcess(TOptions AOptions)
    : FOptions(std::move(AOptions)) {
    const QString name = QFileInfo(FOptions.Program).fileName();
    // A program with a slash is taken as a path that must be executable; otherwise it is looked up
    // in PATH, and an empty result marks it missing.
    const QString found = FOptions.Program.contains('/')
                              ? (QFileInfo(FOptions.Program).isExecutable() ? FOptions.Program : QString())
                              : QStandardPaths::findExecutable(FOptions.Program);
    if (found.isEmpty()) {
        FMissing = true;
        // A stored exit code makes Stop() answer -1 at once without touching a process that was
        // never started.
        FExitCode = -1;
        FError = FOptions.Package.isEmpty()
                     ? QStringLiteral("%1 is not installed").arg(FOptions.Program)
                     : QStringLiteral("%1 is not installed (Debian package %2)").arg(name, FOptions.Package);
        return;
    }
    if (!FDir.isValid()) {
        FError = "no scratch folder for the output of " + name;
        FExitCode = -1;
        return;
    }
    if (FOptions.ReadyFrom == TReadyFrom::Both)
        FProcess.setProcessChannelMode(QProcess::MergedChannels);
    else
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Output() rereads this file on each poll; the null device as standard input makes a peer that
    // reads it see end of file at once.
    FProcess.setStandardOutputFile(FDir.filePath("output"));
    FProcess.setStandardInputFile(QProcess::nullDevice());
    if (FOptions.Environment)
        FProcess.setProcessEnvironment(*FOptions.Environment);
    if (!FOptions.WorkingDirectory.isEmpty())
        FProcess.setWorkingDirectory(FOptions.WorkingDirectory);
    FProcess.start(found, FOptions.Arguments);
    if (!FProcess.waitForStarted(10000)) {
        FError = QStringLiteral("%1 did not start: %2").arg(name, FProcess.errorString());
        FExitCode = -1;
        return;
    }

    // MultilineOption makes ^ and $ match at each line of the accumulated output, not only at its
    // ends.
    const QRegularExpression pattern(FOptions.ReadyPattern, QRegularExpression::MultilineOption);
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Whether it ended is asked before its output is read, so a ready line printed just before the end
        // still counts.
        const bool ended = !Running();
        FMatch = pattern.match(QString::fromUtf8(Output()));
        // An empty pattern matches any output, so a peer with only a ReadyCheck is ready once its
        // check answers true.
        if (FMatch.hasMatch() && (!FOptions.ReadyCheck || FOptions.ReadyCheck()))
            return;
        if (ended) {
            // Stop() on an ended process records its exit code for the message below.
            Stop();
            FError = QStringLiteral("%1 ended (exit code %2) before it was ready: %3")
                         .arg(name)
                         .arg(FExitCode.value_or(-1))
                         .arg(Tail(Output()));
            return;
        }
        // Polled every 10 ms; after ReadyTimeout the error names the check or the pattern, and the
        // peer is stopped.
        if (timer.elapsed() > FOptions.ReadyTimeout.count()) {
            FError = QStringLiteral("%1 was not ready (\"%2\") within %3 s: %4")
                         .arg(name, FOptions.ReadyCheck ? "its check" : FOptions.ReadyPattern)
                         .arg(FOptions.ReadyTimeout.count() / 1000.0)
                         .arg(Tail(Output()));
            Stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TPeerProcess::~TPeerProcess() {
    Stop();
}

QByteArray TPeerProcess::Output() const {
    QFile file(FDir.filePath("output"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 TPeerProcess::Pid() const {
    return FProcess.processId();
}

bool TPeerProcess::Running() {
    // Without an event loop QProcess notices the end only while waiting for it.
    return FProcess.state() != QProcess::NotRunning && !FProcess.waitForFinished(0);
}

bool TPeerProcess::WaitForEnd(std::chrono::milliseconds ATimeout) {
    // True at once when the peer was already stopped, never started, or has ended.
    return FExitCode || FProcess.state() == QProcess::NotRunning ||
           FProcess.waitForFinished(int(ATimeout.count()));
}

int TPeerProcess::Stop() {
    // A second Stop() answers the stored code without signalling again.
    if (FExitCode)
        return *FExitCode;
    if (Running()) {
        ::kill(pid_t(FProcess.processId()), SIGTERM);
        // SIGTERM goes to the peer's pid; if it has not ended within StopTimeout, it is killed and
        // the answer is -1.
        if (!FProcess.waitForFinished(int(FOptions.StopTimeout.count()))) {
            FProcess.kill();
            FProcess.waitForFinished(10000);
            FExitCode = -1;
            return -1;
        }
    }
    // An end by a signal (a crash) gives -1, a normal end its exit code.
    FExitCode = FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
    return *FExitCode;
}

} // namespace pxh::test
