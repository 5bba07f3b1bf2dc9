// Upload throughput per route over loopback, beside the curl program doing the same transfer in the same run.
// Usage: pixhoard_bench_upload [MiB ...]   (default 100; pass 1024 for the 1 GiB run)
#include "base/background_removal.h"
#include "base/localizer.h"
#include "bench_peer.h"
#include "model/pixhoard_config.h"
#include "net/net_context.h"
#include "net/upload_operations.h"
#include "support/quiet_desktop.h"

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
    QElapsedTimer timer;
    timer.start();
    AStep();
    return double(timer.nsecsElapsed()) / 1e9;
}

// Medians of five runs each, Pixhoard and curl taking turns, so that a busy moment of the machine
// disturbs both alike. APrepare runs before each pair of runs and ABetween between its two runs, outside the
// timing.
std::pair<double, double> Compare(
    const std::function<void()>& APrepare, const std::function<void()>& AOurs,
    const std::function<void()>& ATheirs, const std::function<void()>& ABetween = [] {}) {
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int i = 0; i < 5; ++i) {
        // The last run's temporary copy is freed in the background: not while the next one is timed.
        WaitForBackgroundRemovals();
        APrepare();
        // curl first: both then read the same freshly written copy, which the operation deletes at its end.
        theirs.push_back(Seconds(ATheirs));
        ABetween();
        ours.push_back(Seconds(AOurs));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    return {ours[2], theirs[2]};
}

int RunOperation(std::unique_ptr<TWebOperation> AOperation) {
    int code = -1;
    std::thread worker([&] {
        try {
            AOperation->Execute();
            code = AOperation->ExitCode();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "upload failed: %s\n", error.what());
        }
    });
    worker.join();
    return code;
}

// A refused upload would be timed as if it had worked: any status but success is reported.
void RunCurl(const QStringList& AArgs) {
    QProcess curl;
    curl.start("curl", QStringList{"-sS", "-o", "/dev/null", "-w", "%{response_code}"} + AArgs);
    curl.waitForFinished(-1);
    const int status = curl.readAllStandardOutput().toInt();
    if (curl.exitCode() != 0 || status < 200 || status > 299)
        std::fprintf(stderr, "curl failed (status %d): %s\n", status,
                     curl.readAllStandardError().constData());
}

