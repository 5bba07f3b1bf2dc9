// Screen recording of a changing 1920 × 1080 area for 10 s at 30 and at 60 frames a second, beside
// ffmpeg's X11 grabber encoding the same area to MP4 (libx264 ultrafast) in the same run: dropped frames,
// CPU time per recorded second, bytes written per second and the time from the stop to a finished MP4.
#include "bench_timing.h"
#include "bench_xvfb.h"
#include "screen/x11_screen.h"
#include "video/frame_codec.h"
#include "screen/x11_screen.h"
#include "video/frame_png_encoder.h"
#include "video/make_operation.h"
#include "video/record_operation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using namespace pxh;

constexpr int Width = 1920, Height = 1080;
constexpr double Seconds = 10;

double CpuSeconds(int AWho) {
    rusage usage{};
    getrusage(AWho, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The changing screen: a busy background, a wide band sweeping down in a new colour every frame, and a
// grid of boxes changing colour, about a fifth of the screen new at 60 Hz. Runs as a child process so
// that its work is not counted as the recorder's.
int Animate() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 1;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {1};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, Width, Height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(connection, window);
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, window, 0, nullptr);
    QImage busy(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(busy.scanLine(y));
        for (int x = 0; x < Width; ++x)
            line[x] = qRgb((x * 7 + y) % 256, (y * 3) % 256, ((x ^ y) * 5) % 256 / (1 + (random() % 2)));
    }
    const int rows = std::max(1, int((xcb_get_maximum_request_length(connection) * 4 - 64) / (Width * 4)));
    auto putBusy = [&](int AFrom, int ACount) {
        for (int y = AFrom; y < AFrom + ACount; y += rows) {
            const int count = std::min(rows, AFrom + ACount - y);
            xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, Width, std::uint16_t(count), 0,
                          std::int16_t(y), 0, screen->root_depth, std::uint32_t(count * Width * 4),
                          busy.constScanLine(y));
        }
    };
    putBusy(0, Height);
    xcb_flush(connection);
    std::puts("animating");
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    constexpr int band = 120;
    for (int frame = 0;; ++frame) {
        const int top = (frame * 12) % (Height - band);
        if (top < 12)
            putBusy(0, band + 12);
        else
            putBusy(top - 12, 12); // the band's trail goes back to the background
        const std::uint32_t colour = std::uint32_t((frame * 2654435761u) & 0xFFFFFF);
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &colour);
        const xcb_rectangle_t bandRect{0, std::int16_t(top), Width, band};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &bandRect);
        for (int box = 0; box < 24; ++box) {
            const std::uint32_t boxColour = std::uint32_t(((frame + box) * 40503u) & 0xFFFFFF);
            xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &boxColour);
            const xcb_rectangle_t rect{std::int16_t(80 + (box % 8) * 220),
                                       std::int16_t(700 + (box / 8) * 110), 160, 80};
            xcb_poly_fill_rectangle(connection, window, gc, 1, &rect);
        }
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        std::this_thread::sleep_until(start + std::chrono::microseconds(16667) * (frame + 1));
    }
}

struct TChild {
    pid_t Pid = 0;
    ~TChild() {
        if (Pid > 0) {
            kill(Pid, SIGTERM);
            waitpid(Pid, nullptr, 0);
        }
    }
};

struct TFigures {
    bool Measured = false;
    QString Why;
    int Frames = 0;
    int Expected = 0;
    int Dropped = 0;
    double CpuPerSecond = 0;
    double BytesPerSecond = 0;
    double StopToMp4 = 0;
    double EncodeCpu = 0;
    int Mp4Frames = 0;
    qint64 Mp4Bytes = 0;
    int QuickFrames = -1;
    int Repeats = -1; // frames that share the record of the one before
    int Distinct = 0; // frames grabbed from the screen, not repeated to keep the rate
    // Ours only: where the time from the stop to the MP4 goes, and the recording thread's own steps.
    double DrainSeconds = 0, PrepareSeconds = 0, EncodeSeconds = 0;
    double GrabMsMean = 0, GrabMsMax = 0, FileWaitMs = 0;
};

