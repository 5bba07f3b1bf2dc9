// The encoder script with the real ffmpeg: the five formats, sound, awkward paths, failures and cancel.
#include "media_probe.h"
#include "ops/ui_bridge.h"
#include "support/case_name.h"
#include "support/skip.h"
#include "video/frame_codec.h"
#include "video/frame_record.h"
#include "video/make_operation.h"
#include "video/video.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace pxh {
namespace {

using test::ProbeMedia;

constexpr int FrameCount = 30;
constexpr double Rate = 25.0;

class EncoderTest : public testing::Test {
protected:
    void SetUp() override {
        if (!test::HaveEncoder())
            PXH_SKIP("ffmpeg or ffprobe is not installed (Debian package ffmpeg)");
        ASSERT_TRUE(FRoot.isValid());
    }
    // The encoder script goes where the configuration would put it, a folder with a space in its name.
    TVideoPlaces Places() const { return {FRoot.filePath(QStringLiteral("app data")), {}}; }

    // Frames of their own colour each, so no optimiser can merge two of them.
    // ASoundExtra: how much longer than the pictures the sound runs (negative: shorter).
    TVideoPtr MakeFrames(int ACount, QSize ASize, bool AWithSound, double ASoundExtra = 0.5) {
        const QString folder = FRoot.filePath(QStringLiteral("frames $1 'x'"));
        EXPECT_TRUE(QDir().mkpath(folder));
        auto video = MakeInterfaced<TVideo>(float(Rate), ASize.width(), ASize.height(), folder, Places());
        for (int i = 0; i < ACount; ++i) {
            video->AddFrame(std::uint32_t(i * 1000 / Rate), {}, {}, 1.0);
            QImage frame(ASize, QImage::Format_RGB32);
            frame.fill(qRgb((i * 8) % 256, 255 - (i * 8) % 256, (i * 37) % 256));
            QFile file(folder + QStringLiteral("/%1.bmp").arg(i, 10, 10, QLatin1Char('0')));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(EncodeBmp24(frame));
        }
        if (AWithSound)
            test::WriteToneWav(folder + QStringLiteral("/audio.wav"), ACount / Rate + ASoundExtra);
        video->SetWithAudio(AWithSound);
        return video;
    }

