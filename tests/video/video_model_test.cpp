// The video model: display states, the measured rate, encoder arguments, frame records and composition.
#include "video/frame_codec.h"
#include "video/frame_png_encoder.h"
#include "video/make_operation.h"
#include "video/record_command.h"
#include "video/video.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace pxh {
namespace {

// One hook for MakeVideo: registered just after frame Frame is added, with this message and this
// key or button code.
struct TEvent {
    int Frame;
    std::uint32_t Message;
    std::uint32_t Code;
};

// A video of frames at ATimes; events are registered while their frame is the newest, as recording does.
TVideoPtr MakeVideo(const std::vector<std::uint32_t>& ATimes, const std::vector<TEvent>& AEvents = {},
                    const QString& AFolder = QStringLiteral("/nonexistent/video"),
                    QPointF AMouse = {10, 20}) {
    // 30 is the rate the rate tests expect back when the frames give nothing to measure.
    auto video = MakeInterfaced<TVideo>(30.0f, 200, 100, AFolder, TVideoPlaces{});
    for (std::size_t i = 0; i < ATimes.size(); ++i) {
        // Times shift by 1000 so the first frame is not at 0, which the relative-time test relies
        // on. The pointer moves one pixel a frame, and each hook comes 1 ms after its frame.
        video->AddFrame(ATimes[i] + 1000, AMouse + QPointF(double(i), 0), QPoint(), 1.0);
        for (const TEvent& event : AEvents)
            if (event.Frame == int(i))
                video->RegisterHook(ATimes[i] + 1001, AMouse, event.Message, event.Code);
    }
    return video;
}

// Evenly spaced times from 0: Every(100, 3) gives 0, 100 and 200.
std::vector<std::uint32_t> Every(std::uint32_t AStep, int ACount) {
    std::vector<std::uint32_t> times;
    for (int i = 0; i < ACount; ++i)
        times.push_back(std::uint32_t(i) * AStep);
    return times;
}

struct THookCase {
    const char* Name;
    std::vector<std::uint32_t> Times;
    std::vector<TEvent> Events;
    // The key or button whose state is read from every frame.
    std::uint32_t Code;
    std::vector<int> Expected; // state per frame
};

class ProcessHooksTest : public testing::TestWithParam<THookCase> {};

TEST_P(ProcessHooksTest, StatesPerFrame) {
    const THookCase& testCase = GetParam();
    const TVideoPtr video = MakeVideo(testCase.Times, testCase.Events);
    // Normalize turns the registered hooks into key states for each frame.
    video->Normalize();
    std::vector<int> states;
    for (int i = 0; i < video->Count(); ++i)
        states.push_back(video->Item(i)->KeyState(int(testCase.Code)));
    EXPECT_EQ(states, testCase.Expected);
    // A second normalisation keeps the derived states.
    video->Normalize();
    for (int i = 0; i < video->Count(); ++i)
        EXPECT_EQ(video->Item(i)->KeyState(int(testCase.Code)), testCase.Expected[std::size_t(i)])
            << "frame " << i;
}

// In the click cases the state starts at 4 and grows by 60 divided by the number of frames within
// 500 ms of the click. RightClick, at 250 ms steps, has 2 such frames, so it gives 4 then 34. A
// press frame has state 1 and the held frames after it 2. A release after a long hold marks its
// frame 255, while a short tap stays 2 for a while and then drops to 0.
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

// The pointer moves 10 px a frame, but the click is registered at (20, 10). After Normalize, frame
// 1 and the four frames after it, all within 500 ms of the click, show the click's position. Frame
// 0, before the click, keeps its own.
TEST(VideoTest, ClickFramesCarryTheClickPosition) {
    auto video =
        MakeInterfaced<TVideo>(30.0f, 200, 100, QStringLiteral("/nonexistent/video"), TVideoPlaces{});
    for (int i = 0; i < 6; ++i) {
        video->AddFrame(std::uint32_t(i * 100), QPointF(10 + i * 10, 10), QPoint(), 1.0);
        if (i == 1)
            video->RegisterHook(101, QPointF(20, 10), hmLButtonDown, VkLButton);
    }
    video->Normalize();
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(video->Item(i)->MousePos(), QPointF(20, 10)) << "frame " << i;
    EXPECT_EQ(video->Item(0)->MousePos(), QPointF(10, 10));
}

// The rate is intervals over the span. {0, 40, 80, 120} has 3 intervals in 120 ms, giving 25. 51
// frames 20 ms apart have 50 intervals in 1000 ms, giving 50. One frame, or a span of 0, gives
// nothing to measure and leaves 30.
TEST(VideoTest, MeasuredRateAndTimesRelativeToTheFirstFrame) {
    struct TCase {
        std::vector<std::uint32_t> Times;
        float Expected;
    };
    const TCase cases[] = {{{0, 40, 80, 120}, 25.0f},
                           {{0, 1000}, 1.0f},
                           {{0}, 30.0f},
                           {{5, 5, 5}, 30.0f},
                           {Every(20, 51), 50.0f}};
    for (const TCase& testCase : cases) {
        const TVideoPtr video = MakeVideo(testCase.Times);
        video->Normalize();
        EXPECT_FLOAT_EQ(video->GetFPS(), testCase.Expected) << testCase.Times.size() << " frames";
        // After Normalize the first frame sits at 0 and the last at the span, whatever shift
        // MakeVideo added.
        EXPECT_EQ(video->GetFrame(0)->GetTimeCreate(), 0u);
        EXPECT_EQ(video->GetFrame(video->Count() - 1)->GetTimeCreate(),
                  testCase.Times.back() - testCase.Times.front());
    }
}

// With no frames, each of these throws instead of working on an empty list.
TEST(VideoTest, EmptyVideoRefusesNormalizeHooksAndFrames) {
    auto video =
        MakeInterfaced<TVideo>(30.0f, 200, 100, QStringLiteral("/nonexistent/video"), TVideoPlaces{});
    EXPECT_ANY_THROW(video->Normalize());
    EXPECT_ANY_THROW(video->RegisterHook(1, {}, hmKeyDown, 65));
    EXPECT_ANY_THROW(video->GetFrame(0));
    EXPECT_ANY_THROW(video->MakeVideo(vfMP4, QStringLiteral("/nonexistent/x.mp4")));
}

// Sound turned on at rate 1 stays on; any other rate turns it off, and going back to 1 leaves it
// off.
TEST(VideoTest, AccelerateTurnsTheSoundOffAndNeverOn) {
    const TVideoPtr video = MakeVideo({0});
    video->SetWithAudio(true);
    video->SetAccelerate(1.0f);
    EXPECT_TRUE(video->GetWithAudio());
    video->SetAccelerate(2.0f);
    EXPECT_FALSE(video->GetWithAudio());
    video->SetAccelerate(1.0f);
    EXPECT_FALSE(video->GetWithAudio());
}

struct TJobCase {
    const char* Name;
    int Format;
    std::vector<std::uint32_t> Times;
    // The speed factor given to SetAccelerate.
    float Accelerate;
    bool WithAudio;
    // The frame index given to SetPosStart; the sound start comes from that frame's time.
    int PosStart;
    QStringList Expected; // format, rate, sound, sound start
};

class EncodeJobTest : public testing::TestWithParam<TJobCase> {};

TEST_P(EncodeJobTest, Arguments) {
    const TJobCase& testCase = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An empty audio.wav in the video's folder; the cases with sound expect it as the sound
    // argument.
    QFile wav(folder.filePath(QStringLiteral("audio.wav")));
    ASSERT_TRUE(wav.open(QIODevice::WriteOnly));
    wav.close();
    const TVideoPtr video = MakeVideo(testCase.Times, {}, folder.path());
    video->SetWithAudio(testCase.WithAudio);
    video->SetAccelerate(testCase.Accelerate);
    video->SetPosStart(testCase.PosStart);
    // The output name holds quotes, a dollar sign and a semicolon, and must come back as one
    // unchanged argument.
    const auto job = video->EncodeJob(testCase.Format, QStringLiteral("/out/a \"b\" $c;d.x"));
    // An empty Expected list means EncodeJob makes no job for this format.
    if (testCase.Expected.isEmpty()) {
        EXPECT_FALSE(job.has_value());
        return;
    }
    ASSERT_TRUE(job.has_value());
    const QString base = folder.path() + QLatin1Char('/');
    // Argument order: format, rate, the numbered frame files in the video folder, output, sound
    // file or empty, sound start, then an empty last entry.
    const QStringList expected{testCase.Expected[0],
                               testCase.Expected[1],
                               base + QStringLiteral("%010d.bmp"),
                               QStringLiteral("/out/a \"b\" $c;d.x"),
                               testCase.Expected[2].isEmpty() ? QString() : base + testCase.Expected[2],
                               testCase.Expected[3],
                               QString()};
    EXPECT_EQ(job->Arguments(), expected);
}

// Frames 0 to 49 come every 40 ms (0 … 1960); then frame 50 jumps to 12345 ms, and the rest follow
// 40 ms apart up to 12705.
std::vector<std::uint32_t> WithFrame50At12345() {
    std::vector<std::uint32_t> times = Every(40, 60);
    for (std::size_t i = 50; i < times.size(); ++i)
        times[i] = 12345 + std::uint32_t(i - 50) * 40;
    return times;
}

// Rates come from the frame times. {0, 30, 60, 90} is 3 intervals in 90 ms: 33.333 to three
// decimals, but a whole 33 for GIF. One frame a second at speed 0.4 stays 0.400 for GIF instead of
// rounding to 0, and at 0.5 it rounds to 1. Double speed turns 25 into 50.000 and drops the sound.
// The gap case has 59 intervals over 12705 ms, giving 4.644, and its sound starts at frame 50's
// 12.345 s.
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
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(AColor);
    return image;
}

