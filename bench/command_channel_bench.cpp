// Times the command channel: bursts of 100 hand-overs (four existing paths and a command each) run in
// order, and the resident memory after each burst shows whether anything grows.
#include "bench_timing.h"
#include "engine/command_channel.h"
#include "support/idle_engine.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <unistd.h>

namespace {

using namespace pxh;

// Counts the publish calls; the order check needs nothing more.
class TCountingEngine : public test::TIdleEngine {
public:
    TCountingEngine()
        : TIdleEngine(false) {}
    using TIdleEngine::PublishFiles;
    // Each hand-over should publish a screen and a file list once each; main checks that the two
    // counts match.
    void PublishScreen() override { ++Screens; }
    // InOrder stays false after the first list that differs from Expected.
    void PublishFiles(const QString& APaths) override {
        ++Files;
        InOrder = InOrder && APaths == Expected;
    }

    QString Expected;
    int Screens = 0;
    int Files = 0;
    bool InOrder = true;
};

// The second field of /proc/self/statm is resident pages, converted to kB with the page size.
// Returns -1 when the file cannot be read or parsed.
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
    // Four file paths, each containing a space.
    for (int i = 0; i < 4; ++i) {
        const QString path = dir.path() + QStringLiteral("/shot %1.png").arg(i);
        QFile file(path);
        // Opening for writing creates each file empty, so the paths exist.
        file.open(QIODevice::WriteOnly);
        lines << path;
    }

    TCountingEngine engine;
    TPendingSignIn pending;
    TCommandChannel::TSetup setup;
    setup.Engine = &engine;
    setup.PendingSignIn = &pending;
    TCommandChannel channel(std::move(setup));
    // Expected joins the four paths with carriage returns. It is built before the command is
    // inserted, so the published list must hold only the paths, in their order.
    engine.Expected = lines.join(QLatin1Char('\r'));
    // The command sits between the second and third paths, so the channel must take it out without
    // reordering the paths.
    lines.insert(2, QStringLiteral("pxh://app?op=area"));
    const THandOver handOver{THandOverOrigin::hoCommandLine, dir.path(), QString(), lines};

    const auto burst = [&] {
        for (int i = 0; i < 100; ++i)
            channel.Run(handOver);
    };
    // The warm-up keeps first-run costs out of both the timing and the memory baseline.
    burst(); // warm-up
    const long before = ResidentKb();
    // Ten bursts are 1000 hand-overs between the two memory readings.
    const double ms = pxh::bench::MedianMs(10, burst);
    const long after = ResidentKb();
    std::printf("burst of 100 hand-overs (5 lines each): median %.2f ms, %.1f us per hand-over\n", ms,
                ms * 1000 / 100);
    std::printf("resident memory after warm-up %ld kB, after 10 more bursts %ld kB\n", before, after);
    std::printf("publish calls: %d screens, %d file lists, in order: %s\n", engine.Screens, engine.Files,
                engine.InOrder && engine.Screens == engine.Files ? "yes" : "no");
    // Exits with 1 when any file list was out of order or the screen and file counts differ.
    return engine.InOrder && engine.Screens == engine.Files ? 0 : 1;
}
