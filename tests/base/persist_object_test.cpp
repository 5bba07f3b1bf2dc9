// The XML form of persistent objects: placement, value texts, versions, defaults, copying, errors and saves.
#include "persist_fixture.h"
#include "support/temp_root.h"

#include <QFile>
#include <QLocale>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pxh::test {
namespace {

QString ReadAll(const QString& AFileName) {
    QFile file(AFileName);
    // A file that cannot be opened reads as an empty string.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void WriteAll(const QString& AFileName, const QByteArray& AData) {
    QFile file(AFileName);
    // ASSERT inside a void helper returns only from the helper, not from the calling test.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(AData);
}

// Sets every property away from its default. It includes int64 minimum, markup characters, a
// control character, Cyrillic text, CR LF, a tab, edge spaces, an empty middle line and a nested
// object.
TIntrusivePtr<TSample> FilledSample() {
    auto s = MakeInterfaced<TSample>();
    s->FInt = -123456;
    s->FBig = std::numeric_limits<std::int64_t>::min();
    s->FFlag = false;
    s->FColour = TColour::clRed;
    s->FRatio = 0.1;
    s->FWhen = QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58));
    s->FText = QString::fromUtf8(" <&>\"' \r\n\tПривет \x01 ");
    s->FLines = {QStringLiteral("a"), QString(), QStringLiteral("b")};
    s->FInner = MakeInterfaced<TInner>();
    s->FInner->FLabel = QStringLiteral("in\"ner");
    s->FInner->FSize = 77;
    // Old is not written at version 3, so ExpectSameData does not compare it.
    s->FOld = 9;
    return s;
}

void ExpectSameData(const TSample& A_, const TSample& AB) {
    EXPECT_EQ(A_.FInt, AB.FInt);
    EXPECT_EQ(A_.FBig, AB.FBig);
    EXPECT_EQ(A_.FFlag, AB.FFlag);
    EXPECT_EQ(A_.FColour, AB.FColour);
    EXPECT_EQ(A_.FRatio, AB.FRatio);
    EXPECT_EQ(A_.FWhen, AB.FWhen);
    EXPECT_EQ(A_.FText, AB.FText);
    EXPECT_EQ(A_.FLines, AB.FLines);
    ASSERT_TRUE(A_.FInner && AB.FInner);
    // Reading or copying must create a new inner object rather than share the source's.
    EXPECT_NE(A_.FInner.get(), AB.FInner.get());
    EXPECT_EQ(A_.FInner->FLabel, AB.FInner->FLabel);
    EXPECT_EQ(A_.FInner->FSize, AB.FInner->FSize);
}

TEST(PersistObject, EveryKindRoundTripsThroughAFile) {
    TempRoot root;
    const QString fileName = root.path() + "/sample.xml";
    const auto written = FilledSample();
    TPersistObject::ToXMLFile(*written, fileName);

    TSample read;
    QString error;
    // On failure the reason is returned in error.
    ASSERT_TRUE(TPersistObject::FromXMLFile(read, fileName, &error)) << error.toStdString();
    ExpectSameData(*written, read);
    EXPECT_TRUE(ReadAll(fileName).startsWith(R"(<?xml version="1.0" encoding="UTF-8"?>)"));
}

TEST(PersistObject, ValuesArePlacedByTheirAttributes) {
    const auto s = FilledSample();
    pugi::xml_document doc;
    TPersistObject::ToXMLDoc(*s, doc);
    const pugi::xml_node root = doc.child("Sample");
    ASSERT_TRUE(root);
    EXPECT_EQ(root.attribute("Version").as_int(), 3);
    EXPECT_STREQ(root.attribute("Int").value(), "-123456");   // attribute, own element
    // The section "sample" differs from the class name only in case, so Colour goes directly under
    // the root and no "sample" element is made.
    EXPECT_STREQ(root.child("Colour").text().get(), "clRed"); // section equal to the name, other case
    EXPECT_FALSE(root.child("sample"));
    const pugi::xml_node numbers = root.child("Numbers"); // two properties in one section
    EXPECT_STREQ(numbers.child("Big").text().get(), "-9223372036854775808");
    EXPECT_STREQ(numbers.attribute("Flag").value(), "False");
    // The ratio is written in its shortest exact-reading form, not with padded digits.
    EXPECT_STREQ(numbers.child("Ratio").text().get(), "0.1");
    EXPECT_STREQ(root.child("Times").child("When").text().get(), "2024-02-29 23:59:58");
    // The empty middle line survives as an empty line between two CR LF.
    EXPECT_STREQ(root.child("Texts").child("Lines").text().get(), "a\r\n\r\nb\r\n");
    EXPECT_EQ(root.child("Inner").attribute("Version").as_int(), 1);
    EXPECT_STREQ(root.child("Inner").attribute("Label").value(), "in\"ner");
    EXPECT_STREQ(root.attribute("Fixed").value(), "fixed");
    EXPECT_FALSE(root.attribute("Old")) << "above its maximum version";
}