int ProbeFrames(const QString& AFile) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                 QStringLiteral("-select_streams"), QStringLiteral("v"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                 AFile});
    probe.waitForFinished(120000);
    return probe.readAllStandardOutput().trimmed().toInt();
}

TFigures RecordPixhoard(double AFps, const QString& AFolder) {
    TFigures figures;
    TRecordSettings settings;
    settings.Rect = QRect(0, 0, Width, Height);
    settings.FPS = AFps;
    settings.TempFolder = AFolder;
    settings.Places = {AFolder, AFolder};
    TRecordVideoOperation recording(settings);
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    std::thread worker([&] { recording.Execute(); });
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    QElapsedTimer sinceStop;
    sinceStop.start();
    recording.Stop();
    worker.join();
    const double cpuRecording = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    if (recording.ExitCode() != 0) {
        figures.Why = QStringLiteral("the recording failed: ") + recording.Problem();
        return figures;
    }
    const TRecordStats stats = recording.Stats();
    const TVideoPtr video = recording.ImageList();
    figures.Frames = video->Count();
    const double span = video->GetFrame(video->Count() - 1)->GetTimeCreate() / 1000.0;
    figures.Expected = int(std::lround(span * AFps)) + 1;
    figures.Dropped = std::max(stats.Dropped, figures.Expected - figures.Frames);
    figures.Distinct = figures.Frames;
    figures.CpuPerSecond = cpuRecording / Seconds;
    figures.BytesPerSecond = double(stats.BytesWritten) / Seconds;
    figures.QuickFrames = stats.QuickFrames;
    figures.Repeats = stats.Repeats;
    figures.DrainSeconds = stats.DrainMs / 1000.0;
    figures.GrabMsMean = stats.Frames > 0 ? stats.GrabUs / 1000.0 / stats.Frames : 0;
    figures.GrabMsMax = stats.GrabUsMax / 1000.0;
    figures.FileWaitMs = stats.FileWaitUs / 1000.0;
    video->SetPosEnd(video->Count() - 1);
    video->SetShowKeys(false);
    video->SetShowMouse(false);
    const QString output = AFolder + QStringLiteral("/pixhoard.mp4");
    // The make operation's two steps one after the other, timed apart.
    TPrepareVideoOperation prepare(IVideoPtr(video.get()), QString());
    const double childCpu = CpuSeconds(RUSAGE_CHILDREN), ownCpu = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer step;
    step.start();
    std::thread([&] {
        try {
            prepare.Execute();
        } catch (...) {
        }
    }).join();
    figures.PrepareSeconds = step.restart() / 1000.0;
    if (prepare.ExitCode() != 0) {
        figures.Why = QStringLiteral("the frames were not prepared: ") + prepare.Problem();
        return figures;
    }
    bool made = false;
    std::thread([&] { made = video->MakeVideo(vfMP4, output); }).join();
    figures.EncodeSeconds = step.elapsed() / 1000.0;
    figures.StopToMp4 = sinceStop.elapsed() / 1000.0;
    figures.EncodeCpu = CpuSeconds(RUSAGE_CHILDREN) - childCpu + CpuSeconds(RUSAGE_SELF) - ownCpu;
    if (!made) {
        figures.Why = QStringLiteral("the MP4 was not made: ") + video->LastError();
        return figures;
    }
    figures.Mp4Frames = ProbeFrames(output);
    figures.Mp4Bytes = QFileInfo(output).size();
    figures.Measured = true;
    return figures;
}

