// The video model: display states, the measured rate, encoder arguments, frame records and composition.
#include "video/frame_png_encoder.h"
#include "video/record_command.h"
#include "video/video.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pxh {
namespace {

struct TEvent {
    int Frame;
    std::uint32_t Message;
    std::uint32_t Code;
};

// A video of frames at ATimes; events are registered while their frame is the newest, as recording does.
TVideoPtr MakeVideo(const std::vector<std::uint32_t>& ATimes, const std::vector<TEvent>& AEvents = {},
                    const QString& AFolder = QStringLiteral("/nonexistent/video"),
                    QPointF AMouse = {10, 20}) {
    auto Video = MakeInterfaced<TVideo>(30.0f, 200, 100, AFolder);
    for (std::size_t I = 0; I < ATimes.size(); ++I) {
        Video->AddFrame(ATimes[I] + 1000, AMouse + QPointF(double(I), 0), QPoint(), 1.0);
        for (const TEvent& Event : AEvents)
            if (Event.Frame == int(I))
                Video->RegisterHook(ATimes[I] + 1001, AMouse, Event.Message, Event.Code);
    }
    return Video;
}

std::vector<std::uint32_t> Every(std::uint32_t AStep, int ACount) {
    std::vector<std::uint32_t> Times;
    for (int I = 0; I < ACount; ++I)
        Times.push_back(std::uint32_t(I) * AStep);
    return Times;
}

struct THookCase {
    const char* Name;
    std::vector<std::uint32_t> Times;
    std::vector<TEvent> Events;
    std::uint32_t Code;
    std::vector<int> Expected; // state per frame
};

class ProcessHooksTest : public testing::TestWithParam<THookCase> {};

TEST_P(ProcessHooksTest, StatesPerFrame) {
    const THookCase& Case = GetParam();
    const TVideoPtr Video = MakeVideo(Case.Times, Case.Events);
    Video->Normalize();
    std::vector<int> States;
    for (int I = 0; I < Video->Count(); ++I)
        States.push_back(Video->Item(I)->KeyState(int(Case.Code)));
    EXPECT_EQ(States, Case.Expected);
    // A second normalisation keeps the derived states.
    Video->Normalize();
    for (int I = 0; I < Video->Count(); ++I)
        EXPECT_EQ(Video->Item(I)->KeyState(int(Case.Code)), Case.Expected[std::size_t(I)]) << "frame " << I;
}

INSTANTIATE_TEST_SUITE_P(
    Video, ProcessHooksTest,
    testing::Values(
        // 5 frames fall within 500 ms of the click: step 60 div 5 = 12.
        THookCase{
            "Click", Every(100, 8), {{1, hmLButtonDown, VkLButton}}, VkLButton, {0, 4, 16, 28, 40, 52, 0, 0}},
        THookCase{"SecondClickRestarts",
                  Every(100, 9),
                  {{1, hmLButtonDown, VkLButton}, {3, hmLButtonDown, VkLButton}},
                  VkLButton,
                  {0, 4, 16, 4, 16, 28, 40, 52, 0}},
        THookCase{"RightClick", Every(250, 4), {{0, hmRButtonDown, VkRButton}}, VkRButton, {4, 34, 0, 0}},
        THookCase{"KeyHeldTwoSeconds",
                  Every(100, 25),
                  {{2, hmKeyDown, 65}, {22, hmKeyUp, 65}},
                  65,
                  {0, 0, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 255, 0, 0}},
        THookCase{"BriefTapShownHalfASecond",
                  Every(100, 10),
                  {{2, hmKeyDown, 65}, {3, hmKeyUp, 65}},
                  65,
                  {0, 0, 1, 2, 2, 2, 2, 2, 0, 0}},
        THookCase{"NeverReleased", Every(100, 6), {{1, hmSysKeyDown, 164}}, 164, {0, 1, 2, 2, 2, 2}},
        // The second press is a press of its own: held, its cap stays to the end.
        THookCase{"DoubleTapThenHold",
                  Every(100, 12),
                  {{2, hmKeyDown, 65}, {3, hmKeyUp, 65}, {5, hmKeyDown, 65}},
                  65,
                  {0, 0, 1, 2, 2, 1, 2, 2, 2, 2, 2, 2}},
        THookCase{"WinReleasedLate",
                  Every(100, 12),
                  {{1, hmKeyDown, 91}, {9, hmKeyUp, 91}},
                  91,
                  {0, 1, 2, 2, 2, 2, 2, 2, 2, 255, 0, 0}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

TEST(VideoTest, ClickFramesCarryTheClickPosition) {
    auto Video = MakeInterfaced<TVideo>(30.0f, 200, 100, QStringLiteral("/nonexistent/video"));
    for (int I = 0; I < 6; ++I) {
        Video->AddFrame(std::uint32_t(I * 100), QPointF(10 + I * 10, 10), QPoint(), 1.0);
        if (I == 1)
            Video->RegisterHook(101, QPointF(20, 10), hmLButtonDown, VkLButton);
    }
    Video->Normalize();
    for (int I = 1; I <= 5; ++I)
        EXPECT_EQ(Video->Item(I)->MousePos(), QPointF(20, 10)) << "frame " << I;
    EXPECT_EQ(Video->Item(0)->MousePos(), QPointF(10, 10));
}

TEST(VideoTest, MeasuredRateAndTimesRelativeToTheFirstFrame) {
    struct TCase {
        std::vector<std::uint32_t> Times;
        float Expected;
    };
    const TCase Cases[] = {{{0, 40, 80, 120}, 25.0f},
                           {{0, 1000}, 1.0f},
                           {{0}, 30.0f},
                           {{5, 5, 5}, 30.0f},
                           {Every(20, 51), 50.0f}};
    for (const TCase& Case : Cases) {
        const TVideoPtr Video = MakeVideo(Case.Times);
        Video->Normalize();
        EXPECT_FLOAT_EQ(Video->GetFPS(), Case.Expected) << Case.Times.size() << " frames";
        EXPECT_EQ(Video->GetFrame(0)->GetTimeCreate(), 0u);
        EXPECT_EQ(Video->GetFrame(Video->Count() - 1)->GetTimeCreate(),
                  Case.Times.back() - Case.Times.front());
    }
}

TEST(VideoTest, EmptyVideoRefusesNormalizeHooksAndFrames) {
    auto Video = MakeInterfaced<TVideo>(30.0f, 200, 100, QStringLiteral("/nonexistent/video"));
    EXPECT_ANY_THROW(Video->Normalize());
    EXPECT_ANY_THROW(Video->RegisterHook(1, {}, hmKeyDown, 65));
    EXPECT_ANY_THROW(Video->GetFrame(0));
    EXPECT_ANY_THROW(Video->MakeVideo(vfMP4, QStringLiteral("/nonexistent/x.mp4")));
}

TEST(VideoTest, AccelerateTurnsTheSoundOffAndNeverOn) {
    const TVideoPtr Video = MakeVideo({0});
    Video->SetWithAudio(true);
    Video->SetAccelerate(1.0f);
    EXPECT_TRUE(Video->GetWithAudio());
    Video->SetAccelerate(2.0f);
    EXPECT_FALSE(Video->GetWithAudio());
    Video->SetAccelerate(1.0f);
    EXPECT_FALSE(Video->GetWithAudio());
}

struct TJobCase {
    const char* Name;
    int Format;
    std::vector<std::uint32_t> Times;
    float Accelerate;
    bool WithAudio;
    int PosStart;
    QStringList Expected; // format, rate, sound, sound start
};

class EncodeJobTest : public testing::TestWithParam<TJobCase> {};

TEST_P(EncodeJobTest, Arguments) {
    const TJobCase& Case = GetParam();
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    QFile Wav(Folder.filePath(QStringLiteral("audio.wav")));
    ASSERT_TRUE(Wav.open(QIODevice::WriteOnly));
    Wav.close();
    const TVideoPtr Video = MakeVideo(Case.Times, {}, Folder.path());
    Video->SetWithAudio(Case.WithAudio);
    Video->SetAccelerate(Case.Accelerate);
    Video->SetPosStart(Case.PosStart);
    const auto Job = Video->EncodeJob(Case.Format, QStringLiteral("/out/a \"b\" $c;d.x"));
    if (Case.Expected.isEmpty()) {
        EXPECT_FALSE(Job.has_value());
        return;
    }
    ASSERT_TRUE(Job.has_value());
    const QString Base = Folder.path() + QLatin1Char('/');
    const QStringList Expected{Case.Expected[0],
                               Case.Expected[1],
                               Base + QStringLiteral("%010d.bmp"),
                               QStringLiteral("/out/a \"b\" $c;d.x"),
                               Case.Expected[2].isEmpty() ? QString() : Base + Case.Expected[2],
                               Case.Expected[3],
                               QString()};
    EXPECT_EQ(Job->Arguments(), Expected);
}

std::vector<std::uint32_t> WithFrame50At12345() {
    std::vector<std::uint32_t> Times = Every(40, 60);
    for (std::size_t I = 50; I < Times.size(); ++I)
        Times[I] = 12345 + std::uint32_t(I - 50) * 40;
    return Times;
}

INSTANTIATE_TEST_SUITE_P(
    Video, EncodeJobTest,
    testing::Values(
        TJobCase{"Mp4", vfMP4, {0, 30, 60, 90}, 1.0f, false, 0, {"mp4", "33.333", "", ""}},
        TJobCase{"Mov", vfMOV, {0, 30, 60, 90}, 1.0f, false, 0, {"mov", "33.333", "", ""}},
        TJobCase{"GifWholeRate", vfGIF, {0, 30, 60, 90}, 1.0f, false, 0, {"gif", "33", "", ""}},
        TJobCase{
            "GifSlowKeepsAPositiveRate", vfGIF, {0, 1000, 2000}, 0.4f, false, 0, {"gif", "0.400", "", ""}},
        TJobCase{"GifHalfRoundsToOne", vfGIF, {0, 1000, 2000}, 0.5f, false, 0, {"gif", "1", "", ""}},
        TJobCase{"MkvDoubleSpeedDropsSound", vfMKV, {0, 40, 80}, 2.0f, true, 0, {"mkv", "50.000", "", ""}},
        TJobCase{"FlvWithSound", vfFLV, {0, 40, 80}, 1.0f, true, 0, {"flv", "25.000", "audio.wav", ""}},
        TJobCase{"SoundCutAtTheStartInMilliseconds",
                 vfMP4,
                 WithFrame50At12345(),
                 1.0f,
                 true,
                 50,
                 {"mp4", "4.644", "audio.wav", "12.345"}},
        TJobCase{"UnknownFormat", 5, {0, 40}, 1.0f, false, 0, {}}),
    [](const auto& AInfo) { return std::string(AInfo.param.Name); });

// ---- frame records

QImage Solid(int AWidth, int AHeight, QRgb AColor) {
    QImage Image(AWidth, AHeight, QImage::Format_RGB32);
    Image.fill(AColor);
    return Image;
}

TEST(FrameRecordTest, TornOrDamagedRecordsGiveNoPicture) {
    QTemporaryDir Folder;
    const QString Name = Folder.filePath(QStringLiteral("frames.dat"));
    const QByteArray First = EncodeFrameRecord({EncodeBmp32(Solid(20, 10, 0xFF102030)), QByteArray()});
    const QByteArray Second = EncodeFrameRecord(
        {EncodeFramePng(Solid(20, 10, 0xFF405060)), EncodeFramePng(Solid(4, 4, 0xFFFF0000))});
    auto Write = [&Name](const QByteArray& AData) {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
        File.write(AData);
    };
    Write(First + Second);
    {
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        const auto A = ReadFrameRecord(File, 0, 20, 10);
        const auto B = ReadFrameRecord(File, First.size(), 20, 10);
        ASSERT_TRUE(A && B);
        EXPECT_TRUE(A->Cursor.isEmpty());
        EXPECT_EQ(DecodeFramePicture(A->Picture).pixel(3, 7), 0xFF102030u);
        EXPECT_EQ(DecodeFramePicture(B->Picture).pixel(19, 0), 0xFF405060u);
        EXPECT_EQ(DecodeFramePicture(B->Cursor).pixel(1, 1), 0xFFFF0000u);
    }
    for (int Cut = 0; Cut < Second.size(); ++Cut) {
        Write(First + Second.left(Cut));
        QFile File(Name);
        ASSERT_TRUE(File.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ReadFrameRecord(File, First.size(), 20, 10)) << "cut at " << Cut;
        ASSERT_TRUE(ReadFrameRecord(File, 0, 20, 10));
    }
    auto Damaged = [&](int AAt, const QByteArray& ABytes) {
        QByteArray Data = First;
        Data.replace(AAt, ABytes.size(), ABytes);
        Write(Data);
        QFile File(Name);
        EXPECT_TRUE(File.open(QIODevice::ReadOnly));
        return ReadFrameRecord(File, 0, 20, 10).has_value();
    };
    EXPECT_FALSE(Damaged(0, QByteArray(8, '\xFF')));                     // N1 = -1
    EXPECT_FALSE(Damaged(0, QByteArray::fromHex("00000000000000ff")));   // past the end
    EXPECT_FALSE(Damaged(int(First.size()) - 1, QByteArray(1, '\x07'))); // flag 7
    Write(First.left(First.size() - 1) + QByteArray(1, '\x01') + QByteArray::fromHex("ffffffffffffff7f"));
    QFile File(Name);
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ReadFrameRecord(File, 0, 20, 10)); // N2 huge
}

// Pictures whose rows differ in ways that make a PNG writer pick every row filter, and odd widths for the
// BMP row padding.
std::vector<QImage> CodecPictures() {
    QImage Noise(37, 23, QImage::Format_RGB32);
    std::uint32_t Seed = 12345;
    for (int Y = 0; Y < Noise.height(); ++Y)
        for (int X = 0; X < Noise.width(); ++X) {
            Seed = Seed * 1103515245u + 12345u;
            // Smooth runs, steps and noise side by side.
            const int Smooth = (X * 7 + Y * 3) & 0xFF;
            Noise.setPixel(X, Y,
                           Y % 3 == 0 ? qRgb(Smooth, 255 - Smooth, Y * 11)
                                      : qRgb(int(Seed >> 24), Smooth, int(Seed >> 16) & 0xFF));
        }
    QImage Gradient(64, 5, QImage::Format_RGB32);
    for (int Y = 0; Y < Gradient.height(); ++Y)
        for (int X = 0; X < Gradient.width(); ++X)
            Gradient.setPixel(X, Y, qRgb(X * 4, Y * 50, 255 - X * 4));
    return {Noise, Gradient, Solid(1, 1, 0xFF336699), Solid(5, 3, 0xFFABCDEF)};
}

TEST(FrameCodecTest, PicturesComeBackAsTheyWere) {
    for (const QImage& Picture : CodecPictures()) {
        SCOPED_TRACE(testing::Message() << Picture.width() << "x" << Picture.height());
        // Qt's own PNG writer chooses the row filters; the direct decoder must undo each of them.
        QByteArray QtPng;
        {
            QBuffer Buffer(&QtPng);
            Buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(Picture.save(&Buffer, "PNG", 0));
        }
        EXPECT_EQ(DecodeFramePicture(QtPng).convertToFormat(QImage::Format_RGB32), Picture);
        EXPECT_EQ(DecodeFramePicture(EncodeFramePng(Picture)), Picture);
        EXPECT_EQ(DecodeFramePicture(EncodeBmp32(Picture)), Picture);
        // The encoder's frames go through Qt's BMP reader here, as they go through the encoder's.
        QImage Prepared;
        ASSERT_TRUE(Prepared.loadFromData(EncodeBmp24(Picture), "BMP"));
        EXPECT_EQ(Prepared.convertToFormat(QImage::Format_RGB32), Picture);
    }
    // A damaged PNG of our own kind gives no picture or another one, never a read past its rows.
    QByteArray Damaged = EncodeFramePng(CodecPictures().front());
    Damaged[Damaged.size() / 2] = char(Damaged[Damaged.size() / 2] ^ 0x55);
    const QImage Decoded = DecodeFramePicture(Damaged);
    EXPECT_TRUE(Decoded.isNull() || Decoded != CodecPictures().front());
}

// A screen-like picture: flat areas with runs longer than one repeat can hold, a noisy block and thin
// lines, over five bands of rows (the last one short).
QImage ScreenLike() {
    QImage Picture(300, 70, QImage::Format_RGB32);
    Picture.fill(qRgb(240, 240, 240));
    std::uint32_t Seed = 99;
    for (int Y = 20; Y < 50; ++Y)
        for (int X = 120; X < 200; ++X) {
            Seed = Seed * 1103515245u + 12345u;
            Picture.setPixel(X, Y, Seed >> 8);
        }
    for (int Y = 0; Y < Picture.height(); Y += 7)
        for (int X = 0; X < Picture.width(); ++X)
            Picture.setPixel(X, Y, qRgb(X % 256, 30, 200));
    return Picture;
}

QImage Changed(QImage APicture, int AX, int AY) {
    APicture.setPixel(AX, AY, qRgb(1, 2, 3));
    return APicture;
}

// One encoder codes a sequence of frames, copying the bands that did not change from the frame before:
// every frame must read back as itself, through our decoder and Qt's.
TEST(FramePngEncoderTest, EveryFrameReadsBackAndUnchangedBandsAreCopied) {
    struct TStep {
        const char* Name;
        QImage Picture;
        int Reused; // bands copied from the frame before; -1: not checked
        bool Quick = false;
    };
    const QImage Screen = ScreenLike();
    std::vector<TStep> Steps;
    for (const QImage& Picture : CodecPictures())
        Steps.push_back({"codec picture", Picture, -1});
    Steps.push_back({"new size", Screen, 0});
    Steps.push_back({"the same again", Screen, 5});
    // Row 31 ends band 1; row 32 is filtered against it, so band 2 changes too.
    Steps.push_back({"last row of a band", Changed(Screen, 299, 31), 3});
    Steps.push_back({"back", Screen, 3});
    // Row 14 changes how row 15 is filtered, but not row 16: band 1 is copied after a band that changed.
    Steps.push_back({"two rows above a band", Changed(Screen, 0, 14), 4});
    // Band 0 goes back as it was; bands 1 and 2 change.
    Steps.push_back({"noise moved", Changed(Changed(Screen, 150, 25), 151, 45), 2});
    // A writer behind: the changed bands (1, 2 and 4) go uncompressed, and are coded at the next ordinary
    // frame.
    Steps.push_back({"quick", Changed(Screen, 10, 66), 2, true});
    Steps.push_back({"quick, unchanged", Changed(Screen, 10, 66), 5, true});
    Steps.push_back({"stored bands coded", Changed(Screen, 10, 66), 2});
    Steps.push_back({"coded band copied", Changed(Screen, 10, 66), 5});
    QImage Black(300, 70, QImage::Format_RGB32);
    Black.fill(Qt::black);
    Steps.push_back({"all new", Black, 0});
    Steps.push_back({"all new, quick", Screen, 0, true});
    // A band of more than 64 KiB is stored in several blocks.
    Steps.push_back({"wide, quick", ScreenLike().scaled(2300, 20), 0, true});
    TFramePngEncoder Encoder;
    for (const TStep& Step : Steps) {
        SCOPED_TRACE(Step.Name);
        const QByteArray Png = Encoder.Encode(Step.Picture, Step.Quick);
        if (Step.Reused >= 0) {
            EXPECT_EQ(Encoder.ReusedBands(), Step.Reused);
        }
        EXPECT_EQ(DecodeFramePicture(Png), Step.Picture);
        QImage ByQt;
        ASSERT_TRUE(ByQt.loadFromData(Png, "PNG"));
        EXPECT_EQ(ByQt.convertToFormat(QImage::Format_RGB32), Step.Picture);
    }
}

// A frame grabbed into shared memory keeps the server's pad byte where alpha goes (0 on most servers):
// both stored forms must still read back opaque.
TEST(FrameCodecTest, APadByteInThePictureIsStoredOpaque) {
    std::vector<std::uint32_t> Pixels(6 * 4);
    for (std::size_t I = 0; I < Pixels.size(); ++I)
        Pixels[I] = std::uint32_t(I * 0x0A0B0C) & 0x00FFFFFFu;
    const QImage Grabbed(reinterpret_cast<const uchar*>(Pixels.data()), 6, 4, 6 * 4, QImage::Format_RGB32);
    for (const QByteArray& Stored : {EncodeFramePng(Grabbed), EncodeBmp32(Grabbed)}) {
        SCOPED_TRACE(Stored.left(2).toStdString());
        const QImage Back = DecodeFramePicture(Stored);
        ASSERT_EQ(Back.size(), Grabbed.size());
        for (int Y = 0; Y < Back.height(); ++Y)
            for (int X = 0; X < Back.width(); ++X)
                ASSERT_EQ(reinterpret_cast<const QRgb*>(Back.constScanLine(Y))[X],
                          0xFF000000u | Pixels[std::size_t(Y * 6 + X)])
                    << X << "," << Y;
    }
}

// ---- GIF

// Three images on an 8 x 6 screen, shown for 100, 200 and 300 ms: red everywhere; a green 4 x 3 at (2, 2);
// a blue 3 x 2 at (5, 4) whose top-left pixel is transparent.
const unsigned char ThreeImageGif[] = {
    0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x08, 0x00, 0x06, 0x00, 0xf0, 0x00, 0x00, 0xff, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x21, 0xf9, 0x04, 0x04, 0x0a, 0x00, 0x00, 0x00, 0x21, 0xff, 0x0b, 0x4e, 0x45,
    0x54, 0x53, 0x43, 0x41, 0x50, 0x45, 0x32, 0x2e, 0x30, 0x03, 0x01, 0x00, 0x00, 0x00, 0x2c, 0x00,
    0x00, 0x00, 0x00, 0x08, 0x00, 0x06, 0x00, 0x00, 0x02, 0x06, 0x84, 0x8f, 0xa9, 0xcb, 0x7d, 0x05,
    0x00, 0x21, 0xf9, 0x04, 0x04, 0x14, 0x00, 0x00, 0x00, 0x2c, 0x02, 0x00, 0x02, 0x00, 0x04, 0x00,
    0x03, 0x00, 0x80, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0x84, 0x8f, 0x56, 0x00, 0x21,
    0xf9, 0x04, 0x05, 0x1e, 0x00, 0x01, 0x00, 0x2c, 0x05, 0x00, 0x04, 0x00, 0x03, 0x00, 0x02, 0x00,
    0x80, 0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x02, 0x03, 0x0c, 0x7e, 0x05, 0x00, 0x3b};

TEST(VideoGifTest, ImagesBecomeFramesDrawnOverTheOnesBefore) {
    QTemporaryDir Folder;
    const QString Gif = Folder.filePath(QStringLiteral("three.gif"));
    {
        QFile File(Gif);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(reinterpret_cast<const char*>(ThreeImageGif), sizeof(ThreeImageGif));
    }
    // A video that held other frames of another size: they give way to the GIF's.
    const TVideoPtr Video = MakeVideo({0, 40}, {}, Folder.filePath(QStringLiteral("video")));
    Video->FillFromGif(Gif, false);
    ASSERT_EQ(Video->Count(), 3);
    EXPECT_EQ(Video->GetWidth(), 8);
    EXPECT_EQ(Video->GetHeight(), 6);
    const struct {
        std::uint32_t Time;
        std::vector<std::pair<QPoint, QRgb>> Pixels;
    } Expected[] = {
        {0, {{{0, 0}, 0xFFFF0000}, {{3, 3}, 0xFFFF0000}}},
        {100, {{{0, 0}, 0xFFFF0000}, {{3, 3}, 0xFF00FF00}, {{5, 4}, 0xFF00FF00}}},
        // The transparent pixel shows the green beneath it.
        {300, {{{0, 0}, 0xFFFF0000}, {{3, 3}, 0xFF00FF00}, {{5, 4}, 0xFF00FF00}, {{6, 4}, 0xFF0000FF}}},
    };
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Video->GetFrame(I)->GetTimeCreate(), Expected[I].Time);
        const QImage Frame = Video->GetFrame(I)->MakeFrameBmp(false, false, false);
        ASSERT_EQ(Frame.size(), QSize(8, 6));
        for (const auto& [At, Colour] : Expected[I].Pixels)
            EXPECT_EQ(Frame.pixel(At), Colour) << At.x() << "," << At.y();
    }
    // Frames 100 and 200 ms apart: two intervals over 300 ms.
    EXPECT_NEAR(Video->GetFPS(), 2 * 1000.0 / 300, 0.01);
}

TEST(VideoGifTest, MissingFileLeavesTheVideoAlone) {
    QTemporaryDir Folder;
    const TVideoPtr Video = MakeVideo({0, 40}, {}, Folder.filePath(QStringLiteral("video")));
    Video->FillFromGif(Folder.filePath(QStringLiteral("missing.gif")), false);
    EXPECT_EQ(Video->Count(), 2);
}

// ---- composition

constexpr QRgb Background = 0xFF000040;

class ComposeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FVideo = MakeInterfaced<TVideo>(30.0f, 200, 100, FFolder.path());
        FData = FFolder.filePath(QStringLiteral("frames.dat"));
        QImage Cursor(8, 8, QImage::Format_ARGB32);
        Cursor.fill(0xFFFF0000);
        QByteArray CursorPng;
        {
            QBuffer Buffer(&CursorPng);
            Buffer.open(QIODevice::WriteOnly);
            Cursor.save(&Buffer, "PNG");
        }
        QFile File(FData);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        File.write(EncodeFrameRecord({EncodeFramePng(Solid(200, 100, Background)), CursorPng}));
        File.close();
        FVideo->AddDataFile(FData);
    }

    // One frame with the pointer at (100, 50), the cursor's hot spot (2, 2), and these key states.
    QImage Compose(const std::vector<std::pair<int, std::uint32_t>>& AKeys, bool AMouse, bool ACursor,
                   bool ACaps) {
        FVideo->Clear();
        auto Frame = FVideo->AddFrame(0, QPointF(100, 50), QPoint(2, 2), 1.0);
        Frame->SetDataFile(FData, 0);
        for (const auto& [Code, Message] : AKeys)
            FVideo->RegisterHook(1, QPointF(100, 50), Message, std::uint32_t(Code));
        FVideo->Normalize();
        return Frame->MakeFrameBmp(AMouse, ACursor, ACaps);
    }

    QTemporaryDir FFolder;
    TVideoPtr FVideo;
    QString FData;
};

