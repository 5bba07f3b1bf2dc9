// Versions, sizes and their texts, free space, date-time, URL and hot-key texts.
#include "base/language_file.h"
#include "base/system_utils.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace pxh::test {
namespace {

std::string S(const QString& AText) {
    return AText.toStdString();
}

TEST(SystemUtils, TextToVersion) {
    struct TCase {
        const char* Text;
        TVersion Expected;
    };
    for (const TCase& testCase :
         {TCase{"ver.3.4.1.431", {3, 4, 1, 431}}, TCase{"3.4", {3, 4, 0, 0}}, TCase{"3.x.1.2", {3, 0, 1, 2}},
          TCase{" 3.4.1.431 ", {3, 4, 1, 431}}, TCase{"", {}}, TCase{"abc", {}},
          TCase{"3.4.-1", {3, 4, 0, 0}}, TCase{"3.70000", {3, 0, 0, 0}}, TCase{"3.65535", {3, 65535, 0, 0}},
          TCase{"3..4", {3, 0, 4, 0}}, TCase{"1.2.3.4.5", {1, 2, 3, 4}}})
        EXPECT_EQ(TextToVersion(testCase.Text), testCase.Expected) << testCase.Text;
}

TEST(SystemUtils, VersionTextAndComparison) {
    const TVersion v{3, 4, 1, 431};
    EXPECT_EQ(VersionToText(v, 1), "3");
    EXPECT_EQ(VersionToText(v, 2), "3.4");
    EXPECT_EQ(VersionToText(v, 3), "3.4.1");
    EXPECT_EQ(VersionToText(v, 4), "3.4.1.431");
    EXPECT_EQ(VersionToText(v, 0), "3.4.1.431");

    EXPECT_TRUE(VersionAtLeast(v, 3, 4, 1, 431));
    const int parts[4] = {3, 4, 1, 431};
    for (int i = 0; i < 4; ++i) {
        int less[4] = {parts[0], parts[1], parts[2], parts[3]};
        int more[4] = {parts[0], parts[1], parts[2], parts[3]};
        --less[i];
        ++more[i];
        EXPECT_TRUE(VersionAtLeast(v, less[0], less[1], less[2], less[3])) << "position " << i;
        EXPECT_FALSE(VersionAtLeast(v, more[0], more[1], more[2], more[3])) << "position " << i;
    }
    EXPECT_FALSE(VersionAtLeast(v, 3, 4, 2, 0));
    EXPECT_EQ(GetFileVersion("/bin/sh"), TVersion{});
}

TEST(SystemUtils, SizeToText) {
    struct TCase {
        qint64 Bytes;
        const char* English;
        const char* German;
    };
    const TSizeTexts russian{QString::fromUtf8(" б"), QString::fromUtf8("0.00 Кб"),
                             QString::fromUtf8("0.00 Мб"), QString::fromUtf8("0.00 Гб")};
    for (const TCase& testCase :
         {TCase{0, "-", "-"}, TCase{-1, "-", "-"}, TCase{999, "999 b", "999 b"},
          TCase{1000, "0.98 kb", "0,98 kb"}, TCase{1023999, "1000.00 kb", "1000,00 kb"},
          TCase{1024000, "0.98 Mb", "0,98 Mb"}, TCase{1073741823, "1024.00 Mb", "1024,00 Mb"},
          TCase{qint64{1} << 30, "1.00 Gb", "1,00 Gb"}, TCase{qint64{1} << 40, "1024.00 Gb", "1024,00 Gb"}}) {
        EXPECT_EQ(S(SizeToText(testCase.Bytes, {}, QLocale::c())), testCase.English) << testCase.Bytes;
        EXPECT_EQ(S(SizeToText(testCase.Bytes, {}, QLocale(QLocale::German))), testCase.German)
            << testCase.Bytes;
    }
    EXPECT_EQ(SizeToText(1024000, russian, QLocale(QLocale::Russian)), QString::fromUtf8("0,98 Мб"));
    EXPECT_EQ(SizeToText(999, russian, QLocale(QLocale::Russian)), QString::fromUtf8("999 б"));
    EXPECT_EQ(SizeToText(-1), "-");
}

TEST(SystemUtils, NumberPatterns) {
    struct TCase {
        double Value;
        const char* Pattern;
        const char* Expected;
    };
    for (const TCase& testCase :
         {TCase{1234567.891, "#,##0.00", "1,234,567.89"}, TCase{0.5, "#.##", ".5"},
          TCase{2, "0.## 'kb'", "2 kb"}, TCase{2.5, "\"0.00\" 0.0", "0.00 2.5"}, TCase{3, "000", "003"},
          TCase{1.25, "kb", "1.25kb"}, TCase{1.5, "0.0;(0.0)", "1.5"}, TCase{-1.5, "0.0", "-1.5"},
          TCase{1.5, "", "1.50"}})
        EXPECT_EQ(S(FormatNumberPattern(testCase.Value, testCase.Pattern, QLocale::c())), testCase.Expected)
            << testCase.Pattern;
}

TEST(SystemUtils, FileAndFolderSizes) {
    TempRoot root;
    const QString tree = root.path() + "/tree";
    QDir().mkpath(tree + "/sub/deeper");
    QDir().mkpath(root.path() + "/outside");
    const auto write = [](const QString& AName, int ABytes) {
        QFile file(AName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(ABytes, 'x'));
    };
    write(tree + "/a", 10);
    write(tree + "/sub/b", 100);
    write(tree + "/sub/deeper/c", 1000);
    write(root.path() + "/outside/big", 50000);
    ASSERT_TRUE(QFile::link(tree, tree + "/sub/loop"));                // a folder link back to the top
    ASSERT_TRUE(QFile::link(root.path() + "/outside", tree + "/out")); // a folder link elsewhere
    ASSERT_TRUE(QFile::link(tree + "/missing", tree + "/dangling"));
    ASSERT_TRUE(QFile::link(tree + "/a", tree + "/a-link"));

    EXPECT_EQ(GetFileSize(tree + "/sub/b"), 100);
    EXPECT_EQ(GetFileSize(tree + "/a-link"), 10);
    EXPECT_EQ(GetFileSize(tree + "/dangling"), -1);
    EXPECT_EQ(GetFileSize(tree), -1);
    EXPECT_EQ(GetFileSize(tree + "/nothing"), -1);
    EXPECT_EQ(GetFolderSize(tree), 10 + 100 + 1000 + 10);
    EXPECT_EQ(GetFolderSize(tree + "/nothing"), 0);
    EXPECT_EQ(FileSizeText(tree + "/nothing"), "-");

    if (geteuid() != 0) {
        write(tree + "/sub/secret", 7);
        QFile::setPermissions(tree + "/sub/deeper", QFileDevice::Permissions());
        EXPECT_EQ(GetFolderSize(tree), 10 + 100 + 10 + 7);
        QFile::setPermissions(tree + "/sub/deeper",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST(SystemUtils, FreeSpace) {
    TempRoot root;
    struct statvfs stat {};
    ASSERT_EQ(statvfs(root.path().toLocal8Bit().constData(), &stat), 0);
    const qint64 free = static_cast<qint64>(stat.f_bavail) * static_cast<qint64>(stat.f_frsize);
    const auto measured = FreeSpace(root.path());
    ASSERT_TRUE(measured);
    EXPECT_NEAR(static_cast<double>(*measured), static_cast<double>(free), 64.0 * 1024 * 1024);
    EXPECT_TRUE(FreeSpace(root.path() + "/not/yet/made/file.mp4")) << "measures the nearest existing folder";
    EXPECT_TRUE(HasFreeSpaceFor(root.path(), free / 2));
    EXPECT_FALSE(HasFreeSpaceFor(root.path(), free * 2));
    EXPECT_FALSE(HasFreeSpace(""));
    EXPECT_FALSE(FreeSpace(""));
}

TEST(SystemUtils, DateTimeTexts) {
    const QDateTime when(QDate(2021, 3, 5), QTime(14, 7, 59));
    EXPECT_EQ(DateTimeToXMLText(when), "2021-03-05 14:07");
    EXPECT_EQ(XMLTextToDateTime("2021-03-05 14:07"), QDateTime(QDate(2021, 3, 5), QTime(14, 7)));
    EXPECT_EQ(XMLTextToDateTime("Saved 2021-03-05 14:07:59 and 2022-01-01 00:00"),
              QDateTime(QDate(2021, 3, 5), QTime(14, 7)));
    EXPECT_FALSE(XMLTextToDateTime("").isValid());
    EXPECT_EQ(DateTimeToXMLText(QDateTime()), "1899-12-30 00:00");
    EXPECT_FALSE(XMLTextToDateTime("1899-12-30 00:00").isValid());

    struct TBad {
        const char* Text;
        const char* Message;
    };
    for (const TBad& bad : {TBad{"2021-3-5 14:07", "\"2021-3-5 14:07\" is not valid XML-DateTime string"},
                            TBad{"2021-02-30 10:00", "Invalid argument to date encode"},
                            TBad{"2021-02-03 25:00", "Invalid argument to date encode"}}) {
        try {
            XMLTextToDateTime(bad.Text);
            ADD_FAILURE() << bad.Text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(S(e.Message()), bad.Message);
        }
    }
}

TEST(SystemUtils, URLTexts) {
    EXPECT_EQ(EncodeURLPath("disk:/Folder/a b&c"), "disk%3A%2FFolder%2Fa b&c");
    struct TCase {
        QString Text;
        const char* Encoded;
    };
    for (const TCase& testCase : {TCase{"aZ09-._~", "aZ09-._~"}, TCase{"a b", "a%20b"}, TCase{"a+b", "a%2Bb"},
                                  TCase{"k=v&x#y", "k%3Dv%26x%23y"},
                                  TCase{"/:?@!$'()*,;[]%", "%2F%3A%3F%40%21%24%27%28%29%2A%2C%3B%5B%5D%25"},
                                  TCase{QString::fromUtf8("Привет"), "%D0%9F%D1%80%D0%B8%D0%B2%D0%B5%D1%82"},
                                  TCase{QString::fromUtf8("\xF0\x9F\x98\x80"), "%F0%9F%98%80"}})
        EXPECT_EQ(S(URLEncode(testCase.Text)), testCase.Encoded) << S(testCase.Text);
}

TEST(SystemUtils, IncludeTrailingChar) {
    EXPECT_EQ(IncludeTrailingChar(" /home/u/a "), "/home/u/a/");
    EXPECT_EQ(IncludeTrailingChar("/home/u/a/"), "/home/u/a/");
    EXPECT_EQ(IncludeTrailingChar("name", QChar('.')), "name.");
    EXPECT_EQ(IncludeTrailingChar("name.", QChar('.')), "name.");
    EXPECT_EQ(IncludeTrailingChar(""), "/");
    EXPECT_EQ(IncludeTrailingChar("", QChar('.')), ".");
}

TEST(SystemUtils, HotKeyTexts) {
    struct TCase {
        int Value;
        QString Text;
    };
    for (const TCase& testCase :
         {TCase{0x0F00 | 0x74, "Ctrl + Alt + Shift + Win + F5"}, TCase{0x0270, "Ctrl + F1"},
          TCase{0x0187, "Alt + F24"}, TCase{0x020D, "Ctrl + ENTER"}, TCase{0x002C, "PrtScr"},
          TCase{0x0441, "Shift + A"}, TCase{0x0839, "Win + 9"}, TCase{0x02C0, "Ctrl + ~"},
          TCase{0x02DF, QString::fromUtf8("Ctrl + §")}, TCase{0x0261, "Ctrl + "}, TCase{0, ""}})
        EXPECT_EQ(HotKeyToText(testCase.Value), testCase.Text) << testCase.Value;
}

} // namespace
} // namespace pxh::test
