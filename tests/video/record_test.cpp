// Recording on the test desktop: the --record command line in every format, sound after a pause, the
// overlays where the input happened, and the stops that must keep what was recorded.
#include "../platform/desktop_test_main.h"
#include "media_probe.h"
#include "model/pixhoard_config.h"
#include "platform/sound_capture.h"
#include "screen_animator.h"
#include "service/service_process.h"
#include "support/case_name.h"
#include "support/program_runner.h"
#include "support/skip.h"
#include "video/make_operation.h"
#include "video/record_operation.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace pxh {
namespace {

using test::ScreenAnimator;

const QRect Area(100, 100, 250, 160);

#define REQUIRE_RECORDING_TOOLS()                                                                            \
    do {                                                                                                     \
        PXH_REQUIRE_DESKTOP(test::SharedDesktop());                                                          \
        if (!test::HaveEncoder())                                                                            \
            PXH_SKIP("ffmpeg or ffprobe is not installed (Debian package ffmpeg)");                          \
    } while (0)

// Runs a recording operation on a worker; AWhile runs on this thread meanwhile, then the recording stops.
struct TRecording {
    explicit TRecording(TRecordSettings ASettings)
        : Operation(std::move(ASettings)) {}

    int Run(const std::function<void(TRecordVideoOperation&)>& AWhile) {
        std::exception_ptr Raised;
        std::thread Worker([&] {
            try {
                Operation.Execute();
            } catch (...) {
                Raised = std::current_exception();
            }
        });
        AWhile(Operation);
        Operation.Stop();
        Worker.join();
        if (Raised)
            ADD_FAILURE() << ExceptionMessage(Raised).toStdString();
        return Operation.ExitCode();
    }

