// Screen recording of a changing 1920 × 1080 area for 10 s at 30 and at 60 frames a second, beside
// ffmpeg's X11 grabber encoding the same area to MP4 (libx264 ultrafast) in the same run: dropped frames,
// CPU time per recorded second, bytes written per second and the time from the stop to a finished MP4.
#include "bench_timing.h"
#include "capture/x11_screen.h"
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
    rusage Usage{};
    getrusage(AWho, &Usage);
    return double(Usage.ru_utime.tv_sec + Usage.ru_stime.tv_sec) +
           double(Usage.ru_utime.tv_usec + Usage.ru_stime.tv_usec) / 1e6;
}

// The changing screen: a busy background, a wide band sweeping down in a new colour every frame, and a
// grid of boxes changing colour, about a fifth of the screen new at 60 Hz. Runs as a child process so
// that its work is not counted as the recorder's.
int Animate() {
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Connection))
        return 1;
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(Connection)).data;
    const xcb_window_t Window = xcb_generate_id(Connection);
    const std::uint32_t Values[] = {1};
    xcb_create_window(Connection, XCB_COPY_FROM_PARENT, Window, Screen->root, 0, 0, Width, Height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, Values);
    xcb_map_window(Connection, Window);
    const xcb_gcontext_t Gc = xcb_generate_id(Connection);
    xcb_create_gc(Connection, Gc, Window, 0, nullptr);
    QImage Busy(Width, Height, QImage::Format_RGB32);
    for (int Y = 0; Y < Height; ++Y) {
        auto* Line = reinterpret_cast<QRgb*>(Busy.scanLine(Y));
        for (int X = 0; X < Width; ++X)
            Line[X] = qRgb((X * 7 + Y) % 256, (Y * 3) % 256, ((X ^ Y) * 5) % 256 / (1 + (random() % 2)));
    }
    const int Rows = std::max(1, int((xcb_get_maximum_request_length(Connection) * 4 - 64) / (Width * 4)));
    auto PutBusy = [&](int AFrom, int ACount) {
        for (int Y = AFrom; Y < AFrom + ACount; Y += Rows) {
            const int Count = std::min(Rows, AFrom + ACount - Y);
            xcb_put_image(Connection, XCB_IMAGE_FORMAT_Z_PIXMAP, Window, Gc, Width, std::uint16_t(Count), 0,
                          std::int16_t(Y), 0, Screen->root_depth, std::uint32_t(Count * Width * 4),
                          Busy.constScanLine(Y));
        }
    };
    PutBusy(0, Height);
    xcb_flush(Connection);
    std::puts("animating");
    std::fflush(stdout);
    const auto Start = std::chrono::steady_clock::now();
    constexpr int Band = 120;
    for (int Frame = 0;; ++Frame) {
        const int Top = (Frame * 12) % (Height - Band);
        if (Top < 12)
            PutBusy(0, Band + 12);
        else
            PutBusy(Top - 12, 12); // the band's trail goes back to the background
        const std::uint32_t Colour = std::uint32_t((Frame * 2654435761u) & 0xFFFFFF);
        xcb_change_gc(Connection, Gc, XCB_GC_FOREGROUND, &Colour);
        const xcb_rectangle_t BandRect{0, std::int16_t(Top), Width, Band};
        xcb_poly_fill_rectangle(Connection, Window, Gc, 1, &BandRect);
        for (int Box = 0; Box < 24; ++Box) {
            const std::uint32_t BoxColour = std::uint32_t(((Frame + Box) * 40503u) & 0xFFFFFF);
            xcb_change_gc(Connection, Gc, XCB_GC_FOREGROUND, &BoxColour);
            const xcb_rectangle_t Rect{std::int16_t(80 + (Box % 8) * 220),
                                       std::int16_t(700 + (Box / 8) * 110), 160, 80};
            xcb_poly_fill_rectangle(Connection, Window, Gc, 1, &Rect);
        }
        free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
        std::this_thread::sleep_until(Start + std::chrono::microseconds(16667) * (Frame + 1));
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

// A private Xvfb of the benchmark's size; DISPLAY of this process points at it.
bool StartServer(TChild& AServer) {
    int Fds[2];
    if (pipe(Fds) != 0)
        return false;
    std::string Fd = std::to_string(Fds[1]);
    std::vector<std::string> Args = {"Xvfb", "-displayfd",   Fd,          "-screen",
                                     "0",    "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> Argv;
    for (std::string& Arg : Args)
        Argv.push_back(Arg.data());
    Argv.push_back(nullptr);
    if (posix_spawnp(&AServer.Pid, "Xvfb", nullptr, nullptr, Argv.data(), environ) != 0)
        return false;
    close(Fds[1]);
    std::string Number;
    char C = 0;
    while (read(Fds[0], &C, 1) == 1 && C != '\n')
        Number += C;
    close(Fds[0]);
    if (Number.empty())
        return false;
    setenv("DISPLAY", (":" + Number).c_str(), 1);
    return true;
}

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
    QProcess Probe;
    Probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                 QStringLiteral("-select_streams"), QStringLiteral("v"), QStringLiteral("-show_entries"),
                 QStringLiteral("stream=nb_read_packets"), QStringLiteral("-of"), QStringLiteral("csv=p=0"),
                 AFile});
    Probe.waitForFinished(120000);
    return Probe.readAllStandardOutput().trimmed().toInt();
}