// One stored text, read once from an attribute and once from an element, then written and read again.
struct TValueCase {
    const char* Name;
    const char* Section;
    QString Text;
    std::function<void(const TSample&)> Check;
};

// Each case is run once as an attribute and once as an element.
class PersistValue : public testing::TestWithParam<std::tuple<TValueCase, bool>> {};

TEST_P(PersistValue, ReadsAndWritesBack) {
    const auto& [testCase, asAttribute] = GetParam();
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Sample");
    root.append_attribute("Version") = 3;
    // An empty section puts the value directly on the root.
    pugi::xml_node place = *testCase.Section ? root.append_child(testCase.Section) : root;
    const std::string text = testCase.Text.toUtf8().toStdString();
    if (asAttribute)
        place.append_attribute(testCase.Name) = text.c_str();
    else
        place.append_child(testCase.Name).text() = text.c_str();

    TSample read;
    TPersistObject::FromXMLDoc(read, doc);
    testCase.Check(read);

    TSample again;
    // Writing what was read and reading it again checks the written form of each value too.
    TPersistObject::FromXMLString(again, TPersistObject::ToXMLString(read));
    testCase.Check(again);
}

// "$"-prefixed text is read as 32-bit hex and wraps to a signed value. Out-of-range, non-numeric
// or empty integers give 0.
const std::vector<TValueCase> ValueCases = {
    {"Int", "", "42", [](const TSample& AS) { EXPECT_EQ(AS.FInt, 42); }},
    {"Int", "", "$FFD60808",
     [](const TSample& AS) { EXPECT_EQ(AS.FInt, static_cast<std::int32_t>(0xFFD60808u)); }},
    {"Int", "", "99999999999", [](const TSample& AS) { EXPECT_EQ(AS.FInt, 0); }},
    {"Int", "", "x", [](const TSample& AS) { EXPECT_EQ(AS.FInt, 0); }},
    {"Int", "", "", [](const TSample& AS) { EXPECT_EQ(AS.FInt, 0); }},
    {"Big", "Numbers", "$7FFFFFFFFFFFFFFF",
     [](const TSample& AS) { EXPECT_EQ(AS.FBig, std::numeric_limits<std::int64_t>::max()); }},
    {"Big", "Numbers", "-5", [](const TSample& AS) { EXPECT_EQ(AS.FBig, -5); }},
    {"Flag", "Numbers", "False", [](const TSample& AS) { EXPECT_FALSE(AS.FFlag); }},
    {"Flag", "Numbers", "true", [](const TSample& AS) { EXPECT_TRUE(AS.FFlag); }},
    // Preset true: an empty text leaves it, an unknown one takes the default (False).
    {"Flag", "Numbers", "", [](const TSample& AS) { EXPECT_TRUE(AS.FFlag); }},
    {"Flag", "Numbers", "yes", [](const TSample& AS) { EXPECT_FALSE(AS.FFlag); }},
    {"Colour", "", "clRed", [](const TSample& AS) { EXPECT_EQ(AS.FColour, TColour::clRed); }},
    {"Colour", "", "CLRED", [](const TSample& AS) { EXPECT_EQ(AS.FColour, TColour::clRed); }},
    {"Colour", "", "clPurple", [](const TSample& AS) { EXPECT_EQ(AS.FColour, TColour::clGreen); }},
    {"Colour", "", "", [](const TSample& AS) { EXPECT_EQ(AS.FColour, TColour::clBlue); }},
    {"Ratio", "Numbers", "1.5", [](const TSample& AS) { EXPECT_EQ(AS.FRatio, 1.5); }},
    {"Ratio", "Numbers", "1e3", [](const TSample& AS) { EXPECT_EQ(AS.FRatio, 1000.0); }},
    {"Ratio", "Numbers", "1,5", [](const TSample& AS) { EXPECT_EQ(AS.FRatio, 0.0); }},
    {"Ratio", "Numbers", "x", [](const TSample& AS) { EXPECT_EQ(AS.FRatio, 0.0); }},
    {"When", "Times", "2021-03-05 14:07:59",
     [](const TSample& AS) { EXPECT_EQ(AS.FWhen, QDateTime(QDate(2021, 3, 5), QTime(14, 7, 59))); }},
    {"When", "Times", "0", [](const TSample& AS) { EXPECT_FALSE(AS.FWhen.isValid()); }},
    {"When", "Times", "1899-12-30 00:00:00", [](const TSample& AS) { EXPECT_FALSE(AS.FWhen.isValid()); }},
    {"When", "Times", "05.03.2021 14:07:59", [](const TSample& AS) { EXPECT_FALSE(AS.FWhen.isValid()); }},
    {"Text", "Texts", "<&>\"'", [](const TSample& AS) { EXPECT_EQ(AS.FText, "<&>\"'"); }},
    {"Text", "Texts", "a\r\nb\tc", [](const TSample& AS) { EXPECT_EQ(AS.FText, "a\r\nb\tc"); }},
    {"Text", "Texts", QString::fromUtf8("\x01Привет"),
     [](const TSample& AS) { EXPECT_EQ(AS.FText, QString::fromUtf8("\x01Привет")); }},
    {"Text", "Texts", "   ", [](const TSample& AS) { EXPECT_EQ(AS.FText, "   "); }},
};