    QTemporaryDir FRoot;
};

struct TFormatCase {
    const char* Name;
    int Format;
    bool Sound;
    const char* Output;
    double SoundExtra = 0.5; // the sound file's length beyond the pictures'
};

void PrintTo(const TFormatCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Name;
}

class EncoderFormatTest : public EncoderTest, public testing::WithParamInterface<TFormatCase> {};

TEST_P(EncoderFormatTest, MakesAFileFfprobeReads) {
    const TFormatCase& testCase = GetParam();
    const TVideoPtr video = MakeFrames(FrameCount, QSize(320, 240), testCase.Sound, testCase.SoundExtra);
    const QString output = FRoot.filePath(QString::fromUtf8(testCase.Output));
    // An older file is replaced without a question that would wait for ever.
    QFile old(output);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    ASSERT_TRUE(video->MakeVideo(testCase.Format, output)) << video->LastError().toStdString();
    const test::TMediaInfo info = ProbeMedia(output);
    ASSERT_TRUE(info.Ok) << info.Error.toStdString();
    EXPECT_EQ(info.Frames, FrameCount);
    EXPECT_EQ(info.Width, 320);
    EXPECT_EQ(info.Height, 240);
    EXPECT_EQ(info.HasAudio, testCase.Sound);
    if (!info.ContainerSeconds || !testCase.Sound) {
        EXPECT_NEAR(info.VideoSeconds, FrameCount / Rate, 1.0 / Rate + 0.001);
    }
    if (testCase.Sound && !info.ContainerSeconds) {
        // A longer sound is cut at the end of the last frame, a shorter one filled up with silence to it.
        EXPECT_LE(info.AudioSeconds, info.VideoSeconds + 1.0 / Rate + 0.03);
        EXPECT_NEAR(info.AudioSeconds, info.VideoSeconds, 0.1);
    }
    // The GIF palette lives with the frames and goes when it is done.
    EXPECT_FALSE(QFileInfo::exists(video->GetFolder() + QStringLiteral("palette.png")));
}

INSTANTIATE_TEST_SUITE_P(Video, EncoderFormatTest,
                         testing::Values(TFormatCase{"Mp4", vfMP4, false, "plain.mp4"},
                                         TFormatCase{"Mp4Sound", vfMP4, true, "with sound \"quoted\".mp4"},
                                         TFormatCase{"MovSound", vfMOV, true, "-dash $HOME;x.mov"},
                                         TFormatCase{"Gif", vfGIF, false, "a b.gif"},
                                         TFormatCase{"MkvSound", vfMKV, true, "s.mkv"},
                                         TFormatCase{"Mkv", vfMKV, false, "n.mkv"},
                                         TFormatCase{"Flv", vfFLV, false, "f.flv"},
                                         TFormatCase{"FlvSound", vfFLV, true, "s.flv"},
                                         // A sound that came out short must not cost the last frames.
                                         TFormatCase{"Mp4ShortSound", vfMP4, true, "short.mp4", -0.3},
                                         TFormatCase{"MovShortSound", vfMOV, true, "short.mov", -0.3},
                                         TFormatCase{"MkvShortSound", vfMKV, true, "short.mkv", -0.3},
                                         TFormatCase{"FlvShortSound", vfFLV, true, "short.flv", -0.3}),
                         test::CaseName());

TEST_F(EncoderTest, FailuresAreReportedWithTheirReason) {
    const TVideoPtr video = MakeFrames(5, QSize(64, 48), false);
    // An output folder that does not exist: ffmpeg runs and fails.
    EXPECT_FALSE(video->MakeVideo(vfMP4, FRoot.filePath(QStringLiteral("missing/out.mp4"))));
    EXPECT_TRUE(video->LastError().contains(QLatin1String("The program ffmpeg failed")))
        << video->LastError().toStdString();
    // Its reason, in one whole line.
    EXPECT_TRUE(video->LastError().contains(QLatin1String("No such file or directory")))
        << video->LastError().toStdString();
    EXPECT_FALSE(video->LastError().contains(QLatin1Char('\n'))) << video->LastError().toStdString();
    // No ffmpeg on PATH: said so, and nothing started.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", FRoot.path().toLocal8Bit());
    const bool made = video->MakeVideo(vfMP4, FRoot.filePath(QStringLiteral("out.mp4")));
    qputenv("PATH", path);
    EXPECT_FALSE(made);
    EXPECT_TRUE(video->LastError().contains(QLatin1String("The program ffmpeg was not found")))
        << video->LastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(QStringLiteral("out.mp4"))));
    // The frames are untouched by either failure, and a later make succeeds.
    EXPECT_TRUE(video->MakeVideo(vfMP4, FRoot.filePath(QStringLiteral("out.mp4"))))
        << video->LastError().toStdString();
}

// The GIF is valid without its optimiser: a missing or failing gifsicle leaves it as made, whole, and says
// so.
TEST_F(EncoderTest, GifWithoutAWorkingOptimiserIsMadeAndSaysSo) {
    struct TCase {
        const char* Name;
        const char* Optimiser; // gifsicle's stand-in; empty: none
        const char* Warning;
    };
    const TCase cases[] = {
        {"Missing", "", "The program gifsicle was not found"},
        // It writes half a file where it was told to, then fails.
        {"Fails",
         "#!/bin/sh\nfor last; do :; done\nprintf 'GIF8' > \"$last\"\necho 'gifsicle: broken' >&2\nexit 1\n",
         "gifsicle: broken"},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const TVideoPtr video = MakeFrames(5, QSize(64, 48), false);
        // A PATH with the encoder and what its script uses, and gifsicle only as the case has it.
        const QString bin = FRoot.filePath(QStringLiteral("bin-") + QString::fromLatin1(testCase.Name));
        ASSERT_TRUE(QDir().mkpath(bin));
        for (const char* program : {"ffmpeg", "dirname", "rm"})
            ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QString::fromLatin1(program)),
                                    bin + QLatin1Char('/') + QString::fromLatin1(program)));
        if (*testCase.Optimiser != '\0') {
            QFile fake(bin + QStringLiteral("/gifsicle"));
            ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
            fake.write(testCase.Optimiser);
            fake.close();
            fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toLocal8Bit());
        const QString output = FRoot.filePath(QStringLiteral("plain.gif"));
        const bool made = video->MakeVideo(vfGIF, output);
        qputenv("PATH", path);
        ASSERT_TRUE(made) << video->LastError().toStdString();
        EXPECT_EQ(ProbeMedia(output).Frames, 5);
        EXPECT_TRUE(video->LastWarning().contains(QLatin1String(testCase.Warning)))
            << video->LastWarning().toStdString();
        EXPECT_EQ(QDir(FRoot.path()).entryList({QStringLiteral("*.optimised")}), QStringList());
    }
    // The next make with everything at hand says nothing.
    if (!QStandardPaths::findExecutable(QStringLiteral("gifsicle")).isEmpty()) {
        const TVideoPtr video = MakeFrames(5, QSize(64, 48), false);
        ASSERT_TRUE(video->MakeVideo(vfGIF, FRoot.filePath(QStringLiteral("plain.gif"))))
            << video->LastError().toStdString();
        EXPECT_TRUE(video->LastWarning().isEmpty());
    }
}

