// Finds the local pixhoard-service answering, or starts it detached and waits for it to answer.
#include "engine/local_service.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/process_runner.h"
#include "base/text_ids.h"
#include "model/deployment.h"
#include "net/curl_transfer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pxh {

namespace {

// The copy beside this program wins over one found on PATH; when neither exists the result is
// empty and EnsureLocalService gives up with lsStartFailed.
QString ServiceProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + "/pixhoard-service";
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable("pixhoard-service");
}

// How long a service this process started counts as coming up (it answers within a second).
constexpr qint64 StartingGraceMs = 3000;

// Probes every 50 ms until the root accepts a connection or AWaitUp has passed; each probe may
// itself take up to 300 ms, so the wait can overrun AWaitUp by one probe and one pause, and a zero
// wait makes no probe at all.
void WaitUntilAnswers(const QUrl& ARoot, std::chrono::milliseconds AWaitUp) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < AWaitUp.count() && !ServiceAnswers(ARoot))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Letters and digits only, as the service reads them.
constexpr qsizetype KeyLength = 64;

// The service's key, when only this user can read it and it has the service's form.
QByteArray ServiceKey() {
    const QByteArray path = QFile::encodeName(LocalServiceDataFolder() + "/service.key");
    // lstat does not follow a link, so a symbolic link fails S_ISREG; the file must also belong to
    // this user and grant group and others nothing, or no key is returned.
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Reading one byte more than KeyLength tells a longer file apart: exactly 64 bytes pass, while
    // 63 or 65 return nothing.
    const QByteArray key = file.read(KeyLength + 1);
    if (key.size() != KeyLength)
        return {};
    for (const char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return {};
    return key;
}

// The SHA-256 HMAC as lower-case hex, 64 characters, compared as text with what the service
// answers or placed in a form field.
QByteArray Hmac(const QByteArray& AKey, const QByteArray& AText) {
    return QMessageAuthenticationCode::hash(AText, AKey, QCryptographicHash::Sha256).toHex();
}

// A plain transfer: never through a proxy, quick to give up on a listener that does not answer.
TTransferSettings LoopbackSettings() {
    TTransferSettings settings;
    settings.ConnectTimeoutMs = 2000;
    settings.StallSeconds = 5;
    settings.ReplyCap = 4096;
    return settings;
}

} // namespace

QString LocalServiceDataFolder() {
    // $XDG_DATA_HOME when set and not empty, else ~/.local/share; the result has no trailing
    // slash.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + "/.local/share";
    return base + "/pixhoard-service";
}

bool IsLocalServiceRoot(const QUrl& ARoot) {
    return ARoot.scheme() == "http" && ARoot.host() == "127.0.0.1" &&
           ARoot.port(80) == TDeployment::Current().LocalServicePort;
}

bool ServiceAnswers(const QUrl& ARoot, std::chrono::milliseconds ATimeout) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int port = ARoot.port(ARoot.scheme() == "https" ? 443 : 80);
    if (::getaddrinfo(ARoot.host().toUtf8().constData(), QByteArray::number(port).constData(), &hints,
                      &found) != 0)
        return false;
    bool answered = false;
    // Each address getaddrinfo returns is tried in turn until one accepts, and ATimeout applies to
    // each, so two silent addresses can take twice as long.
    for (addrinfo* a = found; a && !answered; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // The socket is non-blocking: connect either succeeds at once or reports EINPROGRESS, and
        // then the socket turning writable within ATimeout with SO_ERROR zero means accepted; any
        // other error counts as no answer.
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            answered = true;
        } else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t len = sizeof error;
            answered = ::poll(&p, 1, int(ATimeout.count())) == 1 &&
                       ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0;
        }
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return answered;
}

