// Compares two destination lists field by field.
#pragma once

#include "model/upload_server.h"

#include <gtest/gtest.h>

namespace pxh::test {

// Both lists must match in length and order. The count is checked with ASSERT, which returns
// before any indexing, so the shorter list is never read past its end. SCOPED_TRACE tags each
// failure with its index.
inline void ExpectSameServers(const IUploadServerList& AGot, const IUploadServerList& AWant) {
    ASSERT_EQ(AGot.GetCount(), AWant.GetCount());
    for (int i = 0; i < AWant.GetCount(); ++i) {
        SCOPED_TRACE(i);
        const auto want = AWant.GetItem(i);
        const auto got = AGot.GetItem(i);
        EXPECT_EQ(got->GetKind(), want->GetKind());
        EXPECT_EQ(got->GetName(), want->GetName());
        EXPECT_EQ(got->GetURL(), want->GetURL());
        EXPECT_EQ(got->GetBaseURL(), want->GetBaseURL());
        EXPECT_EQ(got->GetPath(), want->GetPath());
        EXPECT_EQ(got->GetUserName(), want->GetUserName());
        EXPECT_EQ(got->GetPassword(), want->GetPassword());
        EXPECT_EQ(got->GetPassive(), want->GetPassive());
        EXPECT_EQ(got->GetChecked(), want->GetChecked());
    }
}

} // namespace pxh::test