// Stored uploads count against the account's quota: each pair of runs starts from an empty store.
// Empties the places uploads land in, before each side's run. Both sides then write into memory just freed:
// a receiver writing into pages this machine has not touched lately runs several times slower, and whichever
// side met such pages would lose for a reason that is not its own.
void ClearStores(const QStringList& AFolders) {
    for (const QString& folder : AFolders) {
        QDir store(folder);
        for (const QFileInfo& entry :
             store.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            if (entry.isDir())
                QDir(entry.filePath()).removeRecursively();
            else
                QFile::remove(entry.filePath());
    }
}

long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads a request and throws its body away: what loopback TCP carries for curl with no server work behind it.
class TSink {
public:
    TSink() {
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (FListen < 0 || ::bind(FListen, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListen, 4) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::fprintf(stderr, "the loopback sink cannot listen\n");
            std::exit(1);
        }
        Port = ntohs(address.sin_port);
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
        std::vector<char> buffer(1 << 20);
        for (;;) {
            const int client = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::string head;
            long long left = -1;
            for (;;) {
                const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
                if (n <= 0)
                    break;
                if (left < 0) {
                    head.append(buffer.data(), size_t(n));
                    const auto end = head.find("\r\n\r\n");
                    if (end == std::string::npos)
                        continue;
                    const QRegularExpression lengthHeader("(?i)\r\ncontent-length: *(\\d+)");
                    const auto match = lengthHeader.match(QString::fromLatin1(head.data(), qsizetype(end)));
                    left = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                    left -= (long long)(head.size() - end - 4);
                } else {
                    left -= n;
                }
                if (left <= 0) {
                    static const char kReply[] =
                        "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                    (void)!::send(client, kReply, sizeof kReply - 1, MSG_NOSIGNAL);
                    break;
                }
            }
            ::close(client);
        }
    }

    int FListen = -1;
    std::thread FThread;
};

// User plus system CPU seconds a process has used so far.
double CpuSeconds(qint64 APid) {
    QFile stat(QString("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which sits in parentheses.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12
               ? double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK))
               : 0;
}

long PeakRssKiBOf(qint64 APid) {
    QFile status(QString("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// What the disk takes when written the way the service writes a large upload: whole 1 MiB blocks, directly
// (the page cache when the file system refuses). The service cannot store faster than this for long.
double DiskMiBPerSecond(const QString& AFolder, qint64 ABytes) {
    const QByteArray path = QFile::encodeName(AFolder + "/disk-probe.bin");
    constexpr size_t kBlock = size_t(1) << 20;
    std::unique_ptr<char, decltype(&std::free)> block(static_cast<char*>(std::aligned_alloc(4096, kBlock)),
                                                      &std::free);
    std::memset(block.get(), 'b', kBlock);
    std::vector<double> times;
    for (int i = 0; i < 3; ++i) {
        int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_DIRECT, 0600);
        if (fd < 0)
            fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return 0;
        times.push_back(Seconds([&] {
            for (qint64 left = ABytes; left > 0; left -= qint64(kBlock))
                if (::write(fd, block.get(), kBlock) != ssize_t(kBlock))
                    break;
        }));
        ::close(fd);
        ::unlink(path.constData());
    }
    std::sort(times.begin(), times.end());
    return double(ABytes) / (1 << 20) / times[1];
}

void Report(const char* ARoute, qint64 ABytes, double APixhoard, double ACurl) {
    const double mib = double(ABytes) / (1 << 20);
    std::printf("%-22s %6.0f MiB  pixhoard %7.1f MiB/s  curl %7.1f MiB/s  ratio %.2f  peak RSS %ld KiB\n",
                ARoute, mib, mib / APixhoard, mib / ACurl, ACurl / APixhoard, PeakRssKiB());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QList<qint64> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toLongLong() * (1 << 20);
    if (sizes.isEmpty())
        sizes << qint64(100) << 20;

    QTemporaryDir dir;
    for (const char* sub : {"/data", "/home", "/ftp", "/tmp"})
        QDir().mkpath(dir.path() + sub);
    qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
    qputenv("HOME", (dir.path() + "/home").toUtf8());
    const QString binDir = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    // The service as installed: no test mode, whose request log hashes every file.
    const QString serviceData = dir.path() + "/service";
    const auto service = StartPeer(binDir + "/pixhoard-service",
                                   {"--port", "0", "--data", serviceData, "--account", "bench:pw"},
                                   R"(service (http://127\.0\.0\.1:\d+/) ftp 127\.0\.0\.1:(\d+))");
    const QString root = service->Captured(1);
    const QString intakePort = service->Captured(2);
    const auto ftp = StartPeer("/usr/bin/python3",
                               {"-u", "-m", "pyftpdlib", "-i", "127.0.0.1", "-p", "0", "-w", "-d",
                                dir.path() + "/ftp", "-u", "u", "-P", "p"},
                               R"(starting FTP server on 127\.0\.0\.1:(\d+))");
    const QString ftpPort = ftp->Captured(1);
    const QStringList stores = {serviceData + "/uploads", serviceData + "/intake/received",
                                dir.path() + "/ftp"};
    qputenv("PIXHOARD_SERVICE_ROOT", root.toUtf8());
    qputenv("PIXHOARD_FTP_INTAKE", ("pixhoard@127.0.0.1:" + intakePort).toUtf8());

    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPathTemp(dir.path() + "/tmp/");
    config->SetPXHUser("bench");
    config->SetPXHPassword("pw");
    config->SetPXHUserActive(true);
    config->SetSilentMode(true);
    auto context = std::make_shared<TNetContext>();
    context->Config = IConfigPtr(config.get());
    context->Deployment = TDeployment::Current();
    pxh::test::TQuietDesktop desktop;
    context->Notices = desktop.UploadNotices();
    const QString auth = "Authorization: " + TWebOperation::AuthorizationValue("bench", "pw");
    const IUploadServerPtr ownHttp(MakeInterfaced<TUploadServer>(ustHTTP, "Bench", "http://",
                                                                 QString(root).remove("http://") + "upload/",
                                                                 "", "", "", false)
                                       .get());
    const IUploadServerPtr userFtp(MakeInterfaced<TUploadServer>(ustFTP, "Bench FTP", "http://127.0.0.1/",
                                                                 "127.0.0.1:" + ftpPort, "", "u", "p", true)
                                       .get());

    int clip = 0; // intake names must never repeat within a run
    for (const qint64 size : sizes) {
        const QString file = dir.path() + "/payload.bin";
        {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            QByteArray block(1 << 20, 'b');
            for (qint64 left = size; left > 0; left -= block.size())
                out.write(block.constData(), std::min<qint64>(left, block.size()));
        }
        // The operations delete the job's file: each gets a copy made outside the timing.
        auto copy = [&] {
            const QString path = dir.path() + "/tmp/job.bin";
            QFile::remove(path);
            QFile::copy(file, path);
            // The copy's dirty pages are written out now, not during the timed transfer.
            ::sync();
            return path;
        };
        auto makeJob = [&](const IUploadServerPtr& AServer) {
            return IUploadFilePtr(
                MakeInterfaced<TUploadFile>(AServer, "Bench", copy(), "image/jpeg", "bench.bin", 0, "", "")
                    .get());
        };
        {
            // The service alone: curl's multipart upload to it, beside the same upload to a sink that only
            // reads.
            TSink sink;
            const auto upload = [&](const QString& AUrl) {
                RunCurl({"-H", "Expect:", "-H", auth, "-F", "language=English", "-F", "mode=upload", "-F",
                         "orig_file=bench.bin", "-F", "file=@" + file + ";type=image/jpeg", AUrl});
            };
            // The account's password is checked in full once per run of the service; that is not upload work.
            RunCurl({"-H", auth, root + "upload/?mode=getfolders"});
            const double cpuBefore = CpuSeconds(service->Pid());
            const auto [serviceTime, sinkTime] =
                Compare([&] { ClearStores(stores); }, [&] { upload(root + "upload/"); },
                        [&] { upload(QString("http://127.0.0.1:%1/upload/").arg(sink.Port)); });
            const double mib = double(size) / (1 << 20);
            const double cpuPerGiB = (CpuSeconds(service->Pid()) - cpuBefore) / 5 / (mib / 1024);
            std::printf("%-22s %6.0f MiB  service %7.1f MiB/s  loopback sink %7.1f MiB/s  ratio %.2f  disk "
                        "%7.1f MiB/s  "
                        "service CPU %.2f s/GiB  service peak RSS %ld KiB\n",
                        "service alone (curl)", mib, mib / serviceTime, mib / sinkTime,
                        sinkTime / serviceTime, DiskMiBPerSecond(serviceData, size), cpuPerGiB,
                        PeakRssKiBOf(service->Pid()));
            std::fflush(stdout);
        }
        IUploadFilePtr job;
        auto ours = [&] {
            if (const int code = RunOperation(std::make_unique<TUploadFileOperation>(context, job));
                code != 0)
                std::fprintf(stderr, "Pixhoard's upload ended with %d\n", code);
        };
        const std::pair<const char*, IUploadServerPtr> routes[] = {
            {"service multipart", ownHttp},
            {"service FTP intake", config->GetUploadServers()->PixhoardHTTPServer()},
            {"user FTP", userFtp}};
        for (const auto& [route, server] : routes) {
            const QString name = route;
            const auto [time, curlTime] = Compare(
                // The copy first: the stores' memory, freed after it, then goes to curl's upload.
                [&, s = server] {
                    job = makeJob(s);
                    ClearStores(stores);
                },
                ours,
                [&] {
                    if (name == "service multipart")
                        RunCurl({"-H", auth, "-F", "language=English", "-F", "mode=upload", "-F",
                                 "orig_file=bench.bin", "-F",
                                 "file=@" + job->GetFilePath() + ";type=image/jpeg", root + "upload/"});
                    else if (name == "service FTP intake")
                        RunCurl({"-T", job->GetFilePath(),
                                 "ftp://pixhoard:pebbleton@127.0.0.1:" + intakePort + "/incoming/clip" +
                                     QString::number(++clip + 9000000) + ".uploaded2"});
                    else
                        RunCurl({"-T", job->GetFilePath(), "ftp://u:p@127.0.0.1:" + ftpPort + "/curl.bin"});
                },
                // curl's upload would otherwise count against the quota that Pixhoard's then needs, and its
                // dirty pages would be written out during Pixhoard's run.
                [&] {
                    ClearStores(stores);
                    ::sync();
                });
            Report(route, size, time, curlTime);
        }
        QFile::remove(file);
        ClearStores(stores);
    }
    return 0;
}
