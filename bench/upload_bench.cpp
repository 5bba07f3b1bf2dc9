// Upload throughput per route over loopback, beside the curl program doing the same transfer in the same run.
// Usage: pixhoard_bench_upload [MiB ...]   (default 100; pass 1024 for the 1 GiB run)
#include "base/localizer.h"
#include "bench_peer.h"
#include "model/pixhoard_config.h"
#include "net/net_context.h"
#include "net/upload_operations.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace pxh;

using bench::StartPeer;

double Seconds(const std::function<void()>& AStep) {
    QElapsedTimer Timer;
    Timer.start();
    AStep();
    return double(Timer.nsecsElapsed()) / 1e9;
}

// Medians of three runs each, Pixhoard and curl taking turns, so that a busy moment of the machine
// disturbs both alike. APrepare runs before each pair of runs, outside the timing.
std::pair<double, double> Compare(const std::function<void()>& APrepare, const std::function<void()>& AOurs,
                                  const std::function<void()>& ATheirs) {
    std::vector<double> Ours;
    std::vector<double> Theirs;
    for (int I = 0; I < 3; ++I) {
        APrepare();
        // curl first: both then read the same freshly written copy, which the operation deletes at its end.
        Theirs.push_back(Seconds(ATheirs));
        Ours.push_back(Seconds(AOurs));
    }
    std::sort(Ours.begin(), Ours.end());
    std::sort(Theirs.begin(), Theirs.end());
    return {Ours[1], Theirs[1]};
}

int RunOperation(std::unique_ptr<TWebOperation> AOperation) {
    int Code = -1;
    std::thread Worker([&] {
        try {
            AOperation->Execute();
            Code = AOperation->ExitCode();
        } catch (const std::exception& Error) {
            std::fprintf(stderr, "upload failed: %s\n", Error.what());
        }
    });
    Worker.join();
    return Code;
}

void RunCurl(const QStringList& AArgs) {
    QProcess Curl;
    Curl.start("curl", QStringList{"-sS", "-o", "/dev/null"} + AArgs);
    Curl.waitForFinished(-1);
    if (Curl.exitCode() != 0)
        std::fprintf(stderr, "curl failed: %s\n", Curl.readAllStandardError().constData());
}

long PeakRssKiB() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