bool IsCapWhite(QRgb APixel) {
    return qRed(APixel) > 230 && qGreen(APixel) > 230 && qBlue(APixel) > 230;
}

TEST_F(ComposeTest, CursorHaloAndRing) {
    const QImage Plain = Compose({}, false, false, false);
    ASSERT_FALSE(Plain.isNull());
    EXPECT_EQ(Plain.pixel(99, 49), Background);
    const QImage Cursor = Compose({}, false, true, false);
    EXPECT_EQ(Cursor.pixel(98, 48), 0xFFFF0000u); // top-left at pointer − hot spot
    EXPECT_EQ(Cursor.pixel(97, 47), Background);
    const QImage Halo = Compose({}, true, false, false);
    const QRgb Centre = Halo.pixel(100, 50);
    EXPECT_NEAR(qRed(Centre), 128, 3);
    EXPECT_NEAR(qGreen(Centre), 128, 3);
    EXPECT_NEAR(qBlue(Centre), 32, 3);
    EXPECT_EQ(Halo.pixel(100, 50 - 32), Background);
    EXPECT_EQ(Halo.pixel(100 - 32, 50), Background);
}

TEST_F(ComposeTest, RingColourFollowsTheButton) {
    struct TCase {
        std::vector<std::pair<int, std::uint32_t>> Keys;
        QRgb Ring;
    };
    // Left before middle before right; at most one ring.
    const TCase Cases[] = {
        {{{VkLButton, hmLButtonDown}}, 0xFFFF0000},
        {{{VkMButton, hmMButtonDown}}, 0xFF008000},
        {{{VkRButton, hmRButtonDown}}, 0xFF000080},
        {{{VkLButton, hmLButtonDown}, {VkRButton, hmRButtonDown}}, 0xFFFF0000},
        {{{VkMButton, hmMButtonDown}, {VkRButton, hmRButtonDown}}, 0xFF008000},
    };
    const QRgb Halo = Compose({}, true, false, false).pixel(102, 50);
    for (const TCase& Case : Cases) {
        // Only the click frame exists: state 4, so radius 2 at opacity 0.9 over the halo.
        const QRgb Pixel = Compose(Case.Keys, true, false, false).pixel(102, 50);
        EXPECT_NEAR(qRed(Pixel), 0.9 * qRed(Case.Ring) + 0.1 * qRed(Halo), 6) << std::hex << Case.Ring;
        EXPECT_NEAR(qGreen(Pixel), 0.9 * qGreen(Case.Ring) + 0.1 * qGreen(Halo), 6) << std::hex << Case.Ring;
        EXPECT_NEAR(qBlue(Pixel), 0.9 * qBlue(Case.Ring) + 0.1 * qBlue(Halo), 6) << std::hex << Case.Ring;
    }
}

