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
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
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

// Medians of five runs each, Pixhoard and curl taking turns, so that a busy moment of the machine
// disturbs both alike. APrepare runs before each pair of runs and ABetween between its two runs, outside the
// timing.
std::pair<double, double> Compare(
    const std::function<void()>& APrepare, const std::function<void()>& AOurs,
    const std::function<void()>& ATheirs, const std::function<void()>& ABetween = [] {}) {
    std::vector<double> Ours;
    std::vector<double> Theirs;
    for (int I = 0; I < 5; ++I) {
        APrepare();
        // curl first: both then read the same freshly written copy, which the operation deletes at its end.
        Theirs.push_back(Seconds(ATheirs));
        ABetween();
        Ours.push_back(Seconds(AOurs));
    }
    std::sort(Ours.begin(), Ours.end());
    std::sort(Theirs.begin(), Theirs.end());
    return {Ours[2], Theirs[2]};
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

// A refused upload would be timed as if it had worked: any status but success is reported.
void RunCurl(const QStringList& AArgs) {
    QProcess Curl;
    Curl.start("curl", QStringList{"-sS", "-o", "/dev/null", "-w", "%{response_code}"} + AArgs);
    Curl.waitForFinished(-1);
    const int Status = Curl.readAllStandardOutput().toInt();
    if (Curl.exitCode() != 0 || Status < 200 || Status > 299)
        std::fprintf(stderr, "curl failed (status %d): %s\n", Status,
                     Curl.readAllStandardError().constData());
}

// Stored uploads count against the account's quota: each pair of runs starts from an empty store.
void ClearUploads(const QString& AServiceData) {
    QDir Uploads(AServiceData + "/uploads");
    for (const QString& Entry : Uploads.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(Uploads.filePath(Entry)).removeRecursively();
}

long PeakRssKiB() {
    rusage Usage{};
    getrusage(RUSAGE_SELF, &Usage);
    return Usage.ru_maxrss;
}

// Reads a request and throws its body away: what loopback TCP carries for curl with no server work behind it.
class TSink {
public:
    TSink() {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t Length = sizeof Address;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&Address), Length) != 0 ||
            ::listen(FListen, 4) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&Address), &Length) != 0) {
            std::fprintf(stderr, "the loopback sink cannot listen\n");
            std::exit(1);
        }
        Port = ntohs(Address.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TSink() {
        ::shutdown(FListen, SHUT_RDWR);
        FThread.join();
        ::close(FListen);
    }
    TSink(const TSink&) = delete;
    TSink& operator=(const TSink&) = delete;
    int Port = 0;

private:
    void Serve() {
        std::vector<char> Buffer(1 << 20);
        for (;;) {
            const int Client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (Client < 0)
                return;
            std::string Head;
            long long Left = -1;
            for (;;) {
                const ssize_t N = ::recv(Client, Buffer.data(), Buffer.size(), 0);
                if (N <= 0)
                    break;
                if (Left < 0) {
                    Head.append(Buffer.data(), size_t(N));
                    const auto End = Head.find("\r\n\r\n");
                    if (End == std::string::npos)
                        continue;
                    const QRegularExpression LengthHeader("(?i)\r\ncontent-length: *(\\d+)");
                    const auto Match = LengthHeader.match(QString::fromLatin1(Head.data(), qsizetype(End)));
                    Left = Match.hasMatch() ? Match.captured(1).toLongLong() : 0;
                    Left -= (long long)(Head.size() - End - 4);
                } else {
                    Left -= N;
                }
                if (Left <= 0) {
                    static const char KReply[] =
                        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    (void)!::send(Client, KReply, sizeof KReply - 1, MSG_NOSIGNAL);
                    break;
                }
            }
            ::close(Client);
        }
    }

    int FListen = -1;
    std::thread FThread;
};

// User plus system CPU seconds a process has used so far.
double CpuSeconds(qint64 APid) {
    QFile Stat(QString("/proc/%1/stat").arg(APid));
    if (!Stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray Text = Stat.readAll();
    // The fields after the command name, which sits in parentheses.
    const QList<QByteArray> Fields = Text.mid(Text.lastIndexOf(')') + 2).split(' ');
    return Fields.size() > 12
               ? double(Fields[11].toLongLong() + Fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK))
               : 0;
}