TFigures RecordFfmpeg(double AFps, const QString& AFolder) {
    TFigures figures;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        figures.Why = QStringLiteral("ffmpeg is not installed");
        return figures;
    }
    const QString output = AFolder + QStringLiteral("/ffmpeg.mp4");
    QProcess peer;
    peer.setStandardInputFile(QProcess::nullDevice());
    peer.setStandardOutputFile(QProcess::nullDevice());
    peer.setStandardErrorFile(AFolder + QStringLiteral("/ffmpeg.log"));
    const double childCpu = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    peer.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                QStringLiteral("-framerate"), QString::number(AFps), QStringLiteral("-video_size"),
                QStringLiteral("%1x%2").arg(Width).arg(Height), QStringLiteral("-i"),
                qEnvironmentVariable("DISPLAY") + QStringLiteral("+0,0"), QStringLiteral("-t"),
                QString::number(Seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), output});
    peer.waitForFinished(600000);
    const double wall = timer.elapsed() / 1000.0;
    if (peer.exitCode() != 0) {
        figures.Why = QStringLiteral("ffmpeg failed");
        return figures;
    }
    figures.CpuPerSecond = (CpuSeconds(RUSAGE_CHILDREN) - childCpu) / Seconds;
    figures.Frames = ProbeFrames(output);
    figures.Mp4Frames = figures.Frames;
    figures.Expected = int(Seconds * AFps);
    // x11grab keeps the rate by duplicating frames it could not grab in time: the log counts them.
    QFile log(AFolder + QStringLiteral("/ffmpeg.log"));
    log.open(QIODevice::ReadOnly);
    const QString text = QString::fromLocal8Bit(log.readAll());
    const auto dups = QRegularExpression(QStringLiteral("dup=(\\d+)")).globalMatch(text);
    const auto drops = QRegularExpression(QStringLiteral("drop=(\\d+)")).globalMatch(text);
    int dup = 0, drop = 0;
    for (auto it = dups; it.hasNext();)
        dup = it.next().captured(1).toInt();
    for (auto it = drops; it.hasNext();)
        drop = it.next().captured(1).toInt();
    figures.Dropped = dup + drop + std::max(0, figures.Expected - figures.Frames);
    figures.Distinct = std::max(0, figures.Frames - dup);
    figures.BytesPerSecond = double(QFileInfo(output).size()) / Seconds;
    figures.Mp4Bytes = QFileInfo(output).size();
    figures.StopToMp4 = std::max(0.0, wall - Seconds);
    figures.Measured = true;
    return figures;
}

// CPU of one frame's steps on this machine, single-threaded: what a recorder must fit into its interval.
QString LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    file.open(QIODevice::ReadOnly);
    return QString::fromLatin1(file.readLine());
}

void PrintFrameCosts() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    {
        TX11Screen screen(connection);
        QImage frame;
        const double grab = bench::MedianMs(9, [&] { frame = screen.Grab(QRect(0, 0, Width, Height)); });
        std::printf("Per 1080p frame, median of 9: grab %.1f ms", grab);
        for (const int level : {0, 1, 3}) {
            QByteArray png;
            const double encode = bench::MedianMs(9, [&] { png = EncodeFramePng(frame, level); });
            std::printf(", PNG level %d %.1f ms (%.2f MB)", level, encode, png.size() / 1e6);
        }
        // The recording's own writer: a new frame, then the same frame again (every band copied).
        TFramePngEncoder bands;
        QByteArray bandPng;
        const double bandsNew = bench::MedianMs(9, [&] {
            TFramePngEncoder fresh;
            bandPng = fresh.Encode(frame);
        });
        bands.Encode(frame);
        const double bandsSame = bench::MedianMs(9, [&] { bands.Encode(frame); });
        std::printf("\nRecording's band PNG: a new frame %.1f ms (%.2f MB), an unchanged one %.1f ms",
                    bandsNew, bandPng.size() / 1e6, bandsSame);
        // Reading a frame back for the encoder, and the encoder's frame.
        const QByteArray png = EncodeFramePng(frame, 1);
        QImage back;
        const double ours = bench::MedianMs(9, [&] { back = DecodeFramePicture(png); });
        const double qts = bench::MedianMs(9, [&] { back.loadFromData(png, "PNG"); });
        QByteArray bmp;
        const double bmp24 = bench::MedianMs(9, [&] { bmp = EncodeBmp24(back); });
        std::printf(
            "\nRead back: PNG decode %.1f ms (Qt's decoder %.1f ms); 24-bit BMP for the encoder %.1f ms "
            "(%.2f MB)",
            ours, qts, bmp24, bmp.size() / 1e6);
        std::printf("\n");
    }
    xcb_disconnect(connection);
}

