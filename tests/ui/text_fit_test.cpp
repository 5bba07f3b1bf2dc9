// Every window in every shipped language shows its texts whole: French and Russian run longer.
#include "form_gallery.h"

#include <gtest/gtest.h>

namespace pxh::test {
namespace {

class TextFit : public ::testing::TestWithParam<TGalleryLanguage> {};

TEST_P(TextFit, NoTextIsCutOff) {
    UseLanguage(GetParam().LocaleID);
    auto items = BuildGallery();
    ASSERT_GE(items.size(), 7u);
    for (const auto& item : items) {
        ASSERT_TRUE(item.Window) << item.Name.toStdString();
        const QStringList clipped = ClippedTexts(*item.Window);
        EXPECT_TRUE(clipped.isEmpty()) << item.Name.toStdString() << ":\n"
                                       << clipped.join('\n').toStdString();
    }
    CloseGallery(items);
}

INSTANTIATE_TEST_SUITE_P(Languages, TextFit, ::testing::ValuesIn(GalleryLanguages()),
                         [](const auto& AInfo) { return AInfo.param.Name.toStdString(); });

} // namespace
} // namespace pxh::test
