// The upload history: the 1000-entry cap with its thumbnails, safe deletes, damaged files, codes and times.
#include "base/app_paths.h"
#include "base/persist_object.h"
#include "file_helpers.h"
#include "model/upload_history.h"
#include "support/temp_root.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace pxh::test {
namespace {

// Each test runs under its own fresh temporary root. No history folder or file exists until a test
// makes one, and the folder-creation test relies on that by asserting the folder is absent at
// first.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override { FRoot.applyToThisProcess(); }

    // Builds a history and loads it from disk, so each call sees exactly what the last save left.
    // Tests call it a second time to check what was persisted rather than what is in memory.
    static TUploadHistoryPtr Loaded() {
        auto history = MakeInterfaced<TUploadHistory>();
        history->Load();
        return history;
    }
    // Writes a tiny file with a braced, upper-case UUID name ending in .png into the history
    // folder and returns only the bare name, which is what an entry stores as its thumbnail. The
    // folder must already exist, or open fails and the EXPECT reports it.
    static QString NewThumb() {
        const QString name = QUuid::createUuid().toString(QUuid::WithBraces).toUpper() + ".png";
        QFile file(TUploadHistory::HistoryFolder() + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("png");
        return name;
    }
    static TUploadHistoryRecPtr Rec(int ANumber, const QString& AThumb = QString()) {
        return MakeInterfaced<TUploadHistoryRec>(
            QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(ANumber * 60),
            QStringLiteral("https://s/%1").arg(ANumber), "html", "forum", "blog", "im", "wiki", AThumb, "",
            QStringLiteral("f%1.png").arg(ANumber), ANumber);
    }
    // A saved history of ACount entries, newest (highest number) first, without going through the adds.
    static void WriteHistory(int ACount, const QString& AOldestThumb = QString()) {
        // Clear drops whatever the load brought in. Calling the base list's Add directly skips the
        // history's own add path, so no cap, trimming or thumbnail deletion happens. Counting down
        // from ACount - 1 puts the highest number first, and only entry 0, the last and oldest,
        // gets AOldestThumb.
        auto history = Loaded();
        history->Clear();
        for (int i = ACount - 1; i >= 0; --i)
            history->TInterfacedObjectList::Add(Rec(i, i == 0 ? AOldestThumb : QString()));
        // An ASSERT inside a void helper returns only from the helper, so the calling test carries
        // on after a failed save.
        ASSERT_TRUE(history->Save());
    }

    TempRoot FRoot;
};

// Adding one more entry than CMaxHistoryCount must push out exactly the oldest entry and remove
// only that entry's thumbnail file.
TEST_F(HistoryTest, ThousandAndOneAddsKeepTheNewestAndDeleteOnlyTheDroppedThumbnail) {
    auto history = Loaded();
    std::vector<QString> thumbs;
    // Every add gets its own real thumbnail file, so after the loop the folder should hold exactly
    // the thumbnails of the kept entries.
    for (int i = 0; i < CMaxHistoryCount + 1; ++i) {
        thumbs.push_back(NewThumb());
        history->AddByLink(QDateTime::currentDateTime(), QStringLiteral("https://s/%1").arg(i), thumbs.back(),
                           "", "f.png", i);
    }
    // New entries go to the front. Item 0 is the last one added (number 1000), and the last item
    // is number 1, because number 0 was the one dropped.
    ASSERT_EQ(history->GetCount(), CMaxHistoryCount);
    EXPECT_EQ(history->GetItem(0)->GetURL(), QStringLiteral("https://s/1000"));
    EXPECT_EQ(history->GetItem(CMaxHistoryCount - 1)->GetURL(), QStringLiteral("https://s/1"));
    // Only the dropped entry's thumbnail is gone; the count and the loop below prove every other
    // thumbnail is still there.
    EXPECT_FALSE(QFileInfo::exists(TUploadHistory::HistoryFolder() + thumbs[0]));
    const QStringList left = QDir(TUploadHistory::HistoryFolder()).entryList({"*.png"}, QDir::Files);
    EXPECT_EQ(left.size(), CMaxHistoryCount);
    for (std::size_t i = 1; i < thumbs.size(); ++i)
        EXPECT_TRUE(left.contains(thumbs[i])) << i;

    // The file is read without an explicit Save, so the add path saved it itself. The XPath checks
    // the root and item versions and the Count attribute, and that the first HistoryItem in file
    // order is the newest.
    const QByteArray bytes = ReadWholeFile(history->FileName());
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(bytes.constData(), bytes.size()));
    EXPECT_EQ(
        doc.select_nodes("/History[@Version='1']/Items[@Count='1000']/HistoryItem[@Version='1']").size(),
        1000u);
    EXPECT_STREQ(doc.select_node("/History/Items/HistoryItem/URL").node().text().get(), "https://s/1000");
}

