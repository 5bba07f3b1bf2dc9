// The command line's capture mode as a user's script runs it, on a private desktop: the pictures it
// writes against ImageMagick's grab of the same pixels, the delay, the clipboard after the command has
// ended, a cancelled choice and the refusals.
#include "support/program_runner.h"
#include "support/test_desktop.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// Stripes and blocks of distinct colours, so a shifted, scaled or lossy capture cannot match.
QImage Pattern(int AWidth, int AHeight, QColor ABlock) {
    QImage picture(AWidth, AHeight, QImage::Format_RGB32);
    picture.fill(QColor(20, 40, 200));
    QPainter painter(&picture);
    for (int x = 0; x < AWidth; x += 16)
        painter.fillRect(x, 0, 8, AHeight, QColor((x * 7) % 256, 200, (x * 3) % 256));
    painter.fillRect(AWidth / 4, AHeight / 4, AWidth / 3, AHeight / 3, ABlock);
    return picture;
}

// Where two pictures' colours first differ; empty when they are the same size and colours.
std::string FirstDifference(const QImage& AOne, const QImage& AOther) {
    if (AOne.size() != AOther.size())
        return QStringLiteral("sizes differ: %1x%2 against %3x%4")
            .arg(AOne.width())
            .arg(AOne.height())
            .arg(AOther.width())
            .arg(AOther.height())
            .toStdString();
    for (int y = 0; y < AOne.height(); ++y)
        for (int x = 0; x < AOne.width(); ++x)
            if ((AOne.pixel(x, y) & 0xffffff) != (AOther.pixel(x, y) & 0xffffff))
                return QStringLiteral("pixel %1,%2").arg(x).arg(y).toStdString();
    return {};
}

class CaptureCommand : public ::testing::Test {
protected:
    CaptureCommand()
        : FDesktop(TestDesktop::TOptions{640, 480, false}) {}

    TRunResult Capture(const QStringList& AArgs) const {
        return RunProgram(FRoot, "pixhoard", QStringList{"--capture"} + AArgs, std::chrono::seconds(60),
                          FDesktop.ProgramEnvironment());
    }
    // Shows APicture on the root and answers the root's pixels as ImageMagick's import takes them.
    QImage Show(const QImage& APicture) const {
        EXPECT_TRUE(FDesktop.ShowOnRoot(APicture, FRoot.path() + "/shown.png"));
        const QString grabbed = FRoot.path() + "/import.png";
        EXPECT_EQ(FDesktop.Run("import", {"-window", "root", grabbed}), 0);
        return QImage(grabbed);
    }

    TempRoot FRoot;
    TestDesktop FDesktop;
};

TEST_F(CaptureCommand, AreasAndWindowsMatchImportPixelForPixel) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    const QImage screen = Show(Pattern(640, 480, QColor(250, 10, 90)));
    ASSERT_EQ(screen.size(), QSize(640, 480));

    // An area given on the command line, to standard output: a PNG and nothing else there.
    const TRunResult area = Capture({"13,27,301,199", "--output", "-"});
    ASSERT_EQ(area.ExitCode, 0) << area.Err.toStdString();
    ASSERT_TRUE(area.Out.startsWith("\x89PNG\r\n\x1a\n"));
    QImage out;
    ASSERT_TRUE(out.loadFromData(area.Out, "PNG"));
    EXPECT_EQ(FirstDifference(out, screen.copy(13, 27, 301, 199)), "");

    // A window by its id, into a file named relative to the command's folder; a JPEG by its extension.
    const QImage windowPicture = Pattern(200, 120, QColor(10, 250, 90));
    ASSERT_TRUE(windowPicture.save(FRoot.path() + "/window.png"));
    QProcess viewer;
    QProcessEnvironment environment = FDesktop.ProgramEnvironment();
    viewer.setProcessEnvironment(environment);
    viewer.start("display", {"-geometry", "+100+50", FRoot.path() + "/window.png"});
    QString window;
    ASSERT_TRUE(WaitFor([&] {
        window = FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "window.png"})
                     .section('\n', 0, 0);
        return !window.isEmpty();
    }));
    QThread::msleep(500); // the viewer paints after it maps
    const TRunResult byId = Capture({"window:" + window, "--output", "window-capture.png"});
    ASSERT_EQ(byId.ExitCode, 0) << byId.Err.toStdString();
    // The window's area with its X border, from import's grab of the root.
    const QString info = FDesktop.Output("xwininfo", {"-id", window});
    const auto field = [&](const char* AName) {
        return QRegularExpression(QString(AName) + ":\\s+(-?\\d+)").match(info).captured(1).toInt();
    };
    const int border = field("Border width");
    // xwininfo's upper-left corner is the border's; the size is the inside's.
    const QRect rect(field("Absolute upper-left X"), field("Absolute upper-left Y"),
                     field("Width") + 2 * border, field("Height") + 2 * border);
    const QString root = FRoot.path() + "/with-window.png";
    ASSERT_EQ(FDesktop.Run("import", {"-window", "root", root}), 0);
    EXPECT_EQ(FirstDifference(QImage(FRoot.home() + "/window-capture.png"), QImage(root).copy(rect)), "")
        << info.toStdString();
    EXPECT_TRUE(Capture({"full", "--output", "full.jpg"}).ExitCode == 0);
    QFile jpeg(FRoot.home() + "/full.jpg");
    ASSERT_TRUE(jpeg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(jpeg.read(3) == QByteArray("\xff\xd8\xff")) << "a JPEG, as the extension names";
    viewer.kill();
    viewer.waitForFinished();
}