// Two records back to back: the first is a 32-bit BMP with no cursor, the second a PNG picture
// with a PNG cursor. The second is read at first.size() as its offset.
TEST(FrameRecordTest, TornOrDamagedRecordsGiveNoPicture) {
    QTemporaryDir folder;
    const QString name = folder.filePath(QStringLiteral("frames.dat"));
    const QByteArray first = EncodeFrameRecord({EncodeBmp32(Solid(20, 10, 0xFF102030)), QByteArray()});
    const QByteArray second = EncodeFrameRecord(
        {EncodeFramePng(Solid(20, 10, 0xFF405060)), EncodeFramePng(Solid(4, 4, 0xFFFF0000))});
    // Truncate makes each write replace the whole file; an ASSERT inside the lambda returns only
    // from the lambda.
    auto writeFile = [&name](const QByteArray& AData) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(AData);
    };
    writeFile(first + second);
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const auto a = ReadFrameRecord(file, 0, 20, 10);
        const auto b = ReadFrameRecord(file, first.size(), 20, 10);
        ASSERT_TRUE(a && b);
        EXPECT_TRUE(a->Cursor.isEmpty());
        EXPECT_EQ(DecodeFramePicture(a->Picture).pixel(3, 7), 0xFF102030u);
        EXPECT_EQ(DecodeFramePicture(b->Picture).pixel(19, 0), 0xFF405060u);
        EXPECT_EQ(DecodeFramePicture(b->Cursor).pixel(1, 1), 0xFFFF0000u);
    }
    // Every cut short of the whole second record must fail, from no bytes at all up to one byte
    // missing, while the whole first record before it still reads.
    for (int cut = 0; cut < second.size(); ++cut) {
        writeFile(first + second.left(cut));
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(ReadFrameRecord(file, first.size(), 20, 10)) << "cut at " << cut;
        ASSERT_TRUE(ReadFrameRecord(file, 0, 20, 10));
    }
    // Overwrites ABytes.size() bytes of a copy of the first record at AAt, writes it out, and
    // reports whether the record still reads.
    auto damaged = [&](int AAt, const QByteArray& ABytes) {
        QByteArray data = first;
        data.replace(AAt, ABytes.size(), ABytes);
        writeFile(data);
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return ReadFrameRecord(file, 0, 20, 10).has_value();
    };
    EXPECT_FALSE(damaged(0, QByteArray(8, '\xFF')));                     // N1 = -1
    EXPECT_FALSE(damaged(0, QByteArray::fromHex("00000000000000ff")));   // past the end
    EXPECT_FALSE(damaged(int(first.size()) - 1, QByteArray(1, '\x07'))); // flag 7
    // The first record's last byte is set to 1 and a length is appended whose last byte is 7f and
    // the rest ff: positive, and far past the end of the file.
    writeFile(first.left(first.size() - 1) + QByteArray(1, '\x01') + QByteArray::fromHex("ffffffffffffff7f"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(ReadFrameRecord(file, 0, 20, 10)); // N2 huge
}

// Pictures whose rows differ in ways that make a PNG writer pick every row filter, and odd widths for the
// BMP row padding.
std::vector<QImage> CodecPictures() {
    QImage noise(37, 23, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            // The same linear congruential step as the other pictures, with its own seed, so the
            // picture is the same every run.
            seed = seed * 1103515245u + 12345u;
            // Smooth runs, steps and noise side by side.
            const int smooth = (x * 7 + y * 3) & 0xFF;
            // Every third row is smooth, and the rows between put noise in red and blue, so
            // neighbouring rows differ in kind.
            noise.setPixel(x, y,
                           y % 3 == 0 ? qRgb(smooth, 255 - smooth, y * 11)
                                      : qRgb(int(seed >> 24), smooth, int(seed >> 16) & 0xFF));
        }
    QImage gradient(64, 5, QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x * 4, y * 50, 255 - x * 4));
    // Widths are 37, 64, 1 and 5. At 3 bytes a pixel, rows of 111, 3 and 15 bytes are padded to
    // 112, 4 and 16 in a 24-bit BMP, while 64 pixels need no padding.
    return {noise, gradient, Solid(1, 1, 0xFF336699), Solid(5, 3, 0xFFABCDEF)};
}