TLocalServiceState EnsureLocalService(const QUrl& ARoot, std::chrono::milliseconds AWaitUp) {
    if (!IsLocalServiceRoot(ARoot))
        return TLocalServiceState::lsNotLocal;
    if (ServiceAnswers(ARoot))
        return TLocalServiceState::lsRunning;
    // A service this process started a moment ago is still coming up: wait for it instead of starting a
    // second one (the start-up and the first send on another thread would race otherwise).
    static std::mutex startLock;
    static QElapsedTimer lastStart;
    std::unique_lock lock(startLock);
    // Within StartingGraceMs of this process's own start the lock is dropped while waiting, so
    // other callers are not held behind it; example: a start 1000 ms ago with AWaitUp 10000 waits
    // at most 2000 ms, and if nothing answers by then the lock is retaken and a new start is
    // tried.
    if (lastStart.isValid() && lastStart.elapsed() < StartingGraceMs) {
        const auto left = std::chrono::milliseconds(StartingGraceMs - lastStart.elapsed());
        lock.unlock();
        WaitUntilAnswers(ARoot, std::min(AWaitUp, left));
        if (ServiceAnswers(ARoot))
            return TLocalServiceState::lsStarted;
        lock.lock();
    }
    const QString program = ServiceProgram();
    if (program.isEmpty()) {
        ZRLog("EnsureLocalService: pixhoard-service was not found");
        return TLocalServiceState::lsStartFailed;
    }
    QDir().mkpath(LocalServiceDataFolder());
    TProcessRequest service;
    service.Program = program;
    service.Arguments =
        QStringList{"--data", LocalServiceDataFolder(), "--port", QString::number(ARoot.port(80))};
    service.WorkingFolder = LocalServiceDataFolder();
    // The service outlives us: it must not hold our output, or a caller reading it to the end (a script's
    // $(pixhoard --upload ...)) would wait for the service to end.
    service.OutputFile = QProcess::nullDevice();
    if (!StartDetached(service)) {
        ZRLog("EnsureLocalService: could not start " + program);
        return TLocalServiceState::lsStartFailed;
    }
    ZRLog("EnsureLocalService: started " + program);
    // The start time is stamped only after a successful start and before the lock is released, so
    // the next caller through the lock sees it.
    lastStart.start();
    lock.unlock();
    // lsStarted is returned whether or not the service answered within AWaitUp.
    WaitUntilAnswers(ARoot, AWaitUp);
    return TLocalServiceState::lsStarted;
}

bool IsOurLocalService(const QUrl& ARoot) {
    const QByteArray key = ServiceKey();
    if (key.isEmpty()) {
        ZRLog("IsOurLocalService: the local service's key is missing or readable by others");
        return false;
    }
    // 128 random bits, new for every question: no answer recorded earlier fits it.
    QByteArray nonce;
    // Two 64-bit values, each written in hex and padded to 16 digits (0xabc becomes
    // 0000000000000abc), so the nonce always has 32 characters.
    for (int i = 0; i < 2; ++i)
        nonce += QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    try {
        TCurlTransfer http(LoopbackSettings());
        const THttpReply reply = http.Get(
            ARoot.resolved(QUrl(QStringLiteral("local/identity?nonce=") + QString::fromLatin1(nonce)))
                .toString(),
            {});
        // The listener must return the HMAC, under the shared key, of a fixed prefix followed by
        // this nonce; whitespace around the body is ignored.
        const QByteArray expected = Hmac(key, "pixhoard-service identity\n" + nonce);
        if (reply.Status == 200 && reply.Body.trimmed() == expected)
            return true;
        ZRLogFormat("IsOurLocalService: the listener at %s did not prove the key (status %d)",
                    {ARoot.toString(), int(reply.Status)});
    } catch (const std::exception& error) {
        ZRLogException(error, " IsOurLocalService ");
    }
    return false;
}

QString LocalServiceProblem(const QUrl& ARoot, std::chrono::milliseconds AWaitUp) {
    if (!IsLocalServiceRoot(ARoot))
        return {};
    // ServiceAnswers is asked again because lsStarted is also returned when the wait ended without
    // an answer.
    if (EnsureLocalService(ARoot, AWaitUp) == TLocalServiceState::lsStartFailed || !ServiceAnswers(ARoot))
        return LocalizedText(txtTheLocalServicePixhoardServiceDoesNotAnswer);
    if (!IsOurLocalService(ARoot))
        return LocalizedFormat(txtTheProgramListeningOnIsNotTheLocal,
                               {ARoot.host() + ':' + QString::number(ARoot.port(80))});
    return {};
}

TLocalAccount MakeLocalAccount(const QUrl& ARoot, const QString& ALogin, const QString& APassword) {
    const QByteArray key = ServiceKey();
    if (key.isEmpty())
        return TLocalAccount::laFailed;
    // The proof is the HMAC of a fixed prefix, the login and the password, joined by newlines,
    // under the service's key.
    const QByteArray proof =
        Hmac(key, "pixhoard-service account\n" + ALogin.toUtf8() + '\n' + APassword.toUtf8());
    try {
        TCurlTransfer http(LoopbackSettings());
        const THttpReply reply =
            http.PostForm(ARoot.resolved(QUrl("local/account")).toString(), {},
                          {TFormPart::Text("name", ALogin), TFormPart::Text("password", APassword),
                           TFormPart::Text("proof", QString::fromLatin1(proof))});
        // 201 means made; 409 and 400 both send DoExecute on to the next name; any other status,
        // or a raised transfer error, ends as laFailed.
        if (reply.Status == 201)
            return TLocalAccount::laMade;
        if (reply.Status == 409 || reply.Status == 400)
            return TLocalAccount::laTaken;
        ZRLogFormat("MakeLocalAccount: the service answered %d", {int(reply.Status)});
    } catch (const std::exception& error) {
        ZRLogException(error, " MakeLocalAccount ");
    }
    return TLocalAccount::laFailed;
}

} // namespace pxh