TFigures RecordPixhoard(double AFps, const QString& AFolder) {
    TFigures Figures;
    TRecordSettings Settings;
    Settings.Rect = QRect(0, 0, Width, Height);
    Settings.FPS = AFps;
    Settings.TempFolder = AFolder;
    TRecordVideoOperation Recording(Settings);
    const double CpuBefore = CpuSeconds(RUSAGE_SELF);
    std::thread Worker([&] { Recording.Execute(); });
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    QElapsedTimer SinceStop;
    SinceStop.start();
    Recording.Stop();
    Worker.join();
    const double CpuRecording = CpuSeconds(RUSAGE_SELF) - CpuBefore;
    if (Recording.ExitCode() != 0) {
        Figures.Why = QStringLiteral("the recording failed: ") + Recording.Problem();
        return Figures;
    }
    const TRecordStats Stats = Recording.Stats();
    const TVideoPtr Video = Recording.ImageList();
    Figures.Frames = Video->Count();
    const double Span = Video->GetFrame(Video->Count() - 1)->GetTimeCreate() / 1000.0;
    Figures.Expected = int(std::lround(Span * AFps)) + 1;
    Figures.Dropped = std::max(Stats.Dropped, Figures.Expected - Figures.Frames);
    Figures.Distinct = Figures.Frames;
    Figures.CpuPerSecond = CpuRecording / Seconds;
    Figures.BytesPerSecond = double(Stats.BytesWritten) / Seconds;
    Figures.QuickFrames = Stats.QuickFrames;
    Figures.Repeats = Stats.Repeats;
    Figures.DrainSeconds = Stats.DrainMs / 1000.0;
    Figures.GrabMsMean = Stats.Frames > 0 ? Stats.GrabUs / 1000.0 / Stats.Frames : 0;
    Figures.GrabMsMax = Stats.GrabUsMax / 1000.0;
    Figures.FileWaitMs = Stats.FileWaitUs / 1000.0;
    Video->SetPosEnd(Video->Count() - 1);
    Video->SetShowKeys(false);
    Video->SetShowMouse(false);
    const QString Output = AFolder + QStringLiteral("/pixhoard.mp4");
    // The make operation's two steps one after the other, timed apart.
    TPrepareVideoOperation Prepare(IVideoPtr(Video.get()), QString());
    const double ChildCpu = CpuSeconds(RUSAGE_CHILDREN), OwnCpu = CpuSeconds(RUSAGE_SELF);
    QElapsedTimer Step;
    Step.start();
    std::thread([&] {
        try {
            Prepare.Execute();
        } catch (...) {
        }
    }).join();
    Figures.PrepareSeconds = Step.restart() / 1000.0;
    if (Prepare.ExitCode() != 0) {
        Figures.Why = QStringLiteral("the frames were not prepared: ") + Prepare.Problem();
        return Figures;
    }
    bool Made = false;
    std::thread([&] { Made = Video->MakeVideo(vfMP4, Output); }).join();
    Figures.EncodeSeconds = Step.elapsed() / 1000.0;
    Figures.StopToMp4 = SinceStop.elapsed() / 1000.0;
    Figures.EncodeCpu = CpuSeconds(RUSAGE_CHILDREN) - ChildCpu + CpuSeconds(RUSAGE_SELF) - OwnCpu;
    if (!Made) {
        Figures.Why = QStringLiteral("the MP4 was not made: ") + Video->LastError();
        return Figures;
    }
    Figures.Mp4Frames = ProbeFrames(Output);
    Figures.Mp4Bytes = QFileInfo(Output).size();
    Figures.Measured = true;
    return Figures;
}