TEST(FrameCodecTest, PicturesComeBackAsTheyWere) {
    for (const QImage& picture : CodecPictures()) {
        SCOPED_TRACE(testing::Message() << picture.width() << "x" << picture.height());
        // Qt's own PNG writer chooses the row filters; the direct decoder must undo each of them.
        QByteArray qtPng;
        {
            QBuffer buffer(&qtPng);
            buffer.open(QIODevice::WriteOnly);
            ASSERT_TRUE(picture.save(&buffer, "PNG", 0));
        }
        // Qt may read its own PNG into another format, so it is converted before the comparison.
        EXPECT_EQ(DecodeFramePicture(qtPng).convertToFormat(QImage::Format_RGB32), picture);
        EXPECT_EQ(DecodeFramePicture(EncodeFramePng(picture)), picture);
        // Both stored forms, PNG and 32-bit BMP, come back through DecodeFramePicture.
        EXPECT_EQ(DecodeFramePicture(EncodeBmp32(picture)), picture);
        // The encoder's frames go through Qt's BMP reader here, as they go through the encoder's.
        QImage prepared;
        ASSERT_TRUE(prepared.loadFromData(EncodeBmp24(picture), "BMP"));
        EXPECT_EQ(prepared.convertToFormat(QImage::Format_RGB32), picture);
    }
    // A damaged PNG of our own kind gives no picture or another one, never a read past its rows.
    QByteArray damaged = EncodeFramePng(CodecPictures().front());
    // Flips bits in one byte in the middle of the data.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x55);
    const QImage decoded = DecodeFramePicture(damaged);
    EXPECT_TRUE(decoded.isNull() || decoded != CodecPictures().front());
    // A BMP of our own kind whose sizes claim more rows than it holds gives no picture. At 2^31-1 by
    // 2^31-1 the byte count wraps past 64 bits, which once let the copy run past the data.
    for (const std::int32_t side : {std::int32_t(0x7FFFFFFF), std::int32_t(100000)}) {
        // Bytes 18 and 22 of a BMP hold the width and height in its info header. 100000 × 100000
        // at 4 bytes claims 40,000,000,000 bytes, while the file holds a few kilobytes.
        QByteArray claimed = EncodeBmp32(CodecPictures().front());
        qToLittleEndian(side, claimed.data() + 18);
        qToLittleEndian(side, claimed.data() + 22);
        EXPECT_TRUE(DecodeFramePicture(claimed).isNull()) << side;
    }
}