bool EncoderRunsFor(const QString& AOutput) {
    for (const QFileInfo& entry :
         QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile command(entry.filePath() + QStringLiteral("/cmdline"));
        if (command.open(QIODevice::ReadOnly) && command.readAll().contains(AOutput.toLocal8Bit()))
            return true;
    }
    return false;
}

TEST_F(EncoderTest, CancelStopsTheEncoderAndTheNextMakeWorks) {
    const TVideoPtr video = MakeFrames(150, QSize(640, 480), false);
    const QString output = FRoot.filePath(QStringLiteral("slow.mkv"));
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The getters stay free while the encoder runs.
        EXPECT_EQ(video->GetWidth(), 640);
        video->CancelSave();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(video->MakeVideo(vfMKV, output));
    const auto took = std::chrono::steady_clock::now() - start;
    canceller.join();
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_FALSE(EncoderRunsFor(output));
    // The cancel mark does not stick to the video.
    const QString next = FRoot.filePath(QStringLiteral("next.mp4"));
    EXPECT_TRUE(video->MakeVideo(vfMP4, next)) << video->LastError().toStdString();
    EXPECT_EQ(ProbeMedia(next).Frames, 150);
}

// A recorded video: frames whose pictures lie in a frame data file, as the recording leaves them.
TVideoPtr RecordedVideo(const QString& AFolder, int ACount, const TVideoPlaces& APlaces) {
    auto video = MakeInterfaced<TVideo>(25.0f, 64, 48, AFolder, APlaces);
    const QString data = AFolder + QStringLiteral("/frames.dat");
    QFile file(data);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    video->AddDataFile(data);
    for (int i = 0; i < ACount; ++i) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(qRgb(i * 20 % 256, 100, 200));
        auto frame = video->AddFrame(std::uint32_t(i * 40), QPointF(10, 10), QPoint(), 1.0);
        frame->SetDataFile(data, file.pos());
        file.write(EncodeFrameRecord({EncodeFramePng(picture), QByteArray()}));
    }
    file.close();
    video->SetPosEnd(ACount - 1);
    return video;
}

void Execute(TOperation& AOperation, QString* AError = nullptr) {
    std::thread([&] {
        try {
            AOperation.Execute();
        } catch (const std::exception& error) {
            if (AError)
                *AError = ExceptionMessage(error);
        }
    }).join();
}

TEST_F(EncoderTest, MakeOperationPreparesTheRangeAndEncodesIt) {
    const TVideoPtr video = RecordedVideo(FRoot.path(), 12, Places());
    video->SetPosStart(2);
    video->SetPosEnd(9);
    TMakeVideoOperation make(IVideoPtr(video.get()), QString(), FRoot.filePath(QStringLiteral("range.avi")),
                             vfMKV);
    EXPECT_EQ(make.FileName(), FRoot.filePath(QStringLiteral("range.mkv")));
    QString error;
    Execute(make, &error);
    ASSERT_EQ(make.ExitCode(), 0) << error.toStdString();
    // Frames 2..9 became files 0..7 and nothing more.
    EXPECT_TRUE(QFileInfo::exists(FRoot.filePath(QStringLiteral("0000000007.bmp"))));
    EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(QStringLiteral("0000000008.bmp"))));
    EXPECT_EQ(ProbeMedia(make.FileName()).Frames, 8);
    EXPECT_THROW(TMakeVideoOperation(IVideoPtr(video.get()), QString(), make.FileName(), 7), EVideo);
}

