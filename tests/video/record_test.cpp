// Recording on the test desktop: the --record command line in every format, sound after a pause, the
// overlays where the input happened, and the stops that must keep what was recorded.
#include "../platform/desktop_test_main.h"
#include "media_probe.h"
#include "model/pixhoard_config.h"
#include "platform/sound_capture.h"
#include "screen_animator.h"
#include "service/service_process.h"
#include "support/case_name.h"
#include "support/free_port.h"
#include "support/program_runner.h"
#include "support/skip.h"
#include "support/xvfb.h"
#include "video/make_operation.h"
#include "video/record_operation.h"

#include <QDir>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace pxh {
namespace {

using test::ScreenAnimator;

// The area the animator draws in; several tests pass the same rectangle as the literal
// "100,100,250,160".
const QRect Area(100, 100, 250, 160);

// Skips instead of failing on a machine with no test desktop or no ffmpeg/ffprobe; do/while(0)
// lets the macro stand as one statement.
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

    // AWhile runs on the calling thread while Execute runs on the worker; Stop must come before
    // join, because join waits for Execute to return.
    int Run(const std::function<void(TRecordVideoOperation&)>& AWhile) {
        std::exception_ptr raised;
        std::thread worker([&] {
            try {
                Operation.Execute();
            } catch (...) {
                raised = std::current_exception();
            }
        });
        AWhile(Operation);
        Operation.Stop();
        worker.join();
        // An exception from Execute does not end the test run: it becomes a non-fatal failure and
        // the exit code is still returned.
        if (raised)
            ADD_FAILURE() << ExceptionMessage(raised).toStdString();
        return Operation.ExitCode();
    }

    TRecordVideoOperation Operation;
};

// Defaults to the shared Area at 30 frames a second, with the recording's files in ATemp.
TRecordSettings Settings(const QString& ATemp, QRect AArea = Area, double AFps = 30) {
    TRecordSettings result;
    result.Rect = AArea;
    result.FPS = AFps;
    result.TempFolder = ATemp;
    // A shared test machine's disk may hold less than the program's 1 GiB; these tests need far less.
    result.MinFreeBytes = 64 << 20;
    return result;
}

void Sleep(int AMs) {
    std::this_thread::sleep_for(std::chrono::milliseconds(AMs));
}

// The recording's time starts with its first frame; on a busy machine that comes a while after the start
// of its thread (the display, the sound server and the writers come first).
void WaitForTheFirstFrame(const TRecordVideoOperation& AOperation) {
    // Waits at most 30 s, and stops early if the operation has already stopped, so a recording
    // that failed at its start does not cost the full wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (AOperation.Stats().Frames == 0 && !AOperation.Stopped() &&
           std::chrono::steady_clock::now() < until)
        Sleep(5);
    // A fatal failure here returns only from this helper; the caller's lambda goes on with its
    // sleeps, pauses and hooks.
    ASSERT_GT(AOperation.Stats().Frames, 0) << "the recording did not start";
}

// ---- the command line

struct TCommandCase {
    const char* Name;
    const char* Format;
    bool Audio;
};