// A screen-like picture: flat areas with runs longer than one repeat can hold, a noisy block and thin
// lines, over five bands of rows (the last one short).
QImage ScreenLike() {
    // 70 rows in bands of 16 make bands of 16, 16, 16, 16 and 6 rows. The grey background gives
    // flat 300-pixel runs, noise fills rows 20 to 49 (bands 1 to 3) at x 120 to 199, and every
    // seventh row is a coloured line.
    QImage picture(300, 70, QImage::Format_RGB32);
    picture.fill(qRgb(240, 240, 240));
    std::uint32_t seed = 99;
    for (int y = 20; y < 50; ++y)
        for (int x = 120; x < 200; ++x) {
            seed = seed * 1103515245u + 12345u;
            picture.setPixel(x, y, seed >> 8);
        }
    for (int y = 0; y < picture.height(); y += 7)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, 30, 200));
    return picture;
}

// The picture is taken by value, so the caller's copy stays as it was.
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
        // Encode with quick set: the bands that changed are stored uncompressed.
        bool Quick = false;
    };
    const QImage screen = ScreenLike();
    std::vector<TStep> steps;
    for (const QImage& picture : CodecPictures())
        steps.push_back({"codec picture", picture, -1});
    // Reused counts compare with the same encoder's previous Encode call, so the order of steps
    // matters: a new size reuses nothing, and an identical frame reuses all five bands.
    steps.push_back({"new size", screen, 0});
    steps.push_back({"the same again", screen, 5});
    // Row 31 ends band 1; row 32 is filtered against it, so band 2 changes too.
    steps.push_back({"last row of a band", Changed(screen, 299, 31), 3});
    // Back to screen from the changed frame: bands 1 and 2 differ again, and bands 0, 3 and 4 are
    // copied.
    steps.push_back({"back", screen, 3});
    // Row 14 changes how row 15 is filtered, but not row 16: band 1 is copied after a band that changed.
    steps.push_back({"two rows above a band", Changed(screen, 0, 14), 4});
    // Band 0 goes back as it was; bands 1 and 2 change.
    steps.push_back({"noise moved", Changed(Changed(screen, 150, 25), 151, 45), 2});
    // A writer behind: the changed bands (1, 2 and 4) go uncompressed, and are coded at the next ordinary
    // frame.
    steps.push_back({"quick", Changed(screen, 10, 66), 2, true});
    // The same picture as the quick step: all five bands are copied, the stored ones included.
    steps.push_back({"quick, unchanged", Changed(screen, 10, 66), 5, true});
    // An ordinary frame after quick ones: the three stored bands are coded now, though the picture
    // is unchanged, so only bands 0 and 3 are reused.
    steps.push_back({"stored bands coded", Changed(screen, 10, 66), 2});
    steps.push_back({"coded band copied", Changed(screen, 10, 66), 5});
    QImage black(300, 70, QImage::Format_RGB32);
    black.fill(Qt::black);
    // Black at the same size changes every band, and the quick step back to screen after it
    // changes all five again.
    steps.push_back({"all new", black, 0});
    steps.push_back({"all new, quick", screen, 0, true});
    // A band of more than 64 KiB is stored in several blocks.
    steps.push_back({"wide, quick", ScreenLike().scaled(2300, 20), 0, true});
    TFramePngEncoder encoder;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        const QByteArray png = encoder.Encode(step.Picture, step.Quick);
        if (step.Reused >= 0) {
            EXPECT_EQ(encoder.ReusedBands(), step.Reused);
        }
        // Every frame must decode to exactly its picture, whether its bands were copied, coded or
        // stored.
        EXPECT_EQ(DecodeFramePicture(png), step.Picture);
        QImage byQt;
        ASSERT_TRUE(byQt.loadFromData(png, "PNG"));
        EXPECT_EQ(byQt.convertToFormat(QImage::Format_RGB32), step.Picture);
    }
}

