// The encoder script with the real ffmpeg: the five formats, sound, awkward paths, failures and cancel.
#include "media_probe.h"
#include "support/case_name.h"
#include "support/skip.h"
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
        TVideo::ScriptFolder() = FRoot.filePath(QStringLiteral("app data"));
    }
    void TearDown() override { TVideo::ScriptFolder().clear(); }

    // Frames of their own colour each, so no optimiser can merge two of them.
    // ASoundExtra: how much longer than the pictures the sound runs (negative: shorter).
    TVideoPtr MakeFrames(int ACount, QSize ASize, bool AWithSound, double ASoundExtra = 0.5) {
        const QString Folder = FRoot.filePath(QStringLiteral("frames $1 'x'"));
        EXPECT_TRUE(QDir().mkpath(Folder));
        auto Video = MakeInterfaced<TVideo>(float(Rate), ASize.width(), ASize.height(), Folder);
        for (int I = 0; I < ACount; ++I) {
            Video->AddFrame(std::uint32_t(I * 1000 / Rate), {}, {}, 1.0);
            QImage Frame(ASize, QImage::Format_RGB32);
            Frame.fill(qRgb((I * 8) % 256, 255 - (I * 8) % 256, (I * 37) % 256));
            QFile File(Folder + QStringLiteral("/%1.bmp").arg(I, 10, 10, QLatin1Char('0')));
            EXPECT_TRUE(File.open(QIODevice::WriteOnly));
            File.write(EncodeBmp24(Frame));
        }
        if (AWithSound)
            test::WriteToneWav(Folder + QStringLiteral("/audio.wav"), ACount / Rate + ASoundExtra);
        Video->SetWithAudio(AWithSound);
        return Video;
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
    const TFormatCase& Case = GetParam();
    const TVideoPtr Video = MakeFrames(FrameCount, QSize(320, 240), Case.Sound, Case.SoundExtra);
    const QString Output = FRoot.filePath(QString::fromUtf8(Case.Output));
    // An older file is replaced without a question that would wait for ever.
    QFile Old(Output);
    ASSERT_TRUE(Old.open(QIODevice::WriteOnly));
    Old.write("old");
    Old.close();
    ASSERT_TRUE(Video->MakeVideo(Case.Format, Output)) << Video->LastError().toStdString();
    const test::TMediaInfo Info = ProbeMedia(Output);
    ASSERT_TRUE(Info.Ok) << Info.Error.toStdString();
    EXPECT_EQ(Info.Frames, FrameCount);
    EXPECT_EQ(Info.Width, 320);
    EXPECT_EQ(Info.Height, 240);
    EXPECT_EQ(Info.HasAudio, Case.Sound);
    if (!Info.ContainerSeconds || !Case.Sound) {
        EXPECT_NEAR(Info.VideoSeconds, FrameCount / Rate, 1.0 / Rate + 0.001);
    }
    if (Case.Sound && !Info.ContainerSeconds) {
        // A longer sound is cut at the end of the last frame, a shorter one filled up with silence to it.
        EXPECT_LE(Info.AudioSeconds, Info.VideoSeconds + 1.0 / Rate + 0.03);
        EXPECT_NEAR(Info.AudioSeconds, Info.VideoSeconds, 0.1);
    }
    // The GIF palette lives with the frames and goes when it is done.
    EXPECT_FALSE(QFileInfo::exists(Video->GetFolder() + QStringLiteral("palette.png")));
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
    const TVideoPtr Video = MakeFrames(5, QSize(64, 48), false);
    // An output folder that does not exist: ffmpeg runs and fails.
    EXPECT_FALSE(Video->MakeVideo(vfMP4, FRoot.filePath(QStringLiteral("missing/out.mp4"))));
    EXPECT_TRUE(Video->LastError().contains(QLatin1String("The program ffmpeg failed")))
        << Video->LastError().toStdString();
    // No ffmpeg on PATH: said so, and nothing started.
    const QByteArray Path = qgetenv("PATH");
    qputenv("PATH", FRoot.path().toLocal8Bit());
    const bool Made = Video->MakeVideo(vfMP4, FRoot.filePath(QStringLiteral("out.mp4")));
    qputenv("PATH", Path);
    EXPECT_FALSE(Made);
    EXPECT_TRUE(Video->LastError().contains(QLatin1String("The program ffmpeg was not found")))
        << Video->LastError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(QStringLiteral("out.mp4"))));
    // The frames are untouched by either failure, and a later make succeeds.
    EXPECT_TRUE(Video->MakeVideo(vfMP4, FRoot.filePath(QStringLiteral("out.mp4"))))
        << Video->LastError().toStdString();
}