// Frames composed alike (a screen at rest) are prepared as links of one file; a frame whose pointer or keys
// differ gets a picture of its own.
TEST_F(EncoderTest, FramesOfAScreenAtRestArePreparedOnce) {
    const QString data = FRoot.filePath(QStringLiteral("rest.dat"));
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    auto video = MakeInterfaced<TVideo>(25.0f, 64, 48, FRoot.path(), Places());
    video->AddDataFile(data);
    struct TFrame {
        int Record; // frames with the same number show the same record
        QPointF Pointer;
        bool CtrlDown;
        int LinkedTo; // the frame whose prepared file this one is; -1: a file of its own
    };
    const std::vector<TFrame> frames = {
        {0, {10, 10}, false, -1}, {1, {10, 10}, false, -1}, {1, {10, 10}, false, 1}, {1, {10, 10}, false, 1},
        {1, {30, 20}, false, -1}, {1, {30, 20}, true, -1},  {1, {30, 20}, false, -1}};
    std::map<int, qint64> records;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const TFrame& frame = frames[i];
        if (!records.count(frame.Record)) {
            QImage picture(64, 48, QImage::Format_RGB32);
            picture.fill(qRgb(frame.Record * 90, 100, 200));
            records[frame.Record] = file.pos();
            file.write(EncodeFrameRecord({EncodeFramePng(picture), QByteArray()}));
        }
        video->AddFrame(std::uint32_t(i * 40), frame.Pointer, QPoint(), 1.0)
            ->SetDataFile(data, records[frame.Record]);
        if (frame.CtrlDown)
            video->RegisterHook(std::uint32_t(i * 40), frame.Pointer, hmKeyDown, 162);
    }
    file.close();
    video->SetPosEnd(int(frames.size()) - 1);
    TPrepareVideoOperation prepare(IVideoPtr(video.get()), QString());
    QString error;
    Execute(prepare, &error);
    ASSERT_EQ(prepare.ExitCode(), 0) << error.toStdString();
    auto prepared = [&](int AIndex) {
        return FRoot.filePath(QStringLiteral("%1.bmp").arg(AIndex, 10, 10, QLatin1Char('0')));
    };
    auto inode = [](const QString& APath) {
        struct stat info {};
        return ::stat(QFile::encodeName(APath).constData(), &info) == 0 ? info.st_ino : 0;
    };
    for (int i = 0; i < int(frames.size()); ++i) {
        QFile picture(prepared(i));
        ASSERT_TRUE(picture.open(QIODevice::ReadOnly)) << "frame " << i;
        EXPECT_EQ(picture.readAll(), EncodeBmp24(video->Item(i)->MakeFrameBmp(true, true, true)))
            << "frame " << i;
        if (frames[std::size_t(i)].LinkedTo >= 0) {
            EXPECT_EQ(inode(prepared(i)), inode(prepared(frames[std::size_t(i)].LinkedTo))) << "frame " << i;
        } else if (i > 0) {
            EXPECT_NE(inode(prepared(i)), inode(prepared(i - 1))) << "frame " << i;
        }
    }
}

// What a folder holds besides the prepared frames: a failed or cancelled make leaves no partial file.
QStringList Leftovers(const QString& AFolder) {
    return QDir(AFolder).entryList({QStringLiteral(".*.part*"), QStringLiteral("*.optimised")},
                                   QDir::Files | QDir::Hidden);
}

