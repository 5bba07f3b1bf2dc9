// Descriptors of the persistence test classes.
#include "persist_fixture.h"

namespace pxh::test {

// Built once on the first call and returned by reference afterwards. The tests show Label written
// as an attribute with default "inner", and Size as an element with default 3.
const TPersistClass& TInner::StaticPersistClass() {
    static const TPersistClass persistClass = TPersistClassBuilder<TInner>("Inner", 1)
                                                  .Prop("Label", &TInner::FLabel, {"inner", true})
                                                  .Prop("Size", &TInner::FSize, {"", "Size", 3, false});
    return persistClass;
}

const TPersistClass& TSample::StaticPersistClass() {
    // The name is given with spaces, yet the root element is written and read as "Sample". The
    // tests show that Old is read only from files below version 3 and is not written at version 3,
    // and that the getter-only Fixed is written but never set.
    static const TPersistClass persistClass =
        TPersistClassBuilder<TSample>(" Sample ", 3)
            .Prop("Int", &TSample::FInt, {"", "Int", "$FFD60808", true})
            .Prop("Big", &TSample::FBig, {"Numbers", "Big", std::int64_t{1} << 40, false})
            .Prop("Flag", &TSample::FFlag, {"Numbers", "Flag", false, true})
            .Prop("Colour", &TSample::FColour, {"sample", "Colour", "clGreen", false})
            .Prop("Ratio", &TSample::FRatio, {"Numbers", "Ratio", 0.25, false})
            .Prop("When", &TSample::FWhen, {"Times", "When", "", false})
            .Prop("Text", &TSample::FText, {5, "Texts", "Text", "hello", false})
            .Prop("Lines", &TSample::FLines, {"Texts", "Lines", "a\r\nb\r\n", false})
            .Prop("Inner", &TSample::FInner, {"", "", "", false})
            .Prop("Old", &TSample::FOld, {1, 2, 0, "", "Old", 7, true})
            .Prop("Fixed", &TSample::GetFixed, nullptr, {"", "Fixed", "", true});
    return persistClass;
}

const TPersistClass& TOther::StaticPersistClass() {
    // Its storage names differ from TSample's only in case ("TEXT", "int"), so Assign by name
    // ignoring case fills them. Fixed has no setter and stays untouched.
    static const TPersistClass persistClass =
        TPersistClassBuilder<TOther>("Other", 1)
            .Prop("Caption", &TOther::FText, {"", "TEXT", "", false})
            .Prop("Number", &TOther::FInt, {"", "int", 0, true})
            .Prop("inner", &TOther::FInner, {"", "", "", false})
            .Prop("Fixed", &TOther::GetFixed, nullptr, {"", "Fixed", "", true});
    return persistClass;
}

const TPersistClass& TInnerList::StaticPersistClass() {
    // Only Title is a property. The list's items are written inside an Items element.
    static const TPersistClass persistClass = TPersistClassBuilder<TInnerList>("InnerList", 1)
                                                  .Prop("Title", &TInnerList::FTitle, {"", "", "", true});
    return persistClass;
}

const TPersistClass& TSquare::StaticPersistClass() {
    // TSquare's side is the only stored value. The round-trip and thread tests use it.
    static const TPersistClass persistClass =
        TPersistClassBuilder<TSquare>("Square", 1).Prop("Side", &TSquare::FSide, {0, true});
    return persistClass;
}

const TPersistClass& TShapeList::StaticPersistClass() {
    // No properties at version 2. Only the items are stored.
    static const TPersistClass persistClass = TPersistClassBuilder<TShapeList>("Shapes", 2);
    return persistClass;
}

} // namespace pxh::test
