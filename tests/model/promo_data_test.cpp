// The banner data: reading the service's description and finding the link under a point.
#include "base/persist_object.h"
#include "model/promo_data.h"

#include <gtest/gtest.h>

namespace pxh {
namespace {

// Left and top edges count as inside while right and bottom edges do not: (10,20) hits "first" but
// (110,40) and (50,60) miss. Overlapping areas give the one added first, as (105,55) shows. The
// zero-size area at 300,300 contains no point, and (-10,-20) misses "negative" at its right edge.
TEST(PromoData, AreaUnderAPoint) {
    auto data = MakeInterfaced<TPromoData>();
    data->GetMap()->AddArea("first", 10, 20, 110, 60);
    data->GetMap()->AddArea("second", 100, 50, 200, 100);
    data->GetMap()->AddArea("empty", 300, 300, 300, 300);
    data->GetMap()->AddArea("negative", -50, -50, -10, -10);
    const std::vector<std::tuple<int, int, const char*>> cases = {
        {10, 20, "first"},   {109, 59, "first"}, {110, 40, ""},          {50, 60, ""},   {105, 55, "first"},
        {150, 55, "second"}, {300, 300, ""},     {-50, -50, "negative"}, {-10, -20, ""}, {9, 20, ""},
    };
    for (const auto& [X, Y, URL] : cases)
        EXPECT_EQ(data->GetAreaURL(X, Y), QString::fromUtf8(URL)) << X << "," << Y;
    // Four areas were added, so the valid indices are 0 to 3; both 4 and -1 throw.
    EXPECT_THROW(data->GetMap()->GetArea(4), std::out_of_range);
    EXPECT_THROW(data->GetMap()->GetArea(-1), std::out_of_range);
}

// Items Count="7" does not limit or pad the two Area elements that are read. The unknown Extra
// attribute and Other element are ignored, as is the missing Version on the second Area.
// Used="abc" reads as 0, and Total is kept past the 32-bit range. SpaceLeft is 0 although
// 3000000000 minus 0 is not, so it is not derived from Total and Used.
TEST(PromoData, ReadsTheReply) {
    const QByteArray reply =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Promo Version=\"1\" Image=\"https://s/banner.png\" Extra=\"x\">"
        "<Map Version=\"1\"><Items Count=\"7\">"
        "<Area Version=\"1\" Left=\"0\" Top=\"0\" Right=\"50\" Bottom=\"50\" URL=\"https://s/a\"/>"
        "<Area Left=\"40\" Top=\"40\" Right=\"90\" Bottom=\"90\" URL=\"https://s/b\"/>"
        "</Items></Map>"
        "<Space Total=\"3000000000\" Used=\"abc\"/>"
        "<UserURLs account=\"https://s/acc\" myfiles=\"https://s/mine\"/><Other/></Promo>";
    const auto data = TPromoData::FromReply(reply);
    EXPECT_EQ(data->GetImageURL(), QStringLiteral("https://s/banner.png"));
    EXPECT_EQ(data->GetMap()->GetCount(), 2);
    // (45,45) lies in both areas and gives the first; (60,60) lies only in the second.
    EXPECT_EQ(data->GetAreaURL(45, 45), QStringLiteral("https://s/a"));
    EXPECT_EQ(data->GetAreaURL(60, 60), QStringLiteral("https://s/b"));
    EXPECT_EQ(data->GetSpaceTotal(), 3000000000LL);
    EXPECT_EQ(data->GetSpaceUsed(), 0);
    EXPECT_EQ(data->GetSpaceLeft(), 0);
    EXPECT_EQ(data->GetURLAccount(), QStringLiteral("https://s/acc"));
    EXPECT_EQ(data->GetURLMyFiles(), QStringLiteral("https://s/mine"));

    // A reply without Map gives an empty map, and a lookup returns a null QString.
    const auto noMap = TPromoData::FromReply("<Promo Image=\"i\"/>");
    EXPECT_EQ(noMap->GetMap()->GetCount(), 0);
    EXPECT_EQ(noMap->GetAreaURL(0, 0), QString());

    // A wrong root, text that is not XML and empty input each throw EPersistError.
    for (const QByteArray& bad : {QByteArray("<xml><url>u</url></xml>"), QByteArray("not xml"), QByteArray()})
        EXPECT_THROW(TPromoData::FromReply(bad), EPersistError) << bad.constData();
}

// A fresh object serialises with Version attributes, an Items Count equal to the number of areas,
// and Space and UserURLs elements holding zero or empty defaults.
TEST(PromoData, WritesTheDescribedLayout) {
    auto data = MakeInterfaced<TPromoData>();
    data->GetMap()->AddArea("https://s/a", 1, 2, 3, 4);
    pugi::xml_document doc;
    TPersistObject::ToXMLDoc(*data, doc);
    EXPECT_TRUE(doc.select_node("/Promo[@Version='1']/Map[@Version='1']/Items[@Count='1']/"
                                "Area[@Left='1'][@Top='2'][@Right='3'][@Bottom='4'][@URL='https://s/a']"));
    EXPECT_TRUE(doc.select_node("/Promo/Space[@Total='0'][@Used='0'][@Left='0']"));
    EXPECT_TRUE(doc.select_node("/Promo/UserURLs[@account=''][@myfiles='']"));
}

} // namespace
} // namespace pxh