// Each case plants a name that is not a bare file name as the oldest entry's thumbnail in a full
// history, then pushes that entry out with one add. The drop must delete nothing outside the
// folder, and not the folder itself for "..", "." and "".
TEST_F(HistoryTest, ADroppedEntryDeletesNothingOutsideTheHistoryFolder) {
    // victim.txt lives in the application data folder, one level above the history folder, which
    // is where "../victim.txt" and the other climbing names would resolve.
    const QString outside = PathAppData();
    const std::vector<std::pair<QString, QString>> cases = {
        {"../victim.txt", outside + "victim.txt"},
        {outside + "victim.txt", outside + "victim.txt"},
        {"sub/../../victim.txt", outside + "victim.txt"},
        {"..", outside + "History"},
        {".", outside + "History"},
        {"", outside + "History"},
    };
    for (const auto& [thumb, victim] : cases) {
        SCOPED_TRACE(thumb.toStdString());
        // The folder is made again every round because NewThumb needs it and a wrong delete in an
        // earlier case could have removed it.
        QDir().mkpath(TUploadHistory::HistoryFolder());
        WriteWholeFile(outside + "victim.txt", "keep me");
        WriteHistory(CMaxHistoryCount, thumb);
        auto history = Loaded();
        ASSERT_EQ(history->GetCount(), CMaxHistoryCount);
        // Confirms the odd name survived save and load unchanged, so the add really meets it on
        // the entry it drops.
        ASSERT_EQ(history->GetItem(CMaxHistoryCount - 1)->GetThumb(), thumb);
        history->AddByLink(QDateTime::currentDateTime(), "https://s/new", NewThumb(), "", "n.png", 1);
        EXPECT_EQ(history->GetCount(), CMaxHistoryCount);
        // For "..", "." and "" the checked path is the history folder itself, the target a
        // resolved delete would hit.
        EXPECT_TRUE(QFileInfo::exists(victim));
        EXPECT_EQ(ReadWholeFile(outside + "victim.txt"), QByteArray("keep me"));
    }
}

// Every text field round-trips through the file with markup characters, both quotes, CR LF, a tab,
// an accented letter and a character outside the basic plane, plus a size above 32 bits.
TEST_F(HistoryTest, TextSurvivesSaveAndLoad) {
    const QString hostile = QStringLiteral("&<>\"' a\r\nb\tc \u00e9 \U0001F600");
    auto history = Loaded();
    const QDateTime when(QDate(2024, 5, 6), QTime(13, 45, 59));
    history->AddNewRec(when, "https://s/x?a=1&b=" + hostile, "<a>" + hostile, "F" + hostile, "B" + hostile,
                       "I" + hostile, "W" + hostile, "{T}.png", "Q" + hostile, "n" + hostile,
                       std::int64_t(1) << 40);
    // A fresh Loaded reads what AddNewRec saved, so the values come back through the file, not
    // from memory.
    const auto back = Loaded()->GetItem(0);
    EXPECT_EQ(back->GetURL(), "https://s/x?a=1&b=" + hostile);
    EXPECT_EQ(back->GetCodeHTML(), "<a>" + hostile);
    EXPECT_EQ(back->GetCodeForum(), "F" + hostile);
    EXPECT_EQ(back->GetCodeBlog(), "B" + hostile);
    EXPECT_EQ(back->GetCodeIM(), "I" + hostile);
    EXPECT_EQ(back->GetCodeWiki(), "W" + hostile);
    EXPECT_EQ(back->GetThumb(), QStringLiteral("{T}.png"));
    EXPECT_EQ(back->GetQRCode(), "Q" + hostile);
    EXPECT_EQ(back->GetOrigName(), "n" + hostile);
    EXPECT_EQ(back->GetSize(), std::int64_t(1) << 40);
    // Times are stored to the minute, in the "yyyy-MM-dd HH:mm" form the next test searches for,
    // so 13:45:59 comes back as 13:45.
    EXPECT_EQ(back->GetDateTime(), QDateTime(QDate(2024, 5, 6), QTime(13, 45)));
}