TEST_F(ComposeTest, KeyCapsAlongTheBottom) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<int, std::uint32_t>> Keys;
        std::vector<int> WhiteX; // x of a cap body pixel on row 72
        std::vector<int> EmptyX; // background on row 80
    };
    const TCase Cases[] = {
        {"NoKeys", {}, {}, {8, 20, 45}},
        {"Ctrl", {{162, hmKeyDown}}, {8, 36}, {0, 42}},
        {"AAloneShowsNothing", {{65, hmKeyDown}}, {}, {8, 20}},
        // Skipped caps move nothing: "A" follows "Ctrl" at once; small caps are 31 wide.
        {"CtrlAndA", {{162, hmKeyDown}, {65, hmKeyDown}}, {8, 48, 66}, {41, 74}},
        {"F1", {{112, hmKeyDown}}, {8, 26}, {0, 33}},
        {"LeftArrowAsPercent", {{37, hmKeyDown}}, {8}, {33}},
        {"PrintScreenEitherCode", {{44, hmKeyDown}}, {8, 36}, {42}},
        {"WinReleasedShowsWinTwice", {{91, hmKeyUp}}, {8, 50, 76}, {83}},
    };
    for (const TCase& Case : Cases) {
        const QImage Frame = Compose(Case.Keys, false, false, true);
        for (const int X : Case.WhiteX)
            EXPECT_TRUE(IsCapWhite(Frame.pixel(X, 72))) << Case.Name << " x " << X;
        for (const int X : Case.EmptyX)
            EXPECT_EQ(Frame.pixel(X, 80), Background) << Case.Name << " x " << X;
        // Caps end one pixel above the bottom edge.
        EXPECT_EQ(Frame.pixel(5, 99), Background) << Case.Name;
    }
}

