// The local pixhoard-service: started, detached, when the default service root has nobody answering.
#pragma once

#include <QString>
#include <QUrl>
#include <chrono>

namespace pxh {

// True for the built-in service root (http://127.0.0.1:47800/ unless the deployment names another port),
// the only one Pixhoard may start itself.
bool IsLocalServiceRoot(const QUrl& ARoot);

// Whether something accepts TCP connections at the root's host and port.
bool ServiceAnswers(const QUrl& ARoot, std::chrono::milliseconds ATimeout = std::chrono::milliseconds(300));

// How long a send waits for a local service it had to start.
inline constexpr std::chrono::milliseconds LocalServiceStartWait{10000};

enum class TLocalServiceState { lsNotLocal, lsRunning, lsStarted, lsStartFailed };

// For the local root: starts pixhoard-service (from the program's own folder, else PATH) on its port,
// with its data in $XDG_DATA_HOME/pixhoard-service/, unless it already answers. The service outlives
// Pixhoard so the links it handed out stay valid. AWaitUp > 0 waits that long for it to answer.
TLocalServiceState EnsureLocalService(const QUrl& ARoot, std::chrono::milliseconds AWaitUp = {});

// The folder the program starts the local service with; its key lies there.
QString LocalServiceDataFolder();

// Whether the listener at the local root holds the key the service wrote to LocalServiceDataFolder():
// asked with a fresh nonce, so that no recorded answer passes. False without a key only this user can read.
bool IsOurLocalService(const QUrl& ARoot);

// Empty when requests may go to ARoot: another service, or the local one proven to be ours (started first,
// waiting up to AWaitUp, when nobody answers). Otherwise why not, for the user.
QString LocalServiceProblem(const QUrl& ARoot, std::chrono::milliseconds AWaitUp);

enum class TLocalAccount { laMade, laTaken, laFailed };
// Makes the account ALogin on the local service, proven by its key; laTaken when the name is in use there.
// Ask IsOurLocalService first: the password goes to whoever listens.
TLocalAccount MakeLocalAccount(const QUrl& ARoot, const QString& ALogin, const QString& APassword);

} // namespace pxh
