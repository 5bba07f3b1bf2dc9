// Banner data: persistence of the areas and the data, and the lookup of a link by point.
#include "model/promo_data.h"

#include "base/persist_object.h"
#include "model/locked_accessors.h"

#include <stdexcept>

namespace pxh {

const TPersistClass& TPromoRect::StaticPersistClass() {
    using C = TPromoRect;
    // Each of the four edges and the link is saved as its own property of the "Area" class; the
    // edge values read back here are the ones Contains tests.
    static const TPersistClass persistClass = TPersistClassBuilder<C>("Area", 1)
                                                  .Prop("Left", &C::FLeft, {"Area", "Left", "", true})
                                                  .Prop("Top", &C::FTop, {"Area", "Top", "", true})
                                                  .Prop("Right", &C::FRight, {"Area", "Right", "", true})
                                                  .Prop("Bottom", &C::FBottom, {"Area", "Bottom", "", true})
                                                  .Prop("URL", &C::FURL, {"Area", "URL", "", true});
    return persistClass;
}

TPromoRect::TPromoRect(const QString& AURL, std::int32_t ALeft, std::int32_t ATop, std::int32_t ARight,
                       std::int32_t ABottom)
    : FLeft(ALeft)
    , FTop(ATop)
    , FRight(ARight)
    , FBottom(ABottom)
    , FURL(AURL) {}

PXH_LOCKED_GETTER(TPromoRect, std::int32_t, Left)
PXH_LOCKED_GETTER(TPromoRect, std::int32_t, Top)
PXH_LOCKED_GETTER(TPromoRect, std::int32_t, Right)
PXH_LOCKED_GETTER(TPromoRect, std::int32_t, Bottom)
PXH_LOCKED_GETTER(TPromoRect, QString, URL)
PXH_LOCKED_GETTER(TPromoData, QString, ImageURL)
PXH_LOCKED_GETTER(TPromoData, QImage, Image)
PXH_LOCKED_GETTER(TPromoData, std::int64_t, SpaceTotal)
PXH_LOCKED_GETTER(TPromoData, std::int64_t, SpaceUsed)
PXH_LOCKED_GETTER(TPromoData, std::int64_t, SpaceLeft)
PXH_LOCKED_GETTER(TPromoData, QString, URLAccount)
PXH_LOCKED_GETTER(TPromoData, QString, URLMyFiles)

bool TPromoRect::Contains(std::int32_t AX, std::int32_t AY) const {
    TLockGuard guard(*this);
    // The rectangle is half-open: Left and Top are inside, Right and Bottom are not. With Left 10
    // and Right 20, x = 10 hits and x = 20 misses, so two areas sharing an edge never both match
    // one point.
    return FLeft <= AX && AX < FRight && FTop <= AY && AY < FBottom;
}

QRect TPromoRect::GetRect() const {
    TLockGuard guard(*this);
    return QRect(QPoint(FLeft, FTop), QPoint(FRight, FBottom));
}

const TPersistClass& TPromoMap::StaticPersistClass() {
    static const TPersistClass persistClass = TPersistClassBuilder<TPromoMap>("Map", 1);
    return persistClass;
}

TIntrusivePtr<TPromoRect> TPromoMap::GetArea(int AIndex) const {
    TLockGuard guard(*this);
    // Valid indexes are 0 to Count() - 1; anything else, including any index on an empty map,
    // throws std::out_of_range.
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("Argument out of range");
    return Item(AIndex);
}

TIntrusivePtr<TPromoRect> TPromoMap::AddArea(const QString& AURL, std::int32_t ALeft, std::int32_t ATop,
                                             std::int32_t ARight, std::int32_t ABottom) {
    // The new area is appended after the existing ones, so in GetAreaURL it loses to any earlier
    // area that covers the same point.
    auto area = MakeInterfaced<TPromoRect>(AURL, ALeft, ATop, ARight, ABottom);
    Add(area);
    return area;
}

const TPersistClass& TPromoData::StaticPersistClass() {
    using C = TPromoData;
    // The map property has only a getter returning FMap and a null setter, so the property never
    // replaces FMap; the TPromoMap made in the constructor is the one handed out.
    static const TPersistClass persistClass =
        TPersistClassBuilder<C>("Promo", 1)
            .Prop("ImageURL", &C::FImageURL, {"Promo", "Image", "", true})
            .Prop("Map", [](const C& AData) { return AData.FMap; }, nullptr, {"Promo", "Map", "", false})
            .Prop("SpaceTotal", &C::FSpaceTotal, {"Space", "Total", "", true})
            .Prop("SpaceUsed", &C::FSpaceUsed, {"Space", "Used", "", true})
            .Prop("SpaceLeft", &C::FSpaceLeft, {"Space", "Left", "", true})
            .Prop("URLAccount", &C::FURLAccount, {"UserURLs", "account", "", true})
            .Prop("URLMyFiles", &C::FURLMyFiles, {"UserURLs", "myfiles", "", true});
    return persistClass;
}

// FMap is created here, so GetAreaURL and the Map property can use it without a null check.
TPromoData::TPromoData()
    : FMap(MakeInterfaced<TPromoMap>()) {}

TIntrusivePtr<TPromoData> TPromoData::FromReply(const QByteArray& AReply) {
    auto data = MakeInterfaced<TPromoData>();
    // The new object stays locked for the whole parse, so no other thread sees it half-filled; any
    // exception from FromXMLBytes leaves this function before the object is returned.
    TLockGuard guard(*data);
    TPersistObject::FromXMLBytes(*data, AReply);
    return data;
}

void TPromoData::SetImage(const QImage& AValue) {
    TLockGuard guard(*this);
    FImage = AValue;
}

QString TPromoData::GetAreaURL(std::int32_t AX, std::int32_t AY) const {
    TLockGuard guard(*this);
    // Areas are checked in list order and the first one containing the point wins; a point outside
    // every area, or an empty map, gives an empty string.
    for (const TIntrusivePtr<TPromoRect>& area : FMap->Items())
        if (area->Contains(AX, AY))
            return area->GetURL();
    return QString();
}

} // namespace pxh