TEST_F(HistoryTest, AnUnreadableTimeKeepsItsEntry) {
    WriteHistory(10);
    const QString file = Loaded()->FileName();
    QByteArray bytes = ReadWholeFile(file);
    // Rec(5)'s time in the stored format, "2024-01-01 00:05". The ten entries have distinct
    // minutes, so the replace corrupts only entry 5's time.
    const QByteArray fifth =
        QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(5 * 60).toString("yyyy-MM-dd HH:mm").toUtf8();
    ASSERT_TRUE(bytes.contains(fifth));
    bytes.replace(fifth, "garbage");
    WriteWholeFile(file, bytes);
    auto history = Loaded();
    ASSERT_EQ(history->GetCount(), 10);
    for (int i = 0; i < 10; ++i) {
        const auto entry = history->GetItem(i);
        // Items are newest first, so position i holds number 9 - i, and only number 5 should come
        // back with an invalid time.
        const int number = 9 - i;
        EXPECT_EQ(entry->GetURL(), QStringLiteral("https://s/%1").arg(number));
        EXPECT_EQ(entry->GetDateTime().isValid(), number != 5) << number;
    }
    // A bad time inside an otherwise readable file does not count as damage, so no .bad copy is
    // made.
    EXPECT_FALSE(QFileInfo::exists(file + ".bad"));
}

// A plain link add fills no codes. A reply-based add takes them from the reply's codeTemplates,
// parsed the same way ParseLinkCodes is tested elsewhere.
TEST_F(HistoryTest, CodesComeFromTheOneParser) {
    auto history = Loaded();
    const auto byLink =
        history->AddByLink(QDateTime::currentDateTime(), "https://s/l", "_Other.png", "", "l", 1);
    for (const QString& code : {byLink->GetCodeHTML(), byLink->GetCodeForum(), byLink->GetCodeIM(),
                                byLink->GetCodeWiki(), byLink->GetCodeBlog()})
        EXPECT_TRUE(code.isEmpty());

    struct TCase {
        QString URL, Templates, WantURL, Blog, Forum, IM, Wiki;
    };
    // A lower-case .flv URL is replaced by the IM code, while .FLV keeps its URL, so the extension
    // match is case-sensitive. Unlabelled templates map by position to blog, forum, IM and wiki,
    // and entities inside a code are decoded.
    const std::vector<TCase> cases = {
        {"https://s/v.flv", "B||b\tF||f\tI||im\tW||w", "im", "b", "f", "im", "w"},
        {"https://s/v.FLV", "B||b\tF||f\tI||im\tW||w", "https://s/v.FLV", "b", "f", "im", "w"},
        {"https://s/p", "c1\tc2\tc3\tc4", "https://s/p", "c1", "c2", "c3", "c4"},
        {"https://s/p", "||&lt;b&gt;\t||f\t||i\t||w", "https://s/p", "<b>", "f", "i", "w"},
    };
    for (const TCase& testCase : cases) {
        // Templates are escaped once for the XML reply, so the reader hands the parser the exact
        // template text; in the fourth case "&lt;b&gt;" therefore reaches the parser and becomes
        // "<b>".
        const QByteArray reply = "<xml><url>" + testCase.URL.toUtf8() +
                                 "</url><code>html</code><codeTemplates>" +
                                 testCase.Templates.toHtmlEscaped().toUtf8() + "</codeTemplates></xml>";
        const auto entry = history->AddByResponse(
            QDateTime::currentDateTime(), *TUploadResponse::FromReply(reply), "_Video.png", "", "v", 2);
        EXPECT_EQ(entry->GetURL(), testCase.WantURL);
        EXPECT_EQ(entry->GetCodeHTML(), QStringLiteral("html"));
        EXPECT_EQ(entry->GetCodeBlog(), testCase.Blog);
        EXPECT_EQ(entry->GetCodeForum(), testCase.Forum);
        EXPECT_EQ(entry->GetCodeIM(), testCase.IM);
        EXPECT_EQ(entry->GetCodeWiki(), testCase.Wiki);
    }
}