long PeakRssKiBOf(qint64 APid) {
    QFile Status(QString("/proc/%1/status").arg(APid));
    if (!Status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& Line : Status.readAll().split('\n'))
        if (Line.startsWith("VmHWM:"))
            return Line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// What the disk takes when written the way the service writes a large upload: whole 1 MiB blocks, directly
// (the page cache when the file system refuses). The service cannot store faster than this for long.
double DiskMiBPerSecond(const QString& AFolder, qint64 ABytes) {
    const QByteArray Path = QFile::encodeName(AFolder + "/disk-probe.bin");
    constexpr size_t KBlock = size_t(1) << 20;
    std::unique_ptr<char, decltype(&std::free)> Block(static_cast<char*>(std::aligned_alloc(4096, KBlock)),
                                                      &std::free);
    std::memset(Block.get(), 'b', KBlock);
    std::vector<double> Times;
    for (int I = 0; I < 3; ++I) {
        int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_DIRECT, 0600);
        if (Fd < 0)
            Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (Fd < 0)
            return 0;
        Times.push_back(Seconds([&] {
            for (qint64 Left = ABytes; Left > 0; Left -= qint64(KBlock))
                if (::write(Fd, Block.get(), KBlock) != ssize_t(KBlock))
                    break;
        }));
        ::close(Fd);
        ::unlink(Path.constData());
    }
    std::sort(Times.begin(), Times.end());
    return double(ABytes) / (1 << 20) / Times[1];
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
    // The service as installed: no test mode, whose request log hashes every file.
    const QString ServiceData = Dir.path() + "/service";
    const auto Service = StartPeer(BinDir + "/pixhoard-service",
                                   {"--port", "0", "--data", ServiceData, "--account", "bench:pw"},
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
        {
            // The service alone: curl's multipart upload to it, beside the same upload to a sink that only
            // reads.
            TSink Sink;
            const auto Upload = [&](const QString& AUrl) {
                RunCurl({"-H", "Expect:", "-H", Auth, "-F", "language=English", "-F", "mode=upload", "-F",
                         "orig_file=bench.bin", "-F", "file=@" + File + ";type=image/jpeg", AUrl});
            };
            // The account's password is checked in full once per run of the service; that is not upload work.
            RunCurl({"-H", Auth, Root + "upload/?mode=getfolders"});
            const double CpuBefore = CpuSeconds(Service->Pid());
            const auto [ServiceTime, SinkTime] =
                Compare([&] { ClearUploads(ServiceData); }, [&] { Upload(Root + "upload/"); },
                        [&] { Upload(QString("http://127.0.0.1:%1/upload/").arg(Sink.Port)); });
            const double MiB = double(Size) / (1 << 20);
            const double CpuPerGiB = (CpuSeconds(Service->Pid()) - CpuBefore) / 5 / (MiB / 1024);
            std::printf("%-22s %6.0f MiB  service %7.1f MiB/s  loopback sink %7.1f MiB/s  ratio %.2f  disk "
                        "%7.1f MiB/s  "
                        "service CPU %.2f s/GiB  service peak RSS %ld KiB\n",
                        "service alone (curl)", MiB, MiB / ServiceTime, MiB / SinkTime,
                        SinkTime / ServiceTime, DiskMiBPerSecond(ServiceData, Size), CpuPerGiB,
                        PeakRssKiBOf(Service->Pid()));
            std::fflush(stdout);
        }
        IUploadFilePtr J;
        auto Ours = [&] {
            if (const int Code = RunOperation(std::make_unique<TUploadFileOperation>(J)); Code != 0)
                std::fprintf(stderr, "Pixhoard's upload ended with %d\n", Code);
        };
        const std::pair<const char*, IUploadServerPtr> Routes[] = {
            {"service multipart", OwnHttp},
            {"service FTP intake", Config->GetUploadServers()->PixhoardHTTPServer()},
            {"user FTP", UserFtp}};
        for (const auto& [Route, Server] : Routes) {
            const QString Name = Route;
            const auto [Time, CurlTime] = Compare(
                [&, S = Server] {
                    ClearUploads(ServiceData);
                    J = Job(S);
                },
                Ours,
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
                },
                // curl's upload would otherwise count against the quota that Pixhoard's then needs, and its
                // dirty pages would be written out during Pixhoard's run.
                [&] {
                    ClearUploads(ServiceData);
                    ::sync();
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