INSTANTIATE_TEST_SUITE_P(Table, PersistValue,
                         testing::Combine(testing::ValuesIn(ValueCases), testing::Bool()));

TEST(PersistObject, MissingValuesTakeTheirDefaults) {
    const auto expectDefaults = [](const TSample& AS) {
        EXPECT_EQ(AS.FInt, static_cast<std::int32_t>(0xFFD60808u));
        EXPECT_EQ(AS.FBig, std::int64_t{1} << 40);
        EXPECT_FALSE(AS.FFlag);
        EXPECT_EQ(AS.FColour, TColour::clGreen);
        EXPECT_EQ(AS.FRatio, 0.25);
        EXPECT_FALSE(AS.FWhen.isValid());
        EXPECT_EQ(AS.FText, "hello");
        EXPECT_EQ(AS.FLines, QStringList({"a", "b"}));
        ASSERT_TRUE(AS.FInner);
        EXPECT_EQ(AS.FInner->FLabel, "inner");
        EXPECT_EQ(AS.FInner->FSize, 3);
        EXPECT_EQ(AS.FOld, 7);
    };
    TSample read;
    // A version-1 file with no values gives every property its declared default. "a\r\nb\r\n"
    // becomes two lines, not three, and Inner is created with its own defaults.
    TPersistObject::FromXMLString(read, R"(<Sample Version="1"/>)");
    expectDefaults(read);

    TSample defaulted;
    TPersistObject::SetDefault(defaulted);
    expectDefaults(defaulted);
}

TEST(PersistObject, PropertiesBeyondTheirMaximumVersionAreNotRead) {
    struct TCase {
        const char* Version;
        int Expected;
    };
    // Old is read when the version is 2, 1, empty or not a number, and skipped at 3 or above.
    for (const TCase& testCase :
         {TCase{"2", 9}, TCase{"1", 9}, TCase{"", 9}, TCase{"junk", 9}, TCase{"3", -1}, TCase{"10", -1}}) {
        TSample read;
        TPersistObject::FromXMLString(
            read, QStringLiteral(R"(<Sample Version="%1" Old="9"/>)").arg(testCase.Version));
        EXPECT_EQ(read.FOld, testCase.Expected) << "Version " << testCase.Version;
    }
    TSample noVersion;
    TPersistObject::FromXMLString(noVersion, R"(<Sample Old="9"/>)");
    // A file with no Version attribute reads Old too.
    EXPECT_EQ(noVersion.FOld, 9);
}

TEST(PersistObject, DecimalPointWhateverTheLocale) {
    for (const auto language : {QLocale::French, QLocale::Russian}) {
        // French and Russian default locales use a comma as the decimal separator. The XML must
        // still hold "1234.5" with no group separator.
        QLocale::setDefault(QLocale(language));
        TSample s;
        s.FRatio = 1234.5;
        const QString xml = TPersistObject::ToXMLString(s);
        EXPECT_TRUE(xml.contains("<Ratio>1234.5</Ratio>")) << xml.toStdString();
        TSample read;
        TPersistObject::FromXMLString(read, xml);
        EXPECT_EQ(read.FRatio, 1234.5);
    }
    // Restores the C locale so later tests format numbers as before.
    QLocale::setDefault(QLocale::c());
}

