// Test names for the rows of a TEST_P table, taken from each row's Name field.
#pragma once

#include <gtest/gtest.h>
#include <string>

namespace pxh::test {

// "guest at 3 MiB" -> "guest_at_3_MiB": GoogleTest takes letters, digits and underscores only.
inline std::string SafeTestName(std::string AName) {
    for (char& c : AName)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            c = '_';
    return AName.empty() ? std::string("unnamed") : AName;
}

// INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(KCases), CaseName());
struct CaseName {
    template <class TRow> std::string operator()(const ::testing::TestParamInfo<TRow>& AInfo) const {
        return SafeTestName(AInfo.param.Name);
    }
};

} // namespace pxh::test