void Print(const char* AName, const TFigures& AFigures) {
    if (!AFigures.Measured) {
        std::printf("  %-34s not measured: %s\n", AName, qPrintable(AFigures.Why));
        return;
    }
    std::printf(
        "  %-34s frames %4d of %4d, dropped %3d, CPU %.2f s per recorded s, writes %7.1f MB/s, stop to MP4 "
        "%6.1f s (MP4 frames %d",
        AName, AFigures.Frames, AFigures.Expected, AFigures.Dropped, AFigures.CpuPerSecond,
        AFigures.BytesPerSecond / 1e6, AFigures.StopToMp4, AFigures.Mp4Frames);
    if (AFigures.Distinct > 0)
        std::printf(", %.1f ms CPU per grabbed frame",
                    AFigures.CpuPerSecond * Seconds * 1000 / AFigures.Distinct);
    if (AFigures.QuickFrames >= 0)
        std::printf(", %d frames with their changes stored uncompressed", AFigures.QuickFrames);
    if (AFigures.Repeats > 0)
        std::printf(", %d unchanged frames share a record", AFigures.Repeats);
    if (AFigures.EncodeCpu > 0)
        std::printf(", prepare and encode CPU %.1f s", AFigures.EncodeCpu);
    std::printf(", MP4 %.1f MB)\n", AFigures.Mp4Bytes / 1e6);
    if (AFigures.PrepareSeconds > 0)
        std::printf(
            "  %-34s stop to MP4 = drain %.1f s + prepare %.1f s + encode %.1f s; recording thread: grab "
            "%.1f ms a frame (slowest %.1f ms), waiting for a frame file %.0f ms in all\n",
            "", AFigures.DrainSeconds, AFigures.PrepareSeconds, AFigures.EncodeSeconds, AFigures.GrabMsMean,
            AFigures.GrabMsMax, AFigures.FileWaitMs);
}