TEST_F(HistoryTest, ADamagedFileKeepsItsReadableEntries) {
    WriteHistory(5);
    const QString file = Loaded()->FileName();
    const QByteArray good = ReadWholeFile(file);
    // Offset just past the third "</HistoryItem>". Each indexOf starts at at + 1 to find the next
    // tag, and sizeof minus one is the tag length without the terminating NUL.
    const qsizetype thirdEnd = [&] {
        qsizetype at = -1;
        for (int i = 0; i < 3; ++i)
            at = good.indexOf("</HistoryItem>", at + 1);
        return at + qsizetype(sizeof("</HistoryItem>") - 1);
    }();
    struct TCase {
        const char* Name;
        QByteArray Bytes;
        int Readable;
    };
    // A cut inside the fourth entry or right after the third keeps three entries. A cut inside the
    // closing root tag still yields all five. A wrong root, non-XML bytes and an empty file yield
    // none.
    const std::vector<TCase> cases = {
        {"truncated inside the fourth entry", good.left(thirdEnd + 40), 3},
        {"truncated right after the third entry", good.left(thirdEnd), 3},
        {"truncated inside the closing tag", good.left(good.lastIndexOf("</History>") + 4), 5},
        {"wrong root", "<?xml version=\"1.0\"?><Other><Items/></Other>", 0},
        {"not XML", "\x89PNG garbage", 0},
        {"empty", "", 0},
    };
    for (const TCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // Removing the previous case's copy makes the check below prove that this load wrote its
        // own.
        QFile::remove(file + ".bad");
        WriteWholeFile(file, testCase.Bytes);
        auto history = Loaded();
        ASSERT_EQ(history->GetCount(), testCase.Readable);
        for (int i = 0; i < testCase.Readable; ++i) {
            EXPECT_EQ(history->GetItem(i)->GetURL(), QStringLiteral("https://s/%1").arg(4 - i));
            EXPECT_EQ(history->GetItem(i)->GetCodeWiki(), QStringLiteral("wiki"));
        }
        // Loading keeps the damaged bytes verbatim in a .bad file beside the history file.
        EXPECT_EQ(ReadWholeFile(file + ".bad"), testCase.Bytes);
        // The next add saves a good file with the readable entries plus the new one, and leaves
        // the .bad copy untouched.
        history->AddByLink(QDateTime::currentDateTime(), "https://s/new", "", "", "n", 1);
        auto again = Loaded();
        ASSERT_EQ(again->GetCount(), testCase.Readable + 1);
        EXPECT_EQ(again->GetItem(0)->GetURL(), QStringLiteral("https://s/new"));
        EXPECT_EQ(ReadWholeFile(file + ".bad"), testCase.Bytes);
    }
}

TEST_F(HistoryTest, LoadCreatesTheFolderAndAFailedSaveDoesNotFailTheAdd) {
    ASSERT_FALSE(QFileInfo::exists(TUploadHistory::HistoryFolder()));
    auto history = Loaded();
    EXPECT_TRUE(QFileInfo(TUploadHistory::HistoryFolder()).isDir());
    EXPECT_EQ(history->GetCount(), 0);

    // A folder at the history file's path makes every write of that file fail.
    ASSERT_TRUE(QDir().mkpath(history->FileName()));
    // The add still returns the entry and keeps it in memory even though the save inside it cannot
    // succeed.
    const auto entry = history->AddByLink(QDateTime::currentDateTime(), "https://s/ok", "", "", "n", 1);
    ASSERT_TRUE(entry);
    EXPECT_EQ(history->GetCount(), 1);
    EXPECT_FALSE(history->Save());
    EXPECT_TRUE(QFileInfo(history->FileName()).isDir());
}

// GetItem throws std::out_of_range outside 0 to count - 1, while Delete with such an index just
// does nothing.
TEST_F(HistoryTest, IndexRulesAndPlainNames) {
    auto history = Loaded();
    history->AddByLink(QDateTime::currentDateTime(), "https://s/1", "_Video.png", "", "n", 1);
    EXPECT_THROW(history->GetItem(-1), std::out_of_range);
    EXPECT_THROW(history->GetItem(1), std::out_of_range);
    history->Delete(5);
    history->Delete(-1);
    EXPECT_EQ(history->GetCount(), 1);
    // A type icon goes with the entry that used it.
    WriteWholeFile(TUploadHistory::HistoryFolder() + "_Video.png", "icon");
    // Deleting the entry also removes _Video.png, even though that name is a type icon rather than
    // a UUID thumbnail.
    history->Delete(0);
    EXPECT_EQ(history->GetCount(), 0);
    EXPECT_FALSE(QFileInfo::exists(TUploadHistory::HistoryFolder() + "_Video.png"));
    // Braces, a leading underscore and dots that are not a whole path part are accepted. Empty
    // names, "." and "..", and anything containing a slash are refused.
    for (const char* name : {"{A}.png", "_Arch.png", "a..b.png"})
        EXPECT_TRUE(TUploadHistory::IsPlainFileName(QString::fromUtf8(name))) << name;
    for (const char* name : {"", ".", "..", "../x", "/etc/passwd", "a/b.png"})
        EXPECT_FALSE(TUploadHistory::IsPlainFileName(QString::fromUtf8(name))) << name;
}

} // namespace
} // namespace pxh::test
