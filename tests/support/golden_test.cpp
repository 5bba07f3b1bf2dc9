// The golden-picture check: which differences its tolerance lets through, and the files it leaves.
#include "support/golden.h"
#include "support/test_pictures.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <functional>

namespace pxh::test {
namespace {

// Changes ACount pixels along the diagonal by ADelta in the blue channel (clamped; every blue is 33 or more).
QImage Touched(QImage AImage, int ACount, int ADelta) {
    // Pixel i goes to (i % width, i % height). While ACount stays below both sides, the points are
    // distinct, so on the 40 x 30 picture a count of 13 changes (0,0) to (12,12). With every blue
    // at 33 or more, a delta of -3 changes a pixel by exactly 3, and -200 clamps to 0, a change of
    // at least 33.
    for (int i = 0; i < ACount; ++i) {
        const QRgb pixel = AImage.pixel(i % AImage.width(), i % AImage.height());
        AImage.setPixel(
            i % AImage.width(), i % AImage.height(),
            qRgba(qRed(pixel), qGreen(pixel), std::clamp(qBlue(pixel) + ADelta, 0, 255), qAlpha(pixel)));
    }
    return AImage;
}

// One row of the table. Matches is the verdict MatchesGolden must give, and it also decides
// whether picture.actual.png has to exist afterwards.
struct TGoldenCase {
    const char* Name;
    std::function<QImage(const QImage&)> Change; // the actual picture, from the expected one
    TGoldenTolerance Tolerance;
    bool Matches;
};

class GoldenCompare : public ::testing::TestWithParam<TGoldenCase> {
protected:
    // Each case gets its own temporary folder, so it starts with the expected PNG and no actual
    // file left by another case.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(FExpected.save(ExpectedPath()));
    }
    QString ExpectedPath() const { return FDir.filePath("picture.png"); }

    QTemporaryDir FDir;
    // 40 x 30 = 1200 pixels: 12 pixels are a share of 0.01.
    const QImage FExpected = FlatPicture(40, 30);
};

// Besides the verdict, the kept file must exist exactly on a mismatch with a non-null picture, and
// it must hold the actual pixels.
TEST_P(GoldenCompare, ToleranceDecidesAndTheActualPictureIsKeptOnlyOnAMismatch) {
    const QImage actual = GetParam().Change(FExpected);
    EXPECT_EQ(bool(MatchesGolden(actual, ExpectedPath(), GetParam().Tolerance)), GetParam().Matches);
    const QString actualPath = FDir.filePath("picture.actual.png");
    // A picture that is none cannot be kept.
    ASSERT_EQ(QFile::exists(actualPath), !GetParam().Matches && !actual.isNull());
    if (QFile::exists(actualPath)) {
        const QImage kept(actualPath);
        // Both sides go through ARGB32 because a PNG may load in another format than the picture
        // that was saved, and QImage equality depends on the format.
        EXPECT_EQ(kept.convertToFormat(QImage::Format_ARGB32), actual.convertToFormat(QImage::Format_ARGB32));
    }
}

// Names a function so the first row can pass it where a std::function is expected.
QImage Same(const QImage& A_) {
    return A_;
}

// 1200 pixels with a share of 0.01 allow 12 differing pixels, so 12 pass and 13 fail, and
// MaxDifferingPixels 12 draws the same line by count. A difference of 3 passes only at channel
// tolerance 3. A changed size fails even under {255, 1.0}, the loosest tolerance.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoldenCompare,
    ::testing::Values(TGoldenCase{"identical", Same, {}, true},
                      TGoldenCase{"same pixels in another format",
                                  [](const QImage& A) { return A.convertToFormat(QImage::Format_RGB32); },
                                  {},
                                  true},
                      TGoldenCase{"one pixel off by 3, channel tolerance 2",
                                  [](const QImage& A) { return Touched(A, 1, -3); },
                                  {2, 0.0},
                                  false},
                      TGoldenCase{"one pixel off by 3, channel tolerance 3",
                                  [](const QImage& A) { return Touched(A, 1, -3); },
                                  {3, 0.0},
                                  true},
                      TGoldenCase{"12 pixels far off, share 0.01 allowed",
                                  [](const QImage& A) { return Touched(A, 12, -200); },
                                  {0, 0.01},
                                  true},
                      TGoldenCase{"13 pixels far off, share 0.01 allowed",
                                  [](const QImage& A) { return Touched(A, 13, -200); },
                                  {0, 0.01},
                                  false},
                      TGoldenCase{"12 pixels far off, 12 pixels allowed",
                                  [](const QImage& A) { return Touched(A, 12, -200); },
                                  {.MaxDifferingPixels = 12},
                                  true},
                      TGoldenCase{"13 pixels far off, 12 pixels allowed",
                                  [](const QImage& A) { return Touched(A, 13, -200); },
                                  {.MaxDifferingPixels = 12},
                                  false},
                      TGoldenCase{"only the alpha differs",
                                  [](const QImage& A) {
                                      // Converting to ARGB32 first keeps the alpha of 128 that is
                                      // written next; a format without alpha would drop it.
                                      QImage changed = A.convertToFormat(QImage::Format_ARGB32);
                                      changed.setPixel(5, 5,
                                                       qRgba(qRed(changed.pixel(5, 5)),
                                                             qGreen(changed.pixel(5, 5)),
                                                             qBlue(changed.pixel(5, 5)), 128));
                                      return changed;
                                  },
                                  {0, 0.0},
                                  false},
                      TGoldenCase{"one row more",
                                  [](const QImage& A) { return A.copy(0, 0, A.width(), A.height() + 1); },
                                  {255, 1.0},
                                  false},
                      TGoldenCase{"no picture", [](const QImage&) { return QImage(); }, {255, 1.0}, false}),
    [](const ::testing::TestParamInfo<TGoldenCase>& AInfo) {
        // Test names may hold only letters, digits and underscores, so "one pixel off by 3,
        // channel tolerance 2" becomes "one_pixel_off_by_3__channel_tolerance_2".
        std::string name = AInfo.param.Name;
        std::replace_if(
            name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
            '_');
        return name;
    });