TFigures RecordFfmpeg(double AFps, const QString& AFolder) {
    TFigures Figures;
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        Figures.Why = QStringLiteral("ffmpeg is not installed");
        return Figures;
    }
    const QString Output = AFolder + QStringLiteral("/ffmpeg.mp4");
    QProcess Peer;
    Peer.setStandardInputFile(QProcess::nullDevice());
    Peer.setStandardOutputFile(QProcess::nullDevice());
    Peer.setStandardErrorFile(AFolder + QStringLiteral("/ffmpeg.log"));
    const double ChildCpu = CpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer Timer;
    Timer.start();
    Peer.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                QStringLiteral("-framerate"), QString::number(AFps), QStringLiteral("-video_size"),
                QStringLiteral("%1x%2").arg(Width).arg(Height), QStringLiteral("-i"),
                qEnvironmentVariable("DISPLAY") + QStringLiteral("+0,0"), QStringLiteral("-t"),
                QString::number(Seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), Output});
    Peer.waitForFinished(600000);
    const double Wall = Timer.elapsed() / 1000.0;
    if (Peer.exitCode() != 0) {
        Figures.Why = QStringLiteral("ffmpeg failed");
        return Figures;
    }
    Figures.CpuPerSecond = (CpuSeconds(RUSAGE_CHILDREN) - ChildCpu) / Seconds;
    Figures.Frames = ProbeFrames(Output);
    Figures.Mp4Frames = Figures.Frames;
    Figures.Expected = int(Seconds * AFps);
    // x11grab keeps the rate by duplicating frames it could not grab in time: the log counts them.
    QFile Log(AFolder + QStringLiteral("/ffmpeg.log"));
    Log.open(QIODevice::ReadOnly);
    const QString Text = QString::fromLocal8Bit(Log.readAll());
    const auto Dups = QRegularExpression(QStringLiteral("dup=(\\d+)")).globalMatch(Text);
    const auto Drops = QRegularExpression(QStringLiteral("drop=(\\d+)")).globalMatch(Text);
    int Dup = 0, Drop = 0;
    for (auto It = Dups; It.hasNext();)
        Dup = It.next().captured(1).toInt();
    for (auto It = Drops; It.hasNext();)
        Drop = It.next().captured(1).toInt();
    Figures.Dropped = Dup + Drop + std::max(0, Figures.Expected - Figures.Frames);
    Figures.Distinct = std::max(0, Figures.Frames - Dup);
    Figures.BytesPerSecond = double(QFileInfo(Output).size()) / Seconds;
    Figures.Mp4Bytes = QFileInfo(Output).size();
    Figures.StopToMp4 = std::max(0.0, Wall - Seconds);
    Figures.Measured = true;
    return Figures;
}

// CPU of one frame's steps on this machine, single-threaded: what a recorder must fit into its interval.
QString LoadAverage() {
    QFile File(QStringLiteral("/proc/loadavg"));
    File.open(QIODevice::ReadOnly);
    return QString::fromLatin1(File.readLine());
}