double Median(std::vector<double> AValues) {
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

// The medians of the measured runs, printed in the same form.
TFigures MedianOf(const std::vector<TFigures>& ARuns) {
    TFigures result;
    std::vector<TFigures> measured;
    for (const TFigures& run : ARuns)
        if (run.Measured)
            measured.push_back(run);
    if (measured.empty()) {
        result.Why = ARuns.empty() ? QStringLiteral("no run") : ARuns.front().Why;
        return result;
    }
    auto of = [&measured](auto AField) {
        std::vector<double> values;
        for (const TFigures& run : measured)
            values.push_back(double(run.*AField));
        return Median(values);
    };
    result.Measured = true;
    result.Frames = int(of(&TFigures::Frames));
    result.Expected = int(of(&TFigures::Expected));
    result.Dropped = int(of(&TFigures::Dropped));
    result.CpuPerSecond = of(&TFigures::CpuPerSecond);
    result.BytesPerSecond = of(&TFigures::BytesPerSecond);
    result.StopToMp4 = of(&TFigures::StopToMp4);
    result.EncodeCpu = of(&TFigures::EncodeCpu);
    result.Mp4Frames = int(of(&TFigures::Mp4Frames));
    result.Mp4Bytes = qint64(of(&TFigures::Mp4Bytes));
    result.QuickFrames = int(of(&TFigures::QuickFrames));
    result.Repeats = int(of(&TFigures::Repeats));
    result.Distinct = int(of(&TFigures::Distinct));
    result.DrainSeconds = of(&TFigures::DrainSeconds);
    result.PrepareSeconds = of(&TFigures::PrepareSeconds);
    result.EncodeSeconds = of(&TFigures::EncodeSeconds);
    result.GrabMsMean = of(&TFigures::GrabMsMean);
    result.GrabMsMax = of(&TFigures::GrabMsMax);
    result.FileWaitMs = of(&TFigures::FileWaitMs);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--animate")
        return Animate();
    // Text drawing in the prepared frames wants a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    std::optional<pxh::bench::TXvfb> server;
    try {
        server.emplace(1920, 1080);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    setenv("DISPLAY", server->Display().c_str(), 1);
    TChild animator;
    {
        std::string self = QCoreApplication::applicationFilePath().toStdString();
        std::string flag = "--animate";
        char* argv[] = {self.data(), flag.data(), nullptr};
        posix_spawn(&animator.Pid, self.c_str(), nullptr, nullptr, argv, environ);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pixhoard_bench_record-XXXXXX"));
    std::printf("Recording a changing %dx%d area for %.0f s (%u cores)\n", Width, Height, Seconds,
                std::thread::hardware_concurrency());
    PrintFrameCosts();
    if (argc > 1 && std::string(argv[1]) == "--costs")
        return 0;
    int runs = 3;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
    std::printf(
        "Frames are stored as PNG (RGB, \"up\" filter, bands of 16 rows Huffman-coded with one-pixel "
        "repeats, a band unchanged since the writer's frame before copied) in frame data files; the bands "
        "that changed go uncompressed while every writer has a frame waiting; an unchanged frame shares the "
        "record of the one before; writers run 5 nice levels below the recording thread.\n"
        "The make step prepares 24-bit BMP frames and runs x264 -preset veryfast -crf 23.\n"
        "The machine may be shared: every figure is the median of %d runs (--runs N), each run printed "
        "too.\n",
        runs);
    std::printf("Load average at the start: %s", qPrintable(LoadAverage()));
    bool noDrops = true;
    double pixhoardCpu30 = 0, ffmpegCpu30 = 0;
    for (const double fps : {30.0, 60.0}) {
        std::printf("\n%.0f frames a second:\n", fps);
        std::vector<TFigures> ourRuns, peerRuns;
        for (int run = 0; run < runs; ++run) {
            ourRuns.push_back(RecordPixhoard(fps, folder.path()));
            Print("pixhoard", ourRuns.back());
            peerRuns.push_back(RecordFfmpeg(fps, folder.path()));
            Print("ffmpeg x11grab libx264 ultrafast", peerRuns.back());
            QDir(folder.path()).removeRecursively();
            QDir().mkpath(folder.path());
        }
        const TFigures ours = MedianOf(ourRuns), peer = MedianOf(peerRuns);
        std::printf("  median of %d runs, load average now %s", runs, qPrintable(LoadAverage()));
        Print("pixhoard", ours);
        Print("ffmpeg x11grab libx264 ultrafast", peer);
        noDrops = noDrops && ours.Measured && ours.Dropped == 0;
        if (fps == 30.0) {
            pixhoardCpu30 = ours.Measured ? ours.CpuPerSecond : 0;
            ffmpegCpu30 = peer.Measured ? peer.CpuPerSecond : 0;
        }
    }
    std::printf("\nLoad average at the end: %s", qPrintable(LoadAverage()));
    std::printf("\nAims:\n");
    std::printf("  no dropped frame at 30 and at 60 fps: %s\n", noDrops ? "met" : "NOT met");
    if (pixhoardCpu30 > 0 && ffmpegCpu30 > 0)
        std::printf(
            "  less CPU than ffmpeg's grab at 30 fps: %s (%.2f s against %.2f s per recorded second, ratio "
            "%.2f)\n",
            pixhoardCpu30 < ffmpegCpu30 ? "met" : "NOT met", pixhoardCpu30, ffmpegCpu30,
            pixhoardCpu30 / ffmpegCpu30);
    else
        std::printf("  less CPU than ffmpeg's grab at 30 fps: not measured\n");
    return 0;
}