// The temporary folder has no "golden" subfolder, so reading back a picture of the right size
// shows that the actual file's folder is created.
TEST(GoldenFiles, AMissingExpectedPictureFailsAndLeavesTheActualOne) {
    QTemporaryDir dir;
    const QString expected = dir.filePath("golden/new.png");
    EXPECT_FALSE(MatchesGolden(FlatPicture(), expected));
    EXPECT_FALSE(QFile::exists(expected));
    // Loading the file back and matching its size checks that the actual picture was really
    // written, not only that a file exists.
    EXPECT_EQ(QImage(dir.filePath("golden/new.actual.png")).size(), FlatPicture().size());
}

// The first call leaves an actual file behind, so the update call can be seen to remove it.
TEST(GoldenFiles, UpdateModeWritesTheExpectedPictureAndClearsAnOldActualOne) {
    QTemporaryDir dir;
    const QString expected = dir.filePath("golden/updated.png");
    ASSERT_FALSE(MatchesGolden(FlatPicture(), expected)); // leaves updated.actual.png
    // The variable is unset right after the single call, so the two checks at the end really
    // compare instead of rewriting the expected file.
    qputenv("PIXHOARD_UPDATE_GOLDEN", "1");
    const bool written = MatchesGolden(NoisyPicture(20, 10), expected);
    qunsetenv("PIXHOARD_UPDATE_GOLDEN");
    EXPECT_TRUE(written);
    EXPECT_FALSE(QFile::exists(ActualPathFor(expected)));
    // From now on the written picture is the one to match.
    EXPECT_TRUE(MatchesGolden(NoisyPicture(20, 10), expected));
    // A different picture must still fail, which shows that the rewritten file now decides the
    // match.
    EXPECT_FALSE(MatchesGolden(FlatPicture(), expected));
}

} // namespace
} // namespace pxh::test
