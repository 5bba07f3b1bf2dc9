// Compares a rendered picture with a stored one, within a per-channel tolerance.
#pragma once

#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace pxh::test {

// Fails (and writes <name>.actual.png beside the expected file) when any channel of any pixel differs by more
// than ATolerance, or more than AMaxOffPixels pixels differ at all. PIXHOARD_UPDATE_GOLDEN=1 rewrites the
// file.
::testing::AssertionResult MatchesGolden(const QImage& AActual, const QString& AName, int ATolerance = 24,
                                         int AMaxOffPixels = 0);

} // namespace pxh::test
