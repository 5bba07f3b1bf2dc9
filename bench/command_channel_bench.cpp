// Times the command channel: bursts of 100 hand-overs (four existing paths and a command each) run in
// order, and the resident memory after each burst shows whether anything grows.
#include "base/interfaced_object.h"
#include "bench_timing.h"
#include "core/engine/command_channel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace pxh;

// Counts the publish calls; the order check needs nothing more.
class TCountingEngine : public TInterfacedObjectKVB, public IPixhoard {
public:
    TCountingEngine()
        : TInterfacedObjectKVB(false) {}
    std::int32_t AddRef() const noexcept override { return TInterfacedObjectKVB::AddRef(); }
    std::int32_t Release() const noexcept override { return TInterfacedObjectKVB::Release(); }
    IConfigPtr Config() const override { return nullptr; }
    IUploadHistoryPtr History() const override { return nullptr; }
    QString SaveBitmap(const QImage&, int) override { return {}; }
    void ExtractResources() override {}
    void DownloadFFMpeg() override {}
    void PublishScreen() override { ++Screens; }
    void PublishEmptyScreen() override {}
    void PublishScreenImmediately() override {}
    void PublishVideo() override {}
    void PublishWindow() override {}
    void PublishWindow(std::uint32_t) override {}
    void PublishClipboard() override {}
    void PublishClipboardImmediately() override {}
    void PublishURL() override {}
    void PublishURL(const QString&) override {}
    void PublishText() override {}
    void PublishImageFile() override {}
    void PublishImageFile(const QString&) override {}
    void PublishImageFromWeb(const QString&) override {}
    void PublishFiles() override {}
    void PublishFiles(const QString& APaths) override {
        ++Files;
        InOrder = InOrder && APaths == Expected;
    }
    void UploadFiles(const IUploadFilePtr&) override {}
    void UploadFile(const IUploadFilePtr&) override {}
    void UploadImage(const IUploadFilePtr&) override {}
    void UploadImage(const IUploadFilePtr&, TUploadOutcome) override {}
    void UploadVideo(const IUploadFilePtr&, int, int) override {}
    void CheckUpdates(bool, bool) override {}
    QString GetTempFileName(const QString&, const QString&) override { return {}; }

    QString Expected;
    int Screens = 0;
    int Files = 0;
    bool InOrder = true;
};

long ResidentKb() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    QStringList lines;
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.path() + QStringLiteral("/shot %1.png").arg(i);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        lines << path;
    }

    TCountingEngine engine;
    TCommandChannel::TSetup setup;
    setup.Engine = &engine;
    TCommandChannel channel(std::move(setup));
    engine.Expected = lines.join(QLatin1Char('\r'));
    lines.insert(2, QStringLiteral("pxh://app?op=area"));
    const THandOver handOver{THandOverOrigin::hoCommandLine, dir.path(), QString(), lines};

    const auto burst = [&] {
        for (int i = 0; i < 100; ++i)
            channel.Run(handOver);
    };
    burst(); // warm-up
    const long before = ResidentKb();
    const double ms = pxh::bench::MedianMs(10, burst);
    const long after = ResidentKb();
    std::printf("burst of 100 hand-overs (5 lines each): median %.2f ms, %.1f us per hand-over\n", ms,
                ms * 1000 / 100);
    std::printf("resident memory after warm-up %ld kB, after 10 more bursts %ld kB\n", before, after);
    std::printf("publish calls: %d screens, %d file lists, in order: %s\n", engine.Screens, engine.Files,
                engine.InOrder && engine.Screens == engine.Files ? "yes" : "no");
    return engine.InOrder && engine.Screens == engine.Files ? 0 : 1;
}
