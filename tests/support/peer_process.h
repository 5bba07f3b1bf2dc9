// A peer program for the tests and the benchmarks: started, ready once a line of its output matches, stopped.
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>

namespace pxh::test {

class TPeerProcess {
public:
    enum class TReadyFrom {
        Both,      // standard output and standard error together
        OutputOnly // standard output; standard error goes to ours
    };

    struct TOptions {
        QString Program; // a path, or a name looked up in PATH
        QStringList Arguments;
        // Matched against everything printed so far; its captures are the peer's announced values.
        QString ReadyPattern;
        // For a peer that announces nothing: polled until it answers true (a port that greets, say).
        std::function<bool()> ReadyCheck;
        // The Debian package that brings Program, named when it is missing.
        QString Package;
        std::optional<QProcessEnvironment> Environment; // ours when unset
        QString WorkingDirectory;
        TReadyFrom ReadyFrom = TReadyFrom::Both;
        std::chrono::milliseconds ReadyTimeout = std::chrono::seconds(60);
        std::chrono::milliseconds StopTimeout = std::chrono::seconds(30);
    };

    explicit TPeerProcess(TOptions AOptions);
    // The common case: APattern's first capture is the port.
    TPeerProcess(const QString& AProgram, const QStringList& AArguments, const QString& APattern);
    // Stops the peer.
    ~TPeerProcess();
    TPeerProcess(const TPeerProcess&) = delete;
    TPeerProcess& operator=(const TPeerProcess&) = delete;

    bool Ready() const { return FError.isEmpty(); }
    // The program is not installed: a reason to skip, unlike a peer that fails to start.
    bool Missing() const { return FMissing; }
    // Why the peer is not ready, with what it printed.
    const QString& Error() const { return FError; }

    // Capture AIndex of the ready pattern (0: the whole match).
    QString Captured(int AIndex = 1) const { return FMatch.captured(AIndex); }
    int Port() const { return Captured(1).toInt(); }
    // Everything it printed so far (both channels unless OutputOnly).
    QByteArray Output() const;
    qint64 Pid() const;
    bool Running();

    // Waits until the peer ends by itself; false when it still runs after ATimeout.
    bool WaitForEnd(std::chrono::milliseconds ATimeout);
    // SIGTERM, then SIGKILL once the stop time-out passes; the exit code, or -1 on a crash, a kill or when
    // it never ran.
    int Stop();

private:
    TOptions FOptions;
    QTemporaryDir FDir; // the peer writes into a file, so a chatty peer never blocks on a full pipe
    QProcess FProcess;
    QRegularExpressionMatch FMatch;
    QString FError;
    bool FMissing = false;
    std::optional<int> FExitCode;
};

} // namespace pxh::test
