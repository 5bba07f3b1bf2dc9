// Recording from the desktop as a user does it: the video link, an area chosen by a drag, record, pause,
// resume and stop on the form's bar, and the video the link serves; the form dragged during a recording.
#include "support/program_end_to_end.h"
#include "video/media_probe.h"
#include "video/screen_animator.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace pxh::test {
namespace {

// The bar sits 8 pixels above the frame, which lies 4 outside the area.
struct TBar {
    QPoint Record, Stop, Handle;
};
TBar BarAbove(const QRect& AArea) {
    const QPoint corner = AArea.topLeft() - QPoint(4, 4 + 8 + 56);
    return {corner + QPoint(28, 28), corner + QPoint(67, 28), corner + QPoint(353, 28)};
}

// Cells of solid colours, large enough that an encoded frame still tells which part of the screen it shows.
QImage CellPicture(QSize ASize) {
    QImage picture(ASize, QImage::Format_RGB32);
    QPainter painter(&picture);
    constexpr int cell = 50;
    for (int y = 0; y < ASize.height(); y += cell)
        for (int x = 0; x < ASize.width(); x += cell) {
            const int cx = x / cell, cy = y / cell;
            painter.fillRect(x, y, cell, cell,
                             QColor::fromHsv((cx * 47 + cy * 113) % 360, 220, 90 + ((cx + 2 * cy) % 3) * 70));
        }
    return picture;
}

// The mean difference of the channels, 0..255.
double Difference(const QImage& AOne, const QImage& ATwo) {
    if (AOne.size() != ATwo.size())
        return 255;
    const QImage one = AOne.convertToFormat(QImage::Format_RGB32),
                 two = ATwo.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y), b = two.pixel(x, y);
            sum +=
                std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    return sum / (3.0 * one.width() * one.height());
}

QString Click(QPoint APoint) {
    return QStringLiteral("mousemove %1 %2 sleep 0.05 click 1").arg(APoint.x()).arg(APoint.y());
}

class RecordFormEndToEnd : public TProgramEndToEnd {
protected:
    void SetUp() override {
        if (!HaveEncoder())
            PXH_SKIP("ffmpeg and ffprobe are not installed");
        SetUpProgram({.PrivateBus = true, .Configure = [](TPixhoardConfig& AConfig) {
                          SignInAlice(AConfig);
                          AConfig.SetLastFPS(15); // 10 frames a second
                          AConfig.SetLastVideoFormat(0);
                      }});
        if (SetUpFailed())
            return;
        FScreen = CellPicture(QSize(1920, 1080));
        ASSERT_TRUE(FDesktop.ShowOnRoot(FScreen, FRoot.path() + "/cells.png"));
        // A tone to record: the form records sound when a default input exists.
        FSound.emplace();
        PXH_REQUIRE_PEER(*FSound);
        QProcessEnvironment environment = ProgramEnvironment();
        environment.insert("PULSE_SERVER", FSound->ServerAddress());
        StartPixhoard(environment);
        ASSERT_TRUE(WaitFor([this] { return ReadLogs(FRoot).contains("tray host"); }))
            << ReadLogs(FRoot).toStdString();
    }

