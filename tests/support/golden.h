// Pictures compared with an expected PNG beside the test: a tolerance, the actual picture kept on failure.
#pragma once

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace pxh::test {

struct TGoldenTolerance {
    // A pixel differs when one of its channels (alpha included) is off by more than this.
    int MaxChannelDiff = 0;
    // The share (0..1) of all pixels that may differ.
    double MaxDifferingShare = 0.0;
    // Or that many pixels, when that is more: a drawing's few edge pixels, whatever the picture's size.
    qint64 MaxDifferingPixels = 0;
};

// Compares AActual with the PNG at AExpectedPath. On a mismatch, or when the expected file is missing,
// the actual picture is written beside it as <name>.actual.png (and removed again once they match).
// With PIXHOARD_UPDATE_GOLDEN=1 the expected file is written from AActual instead, and the check passes.
// Use: EXPECT_TRUE(MatchesGolden(image, SourceDir() + "/tests/editors/golden/arrow.png", {2, 0.001}));
// The files live in a folder "golden" beside the test that uses them.
::testing::AssertionResult MatchesGolden(const QImage& AActual, const QString& AExpectedPath,
                                         TGoldenTolerance ATolerance = {});

// <name>.actual.png beside <name>.png.
QString ActualPathFor(const QString& AExpectedPath);

} // namespace pxh::test