TEST_F(CaptureCommand, TheDelayCapturesWhatIsOnScreenAfterIt) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    Show(Pattern(640, 480, QColor(250, 10, 90)));
    auto program =
        StartProgram(FRoot, "pixhoard", {"--capture", "full", "--delay", "2", "--output", "later.png"},
                     FDesktop.ProgramEnvironment());
    QThread::msleep(500);
    const QImage after = Show(Pattern(640, 480, QColor(90, 250, 10)));
    ASSERT_TRUE(program->waitForFinished(30000));
    ASSERT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    EXPECT_EQ(FirstDifference(QImage(FRoot.home() + "/later.png"), after), "");
}

TEST_F(CaptureCommand, TheClipboardHoldsThePictureAfterTheCommandEnded) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    const QImage screen = Show(Pattern(640, 480, QColor(250, 10, 90)));
    const TRunResult run = Capture({"0,0,64,48", "--clipboard"});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.isEmpty());
    QByteArray png;
    ASSERT_EQ(FDesktop.Run("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"}, &png), 0);
    QImage held;
    ASSERT_TRUE(held.loadFromData(png, "PNG"));
    EXPECT_EQ(FirstDifference(held, screen.copy(0, 0, 64, 48)), "");
    // The keeper gives way to the next owner and ends; its picture file is gone.
    // xclip serves the selection from a process of its own, which must not hold the command's output.
    ASSERT_EQ(FDesktop.Run("sh", {"-c", "echo next | xclip -selection clipboard -i >/dev/null 2>&1"}), 0);
    EXPECT_TRUE(WaitFor([&] {
        return FDesktop.Output("pgrep", {"-f", "pixhoard --keep-clipboard"}).isEmpty();
    })) << "the keeper ends once another program owns the clipboard: "
        << FDesktop.Output("pgrep", {"-af", "pixhoard --keep-clipboard"}).toStdString();
}

TEST_F(CaptureCommand, RefusalsAndACancelledChoiceWriteNothing) {
    PXH_REQUIRE_DESKTOP(FDesktop);
    const struct {
        QStringList args;
        int status;
        const char* says;
    } cases[] = {
        {{"somewhere", "--clipboard"}, 2, "--capture takes full"},
        {{"full", "--output", "a.webm"}, 2, "names no picture format"},
        {{"full", "--output", "missing/a.png"}, 1, "does not exist"},
        {{"600,400,100,100", "--output", "a.png"}, 4, "not wholly on the screen"},
        {{"screen:3", "--output", "a.png"}, 4, "there is no monitor 3"},
        {{"window:0x7fffff0", "--output", "a.png"}, 4, "there is no window"},
    };
    for (const auto& c : cases) {
        const TRunResult run = Capture(c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(run.ExitCode, c.status) << name << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.says)) << name << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << name;
    }
    EXPECT_FALSE(QFile::exists(FRoot.home() + "/a.png"));

    // The area choice opens over the screen; Escape cancels it and nothing is written.
    auto program = StartProgram(FRoot, "pixhoard", {"--capture", "area", "--output", "chosen.png"},
                                FDesktop.ProgramEnvironment());
    ASSERT_TRUE(WaitFor([&] {
        return !FDesktop
                    .Output("xdotool",
                            {"search", "--onlyvisible", "--pid", QString::number(program->processId())})
                    .isEmpty();
    }));
    QThread::msleep(300);
    FDesktop.Run("xdotool", {"key", "Escape"});
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 1) << program->readAllStandardError().toStdString();
    EXPECT_FALSE(QFile::exists(FRoot.home() + "/chosen.png"));
}

} // namespace
} // namespace pxh::test
