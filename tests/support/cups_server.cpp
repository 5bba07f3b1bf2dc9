// Writes a private CUPS configuration into a scratch folder and runs cupsd on it in the foreground.
#include "support/cups_server.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pxh::test {
namespace {

// The constructor checks that the backend and the PPD exist before it sets up a PDF printer,
// copies the PPD into the private server root, and writes the per-device backend settings into the
// shared system folder, which only root can write.
constexpr const char* BackendPath = "/usr/lib/cups/backend/cups-pdf";
constexpr const char* PdfPpd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
constexpr const char* BackendConfigFolder = "/etc/cups";

// Truncates any earlier content and returns true only when the file opened and the write did not
// fail, so an empty text still counts as written.
bool WriteText(const QString& APath, const QString& AText) {
    QFile file(APath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(AText.toUtf8()) >= 0;
}

// An unreadable file gives an empty string, so WaitForPdf never finds a trailer in it and Log
// shows an empty section.
QString ReadText(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

// QTemporaryDir replaces the XXXXXX with random characters; that suffix later becomes part of the
// device name.
TCupsServer::TCupsServer(TOptions AOptions)
    : FDir(QStringLiteral("/tmp/pxh-cups-XXXXXX")) {
    // Only the sbin folders are searched, because cupsd usually lives outside an ordinary user's
    // PATH.
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("cupsd"), {"/usr/sbin", "/sbin"});
    // A PDF printer needs the daemon, the backend and the PPD; a server without one needs only
    // cupsd. Setting FMissing makes PXH_REQUIRE_CUPS skip the test instead of failing it.
    if (daemon.isEmpty() ||
        (AOptions.PdfPrinter && (!QFileInfo::exists(BackendPath) || !QFileInfo::exists(PdfPpd)))) {
        FMissing = true;
        FError = QStringLiteral("cupsd or its PDF printer is not installed (Debian packages cups, "
                                "printer-driver-cups-pdf)");
        return;
    }
    // The PDF backend changes file owners, so it refuses to run unless the server runs it as root.
    if (AOptions.PdfPrinter && ::geteuid() != 0) {
        FMissing = true;
        FError = QStringLiteral("the cups-pdf backend prints only for a CUPS server run as root");
        return;
    }
    // FMissing stays false from here on, so these errors make the test fail rather than skip.
    if (!FDir.isValid()) {
        FError = QStringLiteral("no scratch folder for the CUPS server");
        return;
    }
    const QString root = FDir.path();
    // Filters run as the lp user: they must reach the spool and write their temporary files.
    QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                    QFileDevice::ExeOther);
    // Creates every folder that cups-files.conf and the backend settings name; mkpath also creates
    // etc before etc/ppd.
    for (const char* folder : {"etc/ppd", "spool", "cache", "state", "tmp", "log", "out", "pdfspool"})
        QDir(root).mkpath(QString::fromLatin1(folder));
    ::chmod(QFile::encodeName(root + "/tmp").constData(), 01777);
    // cupsd listens on this Unix socket path instead of a TCP port, so servers in parallel tests
    // never compete for a port.
    FSocket = root + "/cups.sock";
    FOut = root + "/out";

    const QString etc = root + "/etc";
    // The default policy's limit holds no Deny line, so under deny,allow order every operation is
    // accepted without authentication.
    bool written = WriteText(
        etc + "/cupsd.conf",
        QStringLiteral("Listen %1\n"
                       "LogLevel info\n"
                       "Browsing No\n"
                       "WebInterface No\n"
                       "DefaultAuthType None\n"
                       "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n")
            .arg(FSocket));
    // Chained with && so that the first failed write skips the rest. ErrorLog stderr routes the
    // daemon's log into the output that the peer process captures, where the ready pattern is
    // looked for and Log reads.
    written =
        written && WriteText(etc + "/cups-files.conf",
                             QStringLiteral("ServerRoot %1/etc\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                            "StateDir %1/state\nTempDir %1/tmp\nPrintcap %1/printcap\n"
                                            "ErrorLog stderr\nAccessLog %1/log/access_log\n"
                                            "PageLog %1/log/page_log\nUser lp\nGroup lp\nSystemGroup root\n")
                                 .arg(root));
    if (AOptions.PdfPrinter) {
        // For example, root /tmp/pxh-cups-a1B2c3 gives device pxhtesta1B2c3, so each server's file
        // in /etc/cups has its own name.
        const QString device = QStringLiteral("pxhtest") + QFileInfo(root).fileName().section('-', -1);
        FBackendConfig =
            QStringLiteral("%1/cups-pdf-%2.conf").arg(QLatin1String(BackendConfigFolder), device);
        written =
            written && QFile::copy(QString::fromLatin1(PdfPpd), etc + "/ppd/PDF.ppd") &&
            WriteText(etc + "/printers.conf",
                      QStringLiteral("<DefaultPrinter PDF>\nInfo PDF\nDeviceURI cups-pdf:/%1\nState Idle\n"
                                     "Accepting Yes\nShared No\n</DefaultPrinter>\n")
                          .arg(device)) &&
            WriteText(FBackendConfig,
                      QStringLiteral("Out %1\nSpool %2/pdfspool\nGrp root\nLog %2/log\n").arg(FOut, root));
    }
    // The message names both folders because the failed write may have been the private one or the
    // system one.
    if (!written) {
        FError = QStringLiteral("cannot write the CUPS configuration into %1 (and %2)")
                     .arg(root, BackendConfigFolder);
        return;
    }
    // -f keeps cupsd in the foreground as a child process, so the wrapper owns its lifetime; -c
    // and -s point it at the private files.
    FDaemon = std::make_unique<TPeerProcess>(
        TPeerProcess::TOptions{.Program = daemon,
                               .Arguments = {"-f", "-c", etc + "/cupsd.conf", "-s", etc + "/cups-files.conf"},
                               .ReadyPattern = QStringLiteral("Listening to "),
                               .Package = QStringLiteral("cups"),
                               .ReadyTimeout = std::chrono::seconds(30),
                               .StopTimeout = std::chrono::seconds(10)});
    // A daemon that did not report readiness makes Ready() false while Missing() stays false, so
    // the test fails with this error.
    if (!FDaemon->Ready())
        FError = FDaemon->Error();
}

// The daemon wrapper goes first, and only then is the backend file in /etc/cups removed.
// FBackendConfig is empty unless PDF printer setup got as far as naming it.
TCupsServer::~TCupsServer() {
    FDaemon.reset();
    if (!FBackendConfig.isEmpty())
        QFile::remove(FBackendConfig);
}

// The environment variable covers any libcups that is loaded later.
void TCupsServer::ApplyToThisProcess() const {
    qputenv("CUPS_SERVER", FSocket.toLocal8Bit());
    // libcups keeps the server it first read and its connection; a loaded one is told the new server.
    if (void* cups = ::dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
        using TSetServer = void (*)(const char*);
        if (auto setServer = reinterpret_cast<TSetServer>(::dlsym(cups, "cupsSetServer")))
            setServer(FSocket.toLocal8Bit().constData());
        ::dlclose(cups);
    }
}

// Polls every 200 ms and looks only at the first PDF the iterator yields. A file is returned only
// when two successive polls see the same nonzero size, for example 10000 and then 10000, and its
// last 64 characters hold %%EOF.
QString TCupsServer::WaitForPdf(std::chrono::milliseconds ATimeout) const {
    QElapsedTimer clock;
    clock.start();
    qint64 lastSize = -1;
    while (clock.elapsed() < ATimeout.count()) {
        QDirIterator found(FOut, {QStringLiteral("*.pdf")}, QDir::Files);
        if (found.hasNext()) {
            const QString path = found.next();
            const qint64 size = QFileInfo(path).size();
            // Complete once it ends with its trailer and stopped growing.
            if (size > 0 && size == lastSize && ReadText(path).right(64).contains(QLatin1String("%%EOF")))
                return path;
            lastSize = size;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

QString TCupsServer::Log() const {
    // Keeps the last 4000 characters of the daemon's output and the last 2000 of each backend log,
    // so the failure message stays bounded.
    QString log = FDaemon ? QString::fromUtf8(FDaemon->Output()).right(4000) : QString();
    // The backend writes its logs here because its settings say Log <root>/log.
    QDirIterator backendLogs(FDir.path() + "/log", {QStringLiteral("cups-pdf*")}, QDir::Files);
    while (backendLogs.hasNext())
        log += QStringLiteral("\n--- cups-pdf:\n") + ReadText(backendLogs.next()).right(2000);
    return log;
}

} // namespace pxh::test