// A frame grabbed into shared memory keeps the server's pad byte where alpha goes (0 on most servers):
// both stored forms must still read back opaque.
TEST(FrameCodecTest, APadByteInThePictureIsStoredOpaque) {
    // 6 × 4 pixels whose top byte is zero, as a grabbed frame's pad byte would be.
    std::vector<std::uint32_t> pixels(6 * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = std::uint32_t(i * 0x0A0B0C) & 0x00FFFFFFu;
    // This QImage uses the memory of pixels without copying it, so the pad bytes stay in place;
    // pixels outlives it.
    const QImage grabbed(reinterpret_cast<const uchar*>(pixels.data()), 6, 4, 6 * 4, QImage::Format_RGB32);
    for (const QByteArray& stored : {EncodeFramePng(grabbed), EncodeBmp32(grabbed)}) {
        // The first two bytes tell the PNG and BMP cases apart in the trace.
        SCOPED_TRACE(stored.left(2).toStdString());
        const QImage back = DecodeFramePicture(stored);
        ASSERT_EQ(back.size(), grabbed.size());
        // Every pixel must come back with the same colour and alpha 0xFF.
        for (int y = 0; y < back.height(); ++y)
            for (int x = 0; x < back.width(); ++x)
                ASSERT_EQ(reinterpret_cast<const QRgb*>(back.constScanLine(y))[x],
                          0xFF000000u | pixels[std::size_t(y * 6 + x)])
                    << x << "," << y;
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
    QTemporaryDir folder;
    const QString gif = folder.filePath(QStringLiteral("three.gif"));
    {
        QFile file(gif);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(ThreeImageGif), sizeof(ThreeImageGif));
    }
    // A video that held other frames of another size: they give way to the GIF's.
    const TVideoPtr video = MakeVideo({0, 40}, {}, folder.filePath(QStringLiteral("video")));
    video->FillFromGif(gif, false);
    // Three GIF images give three frames, and the video takes the GIF's 8 × 6 size.
    ASSERT_EQ(video->Count(), 3);
    EXPECT_EQ(video->GetWidth(), 8);
    EXPECT_EQ(video->GetHeight(), 6);
    const struct {
        std::uint32_t Time;
        std::vector<std::pair<QPoint, QRgb>> Pixels;
    } expected[] = {
        {0, {{{0, 0}, 0xFFFF0000}, {{3, 3}, 0xFFFF0000}}},
        {100, {{{0, 0}, 0xFFFF0000}, {{3, 3}, 0xFF00FF00}, {{5, 4}, 0xFF00FF00}}},
        // The transparent pixel shows the green beneath it.
        {300, {{{0, 0}, 0xFFFF0000}, {{3, 3}, 0xFF00FF00}, {{5, 4}, 0xFF00FF00}, {{6, 4}, 0xFF0000FF}}},
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Frame times add up the delays before them: 0, 100, and 100 + 200 = 300.
        EXPECT_EQ(video->GetFrame(i)->GetTimeCreate(), expected[i].Time);
        // No halo, cursor or caps: the picture alone.
        const QImage frame = video->GetFrame(i)->MakeFrameBmp(false, false, false);
        ASSERT_EQ(frame.size(), QSize(8, 6));
        for (const auto& [at, colour] : expected[i].Pixels)
            EXPECT_EQ(frame.pixel(at), colour) << at.x() << "," << at.y();
    }
    // Frames 100 and 200 ms apart: two intervals over 300 ms.
    EXPECT_NEAR(video->GetFPS(), 2 * 1000.0 / 300, 0.01);
}

TEST(VideoGifTest, MissingFileLeavesTheVideoAlone) {
    QTemporaryDir folder;
    const TVideoPtr video = MakeVideo({0, 40}, {}, folder.filePath(QStringLiteral("video")));
    // No file at this path, so both frames stay.
    video->FillFromGif(folder.filePath(QStringLiteral("missing.gif")), false);
    EXPECT_EQ(video->Count(), 2);
}

// ---- composition

constexpr QRgb Background = 0xFF000040;

// Each test gets a 200 × 100 video with one data file holding one record: a Background picture and
// an 8 × 8 red cursor saved as PNG by Qt.
class ComposeTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FFolder.isValid());
        FVideo = MakeInterfaced<TVideo>(30.0f, 200, 100, FFolder.path(), TVideoPlaces{});
        FData = FFolder.filePath(QStringLiteral("frames.dat"));
        QImage cursor(8, 8, QImage::Format_ARGB32);
        cursor.fill(0xFFFF0000);
        QByteArray cursorPng;
        {
            QBuffer buffer(&cursorPng);
            buffer.open(QIODevice::WriteOnly);
            cursor.save(&buffer, "PNG");
        }
        QFile file(FData);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(EncodeFrameRecord({EncodeFramePng(Solid(200, 100, Background)), cursorPng}));
        file.close();
        // Registered with the video; a frame can read only from data files the video knows, as
        // UnregisteredDataFileGivesNoPicture checks.
        FVideo->AddDataFile(FData);
    }

    // One frame with the pointer at (100, 50), the cursor's hot spot (2, 2), and these key states.
    QImage Compose(const std::vector<std::pair<int, std::uint32_t>>& AKeys, bool AMouse, bool ACursor,
                   bool ACaps) {
        // Drops the frame of an earlier call, so each call works on one frame.
        FVideo->Clear();
        auto frame = FVideo->AddFrame(0, QPointF(100, 50), QPoint(2, 2), 1.0);
        // Offset 0: the single record at the start of the file.
        frame->SetDataFile(FData, 0);
        for (const auto& [code, message] : AKeys)
            FVideo->RegisterHook(1, QPointF(100, 50), message, std::uint32_t(code));
        FVideo->Normalize();
        // The three flags switch the halo and ring, the cursor, and the key caps, in that order.
        return frame->MakeFrameBmp(AMouse, ACursor, ACaps);
    }

    QTemporaryDir FFolder;
    TVideoPtr FVideo;
    QString FData;
};