    // The video link, then the area dragged out on the capture form.
    void ChooseArea(const QRect& AArea) {
        ASSERT_EQ(RunProgram(FRoot, "pixhoard", {"pxh://app?op=video"}, std::chrono::seconds(30),
                             ProgramEnvironment())
                      .ExitCode,
                  0);
        const QPoint from = AArea.topLeft(), to = AArea.bottomRight(), middle = (from + to) / 2;
        Xdotool(
            QStringLiteral("sleep 1.5 mousemove %1 %2 sleep 0.1 mousedown 1 sleep 0.1 mousemove %3 %4 sleep "
                           "0.1 mousemove %5 %6 sleep 0.2 mouseup 1 sleep 1")
                .arg(from.x())
                .arg(from.y())
                .arg(middle.x())
                .arg(middle.y())
                .arg(to.x())
                .arg(to.y()));
    }
    void Xdotool(const QString& AScript) {
        ASSERT_EQ(FDesktop.Run("xdotool", AScript.split(' ', Qt::SkipEmptyParts), nullptr, 60000), 0)
            << AScript.toStdString();
    }
    // The video behind the link on the clipboard, written to FVideo, as ffprobe reads it; not Ok when none
    // came.
    TMediaInfo FetchVideo() {
        const QString link = WaitForLink(std::chrono::seconds(90));
        if (link.isEmpty())
            return {};
        const TCurlResult served = Curl({link});
        EXPECT_EQ(served.Status, 200);
        FVideo = FRoot.path() + "/served.mp4";
        QFile out(FVideo);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(served.Body) == served.Body.size());
        out.close();
        const TMediaInfo info = ProbeMedia(FVideo);
        EXPECT_TRUE(info.Ok) << info.Error.toStdString();
        return info;
    }
    // How far the frame at ASeconds is from what the screen shows in AArea.
    double FrameDifference(const QString& AVideo, double ASeconds, const QRect& AArea) {
        return Difference(DecodeFrameAt(AVideo, ASeconds), FScreen.copy(AArea));
    }

    QImage FScreen;
    QString FVideo;
    std::optional<PrivateSoundServer> FSound;
};

TEST_F(RecordFormEndToEnd, RecordPauseResumeStopSendsAVideoOfTheRecordedTimeOnly) {
    const QRect area(300, 300, 400, 300);
    ChooseArea(area);
    const TBar bar = BarAbove(area);
    // 3 s recorded, 1 s paused, 1 s more recorded: the video holds 4 s, that is 41 frames with the first at
    // 0 s, and none from the pause. The pointer waits on the stop button, so no move lengthens the last
    // second.
    Xdotool(Click(bar.Record) +
            QStringLiteral(" sleep 3 click 1 sleep 1 click 1 mousemove %1 %2 sleep 1 click 1")
                .arg(bar.Stop.x())
                .arg(bar.Stop.y()));
    const TMediaInfo info = FetchVideo();
    ASSERT_TRUE(info.Ok);
    const QString& video = FVideo;
    EXPECT_EQ(info.Width, 400);
    EXPECT_EQ(info.Height, 300);
    // A busy machine delays the clicks: the times the program saw them by come from its log.
    const QString log = ReadLogs(FRoot);
    const auto at = [&log](const QString& AMark) {
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}) \\[\\d+\\] ") +
                               QRegularExpression::escape(AMark))
                .match(log);
        EXPECT_TRUE(match.hasMatch()) << AMark.toStdString();
        return ((match.captured(1).toInt() * 60 + match.captured(2).toInt()) * 60 +
                match.captured(3).toInt()) +
               match.captured(4).toInt() / 1000.0;
    };
    const double first = at("TVideoFrame.Create"), paused = at("TRecordVideoForm: paused"),
                 resumed = at("TRecordVideoForm: resumed"), stopped = at("TRecordVideoForm: stopped");
    EXPECT_GT(resumed - paused, 0.8);
    const double recorded = (paused - first) + (stopped - resumed);
    EXPECT_NEAR(info.Frames, recorded * 10 + 1, 1.5) << recorded << "\n" << log.toStdString();
    EXPECT_NEAR(info.VideoSeconds, info.Frames / 10.0, 0.1);
    // The sound leaves the pause out as the picture does.
    EXPECT_TRUE(info.HasAudio);
    EXPECT_NEAR(info.AudioSeconds, info.VideoSeconds, 0.3);
    EXPECT_LT(FrameDifference(video, 1.0, area), 8.0);
}

