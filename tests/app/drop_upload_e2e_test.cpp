// Uploads the drop zone starts, against the local service: a real drag of two files goes up as one job
// and its link reaches the clipboard; a browser link asks before it uploads the clipboard.
#include "support/program_end_to_end.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPoint>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace pxh::test {
namespace {

// Each test starts the program signed in, with instant upload on and the drop zone placed at
// 900,500 through the configuration written before start.
class DropUpload : public TProgramEndToEnd {
protected:
    void SetUp() override {
        SetUpProgram({.Configure = [](TPixhoardConfig& AConfig) {
            SignInAlice(AConfig);
            // Instant upload is on because the first test expects a link from the drop alone, with
            // no further step.
            AConfig.SetInstantUpload(true);
            AConfig.SetPosXDropBox(900);
            AConfig.SetPosYDropBox(500);
        }});
    }
};

TEST_F(DropUpload, TwoDroppedFilesGoUpAsOneJobAndTheLinkReachesTheClipboard) {
    const QString first = FRoot.home() + "/first shot.png";
    const QString second = FRoot.home() + "/second.png";
    // The two files are filled with different colours, so they are distinct pictures.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(first));
    picture.fill(Qt::darkYellow);
    ASSERT_TRUE(picture.save(second));

    StartPixhoard();
    const QPoint target = DropZoneMiddle();
    // A negative x is treated as no drop zone found.
    ASSERT_GE(target.x(), 0);
    auto source = DragFiles({first, second}, target);

    ASSERT_FALSE(WaitForLink(std::chrono::seconds(60)).isEmpty());
    const QString log = ReadLogs(FRoot);
    EXPECT_TRUE(log.contains("loBGDragDrop: 2 file(s)")) << log.toStdString();
    // Both originals must still exist after the upload: a drop neither moves nor deletes them.
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    // Lets the drag source end; after a drop it stays about five seconds to answer the target's
    // data request.
    source->waitForFinished(10000);
}

TEST_F(DropUpload, ABrowserLinkUploadsTheClipboardOnlyWhenTheUserSaysYes) {
    const QString pictureFile = FRoot.path() + "/clip.png";
    QImage picture(50, 40, QImage::Format_RGB32);
    picture.fill(Qt::darkMagenta);
    ASSERT_TRUE(picture.save(pictureFile));
    // The clipboard holds a PNG before the program starts, so op=instant has a picture to offer.
    ASSERT_EQ(FDesktop.Run("xclip", {"-selection", "clipboard", "-t", "image/png", "-i", pictureFile}), 0);

    StartPixhoard();
    ASSERT_TRUE(WaitFor([&] {
        return !FDesktop.Output("xdotool", {"search", "--onlyvisible", "--name", "^Pixhoard DropZone$"})
                    .isEmpty();
    }));
    const QString pid = QString::number(FProgram->processId());
    // Escape comes first, so the declined round leaves the picture in the clipboard for the Return
    // round.
    for (const auto& [key, uploads] : {std::pair{"Escape", false}, std::pair{"Return", true}}) {
        SCOPED_TRACE(key);
        // The "run instant" lines are counted before each round so the round's own effect can be
        // compared.
        const int asked = int(ReadLogs(FRoot).count("WMSendToProcess: run instant"));
        ASSERT_EQ(RunProgram(FRoot, "pixhoard", {"--url", "pxh://app?op=instant"}, std::chrono::seconds(30),
                             ProgramEnvironment())
                      .ExitCode,
                  0);
        // The question is the program's second window.
        QString question;
        // The question is any visible window of the program's process whose name is neither the
        // zone's nor the notice's.
        ASSERT_TRUE(WaitFor([&] {
            const QStringList windows =
                FDesktop.Output("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n');
            for (const QString& window : windows)
                if (!window.isEmpty() && !QStringList{"Pixhoard DropZone", "Pixhoard Notice"}.contains(
                                             FDesktop.Output("xdotool", {"getwindowname", window})))
                    question = window;
            return !question.isEmpty();
        }));
        // Activated first so the keys below reach the question and not another window.
        FDesktop.Run("xdotool", {"windowactivate", "--sync", question});
        // No is the default: a yes takes the user's own step to the Yes button first.
        if (uploads)
            FDesktop.Run("xdotool", {"key", "--clearmodifiers", "shift+Tab"});
        FDesktop.Run("xdotool", {"key", "--clearmodifiers", key});
        if (uploads) {
            EXPECT_FALSE(WaitForLink(std::chrono::seconds(60)).isEmpty());
            // An accepted round adds exactly one "run instant" line; a declined round, checked
            // below, adds none.
            EXPECT_EQ(ReadLogs(FRoot).count("WMSendToProcess: run instant"), asked + 1);
        } else {
            ASSERT_TRUE(WaitFor([&] { return ReadLogs(FRoot).contains("upload declined"); }));
            EXPECT_EQ(ReadLogs(FRoot).count("WMSendToProcess: run instant"), asked);
            // Only image/png in the targets is checked, showing no link replaced the picture.
            EXPECT_TRUE(FDesktop.Output("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"})
                            .contains("image/png"))
                << "the clipboard still holds the picture, not a link";
        }
    }
}

} // namespace
} // namespace pxh::test