TEST(PersistObject, AssignCopiesByNameIgnoringCase) {
    const auto source = FilledSample();
    TSample copy;
    copy.FInner.reset();
    // Assign copies every property, Old included, and creates the inner object that was reset on
    // the destination.
    TPersistObject::Assign(*source, copy);
    EXPECT_EQ(copy.FOld, source->FOld);
    ExpectSameData(*source, copy);

    TOther other;
    other.ObjAssign()->Assign(*source);
    EXPECT_EQ(other.FText, source->FText); // "TEXT" matches "Text"
    EXPECT_EQ(other.FInt, source->FInt);   // "int" matches "Int"
    ASSERT_TRUE(other.FInner);             // matched by property name, created
    EXPECT_EQ(other.FInner->FSize, 77);
    EXPECT_EQ(other.FFixed, "untouched"); // read-only destination

    TPlain plain;
    // TPlain has no descriptor, so asking it for ObjAssign, or assigning from it, throws
    // EAssertionFailed.
    EXPECT_THROW(plain.ObjAssign(), EAssertionFailed);
    try {
        other.ObjAssign()->Assign(plain);
        ADD_FAILURE();
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(
            e.Message(),
            QString::fromUtf8("Класс TPlain не подготовлен для передачи значений свойств другому объекту"));
    }
}

TIntrusivePtr<TInner> Inner(const char* ALabel, int ASize) {
    auto item = MakeInterfaced<TInner>();
    item->FLabel = QString::fromUtf8(ALabel);
    item->FSize = ASize;
    return item;
}

TEST(PersistObject, ListsWriteReadAndAssignTheirItems) {
    TInnerList list;
    list.FTitle = "t";
    list.Add(Inner("a", 1));
    list.Add(Inner("b", 2));
    const QString xml = TPersistObject::ToXMLString(list);
    // Items are written under one Items element with their count, each named by its class with its
    // own version.
    EXPECT_TRUE(xml.contains(R"(<Items Count="2">)")) << xml.toStdString();
    EXPECT_TRUE(xml.contains(R"(<Inner Version="1" Label="a">)")) << xml.toStdString();

    TInnerList read;
    TPersistObject::FromXMLString(read, xml);
    ASSERT_EQ(read.Count(), 2);
    EXPECT_EQ(read.FTitle, "t");
    EXPECT_EQ(read.Item(1)->FLabel, "b");
    EXPECT_EQ(read.Item(1)->FSize, 2);

    TInnerList copy;
    copy.Add(Inner("old", 0));
    // Assign replaces the destination's items with new copies, giving 2, not 3, and distinct
    // objects.
    TPersistObject::Assign(list, copy);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Item(0)->FLabel, "a");
    EXPECT_NE(copy.Item(0).get(), list.Item(0).get());
}

TEST(PersistObject, ItemsAreTakenWhateverTheirNamesAndCount) {
    const QString three =
        R"(<InnerList Version="1"><Items Count="7"><A Label="1"/><Whatever/><Inner><Size>5</Size></Inner></Items></InnerList>)";
    TInnerList list;
    TPersistObject::FromXMLString(list, three);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Item(0)->FLabel, "1");
    EXPECT_EQ(list.Item(1)->FLabel, "inner");
    EXPECT_EQ(list.Item(2)->FSize, 5);
    TPersistObject::FromXMLString(list, three);
    // A second read appends, going from 3 to 6.
    EXPECT_EQ(list.Count(), 6) << "reading does not empty the list";

    TInnerList empty;
    TPersistObject::FromXMLString(empty, R"(<InnerList Version="1"/>)");
    EXPECT_EQ(empty.Count(), 0);
}

TEST(PersistObject, ListOfInterfacesRoundTrips) {
    TShapeList shapes;
    shapes.Add(MakeInterfaced<TSquare>(2.0));
    shapes.Add(MakeInterfaced<TSquare>(0.5));
    TShapeList read;
    TPersistObject::FromXMLString(read, TPersistObject::ToXMLString(shapes));
    ASSERT_EQ(read.Count(), 2);
    // The squares come back with their sides, since Area is the side squared (2.0 gives 4.0).
    EXPECT_EQ(read.Item(0)->Area(), 4.0);
    EXPECT_EQ(read.Item(1)->Area(), 0.25);
}

