// Runs the real pixhoard-service and the curl command for the end-to-end tests.
#include "service/service_process.h"

#include "support/temp_root.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace pxh::test {

namespace {

// The control token of each running test-mode service, by its root: Curl sends it to the service's
// control routes, as only the test that started the service can.
std::mutex GTokenLock;
std::map<QString, QString> GTokens;

QStringList WithControlToken(const QStringList& AArgs) {
    std::lock_guard guard(GTokenLock);
    for (const auto& arg : AArgs)
        for (const auto& [root, token] : GTokens)
            if (arg.startsWith(root + "_test/"))
                return QStringList{"-H", "X-Pixhoard-Test-Token: " + token} + AArgs;
    return AArgs;
}

} // namespace

QByteArray TCurlResult::Header(const QByteArray& AName) const {
    for (const QByteArray& line : Headers.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(AName, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

TCurlResult Curl(const QStringList& AArgs, int ATimeoutMs) {
    QTemporaryDir dir;
    QProcess curl;
    QStringList args = {"-sS", "-o",          dir.filePath("body"), "-D", dir.filePath("headers"),
                        "-w",  "%{http_code}"};
    curl.start("curl", args + WithControlToken(AArgs));
    QElapsedTimer timer;
    timer.start();
    TCurlResult result;
    if (!curl.waitForFinished(ATimeoutMs)) {
        curl.kill();
        curl.waitForFinished();
        return result;
    }
    result.ElapsedMs = timer.elapsed();
    result.ExitCode = curl.exitCode();
    result.Status = curl.readAllStandardOutput().trimmed().toInt();
    QFile body(dir.filePath("body"));
    if (body.open(QIODevice::ReadOnly))
        result.Body = body.readAll();
    QFile headers(dir.filePath("headers"));
    if (headers.open(QIODevice::ReadOnly))
        result.Headers = headers.readAll();
    return result;
}

QByteArray HexBasic(const QString& AUser, const QString& APassword) {
    return "Basic " +
           (AUser.toUtf8().toHex().toUpper() + ":" + APassword.toUtf8().toHex().toUpper()).toBase64();
}

TServiceProcess::TServiceProcess(const QStringList& AArguments) {
    QDir().mkpath(WorkDir());
    // The ready line is the first line of standard output; the log goes to standard error.
    FProcess = std::make_unique<TPeerProcess>(TPeerProcess::TOptions{
        .Program = BinDir() + "/pixhoard-service",
        .Arguments = QStringList{"--data", DataDir(), "--port", "0"} + AArguments,
        .ReadyPattern = R"(\Aservice (http://127\.0\.0\.1:\d+/) ftp (?:127\.0\.0\.1:(\d+)|-)\n)",
        .ReadyFrom = TPeerProcess::TReadyFrom::OutputOnly,
    });
    if (!FProcess->Ready()) {
        ADD_FAILURE() << "no ready line from pixhoard-service: " << FProcess->Error().toStdString();
        return;
    }
    FRoot = FProcess->Captured(1);
    FFtpPort = FProcess->Captured(2).toInt();
    QFile token(DataDir() + "/run/test-token");
    if (token.open(QIODevice::ReadOnly)) {
        std::lock_guard guard(GTokenLock);
        GTokens[FRoot] = QString::fromLatin1(token.readAll());
    }
}

TServiceProcess::~TServiceProcess() {
    Stop();
    std::lock_guard guard(GTokenLock);
    GTokens.erase(FRoot);
}

int TServiceProcess::Stop() {
    return FProcess ? FProcess->Stop() : -1;
}

QStringList TServiceProcess::Listing() const {
    QStringList out;
    QDirIterator it(DataDir(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Folder sizes say nothing about content and move with the entries once made.
        const qint64 size = it.fileInfo().isDir() ? 0 : it.fileInfo().size();
        out << QDir(DataDir()).relativeFilePath(it.filePath()) + " " + QString::number(size);
    }
    out.sort();
    return out;
}

TCurlResult TServiceProcess::Control(const QString& APath, const QByteArray& AJson) const {
    return Curl({"-X", "POST", "--data-binary", QString::fromUtf8(AJson), Root() + "_test/" + APath});
}

} // namespace pxh::test