TEST_F(ComposeTest, MouseButtonPictureAmongTheCaps) {
    const QImage Frame = Compose({{VkLButton, hmLButtonDown}}, false, false, true);
    // The click frame has state 4: the 19 × 27 mouse sits first in the row.
    EXPECT_NE(Frame.pixel(10, 90), Background);
    EXPECT_EQ(Frame.pixel(22, 90), Background);
}

TEST_F(ComposeTest, UnregisteredDataFileGivesNoPicture) {
    auto Frame = FVideo->AddFrame(0, QPointF(1, 1), QPoint(), 1.0);
    Frame->SetDataFile(FFolder.filePath(QStringLiteral("other.dat")), 0);
    EXPECT_TRUE(Frame->MakeFrameBmp(true, true, true).isNull());
}

TEST(VideoFolderTest, OnlyARecordingFolderGoesWithItsVideo) {
    QTemporaryDir Root;
    TVideo::TempRoot() = Root.path();
    const QString Recording = Root.filePath(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    const QString Foreign = Root.filePath(QStringLiteral("keep-me"));
    const QString Nested = Root.filePath(QStringLiteral("x/0123456789ABCDEF0123456789ABCDEE"));
    for (const QString& Folder : {Recording, Foreign, Nested}) {
        ASSERT_TRUE(QDir().mkpath(Folder));
        auto Video = MakeInterfaced<TVideo>(30.0f, 10, 10, Folder);
        Video->AddFrame(0, {}, {}, 1.0);
    }
    EXPECT_FALSE(QFileInfo::exists(Recording));
    EXPECT_TRUE(QFileInfo::exists(Foreign));
    EXPECT_TRUE(QFileInfo::exists(Nested));
    TVideo::TempRoot().clear();
}

} // namespace
} // namespace pxh