// A cap body pixel: all three channels above 230.
bool IsCapWhite(QRgb APixel) {
    return qRed(APixel) > 230 && qGreen(APixel) > 230 && qBlue(APixel) > 230;
}

TEST_F(ComposeTest, CursorHaloAndRing) {
    // With every flag off, the pointer's spot shows only the picture.
    const QImage plain = Compose({}, false, false, false);
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(plain.pixel(99, 49), Background);
    const QImage cursor = Compose({}, false, true, false);
    EXPECT_EQ(cursor.pixel(98, 48), 0xFFFF0000u); // top-left at pointer − hot spot
    // (97, 47) lies just outside the 8 × 8 cursor, so it stays Background.
    EXPECT_EQ(cursor.pixel(97, 47), Background);
    const QImage halo = Compose({}, true, false, false);
    // The expected centre fits (255, 255, 0) at half opacity over Background (0, 0, 64): about
    // 128, 128 and 32.
    const QRgb centre = halo.pixel(100, 50);
    EXPECT_NEAR(qRed(centre), 128, 3);
    EXPECT_NEAR(qGreen(centre), 128, 3);
    EXPECT_NEAR(qBlue(centre), 32, 3);
    // 32 pixels from the pointer, straight up or straight left, the halo is gone.
    EXPECT_EQ(halo.pixel(100, 50 - 32), Background);
    EXPECT_EQ(halo.pixel(100 - 32, 50), Background);
}

TEST_F(ComposeTest, RingColourFollowsTheButton) {
    struct TCase {
        std::vector<std::pair<int, std::uint32_t>> Keys;
        QRgb Ring;
    };
    // Left before middle before right; at most one ring.
    const TCase cases[] = {
        {{{VkLButton, hmLButtonDown}}, 0xFFFF0000},
        {{{VkMButton, hmMButtonDown}}, 0xFF008000},
        {{{VkRButton, hmRButtonDown}}, 0xFF000080},
        {{{VkLButton, hmLButtonDown}, {VkRButton, hmRButtonDown}}, 0xFFFF0000},
        {{{VkMButton, hmMButtonDown}, {VkRButton, hmRButtonDown}}, 0xFF008000},
    };
    // The halo alone at the sample point: what the ring blends over.
    const QRgb halo = Compose({}, true, false, false).pixel(102, 50);
    for (const TCase& testCase : cases) {
        // Only the click frame exists: state 4, so radius 2 at opacity 0.9 over the halo.
        const QRgb pixel = Compose(testCase.Keys, true, false, false).pixel(102, 50);
        EXPECT_NEAR(qRed(pixel), 0.9 * qRed(testCase.Ring) + 0.1 * qRed(halo), 6)
            << std::hex << testCase.Ring;
        EXPECT_NEAR(qGreen(pixel), 0.9 * qGreen(testCase.Ring) + 0.1 * qGreen(halo), 6)
            << std::hex << testCase.Ring;
        EXPECT_NEAR(qBlue(pixel), 0.9 * qBlue(testCase.Ring) + 0.1 * qBlue(halo), 6)
            << std::hex << testCase.Ring;
    }
}

TEST_F(ComposeTest, KeyCapsAlongTheBottom) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<int, std::uint32_t>> Keys;
        std::vector<int> WhiteX; // x of a cap body pixel on row 72
        std::vector<int> EmptyX; // background on row 80
    };
    // Caps are checked on row 72 for a white body and on row 80 for Background; x 8 falls in the
    // first cap's body in every case that has a cap.
    const TCase cases[] = {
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
    for (const TCase& testCase : cases) {
        // Only the caps are drawn, so no halo or cursor covers the sample pixels.
        const QImage frame = Compose(testCase.Keys, false, false, true);
        for (const int x : testCase.WhiteX)
            EXPECT_TRUE(IsCapWhite(frame.pixel(x, 72))) << testCase.Name << " x " << x;
        for (const int x : testCase.EmptyX)
            EXPECT_EQ(frame.pixel(x, 80), Background) << testCase.Name << " x " << x;
        // Caps end one pixel above the bottom edge.
        EXPECT_EQ(frame.pixel(5, 99), Background) << testCase.Name;
    }
}