    TRecordVideoOperation Operation;
};

TRecordSettings Settings(const QString& ATemp, QRect AArea = Area, double AFps = 30) {
    TRecordSettings Result;
    Result.Rect = AArea;
    Result.FPS = AFps;
    Result.TempFolder = ATemp;
    // A shared test machine's disk may hold less than the program's 1 GiB; these tests need far less.
    Result.MinFreeBytes = 64 << 20;
    return Result;
}

void Sleep(int AMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

// The recording's time starts with its first frame; on a busy machine that comes a while after the start
// of its thread (the display, the sound server and the writers come first).
void WaitForTheFirstFrame(const TRecordVideoOperation& AOperation) {
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (AOperation.Stats().Frames == 0 && !AOperation.Stopped() &&
           std::chrono::steady_clock::now() < Until)
        Sleep(5);
    ASSERT_GT(AOperation.Stats().Frames, 0) << "the recording did not start";
}

// ---- the command line

struct TCommandCase {
    const char* Name;
    const char* Format;
    bool Audio;
};

void PrintTo(const TCommandCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordCommandTest : public testing::TestWithParam<TCommandCase> {};

TEST_P(RecordCommandTest, RecordsTheAnimatedArea) {
    REQUIRE_RECORDING_TOOLS();
    const TCommandCase& Case = GetParam();
    std::unique_ptr<test::PrivateSoundServer> Sound;
    if (Case.Audio) {
        Sound = std::make_unique<test::PrivateSoundServer>();
        PXH_REQUIRE_PEER(*Sound);
    }
    const test::TempRoot Root;
    ScreenAnimator Animator(Area);
    ASSERT_TRUE(Animator.Ok());
    const QString Output = Root.path() + QStringLiteral("/out.") + QString::fromLatin1(Case.Format);
    QStringList Arguments{
        QStringLiteral("--record"),
        QStringLiteral("%1,%2,%3,%4").arg(Area.x()).arg(Area.y()).arg(Area.width()).arg(Area.height()),
        QStringLiteral("--seconds"),
        QStringLiteral("3"),
        QStringLiteral("--format"),
        QString::fromLatin1(Case.Format),
        QStringLiteral("--output"),
        Output};
    if (Case.Audio)
        Arguments << QStringLiteral("--audio");
    QProcessEnvironment Extra;
    Extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    if (Sound)
        Extra.insert(QStringLiteral("PULSE_SERVER"), Sound->ServerAddress());
    const int ShownBefore = Animator.Current();
    const test::TRunResult Run =
        test::RunProgram(Root, QStringLiteral("pixhoard"), Arguments, std::chrono::seconds(120), Extra);
    const int ShownAfter = Animator.Current();
    ASSERT_TRUE(Run.Finished);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();

    const test::TMediaInfo Info = test::ProbeMedia(Output);
    ASSERT_TRUE(Info.Ok) << Info.Error.toStdString();
    EXPECT_EQ(Info.Width, Area.width());
    EXPECT_EQ(Info.Height, Area.height());
    // A busy machine may skip capture slots; the program says how many, and the file holds the rest.
    const auto Dropped = QRegularExpression(QStringLiteral("(\\d+) frames were dropped"))
                             .match(QString::fromLocal8Bit(Run.Err));
    const int Recorded = 90 - (Dropped.hasMatch() ? Dropped.captured(1).toInt() : 0);
    if (QLatin1String(Case.Format) == QLatin1String("gif")) {
        // A GIF folds a frame equal to the one before it into that one's delay (its length is checked
        // below). The pictures change every 20 ms, yet a loaded machine may miss some of the changes.
        EXPECT_LE(Info.Frames, Recorded + 1.5) << Run.Err.toStdString();
        EXPECT_GE(Info.Frames, Recorded / 2) << Run.Err.toStdString();
    } else {
        EXPECT_NEAR(Info.Frames, Recorded, 1.5) << Run.Err.toStdString();
    }
    // 90 frames, the last one shown for its interval, make the 3 s; GIF delays are whole hundredths of a
    // second.
    const double Tolerance = 1.0 / 30 + (QLatin1String(Case.Format) == QLatin1String("gif") ? 0.011 : 0.001);
    EXPECT_NEAR(Info.VideoSeconds, 3.0, Tolerance);
    if (Case.Audio) {
        ASSERT_TRUE(Info.HasAudio);
        EXPECT_NEAR(Info.AudioSeconds, Info.VideoSeconds, 0.1);
    }
    // Three moments: each decoded picture is the pattern it shows, and the numbers move with the time.
    std::vector<int> Shown;
    for (const double At : {0.25, 0.5, 0.75}) {
        const QImage Frame = test::DecodeFrameAt(Output, Info.VideoSeconds * At);
        ASSERT_FALSE(Frame.isNull());
        const int Counter = ScreenAnimator::ReadCounter(Frame);
        EXPECT_LT(ScreenAnimator::Difference(Frame, ScreenAnimator::Pattern(Counter, Area.size())), 8.0)
            << "picture " << Counter << " at " << At;
        EXPECT_GE(Counter, ShownBefore);
        EXPECT_LE(Counter, ShownAfter);
        Shown.push_back(Counter);
    }
    const double Expected = Info.VideoSeconds * 0.5 * 1000 / ScreenAnimator::PeriodMs;
    EXPECT_NEAR(Shown[2] - Shown[0], Expected, 8) << "pictures " << Shown[0] << " to " << Shown[2];
}

INSTANTIATE_TEST_SUITE_P(Video, RecordCommandTest,
                         testing::Values(TCommandCase{"Mp4", "mp4", false}, TCommandCase{"Mov", "mov", false},
                                         TCommandCase{"Gif", "gif", false}, TCommandCase{"Mkv", "mkv", false},
                                         TCommandCase{"Flv", "flv", false},
                                         TCommandCase{"Mp4Sound", "mp4", true},
                                         TCommandCase{"MkvSound", "mkv", true}),
                         test::CaseName());

struct TFailureCase {
    const char* Name;
    bool WithoutEncoder;
    const char* Message;
};

void PrintTo(const TFailureCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordCommandFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(RecordCommandFailureTest, KeepsTheRecordingAndSaysWhy) {
    REQUIRE_RECORDING_TOOLS();
    const TFailureCase& Case = GetParam();
    const test::TempRoot Root;
    ScreenAnimator Animator(Area);
    QProcessEnvironment Extra;
    Extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    if (Case.WithoutEncoder)
        Extra.insert(QStringLiteral("PATH"), Root.bin());
    const QString Output = Case.WithoutEncoder ? Root.path() + QStringLiteral("/out.mp4")
                                               : Root.path() + QStringLiteral("/no such folder/out.mp4");
    const test::TRunResult Run = test::RunProgram(
        Root, QStringLiteral("pixhoard"),
        {QStringLiteral("--record"), QStringLiteral("100,100,250,160"), QStringLiteral("--seconds"),
         QStringLiteral("1"), QStringLiteral("--output"), Output},
        std::chrono::seconds(60), Extra);
    ASSERT_TRUE(Run.Finished);
    EXPECT_EQ(Run.ExitCode, 1);
    const QString Errors = QString::fromLocal8Bit(Run.Err);
    EXPECT_TRUE(Errors.contains(QLatin1String(Case.Message))) << Errors.toStdString();
    const QRegularExpression Kept(QStringLiteral("the recording is kept in (\\S+)"));
    const auto Match = Kept.match(Errors);
    ASSERT_TRUE(Match.hasMatch()) << Errors.toStdString();
    const QDir Folder(Match.captured(1));
    EXPECT_FALSE(Folder.entryList({QStringLiteral("*.dat")}, QDir::Files).isEmpty());
    // Every recorded frame is there as a picture the user can encode by hand.
    EXPECT_NEAR(Folder.entryList({QStringLiteral("*.bmp")}, QDir::Files).size(), 30, 2);
}

INSTANTIATE_TEST_SUITE_P(Video, RecordCommandFailureTest,
                         testing::Values(TFailureCase{"MissingEncoder", true,
                                                      "The program ffmpeg was not found"},
                                         TFailureCase{"EncoderFails", false, "The program ffmpeg failed"}),
                         test::CaseName());

TEST(RecordCommandInterruptTest, CtrlCStopsEarlyAndStillMakesTheVideo) {
    REQUIRE_RECORDING_TOOLS();
    const test::TempRoot Root;
    ScreenAnimator Animator(Area);
    QProcessEnvironment Extra;
    Extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    const QString Output = Root.path() + QStringLiteral("/early.mp4");
    const auto Program =
        test::StartProgram(Root, QStringLiteral("pixhoard"),
                           {QStringLiteral("--record"), QStringLiteral("full"), QStringLiteral("--seconds"),
                            QStringLiteral("60"), QStringLiteral("--fps"), QStringLiteral("10"),
                            QStringLiteral("--output"), Output},
                           Extra);
    ASSERT_TRUE(Program->waitForStarted(10000));
    Sleep(2500);
    ::kill(pid_t(Program->processId()), SIGINT);
    ASSERT_TRUE(Program->waitForFinished(120000));
    EXPECT_EQ(Program->exitCode(), 0) << Program->readAllStandardError().toStdString();
    const test::TMediaInfo Info = test::ProbeMedia(Output);
    EXPECT_EQ(Info.Width, 1920);
    EXPECT_EQ(Info.Height, 1080);
    EXPECT_GE(Info.Frames, 5);
    EXPECT_LE(Info.Frames, 30);
}

// ---- the operations

TEST(RecordOperationTest, PauseLeavesNoGapAndTheSoundInStep) {
    REQUIRE_RECORDING_TOOLS();
    test::PrivateSoundServer Sound;
    PXH_REQUIRE_PEER(Sound);
    QTemporaryDir Temp;
    ScreenAnimator Animator(Area);
    TRecordSettings Setup = Settings(Temp.path());
    Setup.Audio = true;
    TRecording Recording(Setup);
    ASSERT_EQ(Recording.Run([](TRecordVideoOperation& AOperation) {
        WaitForTheFirstFrame(AOperation);
        Sleep(1000);
        AOperation.Pause();
        Sleep(1500);
        AOperation.Resume();
        Sleep(1000);
    }),
              0);
    EXPECT_TRUE(Recording.Operation.Problem().isEmpty()) << Recording.Operation.Problem().toStdString();
    const TVideoPtr Video = Recording.Operation.ImageList();
    EXPECT_GE(Recording.Operation.PauseOffset(), 1400u);
    for (int I = 1; I < Video->Count(); ++I)
        EXPECT_LT(Video->GetFrame(I)->GetTimeCreate() - Video->GetFrame(I - 1)->GetTimeCreate(), 150u) << I;
    Video->SetPosEnd(Video->Count() - 1);
    Video->SetWithAudio(true);
    TMakeVideoOperation Make(IVideoPtr(Video.get()), QString(), Temp.filePath(QStringLiteral("paused.mp4")),
                             vfMP4);
    std::thread([&] { Make.Execute(); }).join();
    ASSERT_EQ(Make.ExitCode(), 0) << Make.Problem().toStdString();
    const test::TMediaInfo Info = test::ProbeMedia(Make.FileName());
    EXPECT_EQ(Info.Frames, Video->Count());
    ASSERT_TRUE(Info.HasAudio);
    EXPECT_NEAR(Info.AudioSeconds, Info.VideoSeconds, 0.1);
    EXPECT_NEAR(Info.VideoSeconds, 2.0, 0.2);
}

struct THookCase {
    const char* Name;
    QPoint Pointer;    // inside the area
    QStringList Input; // xdotool arguments after the move
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Hooks;
    QRgb Ring; // 0: no ring
    std::vector<int> CapX;
};

void PrintTo(const THookCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordHooksTest : public testing::TestWithParam<THookCase> {};

TEST_P(RecordHooksTest, OverlaysWhereTheInputHappened) {
    REQUIRE_RECORDING_TOOLS();
    const THookCase& Case = GetParam();
    QTemporaryDir Temp;
    ScreenAnimator Animator(Area);
    TRecording Recording(Settings(Temp.path(), Area, 10));
    const QPoint Root = Area.topLeft() + Case.Pointer;
    ASSERT_EQ(Recording.Run([&](TRecordVideoOperation& AOperation) {
        WaitForTheFirstFrame(AOperation);
        test::SharedDesktop().Run(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(Root.x()), QString::number(Root.y())});
        Sleep(400);
        // The input hooks come later; here the test reports what XTest did, as they will.
        test::SharedDesktop().Run(QStringLiteral("xdotool"), Case.Input);
        for (const auto& [Message, Code] : Case.Hooks)
            AOperation.RegisterHook(Message, Code, Root);
        Sleep(400);
    }),
              0);
    const TVideoPtr Video = Recording.Operation.ImageList();
    int Found = -1;
    for (int I = 0; I < Video->Count() && Found < 0; ++I)
        if (Video->Item(I)->KeyState(int(Case.Hooks.back().second)) != 0)
            Found = I;
    ASSERT_GE(Found, 0);
    const auto Frame = Video->Item(Found);
    EXPECT_EQ(Frame->MousePos(), QPointF(Case.Pointer));
    const QImage Plain = Frame->MakeFrameBmp(false, false, false);
    const QImage Composed = Frame->MakeFrameBmp(true, true, true);
    ASSERT_FALSE(Plain.isNull());
    // The halo's edge, away from the cursor picture and the ring.
    const QPoint Halo = Case.Pointer + QPoint(-20, 0);
    const QRgb Under = Plain.pixel(Halo), Over = Composed.pixel(Halo);
    EXPECT_NEAR(qRed(Over), (qRed(Under) + 255) / 2, 4);
    EXPECT_NEAR(qBlue(Over), qBlue(Under) / 2, 4);
    // The cursor picture starts at the pointer (its hot spot is at its top-left corner here or near it).
    EXPECT_NE(Composed.pixel(Case.Pointer + QPoint(1, 1)), Plain.pixel(Case.Pointer + QPoint(1, 1)));
    if (Case.Ring != 0) {
        // Radius 2 on the click frame: the ring passes two pixels right of the pointer.
        const QRgb Ring = Composed.pixel(Case.Pointer + QPoint(2, 0));
        EXPECT_NEAR(qRed(Ring), qRed(Case.Ring), 60);
        EXPECT_NEAR(qGreen(Ring), qGreen(Case.Ring), 60);
        EXPECT_NEAR(qBlue(Ring), qBlue(Case.Ring), 60);
    }
    for (const int X : Case.CapX) {
        // Below the mouse picture's marked button, left of any cap's text.
        const QRgb Cap = Composed.pixel(X, Area.height() - 12);
        EXPECT_TRUE(qRed(Cap) > 230 && qGreen(Cap) > 230 && qBlue(Cap) > 230) << "cap at " << X;
    }
}

INSTANTIATE_TEST_SUITE_P(Video, RecordHooksTest,
                         testing::Values(THookCase{"LeftClick",
                                                   {60, 110},
                                                   {QStringLiteral("click"), QStringLiteral("1")},
                                                   {{hmLButtonDown, VkLButton}},
                                                   0xFFFF0000,
                                                   {8}},
                                         THookCase{"RightClick",
                                                   {180, 120},
                                                   {QStringLiteral("click"), QStringLiteral("3")},
                                                   {{hmRButtonDown, VkRButton}},
                                                   0xFF000080,
                                                   {8}},
                                         THookCase{"CtrlA",
                                                   {120, 60},
                                                   {QStringLiteral("key"), QStringLiteral("ctrl+a")},
                                                   {{hmKeyDown, 162}, {hmKeyDown, 65}},
                                                   0,
                                                   {8, 48}}),
                         test::CaseName());

TEST(RecordOperationTest, LowDiskStopsOnceAndKeepsEveryFrame) {
    REQUIRE_RECORDING_TOOLS();
    QTemporaryDir Temp;
    ScreenAnimator Animator(Area);
    TRecordSettings Setup = Settings(Temp.path());
    std::atomic<int> Probes{0};
    Setup.FreeBytes = [&Probes](const QString&) -> qint64 { return ++Probes > 20 ? 1000 : qint64(1) << 40; };
    QStringList Shown;
    Setup.OnDiskFull = [&Shown](const QString& AMount) { Shown << AMount; };
    TRecording Recording(Setup);
    // The recording stops by itself, long before the test would stop it.
    const auto Start = std::chrono::steady_clock::now();
    ASSERT_EQ(Recording.Run([&](TRecordVideoOperation& AOperation) {
        while (!AOperation.Stopped() && std::chrono::steady_clock::now() - Start < std::chrono::seconds(10))
            Sleep(20);
        EXPECT_TRUE(AOperation.Stopped());
    }),
              0);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_FALSE(Shown[0].isEmpty());
    EXPECT_FALSE(Recording.Operation.Problem().isEmpty());
    const TVideoPtr Video = Recording.Operation.ImageList();
    ASSERT_GE(Video->Count(), 5);
    for (int I = 0; I < Video->Count(); ++I)
        EXPECT_FALSE(Video->Item(I)->MakeFrameBmp(false, false, false).isNull()) << "frame " << I;
}

TEST(RecordOperationTest, WriterLimitMakesTheCaptureWaitWithoutLosingFrames) {
    REQUIRE_RECORDING_TOOLS();
    QTemporaryDir Temp;
    // Every frame differs from the one before and is slow to store, so none is merely a repeat.
    const QRect Screen(0, 0, 1920, 1080);
    test::NoiseScroller Noise(Screen);
    TRecordSettings Setup = Settings(Temp.path(), Screen, 60);
    Setup.MaxFiles = 1;
    Setup.Writers = 1;
    TRecording Recording(Setup);
    ASSERT_EQ(Recording.Run([](TRecordVideoOperation&) { Sleep(1000); }), 0);
    const TRecordStats Stats = Recording.Operation.Stats();
    EXPECT_GT(Stats.WriterWaits, 0);
    EXPECT_EQ(Stats.WriteFailures, 0);
    const TVideoPtr Video = Recording.Operation.ImageList();
    EXPECT_EQ(Video->Count(), Stats.Frames);
    EXPECT_EQ(Video->DataFiles().size(), 1);
    for (int I = 0; I < Video->Count(); ++I)
        EXPECT_FALSE(Video->Item(I)->DataFileName().isEmpty()) << "frame " << I;
    EXPECT_FALSE(Video->Item(Video->Count() - 1)->MakeFrameBmp(false, false, false).isNull());
}

// At 60 frames a second the animator's pictures (each shown 20 ms) are often grabbed twice: the repeat
// shares the record of the frame before, also while one slow writer has not written that record yet.
TEST(RecordOperationTest, RepeatedPicturesShareTheirRecordAndReadBack) {
    REQUIRE_RECORDING_TOOLS();
    QTemporaryDir Temp;
    ScreenAnimator Animator(Area);
    ASSERT_TRUE(Animator.Ok());
    TRecordSettings Setup = Settings(Temp.path(), Area, 60);
    Setup.Writers = 1;
    TRecording Recording(Setup);
    ASSERT_EQ(Recording.Run([](TRecordVideoOperation& AOperation) {
        WaitForTheFirstFrame(AOperation);
        Sleep(1500);
    }),
              0);
    const TRecordStats Stats = Recording.Operation.Stats();
    const TVideoPtr Video = Recording.Operation.ImageList();
    ASSERT_EQ(Video->Count(), Stats.Frames);
    EXPECT_GT(Stats.Repeats, 0);
    QSet<QPair<QString, qint64>> Records;
    int Before = -1;
    for (int I = 0; I < Video->Count(); ++I) {
        const TVideoFramePtr Frame = Video->Item(I);
        Records.insert({Frame->DataFileName(), Frame->DataStartPos()});
        const QImage Picture = Frame->MakeFrameBmp(false, false, false);
        ASSERT_FALSE(Picture.isNull()) << "frame " << I;
        const int Counter = ScreenAnimator::ReadCounter(Picture);
        EXPECT_LT(ScreenAnimator::Difference(Picture, ScreenAnimator::Pattern(Counter, Area.size())), 8.0)
            << "frame " << I;
        // A repeat reading another frame's record would show the pictures out of order (the counter wraps).
        if (Before >= 0) {
            EXPECT_LT((Counter - Before + (1 << ScreenAnimator::Bits)) % (1 << ScreenAnimator::Bits), 1 << 9)
                << "frame " << I << " shows " << Counter << " after " << Before;
        }
        Before = Counter;
    }
    EXPECT_EQ(Records.size(), Stats.Frames - Stats.Repeats);
}

TEST(SoundCaptureTest, FileStaysPlayableWhileRecordingAndHoldsOnlyUnpausedTime) {
    test::PrivateSoundServer Sound;
    PXH_REQUIRE_PEER(Sound);
    QTemporaryDir Temp;
    const QString Wav = Temp.filePath(QStringLiteral("audio.wav"));
    TSoundCapture Capture;
    ASSERT_TRUE(Capture.Open(QString(), Wav)) << Capture.Error().toStdString();
    Capture.Start();
    EXPECT_TRUE(Capture.IsCapturing());
    Sleep(1300);
    // As a crash would leave it: the header already counts at least the first second.
    {
        QFile File(Wav);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const QByteArray Header = File.read(44);
        const quint32 Data = qFromLittleEndian<quint32>(Header.constData() + 40);
        EXPECT_GE(Data, quint32(TSoundCapture::SampleRate * 4));
        EXPECT_LE(qint64(Data), File.size() - 44);
        EXPECT_EQ(qFromLittleEndian<quint32>(Header.constData() + 4), Data + 36);
    }
    Capture.Pause();
    Sleep(1000);
    Capture.Resume();
    Sleep(500);
    Capture.Stop();
    EXPECT_FALSE(Capture.IsCapturing());
    EXPECT_TRUE(Capture.Error().isEmpty()) << Capture.Error().toStdString();
    const test::TMediaInfo Info = test::ProbeMedia(Wav);
    ASSERT_TRUE(Info.HasAudio) << Info.Error.toStdString();
    // 1.3 s + 0.5 s were recorded; the paused second is not in the file.
    EXPECT_NEAR(Info.AudioSeconds, 1.8, 0.1);
}

TEST(SoundCaptureTest, UnknownSourceIsReported) {
    test::PrivateSoundServer Sound;
    PXH_REQUIRE_PEER(Sound);
    QTemporaryDir Temp;
    TSoundCapture Capture;
    EXPECT_FALSE(Capture.Open(QStringLiteral("no-such-source"), Temp.filePath(QStringLiteral("audio.wav"))));
    EXPECT_FALSE(Capture.Error().isEmpty());
}

// ---- upload

TEST(RecordCommandUploadTest, UploadsTheVideoAndPrintsItsLink) {
    REQUIRE_RECORDING_TOOLS();
    const test::TempRoot Root;
    test::TServiceProcess Service(
        {QStringLiteral("--test-mode"), QStringLiteral("--account"), QStringLiteral("alice:secret")});
    ASSERT_FALSE(Service.Root().isEmpty());
    // The program finds the service's account in its configuration.
    Root.applyToThisProcess();
    {
        const auto Config = MakeInterfaced<TPixhoardConfig>();
        Config->Load();
        Config->SetLanguage(1033);
        Config->SetPXHUser(QStringLiteral("alice"));
        Config->SetPXHPassword(QStringLiteral("secret"));
        Config->SetPXHUserActive(true);
        ASSERT_TRUE(Config->Save());
    }
    ScreenAnimator Animator(Area);
    ASSERT_TRUE(Animator.Ok());
    QProcessEnvironment Extra;
    Extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    Extra.insert(QStringLiteral("PIXHOARD_SERVICE_ROOT"), Service.Root());
    Extra.insert(QStringLiteral("PIXHOARD_FTP_INTAKE"),
                 QStringLiteral("pixhoard@127.0.0.1:%1").arg(Service.FtpPort()));
    const test::TRunResult Run =
        test::RunProgram(Root, QStringLiteral("pixhoard"),
                         {QStringLiteral("--record"), QStringLiteral("100,100,250,160"),
                          QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--upload")},
                         std::chrono::seconds(120), Extra);
    ASSERT_TRUE(Run.Finished);
    ASSERT_EQ(Run.ExitCode, 0) << Run.Err.toStdString();
    const QStringList Links = QString::fromUtf8(Run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(Links.size(), 1) << Run.Out.toStdString();
    // What the link serves is the recording itself.
    const test::TCurlResult Served = test::Curl({Links[0].trimmed()});
    ASSERT_EQ(Served.Status, 200);
    const QString Copy = Root.path() + QStringLiteral("/served.mp4");
    {
        QFile File(Copy);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(Served.Body);
    }
    const test::TMediaInfo Info = test::ProbeMedia(Copy);
    ASSERT_TRUE(Info.Ok) << Info.Error.toStdString();
    EXPECT_EQ(Info.Width, Area.width());
    EXPECT_EQ(Info.Height, Area.height());
    EXPECT_NEAR(Info.VideoSeconds, 2.0, 1.0 / 30 + 0.001);
    const QImage Middle = test::DecodeFrameAt(Copy, Info.VideoSeconds / 2);
    ASSERT_FALSE(Middle.isNull());
    const int Counter = ScreenAnimator::ReadCounter(Middle);
    EXPECT_LT(ScreenAnimator::Difference(Middle, ScreenAnimator::Pattern(Counter, Area.size())), 8.0);
}

} // namespace
} // namespace pxh