// Each case names what goes wrong and the message the caller gets.
TEST(PersistObject, FailuresReachTheCaller) {
    TempRoot root;
    TSample sample;
    // Returns the message of any EPixhoard thrown, or "no exception".
    const auto message = [](const std::function<void()>& ACall) {
        try {
            ACall();
        } catch (const EPixhoard& e) {
            return e.Message();
        }
        return QStringLiteral("no exception");
    };
    EXPECT_EQ(message([&] { TPersistObject::FromXMLString(sample, "<Other Version=\"1\"/>"); }),
              "Wrong XML file format. Can't find root node.");
    // A missing file gives a different message from a wrong root.
    EXPECT_EQ(message([&] { TPersistObject::FromXMLFile(sample, root.path() + "/missing.xml"); }),
              "File format. Can't find root node.");
    TPlain plain;
    EXPECT_EQ(message([&] { TPersistObject::ToXMLString(plain); }),
              "Can't serialize object of class \"TPlain\"");
    TDerived derived;
    EXPECT_EQ(message([&] { TPersistObject::ToXMLString(derived); }),
              "Can't serialize object of class \"TDerived\"");
    EXPECT_EQ(message([&] { plain.XML(); }),
              QString::fromUtf8("Класс TPlain не подготовлен для XML-сериализации"));
    EXPECT_TRUE(message([&] {
                    // An unclosed element reports a parse error rather than a missing root.
                    TPersistObject::FromXMLString(sample, "<Sample Version=\"1\"><Texts>");
                }).startsWith("XML parse error"));
}

TEST(PersistObject, DamagedFileKeepsTheDefaultsAndSaysWhy) {
    TempRoot root;
    struct TCase {
        const char* What;
        QByteArray Content;
    };
    const QByteArray good = TPersistObject::ToXMLBytes(*FilledSample());
    for (const TCase& testCase :
         {TCase{"truncated", good.left(good.size() / 2)}, TCase{"wrong root", "<Other/>"},
          TCase{"not XML", "\x89PNG\r\n"}, TCase{"empty", ""}}) {
        const QString fileName = root.path() + "/damaged.xml";
        WriteAll(fileName, testCase.Content);
        TSample s;
        TPersistObject::SetDefault(s);
        QString error;
        // FromXMLFile returns false instead of throwing. The error names the file, and the
        // defaults set beforehand remain.
        EXPECT_FALSE(TPersistObject::FromXMLFile(s, fileName, &error)) << testCase.What;
        EXPECT_TRUE(error.contains(fileName)) << testCase.What;
        EXPECT_EQ(s.FText, "hello") << testCase.What;
        EXPECT_EQ(s.FInt, static_cast<std::int32_t>(0xFFD60808u)) << testCase.What;
    }
}

// The save runs in a child whose file-size limit is below the new file: the write fails half-way.
TEST(PersistObject, FailedSaveLeavesThePreviousFile) {
    TempRoot root;
    const QString fileName = root.path() + "/sample.xml";
    const auto old = FilledSample();
    TPersistObject::ToXMLFile(*old, fileName);
    const QString before = ReadAll(fileName);

    auto big = FilledSample();
    big->FText = QString(200000, QLatin1Char('x'));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write beyond the 64 KiB limit fails with an error instead of
        // killing the child. The 200000-character text goes far past the limit.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        try {
            TPersistObject::ToXMLFile(*big, fileName);
        } catch (const EPersistError&) {
            // Exit status 0 only if the failed save threw EPersistError.
            _exit(0);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed save must raise";
    // The earlier file is left byte for byte and still reads back.
    EXPECT_EQ(ReadAll(fileName), before);
    TSample read;
    EXPECT_TRUE(TPersistObject::FromXMLFile(read, fileName));
    ExpectSameData(*old, read);

    // A path in a missing folder throws EPersistError.
    EXPECT_THROW(TPersistObject::ToXMLFile(*old, root.path() + "/no/such/folder/x.xml"), EPersistError);
}

TEST(PersistObject, CompanionWorksThroughTheInterface) {
    TempRoot root;
    const QString fileName = root.path() + "/companion.xml";
    auto s = FilledSample();
    TIntrusivePtr<IXMLPersistence> xml = s->XML();
    // Check(false) succeeds for a filled sample before it is saved through the companion.
    EXPECT_TRUE(xml->Check(false));
    xml->ToFile(fileName);
    auto read = MakeInterfaced<TSample>();
    EXPECT_TRUE(read->XML()->FromFile(fileName));
    ExpectSameData(*s, *read);
}

} // namespace
} // namespace pxh::test