QByteArray ReadAll(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A make runs to the end or fails; a frame whose record was lost repeats the one before instead of
// failing the whole video, and a disk that is low but holds the frames is enough. A file the make would
// replace stays as it was unless the new video is whole.
TEST_F(EncoderTest, MakeOperationUsesEveryFrameItCanAndKeepsTheOldFileOnFailure) {
    struct TCase {
        const char* Name;
        qint64 FreeAfter;      // free bytes after the fourth probe; -1: plenty
        std::vector<int> Lost; // frames whose record is elsewhere
        const char* Message;   // empty: made
    };
    const TCase cases[] = {
        {"LowButEnoughDisk", 200 << 20, {}, ""},
        {"FullDisk", 0, {}, "MB more are needed"},
        {"LostRecord", -1, {6}, ""},
        {"LostFirstRecord", -1, {0}, ""},
        {"EveryRecordLost", -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "no frame has a readable picture"},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        QTemporaryDir folder;
        const TVideoPtr video = RecordedVideo(folder.path(), 10, Places());
        TPrepareSettings settings;
        std::atomic<int> probes{0};
        if (testCase.FreeAfter >= 0)
            settings.FreeBytes = [&probes, &testCase](const QString&) -> qint64 {
                return ++probes > 4 ? testCase.FreeAfter : qint64(1) << 40;
            };
        for (const int lost : testCase.Lost)
            video->Item(lost)->SetDataFile(folder.filePath(QStringLiteral("elsewhere.dat")), 0);
        const QString output = folder.filePath(QStringLiteral("clip.mp4"));
        {
            QFile old(output);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the user's older clip");
        }
        TMakeVideoOperation make(IVideoPtr(video.get()), QString(), output, vfMP4, settings);
        QString error;
        Execute(make, &error);
        if (*testCase.Message != '\0') {
            EXPECT_TRUE(error.contains(QLatin1String(testCase.Message))) << error.toStdString();
            EXPECT_EQ(ReadAll(output), QByteArray("the user's older clip"));
        } else {
            ASSERT_EQ(make.ExitCode(), 0) << error.toStdString();
            EXPECT_EQ(ProbeMedia(output).Frames, 10);
            EXPECT_EQ(make.Dropped(), int(testCase.Lost.size()));
            EXPECT_EQ(make.Progress(), 100);
        }
        EXPECT_EQ(Leftovers(folder.path()), QStringList());
    }
}

// A cancelled encoding, an encoder that fails and a folder that cannot take the video leave an older file
// of the name as it was, and no partial file beside it.
TEST_F(EncoderTest, MakeOperationFailuresLeaveTheOldFileAlone) {
    struct TCase {
        const char* Name;
        bool Cancel;
        const char* FakeEncoder; // a script standing in for ffmpeg
        const char* Message;
    };
    const TCase cases[] = {
        // It writes part of its file and goes on until it is ended.
        {"Cancelled", true, "#!/bin/sh\nfor last; do :; done\nprintf 'partial' > \"$last\"\nsleep 30\n", ""},
        // It writes part of a file, then fails as ffmpeg does, its reason on one line among others.
        {"EncoderFails", false,
         "#!/bin/sh\nfor last; do :; done\nprintf 'ffmpeg version 6\\n  configuration: --enable-x\\n' >&2\n"
         "printf 'partial' > \"$last\"\nprintf 'frame=    3 fps=0.0\\r' >&2\n"
         "printf 'Error while encoding: Disk quota exceeded\\n\\nConversion failed!\\n' >&2\nexit 1\n",
         "status 1: Error while encoding: Disk quota exceeded"},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        QTemporaryDir folder;
        const TVideoPtr video = RecordedVideo(folder.path(), 10, Places());
        const QString output = folder.filePath(QStringLiteral("clip.mkv"));
        {
            QFile old(output);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the user's older clip");
        }
        const QByteArray path = qgetenv("PATH");
        const QString bin = folder.filePath(QStringLiteral("bin"));
        ASSERT_TRUE(QDir().mkpath(bin));
        QFile fake(bin + QStringLiteral("/ffmpeg"));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write(testCase.FakeEncoder);
        fake.close();
        fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", bin.toLocal8Bit() + ":" + path);
        TMakeVideoOperation make(IVideoPtr(video.get()), QString(), output, vfMKV);
        // Cancelled as a user would, from the UI thread, once the encoder has started on its hidden file.
        bool cancelled = false;
        const std::exception_ptr raised =
            RunServed([&] { make.Execute(); },
                      [&] {
                          if (testCase.Cancel && !cancelled && EncoderRunsFor(QStringLiteral(".clip.mkv."))) {
                              cancelled = true;
                              make.Cancel();
                          }
                      });
        const QString error = raised ? ExceptionMessage(raised) : QString();
        qputenv("PATH", path);
        if (testCase.Cancel) {
            EXPECT_TRUE(cancelled);
            EXPECT_EQ(make.ExitCode(), TOperation::ExitCodeCancelled) << error.toStdString();
        } else {
            EXPECT_TRUE(error.contains(QLatin1String(testCase.Message))) << error.toStdString();
        }
        EXPECT_FALSE(error.contains(QLatin1String("configuration"))) << error.toStdString();
        EXPECT_EQ(ReadAll(output), QByteArray("the user's older clip"));
        EXPECT_EQ(Leftovers(folder.path()), QStringList());
        EXPECT_FALSE(EncoderRunsFor(QStringLiteral(".clip.mkv.")));
    }
    // A folder that is not there fails at once, before any frame is prepared.
    QTemporaryDir folder;
    const TVideoPtr video = RecordedVideo(folder.path(), 3, Places());
    TMakeVideoOperation make(IVideoPtr(video.get()), QString(), folder.filePath(QStringLiteral("gone/x.mp4")),
                             vfMP4);
    QString error;
    Execute(make, &error);
    EXPECT_TRUE(error.contains(QLatin1String("cannot be written"))) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("0000000000.bmp"))));
}

} // namespace
} // namespace pxh