TEST_F(EncoderTest, GifWithoutTheOptimiserIsMadeAndSaysSo) {
    const TVideoPtr Video = MakeFrames(5, QSize(64, 48), false);
    // A PATH with the encoder and what its script uses, but no gifsicle.
    const QString Bin = FRoot.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(Bin));
    for (const char* Program : {"ffmpeg", "dirname", "rm"})
        ASSERT_TRUE(QFile::link(QStandardPaths::findExecutable(QString::fromLatin1(Program)),
                                Bin + QLatin1Char('/') + QString::fromLatin1(Program)));
    const QByteArray Path = qgetenv("PATH");
    qputenv("PATH", Bin.toLocal8Bit());
    const QString Output = FRoot.filePath(QStringLiteral("plain.gif"));
    const bool Made = Video->MakeVideo(vfGIF, Output);
    qputenv("PATH", Path);
    ASSERT_TRUE(Made) << Video->LastError().toStdString();
    EXPECT_EQ(ProbeMedia(Output).Frames, 5);
    EXPECT_TRUE(Video->LastWarning().contains(QLatin1String("The program gifsicle was not found")))
        << Video->LastWarning().toStdString();
    // The next make with everything at hand says nothing.
    if (!QStandardPaths::findExecutable(QStringLiteral("gifsicle")).isEmpty()) {
        ASSERT_TRUE(Video->MakeVideo(vfGIF, Output)) << Video->LastError().toStdString();
        EXPECT_TRUE(Video->LastWarning().isEmpty());
    }
}

bool EncoderRunsFor(const QString& AOutput) {
    for (const QFileInfo& Entry :
         QDir(QStringLiteral("/proc")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile Command(Entry.filePath() + QStringLiteral("/cmdline"));
        if (Command.open(QIODevice::ReadOnly) && Command.readAll().contains(AOutput.toLocal8Bit()))
            return true;
    }
    return false;
}

TEST_F(EncoderTest, CancelStopsTheEncoderAndTheNextMakeWorks) {
    const TVideoPtr Video = MakeFrames(150, QSize(640, 480), false);
    const QString Output = FRoot.filePath(QStringLiteral("slow.mkv"));
    std::thread Canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        // The getters stay free while the encoder runs.
        EXPECT_EQ(Video->GetWidth(), 640);
        Video->CancelSave();
    });
    const auto Start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Video->MakeVideo(vfMKV, Output));
    const auto Took = std::chrono::steady_clock::now() - Start;
    Canceller.join();
    EXPECT_LT(Took, std::chrono::seconds(5));
    EXPECT_FALSE(EncoderRunsFor(Output));
    // The cancel mark does not stick to the video.
    const QString Next = FRoot.filePath(QStringLiteral("next.mp4"));
    EXPECT_TRUE(Video->MakeVideo(vfMP4, Next)) << Video->LastError().toStdString();
    EXPECT_EQ(ProbeMedia(Next).Frames, 150);
}

// A recorded video: frames whose pictures lie in a frame data file, as the recording leaves them.
TVideoPtr RecordedVideo(const QString& AFolder, int ACount) {
    auto Video = MakeInterfaced<TVideo>(25.0f, 64, 48, AFolder);
    const QString Data = AFolder + QStringLiteral("/frames.dat");
    QFile File(Data);
    EXPECT_TRUE(File.open(QIODevice::WriteOnly));
    Video->AddDataFile(Data);
    for (int I = 0; I < ACount; ++I) {
        QImage Picture(64, 48, QImage::Format_RGB32);
        Picture.fill(qRgb(I * 20 % 256, 100, 200));
        auto Frame = Video->AddFrame(std::uint32_t(I * 40), QPointF(10, 10), QPoint(), 1.0);
        Frame->SetDataFile(Data, File.pos());
        File.write(EncodeFrameRecord({EncodeFramePng(Picture), QByteArray()}));
    }
    File.close();
    Video->SetPosEnd(ACount - 1);
    return Video;
}

void Execute(TOperation& AOperation, QString* AError = nullptr) {
    std::thread([&] {
        try {
            AOperation.Execute();
        } catch (const std::exception& Error) {
            if (AError)
                *AError = ExceptionMessage(Error);
        }
    }).join();
}

TEST_F(EncoderTest, MakeOperationPreparesTheRangeAndEncodesIt) {
    const TVideoPtr Video = RecordedVideo(FRoot.path(), 12);
    Video->SetPosStart(2);
    Video->SetPosEnd(9);
    TMakeVideoOperation Make(IVideoPtr(Video.get()), QString(), FRoot.filePath(QStringLiteral("range.avi")),
                             vfMKV);
    EXPECT_EQ(Make.FileName(), FRoot.filePath(QStringLiteral("range.mkv")));
    QString Error;
    Execute(Make, &Error);
    ASSERT_EQ(Make.ExitCode(), 0) << Error.toStdString();
    // Frames 2..9 became files 0..7 and nothing more.
    EXPECT_TRUE(QFileInfo::exists(FRoot.filePath(QStringLiteral("0000000007.bmp"))));
    EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(QStringLiteral("0000000008.bmp"))));
    EXPECT_EQ(ProbeMedia(Make.FileName()).Frames, 8);
    EXPECT_THROW(TMakeVideoOperation(IVideoPtr(Video.get()), QString(), Make.FileName(), 7), EVideo);
}