void PrintFrameCosts() {
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Connection)) {
        xcb_disconnect(Connection);
        return;
    }
    {
        TX11Screen Screen(Connection);
        QImage Frame;
        const double Grab = bench::MedianMs(9, [&] { Frame = Screen.Grab(QRect(0, 0, Width, Height)); });
        std::printf("Per 1080p frame, median of 9: grab %.1f ms", Grab);
        for (const int Level : {0, 1, 3}) {
            QByteArray Png;
            const double Encode = bench::MedianMs(9, [&] { Png = EncodeFramePng(Frame, Level); });
            std::printf(", PNG level %d %.1f ms (%.2f MB)", Level, Encode, Png.size() / 1e6);
        }
        // The recording's own writer: a new frame, then the same frame again (every band copied).
        TFramePngEncoder bands;
        QByteArray bandPng;
        const double bandsNew = bench::MedianMs(9, [&] {
            TFramePngEncoder fresh;
            bandPng = fresh.Encode(Frame);
        });
        bands.Encode(Frame);
        const double bandsSame = bench::MedianMs(9, [&] { bands.Encode(Frame); });
        std::printf("\nRecording's band PNG: a new frame %.1f ms (%.2f MB), an unchanged one %.1f ms",
                    bandsNew, bandPng.size() / 1e6, bandsSame);
        // Reading a frame back for the encoder, and the encoder's frame.
        const QByteArray Png = EncodeFramePng(Frame, 1);
        QImage Back;
        const double Ours = bench::MedianMs(9, [&] { Back = DecodeFramePicture(Png); });
        const double Qts = bench::MedianMs(9, [&] { Back.loadFromData(Png, "PNG"); });
        QByteArray Bmp;
        const double Bmp24 = bench::MedianMs(9, [&] { Bmp = EncodeBmp24(Back); });
        std::printf(
            "\nRead back: PNG decode %.1f ms (Qt's decoder %.1f ms); 24-bit BMP for the encoder %.1f ms "
            "(%.2f MB)",
            Ours, Qts, Bmp24, Bmp.size() / 1e6);
        std::printf("\n");
    }
    xcb_disconnect(Connection);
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
    TFigures Result;
    std::vector<TFigures> Measured;
    for (const TFigures& Run : ARuns)
        if (Run.Measured)
            Measured.push_back(Run);
    if (Measured.empty()) {
        Result.Why = ARuns.empty() ? QStringLiteral("no run") : ARuns.front().Why;
        return Result;
    }
    auto Of = [&Measured](auto AField) {
        std::vector<double> Values;
        for (const TFigures& Run : Measured)
            Values.push_back(double(Run.*AField));
        return Median(Values);
    };
    Result.Measured = true;
    Result.Frames = int(Of(&TFigures::Frames));
    Result.Expected = int(Of(&TFigures::Expected));
    Result.Dropped = int(Of(&TFigures::Dropped));
    Result.CpuPerSecond = Of(&TFigures::CpuPerSecond);
    Result.BytesPerSecond = Of(&TFigures::BytesPerSecond);
    Result.StopToMp4 = Of(&TFigures::StopToMp4);
    Result.EncodeCpu = Of(&TFigures::EncodeCpu);
    Result.Mp4Frames = int(Of(&TFigures::Mp4Frames));
    Result.Mp4Bytes = qint64(Of(&TFigures::Mp4Bytes));
    Result.QuickFrames = int(Of(&TFigures::QuickFrames));
    Result.Repeats = int(Of(&TFigures::Repeats));
    Result.Distinct = int(Of(&TFigures::Distinct));
    Result.DrainSeconds = Of(&TFigures::DrainSeconds);
    Result.PrepareSeconds = Of(&TFigures::PrepareSeconds);
    Result.EncodeSeconds = Of(&TFigures::EncodeSeconds);
    Result.GrabMsMean = Of(&TFigures::GrabMsMean);
    Result.GrabMsMax = Of(&TFigures::GrabMsMax);
    Result.FileWaitMs = Of(&TFigures::FileWaitMs);
    return Result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--animate")
        return Animate();
    // Text drawing in the prepared frames wants a GUI application; no window is shown.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication Application(argc, argv);
    TChild Server;
    if (!StartServer(Server)) {
        std::fprintf(stderr, "Xvfb cannot be started\n");
        return 1;
    }
    TChild Animator;
    {
        std::string Self = QCoreApplication::applicationFilePath().toStdString();
        std::string Flag = "--animate";
        char* Argv[] = {Self.data(), Flag.data(), nullptr};
        posix_spawn(&Animator.Pid, Self.c_str(), nullptr, nullptr, Argv, environ);
        std::this_thread::sleep_for(std::chrono::seconds(2));
    }
    QTemporaryDir Folder(QDir::tempPath() + QStringLiteral("/pixhoard_bench_record-XXXXXX"));
    TVideo::TempRoot() = Folder.path();
    TVideo::ScriptFolder() = Folder.path();
    std::printf("Recording a changing %dx%d area for %.0f s (%u cores)\n", Width, Height, Seconds,
                std::thread::hardware_concurrency());
    PrintFrameCosts();
    if (argc > 1 && std::string(argv[1]) == "--costs")
        return 0;
    int Runs = 3;
    for (int I = 1; I + 1 < argc; ++I)
        if (std::string(argv[I]) == "--runs")
            Runs = std::max(1, std::atoi(argv[I + 1]));
    std::printf(
        "Frames are stored as PNG (RGB, \"up\" filter, bands of 16 rows Huffman-coded with one-pixel "
        "repeats, a band unchanged since the writer's frame before copied) in frame data files; the bands "
        "that changed go uncompressed while every writer has a frame waiting; an unchanged frame shares the "
        "record of the one before; writers run 5 nice levels below the recording thread.\n"
        "The make step prepares 24-bit BMP frames and runs x264 -preset veryfast -crf 23.\n"
        "The machine may be shared: every figure is the median of %d runs (--runs N), each run printed "
        "too.\n",
        Runs);
    std::printf("Load average at the start: %s", qPrintable(LoadAverage()));
    bool NoDrops = true;
    double PixhoardCpu30 = 0, FfmpegCpu30 = 0;
    for (const double Fps : {30.0, 60.0}) {
        std::printf("\n%.0f frames a second:\n", Fps);
        std::vector<TFigures> OurRuns, PeerRuns;
        for (int Run = 0; Run < Runs; ++Run) {
            OurRuns.push_back(RecordPixhoard(Fps, Folder.path()));
            Print("pixhoard", OurRuns.back());
            PeerRuns.push_back(RecordFfmpeg(Fps, Folder.path()));
            Print("ffmpeg x11grab libx264 ultrafast", PeerRuns.back());
            QDir(Folder.path()).removeRecursively();
            QDir().mkpath(Folder.path());
        }
        const TFigures Ours = MedianOf(OurRuns), Peer = MedianOf(PeerRuns);
        std::printf("  median of %d runs, load average now %s", Runs, qPrintable(LoadAverage()));
        Print("pixhoard", Ours);
        Print("ffmpeg x11grab libx264 ultrafast", Peer);
        NoDrops = NoDrops && Ours.Measured && Ours.Dropped == 0;
        if (Fps == 30.0) {
            PixhoardCpu30 = Ours.Measured ? Ours.CpuPerSecond : 0;
            FfmpegCpu30 = Peer.Measured ? Peer.CpuPerSecond : 0;
        }
    }
    std::printf("\nLoad average at the end: %s", qPrintable(LoadAverage()));
    std::printf("\nAims:\n");
    std::printf("  no dropped frame at 30 and at 60 fps: %s\n", NoDrops ? "met" : "NOT met");
    if (PixhoardCpu30 > 0 && FfmpegCpu30 > 0)
        std::printf(
            "  less CPU than ffmpeg's grab at 30 fps: %s (%.2f s against %.2f s per recorded second, ratio "
            "%.2f)\n",
            PixhoardCpu30 < FfmpegCpu30 ? "met" : "NOT met", PixhoardCpu30, FfmpegCpu30,
            PixhoardCpu30 / FfmpegCpu30);
    else
        std::printf("  less CPU than ffmpeg's grab at 30 fps: not measured\n");
    return 0;
}