TEST_F(ComposeTest, MouseButtonPictureAmongTheCaps) {
    const QImage frame = Compose({{VkLButton, hmLButtonDown}}, false, false, true);
    // The click frame has state 4: the 19 × 27 mouse sits first in the row.
    EXPECT_NE(frame.pixel(10, 90), Background);
    // By x 22 the mouse picture has ended, and a click alone adds no key cap after it.
    EXPECT_EQ(frame.pixel(22, 90), Background);
}

// A frame pointing at a file the video was never given yields a null image, even with every
// overlay on.
TEST_F(ComposeTest, UnregisteredDataFileGivesNoPicture) {
    auto frame = FVideo->AddFrame(0, QPointF(1, 1), QPoint(), 1.0);
    frame->SetDataFile(FFolder.filePath(QStringLiteral("other.dat")), 0);
    EXPECT_TRUE(frame->MakeFrameBmp(true, true, true).isNull());
}

// A frame held past its video (a cleared list, a video gone) has no video to read its record through.
TEST(VideoTest, AFrameOutlivingItsVideoGivesNoPicture) {
    QTemporaryDir folder;
    const QString data = folder.filePath(QStringLiteral("frames.dat"));
    QFile file(data);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QImage picture(16, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    file.write(EncodeFrameRecord({EncodeFramePng(picture), QByteArray()}));
    file.close();
    TVideoFramePtr kept;
    // Two rounds: first the video is cleared while the frame is kept, then the video's last
    // pointer is dropped; kept holds the frame across both.
    for (const bool clearOnly : {true, false}) {
        auto video = MakeInterfaced<TVideo>(30.0f, 16, 8, folder.path(), TVideoPlaces{});
        video->AddDataFile(data);
        kept = video->AddFrame(0, {}, {}, 1.0);
        kept->SetDataFile(data, 0);
        // Before either, the frame reads its record through the video.
        ASSERT_FALSE(kept->MakeFrameBmp(false, false, false).isNull());
        if (clearOnly)
            video->Clear();
        else
            video = TVideoPtr();
        EXPECT_TRUE(kept->MakeFrameBmp(false, false, false).isNull()) << (clearOnly ? "cleared" : "gone");
    }
}

TEST(VideoFolderTest, OnlyARecordingFolderGoesWithItsVideo) {
    QTemporaryDir root;
    // A recording-like name: 32 hex digits, directly under the root passed in TVideoPlaces.
    const QString recording = root.filePath(QStringLiteral("0123456789ABCDEF0123456789ABCDEF"));
    const QString foreign = root.filePath(QStringLiteral("keep-me"));
    // The same kind of name, but one level deeper: kept.
    const QString nested = root.filePath(QStringLiteral("x/0123456789ABCDEF0123456789ABCDEE"));
    // A recording that never got a frame leaves nothing behind either.
    const QString empty = root.filePath(QStringLiteral("0123456789ABCDEF0123456789ABCDED"));
    for (const QString& folder : {recording, foreign, nested, empty}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        // A file in each folder, so a folder left behind is not merely empty.
        QFile(folder + QStringLiteral("/audio.wav")).open(QIODevice::WriteOnly);
        // Each video is destroyed at the end of its iteration, and that is when its folder is
        // deleted or kept.
        auto video = MakeInterfaced<TVideo>(30.0f, 10, 10, folder, TVideoPlaces{{}, root.path()});
        if (folder != empty)
            video->AddFrame(0, {}, {}, 1.0);
    }
    EXPECT_FALSE(QFileInfo::exists(recording));
    EXPECT_FALSE(QFileInfo::exists(empty));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo::exists(nested));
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
    // The refusals cover a missing area, a zero width, a missing or zero duration, a rate over
    // 120, an unknown format, no destination or both, sound with GIF, extra words, and an
    // extension that disagrees with --format.
    const TCase cases[] = {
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
        {{"--record", "full", "--seconds", "3", "--output", "x.gif", "--format", "mp4"}, "another format"},
        {{"--record", "full", "--seconds", "3", "--format", "MOV", "--output", "x.mp4"}, "another format"},
        {{"--record", "full", "--seconds", "3", "--audio", "--output", "x.GIF"}, "no sound"},
    };
    // Each case must count as a record command; an accepted case gives no Error, and a refused one
    // an Error containing the given text.
    for (const TCase& testCase : cases) {
        ASSERT_TRUE(IsRecordCommand(testCase.Arguments));
        const TRecordCommand command = ParseRecordCommand(testCase.Arguments);
        if (*testCase.Error == '\0')
            EXPECT_TRUE(command.Error.isEmpty()) << command.Error.toStdString();
        else
            EXPECT_TRUE(command.Error.contains(QLatin1String(testCase.Error)))
                << testCase.Arguments.join(' ').toStdString() << ": " << command.Error.toStdString();
    }
    // Case 1 is parsed again to check its fields.
    const TRecordCommand area = ParseRecordCommand(cases[1].Arguments);
    EXPECT_EQ(area.Area, QRect(10, 20, 300, 200));
    EXPECT_FALSE(area.Full);
    EXPECT_EQ(area.FPS, 60);
    EXPECT_EQ(area.Format, vfGIF);
    EXPECT_TRUE(area.Cursor && area.Upload);
    // The extension of --output chooses the format unless --format does; an extension that names no format
    // leaves --format's choice (MP4 by default).
    const struct {
        QStringList Format;
        const char* Output;
        int Expected;
    } formats[] = {
        {{}, "x.gif", vfGIF},
        {{}, "dir.mov/x.MKV", vfMKV},
        {{}, "x", vfMP4},
        {{}, "x.webm", vfMP4},
        {{"--format", "gif"}, "x.gif", vfGIF},
        {{"--format", "flv"}, "x.v2", vfFLV},
        {{"--format", "gif"}, "clip", vfGIF},
    };
    // Each row gets --record full --seconds 1, then its --format if it has one, then --output.
    for (const auto& row : formats) {
        const TRecordCommand command = ParseRecordCommand(QStringList{"--record", "full", "--seconds", "1"} +
                                                          row.Format + QStringList{"--output", row.Output});
        EXPECT_TRUE(command.Error.isEmpty()) << row.Output << ": " << command.Error.toStdString();
        EXPECT_EQ(command.Format, row.Expected) << row.Output;
    }
    // --record after -- does not count, and --upload without --record is not a record command.
    EXPECT_FALSE(IsRecordCommand({"--", "--record"}));
    EXPECT_FALSE(IsRecordCommand({"--upload", "a.png"}));
}