// Frames composed alike (a screen at rest) are prepared as links of one file; a frame whose pointer or keys
// differ gets a picture of its own.
TEST_F(EncoderTest, FramesOfAScreenAtRestArePreparedOnce) {
    const QString Data = FRoot.filePath(QStringLiteral("rest.dat"));
    QFile File(Data);
    ASSERT_TRUE(File.open(QIODevice::WriteOnly));
    auto Video = MakeInterfaced<TVideo>(25.0f, 64, 48, FRoot.path());
    Video->AddDataFile(Data);
    struct TFrame {
        int Record; // frames with the same number show the same record
        QPointF Pointer;
        bool CtrlDown;
        int LinkedTo; // the frame whose prepared file this one is; -1: a file of its own
    };
    const std::vector<TFrame> Frames = {
        {0, {10, 10}, false, -1}, {1, {10, 10}, false, -1}, {1, {10, 10}, false, 1}, {1, {10, 10}, false, 1},
        {1, {30, 20}, false, -1}, {1, {30, 20}, true, -1},  {1, {30, 20}, false, -1}};
    std::map<int, qint64> Records;
    for (std::size_t I = 0; I < Frames.size(); ++I) {
        const TFrame& Frame = Frames[I];
        if (!Records.count(Frame.Record)) {
            QImage Picture(64, 48, QImage::Format_RGB32);
            Picture.fill(qRgb(Frame.Record * 90, 100, 200));
            Records[Frame.Record] = File.pos();
            File.write(EncodeFrameRecord({EncodeFramePng(Picture), QByteArray()}));
        }
        Video->AddFrame(std::uint32_t(I * 40), Frame.Pointer, QPoint(), 1.0)
            ->SetDataFile(Data, Records[Frame.Record]);
        if (Frame.CtrlDown)
            Video->RegisterHook(std::uint32_t(I * 40), Frame.Pointer, hmKeyDown, 162);
    }
    File.close();
    Video->SetPosEnd(int(Frames.size()) - 1);
    TPrepareVideoOperation Prepare(IVideoPtr(Video.get()), QString());
    QString Error;
    Execute(Prepare, &Error);
    ASSERT_EQ(Prepare.ExitCode(), 0) << Error.toStdString();
    auto Prepared = [&](int AIndex) {
        return FRoot.filePath(QStringLiteral("%1.bmp").arg(AIndex, 10, 10, QLatin1Char('0')));
    };
    auto Inode = [](const QString& APath) {
        struct stat Info {};
        return ::stat(QFile::encodeName(APath).constData(), &Info) == 0 ? Info.st_ino : 0;
    };
    for (int I = 0; I < int(Frames.size()); ++I) {
        QFile Picture(Prepared(I));
        ASSERT_TRUE(Picture.open(QIODevice::ReadOnly)) << "frame " << I;
        EXPECT_EQ(Picture.readAll(), EncodeBmp24(Video->Item(I)->MakeFrameBmp(true, true, true)))
            << "frame " << I;
        if (Frames[std::size_t(I)].LinkedTo >= 0) {
            EXPECT_EQ(Inode(Prepared(I)), Inode(Prepared(Frames[std::size_t(I)].LinkedTo))) << "frame " << I;
        } else if (I > 0) {
            EXPECT_NE(Inode(Prepared(I)), Inode(Prepared(I - 1))) << "frame " << I;
        }
    }
}

TEST_F(EncoderTest, PrepareFailsInsteadOfAShortFrameSet) {
    struct TCase {
        const char* Name;
        bool LowDisk;
        const char* Message;
    };
    const TCase Cases[] = {{"LowDisk", true, "nearly full"},
                           {"UnreadableFrame", false, "no readable picture"}};
    for (const TCase& Case : Cases) {
        QTemporaryDir Folder;
        const TVideoPtr Video = RecordedVideo(Folder.path(), 10);
        TPrepareSettings Settings;
        std::atomic<int> Probes{0};
        if (Case.LowDisk)
            Settings.FreeBytes = [&Probes](const QString&) -> qint64 {
                return ++Probes > 4 ? 0 : qint64(1) << 40;
            };
        else
            Video->Item(6)->SetDataFile(Folder.filePath(QStringLiteral("elsewhere.dat")), 0);
        const QString Output = Folder.filePath(QStringLiteral("short.mp4"));
        TMakeVideoOperation Make(IVideoPtr(Video.get()), QString(), Output, vfMP4, Settings);
        QString Error;
        Execute(Make, &Error);
        EXPECT_TRUE(Error.contains(QLatin1String(Case.Message))) << Case.Name << ": " << Error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Output)) << Case.Name;
    }
}

} // namespace
} // namespace pxh
