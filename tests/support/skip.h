// Skipping a test for something missing on this machine: a skip on a developer's machine, a failure in CI.
#pragma once

#include "support/peer_process.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace pxh::test {

// CI=true: every program the tests need is installed there, so a skip would only hide a broken install.
inline bool InCI() {
    return qEnvironmentVariable("CI") == QLatin1String("true");
}

inline std::string ToStd(const QString& AText) {
    return AText.toStdString();
}
inline std::string ToStd(std::string AText) {
    return AText;
}
inline std::string ToStd(const char* AText) {
    return AText;
}

} // namespace pxh::test

// Ends the test (or its SetUp) with AReason: skipped, or failed under CI=true. AReason names what is
// missing and the Debian package that brings it.
#define PXH_SKIP(AReason)                                                                                    \
    do {                                                                                                     \
        const std::string pxhSkipReason = ::pxh::test::ToStd(AReason);                                       \
        if (::pxh::test::InCI())                                                                             \
            FAIL() << "CI=true, yet: " << pxhSkipReason;                                                     \
        GTEST_SKIP() << pxhSkipReason;                                                                       \
    } while (0)

// A peer that is not installed skips (see PXH_SKIP); one that is installed but did not come up fails.
#define PXH_REQUIRE_PEER(APeer)                                                                              \
    do {                                                                                                     \
        if ((APeer).Missing())                                                                               \
            PXH_SKIP((APeer).Error());                                                                       \
        ASSERT_TRUE((APeer).Ready()) << (APeer).Error().toStdString();                                       \
    } while (0)
