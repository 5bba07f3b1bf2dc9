// The size measurement: for every format number, the label and the size of the file saving would write.
#include "base/image_codec.h"
#include "base/system_utils.h"
#include "ops/operation_thread.h"
#include "ops/save_image_operation.h"
#include "support/temp_root.h"
#include "support/test_pictures.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using namespace std::chrono_literals;

// One row of the parametrized suite: Format goes both to the operation and to SaveImageFile, Noisy
// chooses the noisy or the flat 320 × 200 picture, Extension is the upper-case label the operation
// must report, and Name becomes the test's suffix.
struct TMeasureCase {
    const char* Name;
    int Format;
    bool Noisy;
    const char* Extension;
};

class SaveImageOperationTest : public testing::TestWithParam<TMeasureCase> {};

TEST_P(SaveImageOperationTest, LabelAndSizeAreThoseOfTheSavedFile) {
    const auto& c = GetParam();
    const QImage picture = c.Noisy ? test::NoisyPicture(320, 200) : test::FlatPicture(320, 200);
    // -2 and -1 are values that the checks below reject, so a completion handler that never wrote
    // its results cannot pass.
    std::atomic<int> exitCode{-2};
    QString extension;
    QString fileSize;
    qint64 byteCount = -1;
    std::atomic<bool> done{false};
    {
        // The inner block ends the thread object's lifetime before any result is compared.
        TOperationThread<TSaveImageOperation> thread;
        auto op = std::make_unique<TSaveImageOperation>(picture, c.Format);
        // The handler receives the base operation and its exit code, and casts back to read the
        // measurements the operation made.
        op->OnComplete = [&](TOperation& AOp, int ACode) {
            const auto& measured = static_cast<TSaveImageOperation&>(AOp);
            extension = measured.Extension();
            fileSize = measured.FileSize();
            byteCount = measured.ByteCount();
            exitCode = ACode;
            // Set last: the test thread reads the three plain results only after it sees done, so
            // this atomic store publishes the writes made before it.
            done = true;
        };
        thread.SendCommand(std::move(op));
        // WaitServingUi keeps serving queued UI calls while it polls, in case the operation needs
        // the UI thread; after 20 s the assertion fails and ends the test.
        ASSERT_TRUE(WaitServingUi([&] { return done.load(); }, 20s));
    }
    EXPECT_EQ(exitCode.load(), 0);
    EXPECT_EQ(extension, QString::fromLatin1(c.Extension));

    // A real save of the same picture and format into a temporary folder is the reference for the
    // measurement.
    test::TempRoot root;
    const auto saved = SaveImageFile(root.path() + "/picture", picture, c.Format);
    // SaveImageFile gives the extension in lower case with a leading dot, e.g. "PNG" becomes
    // ".png".
    EXPECT_EQ(saved.Extension, "." + QString::fromLatin1(c.Extension).toLower());
    // The file is written at exactly root/picture, and its size on disk must equal the measured
    // byte count.
    EXPECT_EQ(byteCount, QFileInfo(root.path() + "/picture").size());
    EXPECT_EQ(fileSize, SizeToText(byteCount));
}

// Only the automatic format depends on the picture: flat gives PNG and noisy gives JPG. Every
// explicit format uses the flat picture. The lambda turns Name into the case's suffix, e.g.
// ".../AutomaticNoisyIsJpeg".
INSTANTIATE_TEST_SUITE_P(Formats, SaveImageOperationTest,
                         testing::Values(TMeasureCase{"AutomaticFlatIsPng", pfAutomatic, false, "PNG"},
                                         TMeasureCase{"AutomaticNoisyIsJpeg", pfAutomatic, true, "JPG"},
                                         TMeasureCase{"Png", pfPNG, false, "PNG"},
                                         TMeasureCase{"Jpeg", pfJPEG, false, "JPG"},
                                         TMeasureCase{"Gif", pfGIF, false, "GIF"},
                                         TMeasureCase{"Bmp", pfBMP, false, "BMP"},
                                         TMeasureCase{"Tiff", pfTIFF, false, "TIF"}),
                         [](const auto& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
} // namespace pxh