void Report(const char* ARoute, qint64 ABytes, double APixhoard, double ACurl) {
    const double MiB = double(ABytes) / (1 << 20);
    std::printf("%-22s %6.0f MiB  pixhoard %7.1f MiB/s  curl %7.1f MiB/s  ratio %.2f  peak RSS %ld KiB\n",
                ARoute, MiB, MiB / APixhoard, MiB / ACurl, ACurl / APixhoard, PeakRssKiB());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QList<qint64> Sizes;
    for (int I = 1; I < argc; ++I)
        Sizes << QByteArray(argv[I]).toLongLong() * (1 << 20);
    if (Sizes.isEmpty())
        Sizes << qint64(100) << 20;

    QTemporaryDir Dir;
    for (const char* Sub : {"/data", "/home", "/ftp", "/tmp"})
        QDir().mkpath(Dir.path() + Sub);
    qputenv("XDG_DATA_HOME", (Dir.path() + "/data").toUtf8());
    qputenv("HOME", (Dir.path() + "/home").toUtf8());
    const QString BinDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    const auto Service =
        StartPeer(BinDir + "/pixhoard-service",
                  {"--test-mode", "--port", "0", "--data", Dir.path() + "/service", "--account", "bench:pw"},
                  R"(service (http://127\.0\.0\.1:\d+/) ftp 127\.0\.0\.1:(\d+))");
    const QString Root = Service->Captured(1);
    const QString IntakePort = Service->Captured(2);
    const auto Ftp = StartPeer("/usr/bin/python3",
                               {"-u", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-w", "-d",
                                Dir.path() + "/ftp", "-u", "u", "-P", "p"},
                               R"(starting FTP server on 127\.0\.0\.1:(\d+))");
    const QString FtpPort = Ftp->Captured(1);
    qputenv("PIXHOARD_SERVICE_ROOT", Root.toUtf8());
    qputenv("PIXHOARD_FTP_INTAKE", ("pixhoard@127.0.0.1:" + IntakePort).toUtf8());

    auto Config = MakeInterfaced<TPixhoardConfig>();
    Config->SetPathTemp(Dir.path() + "/tmp/");
    Config->SetPXHUser("bench");
    Config->SetPXHPassword("pw");
    Config->SetPXHUserActive(true);
    Config->SetSilentMode(true);
    auto Context = std::make_shared<TNetContext>();
    Context->Config = IConfigPtr(Config.get());
    Context->Deployment = TDeployment::Current();
    SetNetContext(Context);
    const QString Auth = "Authorization: " + TWebOperation::AuthorizationValue("bench", "pw");
    const IUploadServerPtr OwnHttp(MakeInterfaced<TUploadServer>(ustHTTP, "Bench", "http://",
                                                                 QString(Root).remove("http://") + "upload/",
                                                                 "", "", "", false)
                                       .get());
    const IUploadServerPtr UserFtp(MakeInterfaced<TUploadServer>(ustFTP, "Bench FTP", "http://127.0.0.1/",
                                                                 "127.0.0.1:" + FtpPort, "", "u", "p", true)
                                       .get());

    int Clip = 0; // intake names must never repeat within a run
    for (const qint64 Size : Sizes) {
        const QString File = Dir.path() + "/payload.bin";
        {
            QFile Out(File);
            Out.open(QIODevice::WriteOnly);
            QByteArray Block(1 << 20, 'b');
            for (qint64 Left = Size; Left > 0; Left -= Block.size())
                Out.write(Block.constData(), std::min<qint64>(Left, Block.size()));
        }
        // The operations delete the job's file: each gets a copy made outside the timing.
        auto Copy = [&] {
            const QString Path = Dir.path() + "/tmp/job.bin";
            QFile::remove(Path);
            QFile::copy(File, Path);
            // The copy's dirty pages are written out now, not during the timed transfer.
            ::sync();
            return Path;
        };
        auto Job = [&](const IUploadServerPtr& AServer) {
            return IUploadFilePtr(
                MakeInterfaced<TUploadFile>(AServer, "Bench", Copy(), "image/jpeg", "bench.bin", 0, "", "")
                    .get());
        };
        IUploadFilePtr J;
        auto Ours = [&] { RunOperation(std::make_unique<TUploadFileOperation>(J)); };
        const std::pair<const char*, IUploadServerPtr> Routes[] = {
            {"service multipart", OwnHttp},
            {"service FTP intake", Config->GetUploadServers()->PixhoardHTTPServer()},
            {"user FTP", UserFtp}};
        for (const auto& [Route, Server] : Routes) {
            const QString Name = Route;
            const auto [Time, CurlTime] = Compare(
                [&, S = Server] { J = Job(S); }, Ours,
                [&] {
                    if (Name == "service multipart")
                        RunCurl({"-H", Auth, "-F", "language=English", "-F", "mode=upload", "-F",
                                 "orig_file=bench.bin", "-F",
                                 "file=@" + J->GetFilePath() + ";type=image/jpeg", Root + "upload/"});
                    else if (Name == "service FTP intake")
                        RunCurl({"-T", J->GetFilePath(),
                                 "ftp://pixhoard:pebbleton@127.0.0.1:" + IntakePort + "/incoming/clip" +
                                     QString::number(++Clip + 9000000) + ".uploaded2"});
                    else
                        RunCurl({"-T", J->GetFilePath(), "ftp://u:p@127.0.0.1:" + FtpPort + "/curl.bin"});
                });
            Report(Route, Size, Time, CurlTime);
        }
        QFile::remove(File);
        QDir(Dir.path() + "/ftp").removeRecursively();
        QDir().mkpath(Dir.path() + "/ftp");
    }
    SetNetContext(nullptr);
    return 0;
}
