// A recording driven as the recording form drives it, on the recording thread: a disk that fills, a video
// that cannot be made and a recording dropped halfway each end without losing what was recorded.
#include "../platform/desktop_test_main.h"
#include "media_probe.h"
#include "ops/operation_thread.h"
#include "ops/ui_bridge.h"
#include "support/skip.h"
#include "video/desktop_recording.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace pxh {
namespace {

class DesktopRecording : public testing::Test {
protected:
    void SetUp() override {
        // Both checks come before RecordUiThread, so a skipped test never reaches it.
        PXH_REQUIRE_DESKTOP(test::SharedDesktop());
        if (!test::HaveEncoder())
            PXH_SKIP("ffmpeg or ffprobe is not installed (Debian package ffmpeg)");
        RecordUiThread();
    }

    TDesktopRecordingSetup NewSetup() {
        TDesktopRecordingSetup setup;
        // A 160 by 120 area at 10 frames a second keeps frames small; both places are the
        // temporary folder and the free-space floor is 1 << 20 bytes.
        setup.Settings.Rect = QRect(50, 50, 160, 120);
        setup.Settings.FPS = 10;
        setup.Settings.TempFolder = FTemp.path();
        setup.Settings.Places = {FTemp.path(), FTemp.path()};
        setup.Settings.MinFreeBytes = 1 << 20;
        setup.OutputFile = FTemp.filePath("made.mp4");
        // Each operation goes to FThread, so the recording's work runs on that thread and not on
        // the test's.
        setup.Send = [this](std::unique_ptr<TOperation> AOperation) {
            FThread.SendCommand(std::move(AOperation));
        };
        return setup;
    }
    // Starts a recording and answers its outcome once told; none when nothing was told within ALimit.
    std::optional<TRecordingOutcome> Record(TDesktopRecordingSetup ASetup, int ARecordMs,
                                            std::chrono::milliseconds ALimit = std::chrono::seconds(60)) {
        std::optional<TRecordingOutcome> outcome;
        TDesktopRecording recording(std::move(ASetup),
                                    [&](const TRecordingOutcome& AOutcome) { outcome = AOutcome; });
        recording.Start();
        // The condition never holds, so this serves UI work for the whole recording time.
        WaitServingUi([] { return false; }, std::chrono::milliseconds(ARecordMs));
        recording.Stop();
        // After Stop, UI work is served until the outcome arrives or ALimit passes; with no
        // outcome the optional stays empty.
        WaitServingUi([&] { return outcome.has_value(); }, ALimit);
        return outcome;
    }
    // The recording folders left in the temporary folder.
    QStringList RecordingFolders() const {
        // Only folders count, without "." and "..", so stray files in the temporary folder are
        // ignored.
        return QDir(FTemp.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir FTemp;
    TOperationThread<TOperation> FThread;
};

TEST_F(DesktopRecording, ADiskThatFillsStopsTheRecordingAndTheFramesBeforeAreMade) {
    TDesktopRecordingSetup setup = NewSetup();
    std::atomic<int> asked{0};
    // Plenty for the first second of frames, then nothing.
    setup.Settings.FreeBytes = [&asked](const QString&) -> qint64 { return ++asked < 12 ? (1ll << 40) : 0; };
    std::atomic<int> told{0};
    setup.Settings.OnDiskFull = [&told](const QString&) { ++told; };
    const auto outcome = Record(std::move(setup), 4000);
    ASSERT_TRUE(outcome);
    // The disk-full handler must be told exactly once, though free space is asked again after it.
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(outcome->Problem.isEmpty());
    EXPECT_TRUE(outcome->Error.isEmpty()) << outcome->Error.toStdString();
    ASSERT_FALSE(outcome->File.isEmpty());
    const test::TMediaInfo info = test::ProbeMedia(outcome->File);
    ASSERT_TRUE(info.Ok) << info.Error.toStdString();
    // The frames before the disk filled are made: at least 5, and fewer than 30 of the 40 that 4
    // seconds at 10 frames a second would give.
    EXPECT_GE(info.Frames, 5);
    EXPECT_LT(info.Frames, 30);
}

TEST_F(DesktopRecording, AVideoThatCannotBeMadeKeepsTheRecordingAndSaysWhere) {
    TDesktopRecordingSetup setup = NewSetup();
    // The output folder does not exist, so making the video fails while the recorded frames stay
    // in a kept folder.
    setup.OutputFile = FTemp.filePath("no such folder/made.mp4");
    const auto outcome = Record(std::move(setup), 1500);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->File.isEmpty());
    EXPECT_FALSE(outcome->Error.isEmpty());
    ASSERT_FALSE(outcome->KeptFolder.isEmpty());
    EXPECT_FALSE(QDir(outcome->KeptFolder).entryList({"*.dat"}, QDir::Files).isEmpty())
        << outcome->KeptFolder.toStdString();
}

TEST_F(DesktopRecording, ADroppedRecordingTellsNothingAndLeavesNoFolder) {
    bool told = false;
    {
        // The recording is destroyed at the end of this block without Stop, which drops it.
        TDesktopRecording recording(NewSetup(), [&](const TRecordingOutcome&) { told = true; });
        recording.Start();
        WaitServingUi([] { return false; }, std::chrono::milliseconds(1500));
        ASSERT_EQ(RecordingFolders().size(), 1);
    }
    // Removal of the folder happens after destruction, so it is awaited for up to 20 s while UI
    // work is served.
    EXPECT_TRUE(WaitServingUi([&] { return RecordingFolders().isEmpty(); }, std::chrono::seconds(20)))
        << RecordingFolders().join(' ').toStdString();
    // A further 500 ms gives a late outcome the chance to arrive before the check that none came.
    WaitServingUi([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_FALSE(told);
}

} // namespace
} // namespace pxh