TEST_F(RecordFormEndToEnd, ClicksShowRingsAndKeysHeldWithCtrlShowCaps) {
    const QRect area(300, 300, 400, 300);
    ChooseArea(area);
    const TBar bar = BarAbove(area);
    const QPoint clicks[] = {area.topLeft() + QPoint(100, 100), area.topLeft() + QPoint(280, 120)};
    // The pointer rests on each place before its click, so the frames before the click show it without a
    // ring. A key typed while paused is not recorded.
    Xdotool(Click(bar.Record) +
            QStringLiteral(
                " sleep 0.3 mousemove %1 %2 sleep 0.6 click 1 sleep 0.6 mousemove %3 %4 sleep 0.6 click 1"
                " sleep 0.6 keydown ctrl sleep 0.3 key a sleep 0.3 key b sleep 0.3 keyup ctrl sleep 0.6"
                " mousemove %5 %6 sleep 0.3 click 1 sleep 0.5 key x sleep 0.5 click 1 sleep 0.6"
                " mousemove %7 %8 sleep 0.3 click 1")
                .arg(clicks[0].x())
                .arg(clicks[0].y())
                .arg(clicks[1].x())
                .arg(clicks[1].y())
                .arg(bar.Record.x())
                .arg(bar.Record.y())
                .arg(bar.Stop.x())
                .arg(bar.Stop.y()));
    const TMediaInfo info = FetchVideo();
    ASSERT_TRUE(info.Ok);
    const QString& video = FVideo;
    std::vector<QImage> frames;
    // A seek past the last frame's start may decode nothing.
    for (int i = 0; i < info.Frames; ++i)
        if (const QImage frame = DecodeFrameAt(video, i / 10.0 + 0.03); !frame.isNull())
            frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
    ASSERT_GT(frames.size(), 30u);
    const QSize size = frames.front().size();
    // Each click: the frames with the pointer resting there begin without a ring and later show one.
    for (const QPoint& click : clicks) {
        const QRect box(click - area.topLeft() - QPoint(30, 30), QSize(60, 60));
        const QImage bare = FScreen.copy(box.translated(area.topLeft()));
        std::vector<QImage> resting;
        for (const QImage& frame : frames)
            if (Difference(frame.copy(box), bare) > 3)
                resting.push_back(frame.copy(box));
        ASSERT_GE(resting.size(), 3u) << click.x();
        std::string differences;
        double most = 0;
        for (const QImage& frame : resting) {
            const double difference = Difference(frame, resting.front());
            most = std::max(most, difference);
            differences += std::to_string(int(difference * 10)) + " ";
        }
        EXPECT_GT(most, 4) << "no ring after the click at " << click.x() << "," << click.y() << ": "
                           << differences;
    }
    // The caps row: Ctrl at the left, the letter typed with it beside it, only while Ctrl is down.
    const QRect letterCap(42, size.height() - 35, 40, 35);
    const QImage bareLetter = FScreen.copy(letterCap.translated(area.topLeft()));
    int withLetter = 0;
    for (const QImage& frame : frames)
        withLetter += Difference(frame.copy(letterCap), bareLetter) > 8 ? 1 : 0;
    EXPECT_GE(withLetter, 2);
    EXPECT_LE(withLetter, 8);
    EXPECT_LT(Difference(frames.back().copy(letterCap), bareLetter), 8);
    EXPECT_LT(Difference(frames.front().copy(letterCap), bareLetter), 8);
}

TEST_F(RecordFormEndToEnd, DraggingTheFormMovesTheRecordedArea) {
    const QRect area(300, 300, 200, 150);
    ChooseArea(area);
    const TBar bar = BarAbove(area);
    const QPoint offset(400, 200);
    // Many small steps, as a hand drags.
    QString drag = Click(bar.Record) + QStringLiteral(" sleep 1 mousemove %1 %2 sleep 0.1 mousedown 1")
                                           .arg(bar.Handle.x())
                                           .arg(bar.Handle.y());
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = bar.Handle + offset * step / 10;
        drag += QStringLiteral(" sleep 0.03 mousemove %1 %2").arg(at.x()).arg(at.y());
    }
    drag += QStringLiteral(" sleep 0.1 mouseup 1 sleep 1.5 ") + Click(bar.Stop + offset);
    Xdotool(drag);
    const TMediaInfo info = FetchVideo();
    ASSERT_TRUE(info.Ok);
    const QString& video = FVideo;
    EXPECT_LT(FrameDifference(video, 0.3, area), 8.0);
    EXPECT_GT(FrameDifference(video, 0.3, area.translated(offset)), 20.0);
    EXPECT_LT(FrameDifference(video, info.VideoSeconds - 0.2, area.translated(offset)), 8.0);
}

} // namespace
} // namespace pxh::test