// Lets gtest print a parameter by its Name instead of its raw bytes.
void PrintTo(const TCommandCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordCommandTest : public testing::TestWithParam<TCommandCase> {};

TEST_P(RecordCommandTest, RecordsTheAnimatedArea) {
    REQUIRE_RECORDING_TOOLS();
    const TCommandCase& testCase = GetParam();
    // A private sound server is started only for the cases with sound, and the program is pointed
    // to it through PULSE_SERVER below.
    std::unique_ptr<test::PrivateSoundServer> sound;
    if (testCase.Audio) {
        sound = std::make_unique<test::PrivateSoundServer>();
        PXH_REQUIRE_PEER(*sound);
    }
    const test::TempRoot root;
    ScreenAnimator animator(Area);
    ASSERT_TRUE(animator.Ok());
    const QString output = root.path() + QStringLiteral("/out.") + QString::fromLatin1(testCase.Format);
    // The area as x,y,width,height: "100,100,250,160" for the shared Area.
    QStringList arguments{
        QStringLiteral("--record"),
        QStringLiteral("%1,%2,%3,%4").arg(Area.x()).arg(Area.y()).arg(Area.width()).arg(Area.height()),
        QStringLiteral("--seconds"),
        QStringLiteral("3"),
        QStringLiteral("--format"),
        QString::fromLatin1(testCase.Format),
        QStringLiteral("--output"),
        output};
    if (testCase.Audio)
        arguments << QStringLiteral("--audio");
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    if (sound)
        extra.insert(QStringLiteral("PULSE_SERVER"), sound->ServerAddress());
    // The animator's counter before and after the run bounds every picture the video may show.
    const int shownBefore = animator.Current();
    const test::TRunResult run =
        test::RunProgram(root, QStringLiteral("pixhoard"), arguments, std::chrono::seconds(120), extra);
    const int shownAfter = animator.Current();
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const test::TMediaInfo info = test::ProbeMedia(output);
    ASSERT_TRUE(info.Ok) << info.Error.toStdString();
    EXPECT_EQ(info.Width, Area.width());
    EXPECT_EQ(info.Height, Area.height());
    // A busy machine may skip capture slots; the program says how many, and the file holds the rest.
    const auto dropped = QRegularExpression(QStringLiteral("(\\d+) frames were dropped"))
                             .match(QString::fromLocal8Bit(run.Err));
    // Three seconds at 30 fps give 90 capture slots; "4 frames were dropped" on stderr makes 86
    // the expected count.
    const int recorded = 90 - (dropped.hasMatch() ? dropped.captured(1).toInt() : 0);
    if (QLatin1String(testCase.Format) == QLatin1String("gif")) {
        // A GIF folds a frame equal to the one before it into that one's delay (its length is checked
        // below). The pictures change every 20 ms, yet a loaded machine may miss some of the changes.
        EXPECT_LE(info.Frames, recorded + 1.5) << run.Err.toStdString();
        EXPECT_GE(info.Frames, recorded / 2) << run.Err.toStdString();
    } else {
        // Other formats keep one frame per recorded slot, within one frame either way.
        EXPECT_NEAR(info.Frames, recorded, 1.5) << run.Err.toStdString();
    }
    // 90 frames, the last one shown for its interval, make the 3 s; GIF delays are whole hundredths of a
    // second.
    const double tolerance =
        1.0 / 30 + (QLatin1String(testCase.Format) == QLatin1String("gif") ? 0.011 : 0.001);
    EXPECT_NEAR(info.VideoSeconds, 3.0, tolerance);
    if (testCase.Audio) {
        ASSERT_TRUE(info.HasAudio);
        // The sound track must end within 0.1 s of the video.
        EXPECT_NEAR(info.AudioSeconds, info.VideoSeconds, 0.1);
    }
    // Three moments: each decoded picture is the pattern it shows, and the numbers move with the time.
    std::vector<int> shown;
    for (const double at : {0.25, 0.5, 0.75}) {
        const QImage frame = test::DecodeFrameAt(output, info.VideoSeconds * at);
        ASSERT_FALSE(frame.isNull());
        const int counter = ScreenAnimator::ReadCounter(frame);
        // A difference under 8 means the decoded picture is the pattern for the counter it shows,
        // not a blend or a damaged frame.
        EXPECT_LT(ScreenAnimator::Difference(frame, ScreenAnimator::Pattern(counter, Area.size())), 8.0)
            << "picture " << counter << " at " << at;
        // A counter outside the animator's range before and after the run would mean a picture
        // that was not captured during it.
        EXPECT_GE(counter, shownBefore);
        EXPECT_LE(counter, shownAfter);
        shown.push_back(counter);
    }
    // The samples at 0.25 and 0.75 lie half the video apart: for a 3.0 s video, 1500 ms divided by
    // PeriodMs counters, within 8.
    const double expected = info.VideoSeconds * 0.5 * 1000 / ScreenAnimator::PeriodMs;
    EXPECT_NEAR(shown[2] - shown[0], expected, 8) << "pictures " << shown[0] << " to " << shown[2];
}

// Every format without sound, plus MP4 and MKV with sound; CaseName turns each Name into the
// test's name.
INSTANTIATE_TEST_SUITE_P(Video, RecordCommandTest,
                         testing::Values(TCommandCase{"Mp4", "mp4", false}, TCommandCase{"Mov", "mov", false},
                                         TCommandCase{"Gif", "gif", false}, TCommandCase{"Mkv", "mkv", false},
                                         TCommandCase{"Flv", "flv", false},
                                         TCommandCase{"Mp4Sound", "mp4", true},
                                         TCommandCase{"MkvSound", "mkv", true}),
                         test::CaseName());

// A stand-in for ffmpeg that writes part of its file and fails with its reason among other lines.
const char FailingEncoder[] =
    "#!/bin/sh\nfor last; do :; done\nprintf 'ffmpeg version 6\\n' >&2\n"
    "printf 'partial' > \"$last\"\n"
    "printf 'Error while encoding: Disk quota exceeded\\nConversion failed!\\n' >&2\n"
    "exit 1\n";

// Owner read, write and execute, so that a PATH lookup can run the script; a failed ASSERT here
// returns only from this helper.
void WriteProgram(const QString& APath, const char* AScript) {
    QFile file(APath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AScript);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The recording folders left in the program's Temp/.
QStringList RecordingFolders(const test::TempRoot& ARoot) {
    // The program's own working folders; a missing Temp folder gives an empty list, the same as no
    // folders.
    return QDir(ARoot.appData() + QStringLiteral("/Temp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

struct TFailureCase {
    const char* Name;
    bool WithoutEncoder;
    const char* Message;
};

void PrintTo(const TFailureCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordCommandFailureTest : public testing::TestWithParam<TFailureCase> {};

// A failed encoding leaves the user's older file as it was and keeps the recording, as pictures to encode by
// hand.
TEST_P(RecordCommandFailureTest, KeepsTheRecordingAndSaysWhy) {
    REQUIRE_RECORDING_TOOLS();
    const TFailureCase& testCase = GetParam();
    const test::TempRoot root;
    ScreenAnimator animator(Area);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    if (testCase.WithoutEncoder) {
        // PATH holds only the root's bin folder, where this case writes no ffmpeg, so the program
        // cannot find one.
        extra.insert(QStringLiteral("PATH"), root.bin());
    } else {
        WriteProgram(root.bin() + QStringLiteral("/ffmpeg"), FailingEncoder);
        // The failing script comes first on PATH and is found before the real ffmpeg.
        extra.insert(QStringLiteral("PATH"), root.bin() + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    }
    const QString output = root.path() + QStringLiteral("/out.mp4");
    {
        // An older file at the target, whose content must survive the failed encoding.
        QFile old(output);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    const test::TRunResult run = test::RunProgram(
        root, QStringLiteral("pixhoard"),
        {QStringLiteral("--record"), QStringLiteral("100,100,250,160"), QStringLiteral("--seconds"),
         QStringLiteral("1"), QStringLiteral("--output"), output},
        std::chrono::seconds(60), extra);
    ASSERT_TRUE(run.Finished);
    EXPECT_EQ(run.ExitCode, 1);
    const QString errors = QString::fromLocal8Bit(run.Err);
    // The reason the encoder gave must reach the user, while the failing script's first line, its
    // version banner, must be left out.
    EXPECT_TRUE(errors.contains(QLatin1String(testCase.Message))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QLatin1String("ffmpeg version"))) << errors.toStdString();
    const QRegularExpression kept(QStringLiteral("the recording is kept in (\\S+)"));
    const auto match = kept.match(errors);
    ASSERT_TRUE(match.hasMatch()) << errors.toStdString();
    const QDir folder(match.captured(1));
    // The kept folder must still hold the raw data files of the recording.
    EXPECT_FALSE(folder.entryList({QStringLiteral("*.dat")}, QDir::Files).isEmpty());
    // Every recorded frame is there as a picture the user can encode by hand.
    EXPECT_NEAR(folder.entryList({QStringLiteral("*.bmp")}, QDir::Files).size(), 30, 2);
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("older"));
    // No hidden partial file (".*part") may stay beside the target.
    EXPECT_EQ(QDir(root.path()).entryList({QStringLiteral(".*part")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// Without any ffmpeg, and with the script that writes part of a file and exits with status 1.
INSTANTIATE_TEST_SUITE_P(Video, RecordCommandFailureTest,
                         testing::Values(TFailureCase{"MissingEncoder", true,
                                                      "The program ffmpeg was not found"},
                                         TFailureCase{"EncoderFails", false,
                                                      "The program ffmpeg failed: status 1: Error while "
                                                      "encoding: Disk quota exceeded"}),
                         test::CaseName());

// Where the video goes: outputs as a user types them, each read back; the extension chooses the format, and
// a file beside the target that shares its stem is never touched.
struct TOutputCase {
    const char* Name;
    // Each "<home>" is replaced by the real folder before the program runs.
    QStringList Arguments; // after the area and the seconds; "<home>" is the program's current folder
    const char* Written;   // relative to <home>
    const char* Codec;
};

void PrintTo(const TOutputCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordCommandOutputTest : public testing::TestWithParam<TOutputCase> {};

TEST_P(RecordCommandOutputTest, WritesTheFileAskedFor) {
    REQUIRE_RECORDING_TOOLS();
    const TOutputCase& testCase = GetParam();
    const test::TempRoot root;
    ScreenAnimator animator(Area);
    ASSERT_TRUE(animator.Ok());
    const QString home = root.home();
    // The sub folder serves both the SubFolder case and the "sub/.." in the Absolute case.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/sub")));
    // Files of the user that share the target's stem.
    const QStringList neighbours{home + QStringLiteral("/clip.gif"), home + QStringLiteral("/clip.mp4")};
    for (const QString& neighbour : neighbours) {
        QFile file(neighbour);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's");
    }
    QStringList arguments{QStringLiteral("--record"), QStringLiteral("100,100,250,160"),
                          QStringLiteral("--seconds"), QStringLiteral("1")};
    for (const QString& argument : testCase.Arguments)
        arguments << QString(argument).replace(QStringLiteral("<home>"), home);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    const test::TRunResult run =
        test::RunProgram(root, QStringLiteral("pixhoard"), arguments, std::chrono::seconds(120), extra);
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QString written = home + QLatin1Char('/') + QString::fromLatin1(testCase.Written);
    const test::TMediaInfo info = test::ProbeMedia(written);
    ASSERT_TRUE(info.Ok) << info.Error.toStdString();
    EXPECT_EQ(info.Codec, QLatin1String(testCase.Codec));
    EXPECT_EQ(info.Width, Area.width());
    EXPECT_EQ(info.Height, Area.height());
    // One second, within a frame interval plus GIF's rounding, whatever the format.
    EXPECT_NEAR(info.VideoSeconds, 1.0, 1.0 / 30 + 0.011);
    for (const QString& neighbour : neighbours) {
        // In ReplacesTheTarget the output is clip.mp4 itself and was overwritten on purpose;
        // clip.gif is still checked.
        if (neighbour == written)
            continue;
        QFile file(neighbour);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << neighbour.toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("the user's")) << neighbour.toStdString();
    }
    // The target's own folder is searched, since SubFolder writes into sub/.
    EXPECT_EQ(
        QDir(QFileInfo(written).path()).entryList({QStringLiteral(".*part")}, QDir::Files | QDir::Hidden),
        QStringList());
    // A successful encoding leaves no recording folder behind in Temp.
    EXPECT_EQ(RecordingFolders(root), QStringList());
}

// The format follows the extension, or --format when the name has none; the codec names are those
// ffprobe reports.
INSTANTIATE_TEST_SUITE_P(
    Video, RecordCommandOutputTest,
    testing::Values(TOutputCase{"Relative", {"--output", "demo.mp4"}, "demo.mp4", "h264"},
                    TOutputCase{"DotSlash", {"--output", "./demo.mp4"}, "demo.mp4", "h264"},
                    TOutputCase{"SubFolder", {"--output", "sub/demo.mov"}, "sub/demo.mov", "h264"},
                    TOutputCase{"Absolute", {"--output", "<home>/sub/../abs.mkv"}, "abs.mkv", "h264"},
                    TOutputCase{"GifByExtension", {"--output", "anim.gif"}, "anim.gif", "gif"},
                    TOutputCase{"NoExtension", {"--output", "clip", "--format", "gif"}, "clip", "gif"},
                    TOutputCase{"ReplacesTheTarget", {"--output", "clip.mp4"}, "clip.mp4", "h264"}),
    test::CaseName());

// What cannot work is refused before anything is recorded, and leaves nothing behind.
struct TRefusalCase {
    const char* Name;
    // Passed to --record as typed, such as "full" or "x,y,width,height".
    const char* Area;
    const char* Output;
    QStringList More;
    // The exit status expected for this refusal.
    int Status;
    const char* Message;
};

void PrintTo(const TRefusalCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordCommandRefusalTest : public testing::TestWithParam<TRefusalCase> {};

TEST_P(RecordCommandRefusalTest, SaysWhyAtOnce) {
    REQUIRE_RECORDING_TOOLS();
    const TRefusalCase& testCase = GetParam();
    const test::TempRoot root;
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    const auto start = std::chrono::steady_clock::now();
    // Thirty seconds of recording would come first if the refusal came late.
    const test::TRunResult run =
        test::RunProgram(root, QStringLiteral("pixhoard"),
                         QStringList{QStringLiteral("--record"), QString::fromLatin1(testCase.Area),
                                     QStringLiteral("--seconds"), QStringLiteral("30"),
                                     QStringLiteral("--output"), QString::fromLatin1(testCase.Output)} +
                             testCase.More,
                         std::chrono::seconds(90), extra);
    ASSERT_TRUE(run.Finished);
    // Thirty seconds were asked for, so ending within 20 s shows the refusal came before any
    // recording.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(run.ExitCode, testCase.Status) << run.Err.toStdString();
    EXPECT_TRUE(QString::fromLocal8Bit(run.Err).contains(QLatin1String(testCase.Message)))
        << run.Err.toStdString();
    // A refused command leaves no recording folder.
    EXPECT_EQ(RecordingFolders(root), QStringList());
}

// The three kinds of refusal end with statuses 1, 4 and 2; the two screen-area cases share 4, with
// different messages.
INSTANTIATE_TEST_SUITE_P(
    Video, RecordCommandRefusalTest,
    testing::Values(TRefusalCase{"MissingFolder", "full", "no such folder/out.mp4", {}, 1, "does not exist"},
                    TRefusalCase{"PartlyOffTheScreen", "1800,1000,250,160", "out.mp4", {}, 4, "partly off"},
                    TRefusalCase{"OffTheScreen", "3000,3000,250,160", "out.mp4", {}, 4, "lies off"},
                    TRefusalCase{
                        "FormatsDisagree", "full", "out.gif", {"--format", "mp4"}, 2, "another format"}),
    test::CaseName());

// Ctrl+C while the video is made cancels the encoding at once: the encoder ends, no file is left at
// the target, and the recording is kept and named.
TEST(RecordCommandInterruptTest, CtrlCWhileEncodingCancelsAndKeepsTheRecording) {
    REQUIRE_RECORDING_TOOLS();
    const test::TempRoot root;
    const QRect screen(0, 0, 1920, 1080);
    // Full-screen noise that changes every frame makes lossless encoding slow enough to interrupt.
    test::NoiseScroller noise(screen);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    // Lossless full-screen noise takes the encoder far longer than the test waits.
    const QString output = root.path() + QStringLiteral("/slow.mkv");
    const auto program = test::StartProgram(
        root, QStringLiteral("pixhoard"),
        {QStringLiteral("--record"), QStringLiteral("full"), QStringLiteral("--seconds"), QStringLiteral("3"),
         QStringLiteral("--fps"), QStringLiteral("10"), QStringLiteral("--output"), output},
        extra);
    ASSERT_TRUE(program->waitForStarted(10000));
    // Looks for a process with ".slow.mkv." in its command line, a name built from the output's,
    // which the output path itself, ".../slow.mkv", does not contain.
    const auto encoding = [] {
        for (const QFileInfo& entry :
             QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile command(entry.filePath() + QStringLiteral("/cmdline"));
            if (command.open(QIODevice::ReadOnly) && command.readAll().contains(".slow.mkv."))
                return true;
        }
        return false;
    };
    ASSERT_TRUE(test::WaitFor(encoding, std::chrono::seconds(120))) << "the encoder did not start";
    // Half a second into the encoding, so the signal lands while the encoder is working.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(pid_t(program->processId()), SIGINT);
    ASSERT_TRUE(program->waitForFinished(60000));
    // The cancel must take effect within 10 s, far below the encoding's own length.
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(10));
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    EXPECT_EQ(program->exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QLatin1String("the encoding was cancelled"))) << errors.toStdString();
    const auto match = QRegularExpression(QStringLiteral("the recording is kept in (\\S+)")).match(errors);
    ASSERT_TRUE(match.hasMatch()) << errors.toStdString();
    EXPECT_FALSE(QDir(match.captured(1)).entryList({QStringLiteral("*.dat")}, QDir::Files).isEmpty());
    // Neither the target nor a hidden partial file may remain.
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(QDir(root.path()).entryList({QStringLiteral(".*part")}, QDir::Files | QDir::Hidden),
              QStringList());
    // The encoder process must have ended too.
    EXPECT_FALSE(encoding());
}

TEST(RecordCommandInterruptTest, CtrlCStopsEarlyAndStillMakesTheVideo) {
    REQUIRE_RECORDING_TOOLS();
    const test::TempRoot root;
    ScreenAnimator animator(Area);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    const QString output = root.path() + QStringLiteral("/early.mp4");
    // Sixty seconds are asked for, so only the signal ends this recording.
    const auto program =
        test::StartProgram(root, QStringLiteral("pixhoard"),
                           {QStringLiteral("--record"), QStringLiteral("full"), QStringLiteral("--seconds"),
                            QStringLiteral("60"), QStringLiteral("--fps"), QStringLiteral("10"),
                            QStringLiteral("--output"), output},
                           extra);
    ASSERT_TRUE(program->waitForStarted(10000));
    // The first frames are on disk once a data file of the recording folder has grown; from then on, a
    // second of recording before Ctrl+C.
    ASSERT_TRUE(test::WaitFor([&] {
        for (const QFileInfo& folder :
             QDir(root.appData() + QStringLiteral("/Temp")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
                if (file.size() > 0)
                    return true;
        return false;
    })) << "the recording did not start";
    // About one more second at 10 fps before the signal: roughly 10 frames, checked loosely as 5
    // to 30.
    Sleep(1000);
    ::kill(pid_t(program->processId()), SIGINT);
    ASSERT_TRUE(program->waitForFinished(120000));
    // Stopping early with Ctrl+C is a success and still produces the video.
    EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    const test::TMediaInfo info = test::ProbeMedia(output);
    EXPECT_EQ(info.Width, 1920);
    EXPECT_EQ(info.Height, 1080);
    EXPECT_GE(info.Frames, 5);
    EXPECT_LE(info.Frames, 30);
}

// A recording whose display goes away after some frames is made from the frames it has.
TEST(RecordCommandInterruptTest, ALostDisplayStillMakesTheVideoOfTheFramesSoFar) {
    REQUIRE_RECORDING_TOOLS();
    const test::TempRoot root;
    // Held in an optional so that reset can end the display in the middle of the recording.
    std::optional<test::TXvfb> display;
    display.emplace(test::TXvfb::TOptions{QSize(320, 240), {}});
    ASSERT_TRUE(display->Ok()) << display->Error().toStdString();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), display->Display());
    const QString output = root.path() + QStringLiteral("/lost.mp4");
    const auto program =
        test::StartProgram(root, QStringLiteral("pixhoard"),
                           {QStringLiteral("--record"), QStringLiteral("full"), QStringLiteral("--seconds"),
                            QStringLiteral("60"), QStringLiteral("--fps"), QStringLiteral("10"),
                            QStringLiteral("--output"), output},
                           extra);
    ASSERT_TRUE(program->waitForStarted(10000));
    ASSERT_TRUE(test::WaitFor([&] {
        for (const QString& folder : RecordingFolders(root))
            for (const QFileInfo& file :
                 QDir(root.appData() + QStringLiteral("/Temp/") + folder).entryInfoList(QDir::Files))
                if (file.size() > 0)
                    return true;
        return false;
    })) << "the recording did not start";
    Sleep(1000);
    // Destroying the TXvfb ends the display the program is recording from.
    display.reset();
    ASSERT_TRUE(program->waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    EXPECT_EQ(program->exitCode(), 0) << errors.toStdString();
    // The program must report the early stop and still exit with 0.
    EXPECT_TRUE(errors.contains(QLatin1String("the recording stopped early"))) << errors.toStdString();
    const test::TMediaInfo info = test::ProbeMedia(output);
    ASSERT_TRUE(info.Ok) << info.Error.toStdString() << errors.toStdString();
    // The video has the lost display's width of 320.
    EXPECT_EQ(info.Width, 320);
    EXPECT_GE(info.Frames, 5);
    EXPECT_EQ(RecordingFolders(root), QStringList());
}

// ---- the operations

TEST(RecordOperationTest, PauseLeavesNoGapAndTheSoundInStep) {
    REQUIRE_RECORDING_TOOLS();
    test::PrivateSoundServer sound;
    PXH_REQUIRE_PEER(sound);
    QTemporaryDir temp;
    ScreenAnimator animator(Area);
    TRecordSettings setup = Settings(temp.path());
    setup.Audio = true;
    TRecording recording(setup);
    // One second recorded, 1.5 s paused, one second recorded: about 2 s of video, checked below as
    // 2.0 ± 0.2.
    ASSERT_EQ(recording.Run([](TRecordVideoOperation& AOperation) {
        WaitForTheFirstFrame(AOperation);
        Sleep(1000);
        AOperation.Pause();
        Sleep(1500);
        AOperation.Resume();
        Sleep(1000);
    }),
              0);
    EXPECT_TRUE(recording.Operation.Problem().isEmpty()) << recording.Operation.Problem().toStdString();
    const TVideoPtr video = recording.Operation.ImageList();
    // 1400 leaves slack below the 1.5 s the test paused.
    EXPECT_GE(recording.Operation.PauseOffset(), 1400u);
    // Consecutive frames less than 150 apart in time: the pause leaves no hole in the frames'
    // timeline.
    for (int i = 1; i < video->Count(); ++i)
        EXPECT_LT(video->GetFrame(i)->GetTimeCreate() - video->GetFrame(i - 1)->GetTimeCreate(), 150u) << i;
    // Selects every frame up to the last one and asks for the sound track with them.
    video->SetPosEnd(video->Count() - 1);
    video->SetWithAudio(true);
    TMakeVideoOperation make(IVideoPtr(video.get()), QString(), temp.filePath(QStringLiteral("paused.mp4")),
                             vfMP4);
    std::thread([&] { make.Execute(); }).join();
    ASSERT_EQ(make.ExitCode(), 0) << make.Problem().toStdString();
    const test::TMediaInfo info = test::ProbeMedia(make.FileName());
    // Every recorded frame becomes a frame of the MP4.
    EXPECT_EQ(info.Frames, video->Count());
    ASSERT_TRUE(info.HasAudio);
    // The sound, paused with the pictures, must end within 0.1 s of the video.
    EXPECT_NEAR(info.AudioSeconds, info.VideoSeconds, 0.1);
    EXPECT_NEAR(info.VideoSeconds, 2.0, 0.2);
}

struct THookCase {
    const char* Name;
    QPoint Pointer;    // inside the area
    QStringList Input; // xdotool arguments after the move
    // Pairs of hook message and code, passed to RegisterHook in order; the last pair's code finds
    // the frame to check.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> Hooks;
    QRgb Ring; // 0: no ring
    // X positions along the bottom of the area where a key cap must be drawn white.
    std::vector<int> CapX;
};

void PrintTo(const THookCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordHooksTest : public testing::TestWithParam<THookCase> {};

TEST_P(RecordHooksTest, OverlaysWhereTheInputHappened) {
    REQUIRE_RECORDING_TOOLS();
    const THookCase& testCase = GetParam();
    QTemporaryDir temp;
    ScreenAnimator animator(Area);
    TRecording recording(Settings(temp.path(), Area, 10));
    // Pointer is relative to the area, so the screen position adds the area's top-left corner:
    // (60, 110) becomes (160, 210).
    const QPoint root = Area.topLeft() + testCase.Pointer;
    ASSERT_EQ(recording.Run([&](TRecordVideoOperation& AOperation) {
        WaitForTheFirstFrame(AOperation);
        test::SharedDesktop().Run(
            QStringLiteral("xdotool"),
            {QStringLiteral("mousemove"), QString::number(root.x()), QString::number(root.y())});
        Sleep(400);
        // The input hooks come later; here the test reports what XTest did, as they will.
        test::SharedDesktop().Run(QStringLiteral("xdotool"), testCase.Input);
        // Each hook is registered at the pointer's screen position, right after the real input.
        for (const auto& [message, code] : testCase.Hooks)
            AOperation.RegisterHook(message, code, root);
        Sleep(400);
    }),
              0);
    const TVideoPtr video = recording.Operation.ImageList();
    int found = -1;
    // The first frame whose key state holds the last hook's code, as registered above.
    for (int i = 0; i < video->Count() && found < 0; ++i)
        if (video->Item(i)->KeyState(int(testCase.Hooks.back().second)) != 0)
            found = i;
    ASSERT_GE(found, 0);
    const auto frame = video->Item(found);
    // The frame keeps the pointer relative to the area, the same as Pointer.
    EXPECT_EQ(frame->MousePos(), QPointF(testCase.Pointer));
    const QImage plain = frame->MakeFrameBmp(false, false, false);
    const QImage composed = frame->MakeFrameBmp(true, true, true);
    ASSERT_FALSE(plain.isNull());
    // The halo's edge, away from the cursor picture and the ring.
    const QPoint halo = testCase.Pointer + QPoint(-20, 0);
    const QRgb under = plain.pixel(halo), over = composed.pixel(halo);
    // A half blend with a colour of red 255 and blue 0: red 100 under it becomes about 177, blue
    // 100 becomes 50.
    EXPECT_NEAR(qRed(over), (qRed(under) + 255) / 2, 4);
    EXPECT_NEAR(qBlue(over), qBlue(under) / 2, 4);
    // The cursor picture starts at the pointer (its hot spot is at its top-left corner here or near it).
    EXPECT_NE(composed.pixel(testCase.Pointer + QPoint(1, 1)), plain.pixel(testCase.Pointer + QPoint(1, 1)));
    if (testCase.Ring != 0) {
        // Radius 2 on the click frame: the ring passes two pixels right of the pointer.
        const QRgb ring = composed.pixel(testCase.Pointer + QPoint(2, 0));
        EXPECT_NEAR(qRed(ring), qRed(testCase.Ring), 60);
        EXPECT_NEAR(qGreen(ring), qGreen(testCase.Ring), 60);
        EXPECT_NEAR(qBlue(ring), qBlue(testCase.Ring), 60);
    }
    for (const int x : testCase.CapX) {
        // Below the mouse picture's marked button, left of any cap's text.
        const QRgb cap = composed.pixel(x, Area.height() - 12);
        EXPECT_TRUE(qRed(cap) > 230 && qGreen(cap) > 230 && qBlue(cap) > 230) << "cap at " << x;
    }
}

// Two clicks with a ring colour each, and a key combination with no ring and two key caps.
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
    QTemporaryDir temp;
    ScreenAnimator animator(Area);
    TRecordSettings setup = Settings(temp.path());
    std::atomic<int> probes{0};
    // The first 20 probes report 1 << 40 bytes free, and every later one only 1000, so the
    // recording runs a while, then finds the disk full.
    setup.FreeBytes = [&probes](const QString&) -> qint64 { return ++probes > 20 ? 1000 : qint64(1) << 40; };
    QStringList shown;
    // Collects each disk-full notice so the test can count them.
    setup.OnDiskFull = [&shown](const QString& AMount) { shown << AMount; };
    TRecording recording(setup);
    // The recording stops by itself, long before the test would stop it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(recording.Run([&](TRecordVideoOperation& AOperation) {
        // Polls for up to 10 s; the operation must stop by itself well before that.
        while (!AOperation.Stopped() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            Sleep(20);
        EXPECT_TRUE(AOperation.Stopped());
    }),
              0);
    // The notice comes exactly once, although free space keeps being reported low.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_FALSE(shown[0].isEmpty());
    EXPECT_FALSE(recording.Operation.Problem().isEmpty());
    const TVideoPtr video = recording.Operation.ImageList();
    ASSERT_GE(video->Count(), 5);
    // Every frame written before the stop must still read back as a picture.
    for (int i = 0; i < video->Count(); ++i)
        EXPECT_FALSE(video->Item(i)->MakeFrameBmp(false, false, false).isNull()) << "frame " << i;
}

TEST(RecordOperationTest, WriterLimitMakesTheCaptureWaitWithoutLosingFrames) {
    REQUIRE_RECORDING_TOOLS();
    QTemporaryDir temp;
    // Every frame differs from the one before and is slow to store, so none is merely a repeat.
    const QRect screen(0, 0, 1920, 1080);
    test::NoiseScroller noise(screen);
    TRecordSettings setup = Settings(temp.path(), screen, 60);
    // One file and one writer make writing slower than 60 fps capture, so the capture must wait
    // for the writer.
    setup.MaxFiles = 1;
    setup.Writers = 1;
    TRecording recording(setup);
    ASSERT_EQ(recording.Run([](TRecordVideoOperation&) { Sleep(1000); }), 0);
    const TRecordStats stats = recording.Operation.Stats();
    EXPECT_GT(stats.WriterWaits, 0);
    EXPECT_EQ(stats.WriteFailures, 0);
    const TVideoPtr video = recording.Operation.ImageList();
    // Waiting loses no frame: the list holds every frame captured.
    EXPECT_EQ(video->Count(), stats.Frames);
    // MaxFiles = 1 keeps all frames in a single data file.
    EXPECT_EQ(video->DataFiles().size(), 1);
    for (int i = 0; i < video->Count(); ++i)
        EXPECT_FALSE(video->Item(i)->DataFileName().isEmpty()) << "frame " << i;
    EXPECT_FALSE(video->Item(video->Count() - 1)->MakeFrameBmp(false, false, false).isNull());
}

// At 60 frames a second the animator's pictures (each shown 20 ms) are often grabbed twice: the repeat
// shares the record of the frame before, also while one slow writer has not written that record yet.
TEST(RecordOperationTest, RepeatedPicturesShareTheirRecordAndReadBack) {
    REQUIRE_RECORDING_TOOLS();
    QTemporaryDir temp;
    ScreenAnimator animator(Area);
    ASSERT_TRUE(animator.Ok());
    TRecordSettings setup = Settings(temp.path(), Area, 60);
    // A single writer makes a repeated picture often arrive before the record it shares has been
    // written.
    setup.Writers = 1;
    TRecording recording(setup);
    ASSERT_EQ(recording.Run([](TRecordVideoOperation& AOperation) {
        WaitForTheFirstFrame(AOperation);
        Sleep(1500);
    }),
              0);
    const TRecordStats stats = recording.Operation.Stats();
    const TVideoPtr video = recording.Operation.ImageList();
    ASSERT_EQ(video->Count(), stats.Frames);
    EXPECT_GT(stats.Repeats, 0);
    // Pairs of data file and start position; repeats share their predecessor's pair, so the set's
    // size is Frames - Repeats.
    QSet<QPair<QString, qint64>> records;
    int before = -1;
    for (int i = 0; i < video->Count(); ++i) {
        const TVideoFramePtr frame = video->Item(i);
        records.insert({frame->DataFileName(), frame->DataStartPos()});
        const QImage picture = frame->MakeFrameBmp(false, false, false);
        ASSERT_FALSE(picture.isNull()) << "frame " << i;
        const int counter = ScreenAnimator::ReadCounter(picture);
        EXPECT_LT(ScreenAnimator::Difference(picture, ScreenAnimator::Pattern(counter, Area.size())), 8.0)
            << "frame " << i;
        // A repeat reading another frame's record would show the pictures out of order (the counter wraps).
        if (before >= 0) {
            // The step from the previous counter is taken modulo 1 << Bits, so a wrap back to 0
            // still counts as a small forward step; it must be below 512.
            EXPECT_LT((counter - before + (1 << ScreenAnimator::Bits)) % (1 << ScreenAnimator::Bits), 1 << 9)
                << "frame " << i << " shows " << counter << " after " << before;
        }
        before = counter;
    }
    EXPECT_EQ(records.size(), stats.Frames - stats.Repeats);
}

TEST(SoundCaptureTest, FileStaysPlayableWhileRecordingAndHoldsOnlyUnpausedTime) {
    test::PrivateSoundServer sound;
    PXH_REQUIRE_PEER(sound);
    QTemporaryDir temp;
    const QString wav = temp.filePath(QStringLiteral("audio.wav"));
    TSoundCapture capture;
    ASSERT_TRUE(capture.Open(QString(), wav)) << capture.Error().toStdString();
    // Recording runs for 1.3 s before the file is read, and again for 0.5 s after the pause.
    capture.Start();
    EXPECT_TRUE(capture.IsCapturing());
    Sleep(1300);
    // As a crash would leave it: the header already counts at least the first second.
    {
        QFile file(wav);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray header = file.read(44);
        const quint32 data = qFromLittleEndian<quint32>(header.constData() + 40);
        // At least one second of sound, SampleRate × 4 bytes, already counted in the header.
        EXPECT_GE(data, quint32(TSoundCapture::SampleRate * 4));
        // The header never counts more data than the file holds after its 44 header bytes.
        EXPECT_LE(qint64(data), file.size() - 44);
        // The RIFF size is the data size plus the 36 header bytes after the size field.
        EXPECT_EQ(qFromLittleEndian<quint32>(header.constData() + 4), data + 36);
    }
    capture.Pause();
    Sleep(1000);
    capture.Resume();
    Sleep(500);
    capture.Stop();
    EXPECT_FALSE(capture.IsCapturing());
    EXPECT_TRUE(capture.Error().isEmpty()) << capture.Error().toStdString();
    const test::TMediaInfo info = test::ProbeMedia(wav);
    ASSERT_TRUE(info.HasAudio) << info.Error.toStdString();
    // 1.3 s + 0.5 s were recorded; the paused second is not in the file.
    EXPECT_NEAR(info.AudioSeconds, 1.8, 0.1);
}

TEST(SoundCaptureTest, UnknownSourceIsReported) {
    test::PrivateSoundServer sound;
    PXH_REQUIRE_PEER(sound);
    QTemporaryDir temp;
    TSoundCapture capture;
    // Opening an unknown source must fail and leave an error message.
    EXPECT_FALSE(capture.Open(QStringLiteral("no-such-source"), temp.filePath(QStringLiteral("audio.wav"))));
    EXPECT_FALSE(capture.Error().isEmpty());
}

// ---- upload

// The program's configuration in ARoot with the service account alice, in use when AActive.
bool WriteAccount(const test::TempRoot& ARoot, bool AActive) {
    // Points this process at the root first, so that Load and Save read and write the
    // configuration inside it.
    ARoot.applyToThisProcess();
    const auto config = MakeInterfaced<TPixhoardConfig>();
    config->Load();
    config->SetLanguage(1033);
    config->SetPXHUser(QStringLiteral("alice"));
    config->SetPXHPassword(QStringLiteral("secret"));
    config->SetPXHUserActive(AActive);
    return config->Save();
}

TEST(RecordCommandUploadTest, UploadsTheVideoAndPrintsItsLink) {
    REQUIRE_RECORDING_TOOLS();
    const test::TempRoot root;
    // A service in test mode with one account, the one that WriteAccount stores in the program's
    // configuration.
    test::TServiceProcess service(
        {QStringLiteral("--test-mode"), QStringLiteral("--account"), QStringLiteral("alice:secret")});
    ASSERT_FALSE(service.Root().isEmpty());
    // The program finds the service's account in its configuration.
    ASSERT_TRUE(WriteAccount(root, true));
    ScreenAnimator animator(Area);
    ASSERT_TRUE(animator.Ok());
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    // The program is pointed to the test service and its FTP intake instead of the defaults.
    extra.insert(QStringLiteral("PIXHOARD_SERVICE_ROOT"), service.Root());
    extra.insert(QStringLiteral("PIXHOARD_FTP_INTAKE"),
                 QStringLiteral("pixhoard@127.0.0.1:%1").arg(service.FtpPort()));
    const test::TRunResult run =
        test::RunProgram(root, QStringLiteral("pixhoard"),
                         {QStringLiteral("--record"), QStringLiteral("100,100,250,160"),
                          QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--upload")},
                         std::chrono::seconds(120), extra);
    ASSERT_TRUE(run.Finished);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // Standard output must hold exactly one non-empty line, the link.
    const QStringList links = QString::fromUtf8(run.Out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(links.size(), 1) << run.Out.toStdString();
    // What the link serves is the recording itself.
    const test::TCurlResult served = test::Curl({links[0].trimmed()});
    ASSERT_EQ(served.Status, 200);
    const QString copy = root.path() + QStringLiteral("/served.mp4");
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(served.Body);
    }
    const test::TMediaInfo info = test::ProbeMedia(copy);
    ASSERT_TRUE(info.Ok) << info.Error.toStdString();
    EXPECT_EQ(info.Width, Area.width());
    EXPECT_EQ(info.Height, Area.height());
    // Two seconds within one frame interval plus 0.001 s.
    EXPECT_NEAR(info.VideoSeconds, 2.0, 1.0 / 30 + 0.001);
    const QImage middle = test::DecodeFrameAt(copy, info.VideoSeconds / 2);
    ASSERT_FALSE(middle.isNull());
    const int counter = ScreenAnimator::ReadCounter(middle);
    EXPECT_LT(ScreenAnimator::Difference(middle, ScreenAnimator::Pattern(counter, Area.size())), 8.0);
    // Sent: no copy stays behind.
    EXPECT_EQ(QDir(root.appData() + QStringLiteral("/Captures")).entryList(QDir::Files), QStringList());
    EXPECT_EQ(RecordingFolders(root), QStringList());
}

// A recording that does not go up stays in Captures/, and the message says where; a guest hears of the size
// limit before recording.
struct TUploadFailureCase {
    const char* Name;
    // A guest has an account written but not in use.
    bool Guest;
    const char* Message;
};

void PrintTo(const TUploadFailureCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class RecordCommandUploadFailureTest : public testing::TestWithParam<TUploadFailureCase> {};

TEST_P(RecordCommandUploadFailureTest, KeepsTheVideoInCaptures) {
    REQUIRE_RECORDING_TOOLS();
    const TUploadFailureCase& testCase = GetParam();
    const test::TempRoot root;
    ASSERT_TRUE(WriteAccount(root, !testCase.Guest));
    // A guest's recording of the whole screen in noise is over the limit from its first lossless frame; the
    // other goes to a service that is not there.
    std::optional<test::NoiseScroller> noise;
    std::optional<ScreenAnimator> animator;
    if (testCase.Guest)
        noise.emplace(QRect(0, 0, 1920, 1080));
    else
        animator.emplace(Area);
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("DISPLAY"), test::SharedDesktop().Display());
    extra.insert(QStringLiteral("PIXHOARD_SERVICE_ROOT"),
                 QStringLiteral("http://127.0.0.1:%1/").arg(test::FreeServicePort()));
    const test::TRunResult run =
        test::RunProgram(root, QStringLiteral("pixhoard"),
                         {QStringLiteral("--record"),
                          testCase.Guest ? QStringLiteral("full") : QStringLiteral("100,100,250,160"),
                          QStringLiteral("--seconds"), QStringLiteral("2"), QStringLiteral("--fps"),
                          testCase.Guest ? QStringLiteral("2") : QStringLiteral("30"),
                          QStringLiteral("--format"), QStringLiteral("mkv"), QStringLiteral("--upload")},
                         std::chrono::seconds(300), extra);
    ASSERT_TRUE(run.Finished);
    const QString errors = QString::fromLocal8Bit(run.Err);
    EXPECT_EQ(run.ExitCode, 1) << errors.toStdString();
    // An empty Message, as in ServiceDown, is contained in any text, so this check and the next
    // bind only the guest case.
    EXPECT_TRUE(errors.contains(QLatin1String(testCase.Message))) << errors.toStdString();
    // A guest hears of the limit first, before anything is recorded.
    EXPECT_TRUE(errors.section(QLatin1Char('\n'), 0, 0).contains(QLatin1String(testCase.Message)))
        << errors.toStdString();
    const auto match = QRegularExpression(QStringLiteral("the recording is kept in (\\S+)")).match(errors);
    ASSERT_TRUE(match.hasMatch()) << errors.toStdString();
    const QString kept = match.captured(1);
    // The kept video must sit directly in Captures.
    EXPECT_EQ(QFileInfo(kept).absolutePath(),
              QFileInfo(root.appData() + QStringLiteral("/Captures")).absoluteFilePath());
    const test::TMediaInfo info = test::ProbeMedia(kept);
    ASSERT_TRUE(info.Ok) << info.Error.toStdString();
    // The kept file must be a playable video with at least 3 frames.
    EXPECT_GE(info.Frames, 3);
    EXPECT_EQ(RecordingFolders(root), QStringList());
}

// ServiceDown fails at the upload; GuestOverTheLimit hears of the 3 MB limit before recording.
INSTANTIATE_TEST_SUITE_P(Video, RecordCommandUploadFailureTest,
                         testing::Values(TUploadFailureCase{"ServiceDown", false, ""},
                                         TUploadFailureCase{"GuestOverTheLimit", true, "bigger than 3 MB"}),
                         test::CaseName());

} // namespace
} // namespace pxh