namespace pxh {
namespace {

TEST(RecordCommandLineTest, ParsesWhatScriptsWrite) {
    struct TCase {
        QStringList Arguments;
        const char* Error; // empty: accepted
    };
    const TCase Cases[] = {
        {{"--record", "full", "--seconds", "3", "--output", "a.mp4"}, ""},
        {{"--record", "10,20,300,200", "--seconds", "1.5", "--fps", "60", "--format", "GIF", "--cursor",
          "--upload"},
         ""},
        {{"--record", "-5,0,100,100", "--seconds", "2", "--audio", "--format", "mkv", "--output", "x"}, ""},
        {{"--record", "--seconds", "3", "--output", "a.mp4"}, "full or X,Y,W,H"},
        {{"--record", "1,2,0,5", "--seconds", "3", "--output", "a.mp4"}, "positive size"},
        {{"--record", "full", "--output", "a.mp4"}, "--seconds"},
        {{"--record", "full", "--seconds", "0", "--output", "a.mp4"}, "positive number"},
        {{"--record", "full", "--seconds", "3", "--fps", "500", "--output", "a.mp4"}, "1 to 120"},
        {{"--record", "full", "--seconds", "3", "--format", "avi", "--output", "a"},
         "mp4, mov, gif, mkv or flv"},
        {{"--record", "full", "--seconds", "3"}, "either --output FILE or --upload"},
        {{"--record", "full", "--seconds", "3", "--output", "a", "--upload"},
         "either --output FILE or --upload"},
        {{"--record", "full", "--seconds", "3", "--format", "gif", "--audio", "--upload"}, "no sound"},
        {{"--record", "full", "--seconds", "3", "--upload", "extra"}, "does not take extra"},
    };
    for (const TCase& Case : Cases) {
        ASSERT_TRUE(IsRecordCommand(Case.Arguments));
        const TRecordCommand Command = ParseRecordCommand(Case.Arguments);
        if (*Case.Error == '\0')
            EXPECT_TRUE(Command.Error.isEmpty()) << Command.Error.toStdString();
        else
            EXPECT_TRUE(Command.Error.contains(QLatin1String(Case.Error)))
                << Case.Arguments.join(' ').toStdString() << ": " << Command.Error.toStdString();
    }
    const TRecordCommand Area = ParseRecordCommand(Cases[1].Arguments);
    EXPECT_EQ(Area.Area, QRect(10, 20, 300, 200));
    EXPECT_FALSE(Area.Full);
    EXPECT_EQ(Area.FPS, 60);
    EXPECT_EQ(Area.Format, vfGIF);
    EXPECT_TRUE(Area.Cursor && Area.Upload);
    EXPECT_FALSE(IsRecordCommand({"--", "--record"}));
    EXPECT_FALSE(IsRecordCommand({"--upload", "a.png"}));
}

} // namespace
} // namespace pxh
