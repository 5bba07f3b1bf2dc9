/*
 * Launches the built programs as child processes under a TempRoot's environment and collects what
 * they leave behind. StartProgram builds the environment and starts the child. RunProgram waits
 * for it with a timeout and gathers its output. Terminate, IsRunning and WaitFor serve tests that
 * keep a program alive while they act on it. RunAlongside differs in that it pumps this process's
 * event loop while the child runs. The waiters turn a kill or crash into -1, never into the exit
 * code the process happened to report.
 */
#include "support/program_runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <csignal>
#include <thread>

namespace pxh::test {

std::unique_ptr<QProcess> StartProgram(const TempRoot& ARoot, const QString& AProgram,
                                       const QStringList& AArgs, const QProcessEnvironment& AExtra) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = ARoot.environment();
    // Offscreen unless a test asks for the display; the program then never touches a real X server.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // AExtra is applied after the offscreen default, so a caller passing QT_QPA_PLATFORM (as
    // TestDesktop::ProgramEnvironment does) overrides it.
    for (const QString& key : AExtra.keys())
        env.insert(key, AExtra.value(key));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(ARoot.home());
    process->start(BinDir() + "/" + AProgram, AArgs);
    // The result of the wait is not checked, so a program that failed to start is still returned,
    // in the NotRunning state.
    process->waitForStarted(10000);
    return process;
}

TRunResult RunProgram(const TempRoot& ARoot, const QString& AProgram, const QStringList& AArgs,
                      std::chrono::milliseconds ATimeout, const QProcessEnvironment& AExtra) {
    auto process = StartProgram(ARoot, AProgram, AArgs, AExtra);
    TRunResult result;
    result.Finished = process->waitForFinished(int(ATimeout.count()));
    // On timeout the child is killed and given 5 s to be reaped, so the output read below is
    // whatever it printed before that.
    if (!result.Finished) {
        process->kill();
        process->waitForFinished(5000);
    }
    // A kill or crash ends with CrashExit, whose exit code is not meaningful, so it maps to -1;
    // Finished still tells a timeout apart from a crash.
    result.ExitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    result.Out = process->readAllStandardOutput();
    result.Err = process->readAllStandardError();
    return result;
}

int RunAlongside(const QString& AProgram, const QStringList& AArgs, QByteArray* AOutput) {
    QProcess process;
    process.start(AProgram, AArgs);
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning && clock.elapsed() < 15000) {
        // Events are served in 20 ms slices between 10 ms waits, so requests the child makes to
        // objects this process owns are answered while it runs.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        process.waitForFinished(10);
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (AOutput)
        *AOutput = process.readAllStandardOutput();
    // A crash leaves no exit code worth reading; it must not pass for success.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool WaitFor(const std::function<bool()>& ACondition, std::chrono::milliseconds ATimeout) {
    QElapsedTimer timer;
    timer.start();
    while (!ACondition()) {
        // The condition is checked once more after the deadline, so a state reached during the
        // last sleep still counts as met.
        if (timer.elapsed() > ATimeout.count())
            return ACondition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

QString ReadLogs(const TempRoot& ARoot) {
    QDir dir(ARoot.appData());
    QString text;
    for (const QString& name : dir.entryList({"Pixhoard.log*.log"}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool IsRunning(QProcess& AProcess) {
    if (AProcess.state() == QProcess::NotRunning)
        return false;
    // Without a running event loop, QProcess does not notice that a child has exited, so state()
    // alone can still say Running; waitForFinished(0) makes it check now.
    return !AProcess.waitForFinished(0);
}

int Terminate(QProcess& AProcess, std::chrono::milliseconds ATimeout) {
    // An already ended process gives back its recorded result without any signal being sent.
    if (AProcess.state() == QProcess::NotRunning)
        return AProcess.exitStatus() == QProcess::NormalExit ? AProcess.exitCode() : -1;
    ::kill(pid_t(AProcess.processId()), SIGTERM);
    if (!AProcess.waitForFinished(int(ATimeout.count()))) {
        AProcess.kill();
        AProcess.waitForFinished(5000);
        return -1;
    }
    return AProcess.exitStatus() == QProcess::NormalExit ? AProcess.exitCode() : -1;
}

} // namespace pxh::test