// The target is the file asked for, made absolute once; a recording to upload gets a free name in the keep
// folder, where it stays if the upload fails.
TEST(RecordCommandLineTest, TheTargetIsAbsoluteAndAnUploadIsKeptUnderAFreeName) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString before = QDir::currentPath();
    // Works from the temporary folder so relative outputs land in it; the old current folder is
    // restored at the end.
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    // Read back after setCurrent, so here is the folder as QDir reports it, and the expected paths
    // are built from it.
    const QString here = QDir::currentPath();
    const QString keep = here + "/Captures";
    ASSERT_TRUE(QDir().mkpath(keep));
    // A fixed time makes the upload's file name predictable.
    const QDateTime time(QDate(2026, 5, 4), QTime(13, 2, 1));
    // Taken already: the upload's first name.
    QFile taken(keep + "/Pixhoard_2026-05-04_13_02_01.gif");
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    struct TCase {
        QStringList Output;   // after --record full --seconds 1
        const char* Expected; // relative to the current folder; "<keep>" for the keep folder
    };
    // The pre-made GIF takes the first name, so a GIF upload gets _2; an MP4 upload has another
    // extension and takes the first name.
    const TCase cases[] = {
        {{"--output", "demo.mp4"}, "demo.mp4"},
        {{"--output", "./demo.mp4"}, "demo.mp4"},
        {{"--output", "sub/demo.mov", "--format", "mov"}, "sub/demo.mov"},
        {{"--output", here + "/abs/demo.mkv"}, "abs/demo.mkv"},
        {{"--output", "clip", "--format", "gif"}, "clip"},
        {{"--upload", "--format", "gif"}, "<keep>/Pixhoard_2026-05-04_13_02_01_2.gif"},
        {{"--upload"}, "<keep>/Pixhoard_2026-05-04_13_02_01.mp4"},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Output.join(' ').toStdString());
        const TRecordCommand command =
            ParseRecordCommand(QStringList{"--record", "full", "--seconds", "1"} + testCase.Output);
        ASSERT_TRUE(command.Error.isEmpty()) << command.Error.toStdString();
        // Relative outputs become absolute against the current folder, and uploads get a name in
        // keep built from the time.
        const TRecordTarget target = ResolveRecordTarget(command, keep, time);
        const QString expected = QString::fromLatin1(testCase.Expected).replace("<keep>", keep);
        EXPECT_TRUE(QFileInfo(target.Output).isAbsolute());
        // Both sides are cleaned, so ./demo.mp4 and demo.mp4 compare equal.
        EXPECT_EQ(QDir::cleanPath(QDir(here).absoluteFilePath(expected)), QDir::cleanPath(target.Output));
        EXPECT_EQ(target.Format, command.Format);
    }
    // Checked before recording: where the video cannot go.
    const struct {
        QString Output;
        const char* Problem; // empty: writable
    } outputs[] = {
        {here + "/demo.mp4", ""},
        {here + "/missing/demo.mp4", "does not exist"},
        {keep + "/Pixhoard_2026-05-04_13_02_01.gif/x.mp4", "is not a folder"},
        {keep, "is a folder"},
    };
    // OutputProblem checks where the file would go: a missing parent, a parent that is a file (the
    // pre-made GIF), and a target that is itself a folder.
    for (const auto& row : outputs) {
        const QString problem = OutputProblem(row.Output);
        if (*row.Problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QLatin1String(row.Problem)))
                << row.Output.toStdString() << ": " << problem.toStdString();
    }
    QDir::setCurrent(before);
}

} // namespace
} // namespace pxh
