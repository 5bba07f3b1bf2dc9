// TProcessRunner on QProcess, with a process group per child for cancel and timeout.
#include "base/process_runner.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace pxh {

namespace {

// Run starts the child with setsid, so its pid is also its process group id, and the negative pid
// sends each signal to the whole group. The group gets SIGTERM first; if the leader has not ended
// within GraceMs, the group gets SIGKILL and the leader is then awaited without a limit.
void StopGroup(QProcess& AProcess) {
    const qint64 pid = AProcess.processId();
    // A pid of zero or less means no running child, so there is no group to signal.
    if (pid <= 0)
        return;
    ::kill(-static_cast<pid_t>(pid), SIGTERM);
    if (!AProcess.waitForFinished(TProcessRunner::GraceMs)) {
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
        AProcess.waitForFinished(-1);
    } else {
        // The leader has gone; anything it left in its group goes too.
        ::kill(-static_cast<pid_t>(pid), SIGKILL);
    }
}

// What a waited-for and a detached start share: the program, its arguments, folder and environment.
void SetUpProcess(QProcess& AProcess, const TProcessRequest& ARequest) {
    AProcess.setProgram(ARequest.Program);
    AProcess.setArguments(ARequest.Arguments);
    if (!ARequest.WorkingFolder.isEmpty())
        AProcess.setWorkingDirectory(ARequest.WorkingFolder);
    if (ARequest.Environment)
        AProcess.setProcessEnvironment(*ARequest.Environment);
}

} // namespace

// The QProcess only carries the settings; startDetached launches a child that this object neither
// owns nor waits for.
bool StartDetached(const TProcessRequest& ARequest) {
    QProcess process;
    SetUpProcess(process, ARequest);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!ARequest.OutputFile.isEmpty()) {
        // Both channels open the same file in append mode, so repeated starts add to one log
        // instead of overwriting it.
        process.setStandardOutputFile(ARequest.OutputFile, QIODevice::Append);
        process.setStandardErrorFile(ARequest.OutputFile, QIODevice::Append);
    }
    return process.startDetached();
}

QString FindProgram(const QString& AName) {
    return QStandardPaths::findExecutable(AName);
}

// The program and arguments are recorded before anything can fail, so LastProgram also reports a
// start that failed.
TProcessResult TProcessRunner::Run(const TProcessRequest& ARequest) {
    FLastProgram = ARequest.Program;
    FLastArguments = ARequest.Arguments;

    TProcessResult result;
    QProcess process;
    SetUpProcess(process, ARequest);
    if (!ARequest.Input)
        process.setStandardInputFile(QProcess::nullDevice());
    if (!ARequest.OutputFile.isEmpty()) {
        // Merging the channels sends standard error into the same file as standard output. That
        // file is opened without append, so it is truncated.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(ARequest.OutputFile);
    }
    // setsid runs in the child before the program starts and makes it leader of a new session and
    // group; StopGroup depends on this.
    process.setChildProcessModifier([] { ::setsid(); });

    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(30000)) {
        result.Error = process.errorString();
        return result;
    }
    result.Started = true;
    if (ARequest.Input) {
        process.write(*ARequest.Input);
        process.closeWriteChannel();
    }

    QElapsedTimer clock;
    clock.start();
    // The clock starts after the input is written, so the timeout counts from then. Each 100 ms
    // wake-up checks cancel before timeout; either one stops the group and ends the loop.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (ARequest.Cancelled && ARequest.Cancelled()) {
            result.Cancelled = true;
        } else if (ARequest.TimeoutMs >= 0 && clock.elapsed() > ARequest.TimeoutMs) {
            result.TimedOut = true;
        } else {
            continue;
        }
        StopGroup(process);
        break;
    }
    if (ARequest.OutputFile.isEmpty()) {
        result.Output = process.readAllStandardOutput();
        result.Errors = process.readAllStandardError();
    }
    // A group stopped by a signal can also report a crash exit; checking cancel and timeout first
    // lets them name the reason.
    result.Crashed = process.exitStatus() == QProcess::CrashExit;
    result.ExitCode = process.exitCode();
    if (result.Cancelled)
        result.Error = QStringLiteral("cancelled");
    else if (result.TimedOut)
        result.Error = QStringLiteral("timed out after %1 ms").arg(ARequest.TimeoutMs);
    else if (result.Crashed)
        result.Error = process.errorString();
    else if (result.ExitCode != 0)
        result.Error = QStringLiteral("exit status %1").arg(result.ExitCode);
    return result;
}

} // namespace pxh
