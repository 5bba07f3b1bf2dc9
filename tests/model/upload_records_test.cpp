// Destinations, upload jobs, the link-code parser, the reply parser and the clipboard rule.
#include "base/persist_object.h"
#include "model/link_codes.h"
#include "model/password_scrambler.h"
#include "model/upload_file.h"
#include "model/upload_response.h"
#include "model/upload_server.h"
#include "server_compare.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace pxh {
namespace {

// Adding a name already present, compared without case, returns the same object and overwrites its
// kind, address, path, user, password and passive flag. It keeps the original spelling of the name
// and the checked state.
TEST(UploadServerList, AddUpdatesByNameIgnoringCaseAndKeepsNameAndChecked) {
    auto list = MakeInterfaced<TUploadServerList>();
    auto first = list->Add(ustFTP, "Home FTP", "https://pub/", "ftp.home", "/in/", "me", "pw1", true);
    first->SetChecked(true);
    auto again = list->Add(ustHTTP, "home ftp", "https://", "web.home/upload/", "", "you", "pw2", false);
    EXPECT_EQ(again, first);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(first->GetName(), QStringLiteral("Home FTP"));
    EXPECT_TRUE(first->GetChecked());
    EXPECT_EQ(first->GetKind(), ustHTTP);
    EXPECT_EQ(first->GetURL(), QStringLiteral("web.home/upload/"));
    EXPECT_EQ(first->GetUserName(), QStringLiteral("you"));
    EXPECT_EQ(first->GetPassword(), QStringLiteral("pw2"));
    EXPECT_FALSE(first->GetPassive());

    // New destinations start unchecked. An empty name is still a name, and FindByName finds it.
    auto empty = list->Add(ustFTP, "", "", "e", "", "", "", false);
    EXPECT_FALSE(empty->GetChecked());
    // FindByName matches the whole name without case. A prefix such as "Home", or a name no added
    // entry has, gives null; the built-ins are not list items, so their names give null too.
    const std::vector<std::pair<QString, IUploadServerPtr>> finds = {
        {"HOME ftp", first}, {"", empty}, {"Home", {}}, {"Pixhoard", {}}, {"pixhoard ftp", {}}};
    for (const auto& [name, want] : finds)
        EXPECT_EQ(list->FindByName(name), want) << name.toStdString();
}

// The three built-in destinations are handed out by the list on request and never counted among
// its items. The cloud-disk one and the HTTP one share a name, so telling them apart must go by
// object identity, as IsBuiltIn and the inequality check show.
TEST(UploadServerList, BuiltInsComeFromTheDeploymentAndAreToldApartByIdentity) {
    auto list = MakeInterfaced<TUploadServerList>();
    const auto http = list->PixhoardHTTPServer();
    EXPECT_EQ(http->GetKind(), ustHTTP);
    EXPECT_EQ(http->GetBaseURL() + http->GetURL(), QStringLiteral("http://127.0.0.1:47800/upload/"));
    EXPECT_TRUE(http->GetChecked());
    const auto ftp = list->PixhoardFTPServer();
    EXPECT_EQ(ftp->GetKind(), ustFTP);
    EXPECT_EQ(ftp->GetPath(), QStringLiteral("/incoming/"));
    EXPECT_EQ(ftp->GetPassword(), QStringLiteral("pebbleton"));
    EXPECT_TRUE(ftp->GetPassive());
    const auto disk = list->YaDiskRESTServer();
    EXPECT_EQ(disk->GetKind(), ustREST);
    EXPECT_TRUE((disk->GetBaseURL() + disk->GetURL()).endsWith(":443/v1/disk/"));
    EXPECT_EQ(disk->GetName(), http->GetName());
    EXPECT_NE(disk, http);
    EXPECT_TRUE(list->IsBuiltIn(disk.get()));
    EXPECT_EQ(list->GetCount(), 0);
}

// Out-of-range GetItem and Delete throw std::out_of_range. The list must still be unlockable
// afterwards; testing from another thread keeps the result independent of whether the lock lets
// the same thread in again.
TEST(UploadServerList, IndexOutsideRaisesAndLeavesTheListUnlocked) {
    auto list = MakeInterfaced<TUploadServerList>();
    list->Add(ustFTP, "a", "", "a", "", "", "", false);
    for (const int index : {-1, 1}) {
        EXPECT_THROW(list->GetItem(index), std::out_of_range);
        EXPECT_THROW(list->Delete(index), std::out_of_range);
    }
    bool locked = false;
    std::thread([&] {
        locked = list->TryLock();
        if (locked)
            list->Unlock();
    }).join();
    EXPECT_TRUE(locked);
}

// The job holds its own reference to the destination, so deleting it from the list leaves the
// object alive and readable through the job.
TEST(UploadServerList, AJobKeepsADeletedDestinationAlive) {
    auto list = MakeInterfaced<TUploadServerList>();
    auto job = MakeInterfaced<TUploadFile>(list->Add(ustFTP, "Gone", "", "gone", "", "", "", false),
                                           "caption", "/tmp/a.png", "image/png", "a.png", 7, "", "");
    list->Delete(0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(job->GetServer()->GetName(), QStringLiteral("Gone"));
}

// The saved XML holds the password only in scrambled form, the kind only as a number, and nothing
// from the built-in destinations, since they are not items.
TEST(UploadServerList, PersistsEveryKindWithTheScrambledPasswordOnly) {
    auto list = MakeInterfaced<TUploadServerList>();
    list->Add(ustHTTP, "Web", "https://", "web/upload/", "", "", "", false);
    list->Add(ustFTP, "Files", "https://files/", "ftp.files", "/pub/", "ftpuser", "пароль-ftp", true)
        ->SetChecked(true);
    list->Add(ustREST, "Disk", "https://", "disk/v1/", "", "", "", false);
    const QByteArray text = TPersistObject::ToXMLBytes(*list);
    EXPECT_FALSE(text.contains(QStringLiteral("пароль-ftp").toUtf8()));
    // The Password attribute is exactly ScramblePassword of the plain text, so loading can undo
    // it.
    EXPECT_TRUE(text.contains(("Password=\"" + ScramblePassword("пароль-ftp") + "\"").toUtf8()));
    // By ordinal: 0 the web service, 1 FTP, 2 the cloud disk.
    EXPECT_TRUE(text.contains("Kind=\"2\""));
    EXPECT_FALSE(text.contains("Kind=\"ust"));
    EXPECT_FALSE(text.contains("pebbleton"));

    // Reading the bytes into a new list rebuilds all three destinations with fields equal to the
    // originals.
    auto back = MakeInterfaced<TUploadServerList>();
    TPersistObject::FromXMLBytes(*back, text);
    EXPECT_EQ(back->GetCount(), 3);
    test::ExpectSameServers(*back, *list);
}

// Kind accepts a digit 0 to 2, or the enum name in any letter case. Anything else, such as an
// out-of-range number, an unknown name or an empty value, reads as HTTP instead of failing, and
// the entry is still loaded.
TEST(UploadServerList, ReadsTheKindByOrdinalAndByTheNameEarlierFilesHold) {
    const struct {
        const char* Text;
        TUploadServerType Kind;
    } cases[] = {
        {"0", ustHTTP},     {"1", ustFTP},        {"2", ustREST},     {"ustHTTP", ustHTTP},
        {"ustFTP", ustFTP}, {"ustREST", ustREST}, {"USTftp", ustFTP}, {"7", ustHTTP},
        {"-1", ustHTTP},    {"ustNone", ustHTTP}, {"", ustHTTP},
    };
    for (const auto& c : cases) {
        const QByteArray xml = QStringLiteral("<UploadServers Version=\"1\"><Items Count=\"1\">"
                                              "<Server Version=\"1\" Kind=\"%1\" Name=\"A\"/></Items>"
                                              "</UploadServers>")
                                   .arg(QLatin1String(c.Text))
                                   .toUtf8();
        auto list = MakeInterfaced<TUploadServerList>();
        TPersistObject::FromXMLBytes(*list, xml);
        ASSERT_EQ(list->GetCount(), 1) << c.Text;
        EXPECT_EQ(list->GetItem(0)->GetKind(), c.Kind) << c.Text;
    }
}

// Several paths are joined with CR into one string. A path that itself holds CR or LF would split
// wrongly, so both JoinFilePaths and SetFilePath throw EUploadJob for it.
TEST(UploadFile, PathsHoldingLineBreaksAreRefused) {
    EXPECT_EQ(JoinFilePaths({"/a b/1.png", "/c/2.png"}), QStringLiteral("/a b/1.png\r/c/2.png"));
    EXPECT_THROW(JoinFilePaths({"/a\rb.png"}), EUploadJob);
    EXPECT_THROW(JoinFilePaths({"/a\nb.png"}), EUploadJob);
    auto list = MakeInterfaced<TUploadServerList>();
    auto job = MakeInterfaced<TUploadFile>(list->PixhoardHTTPServer(), "c", JoinFilePaths({"/x/1", "/x/2"}),
                                           "t", "o", 0, "f", "p");
    // FilePaths splits the joined string back into the separate paths.
    EXPECT_EQ(job->FilePaths(), QStringList({"/x/1", "/x/2"}));
    EXPECT_THROW(job->SetFilePath("/x\n/y"), EUploadJob);
    EXPECT_FALSE(job->GetNeedExtract());
}

// One parser case: the tab-separated templates and the blog, forum, IM and wiki codes expected
// from them.
struct TCodesCase {
    const char* Name;
    QString Templates;
    TLinkCodes Codes;
};

// Each template is an optional label, "||", then the code, and codes are taken by position, not by
// label. &lt;, &gt; and &quot; decode in any letter case, while &amp; stays as is, so "&amp;lt;"
// does not become "<". A single entry fills all four codes, and a trailing tab or CR LF after a
// tab is dropped.
TEST(LinkCodes, OneParserForEveryUse) {
    const std::vector<TCodesCase> cases = {
        {"four entries", "Blog||<b1>\tForum||[f2]\tIM||i3\tWiki||[[w4]]\t", {"<b1>", "[f2]", "i3", "[[w4]]"}},
        {"entities in any case",
         "B||&LT;a href=&QUOT;u&quot;&Gt;\tF||x\tI||y\tW||z",
         {"<a href=\"u\">", "x", "y", "z"}},
        {"ampersand stays", "B||&amp;lt;\tF||&amp;\tI||i\tW||w", {"&amp;lt;", "&amp;", "i", "w"}},
        {"single entry", "Only||code", {"code", "code", "code", "code"}},
        {"empty", "", {"", "", "", ""}},
        {"no labels", "c1\tc2\tc3\tc4", {"c1", "c2", "c3", "c4"}},
        {"empty label", "||c1\t||c2\t||c3\t||c4", {"c1", "c2", "c3", "c4"}},
        {"CR LF after tabs", "B||b\t\r\nF||f\t\r\nI||i\t\r\nW||w", {"b", "f", "i", "w"}},
    };
    for (const TCodesCase& testCase : cases)
        EXPECT_EQ(ParseLinkCodes(testCase.Templates), testCase.Codes) << testCase.Name;
}

struct TReplyCase {
    const char* Name;
    QByteArray Reply;
    QString URL, Code, IM, Folders, MessageURL, ResultURL;
};

TEST(UploadResponse, ReadsTheServiceReply) {
    // The templates are escaped twice: the XML reader removes one level, and LinkCodes removes the
    // second to give the plain tags checked after the loop.
    const QByteArray templates =
        "<codeTemplates>Blog||&amp;lt;img src=&amp;quot;https://s/i.png&amp;quot;&amp;gt;\t"
        "Forum||[img]https://s/i.png[/img]\tIM||https://s/i\tWiki||[[https://s/i]]\t"
        "</codeTemplates>";
    // The code element is escaped once, so GetCode is plain HTML. ResultURL is the url, or
    // messageurl when url is empty. Several CR LF separated URLs stay one string, and an "error"
    // url comes back as text rather than being thrown.
    const std::vector<TReplyCase> cases = {
        {"every code",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><xml><url>https://s/i</url><code>&lt;a "
         "href=\"https://s/i\"&gt;"
         "</code>" +
             templates +
             "<folders>a\r\nb</folders><message>ok</message><qrcode>https://s/qr</qrcode>"
             "<socialurl>https://s/soc</socialurl><history>h</history></xml>",
         "https://s/i", "<a href=\"https://s/i\">", "https://s/i", "a\r\nb", "", "https://s/i"},
        {"empty url", "<xml><url/><messageurl>https://s/m</messageurl></xml>", "", "", "", "", "https://s/m",
         "https://s/m"},
        {"gallery", "<xml><url>https://s/1\r\nhttps://s/2</url></xml>", "https://s/1\r\nhttps://s/2", "", "",
         "", "", "https://s/1\r\nhttps://s/2"},
        {"error", "<xml><url>error</url><message>too big</message></xml>", "error", "", "", "", "", "error"},
    };
    for (const TReplyCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        const auto response = TUploadResponse::FromReply(testCase.Reply);
        EXPECT_EQ(response->GetURL(), testCase.URL);
        EXPECT_EQ(response->GetCode(), testCase.Code);
        EXPECT_EQ(response->GetURLIM(), testCase.IM);
        EXPECT_EQ(response->GetFolders(), testCase.Folders);
        EXPECT_EQ(response->GetMessageURL(), testCase.MessageURL);
        EXPECT_EQ(response->ResultURL(), testCase.ResultURL);
    }
    const auto full = TUploadResponse::FromReply(cases[0].Reply);
    EXPECT_EQ(full->LinkCodes(), (TLinkCodes{"<img src=\"https://s/i.png\">", "[img]https://s/i.png[/img]",
                                             "https://s/i", "[[https://s/i]]"}));
    EXPECT_EQ(full->GetMessageStr(), QStringLiteral("ok"));
    EXPECT_EQ(full->GetQRCode(), QStringLiteral("https://s/qr"));
    EXPECT_EQ(full->GetSocialURL(), QStringLiteral("https://s/soc"));
    EXPECT_EQ(full->GetHistory(), QStringLiteral("h"));
}

// A NUL byte anywhere, even after the closing tag, and anything other than well-formed XML under
// the expected root, throws EPersistError instead of yielding a partial reply. The explicit
// lengths keep the NUL inside the QByteArray.
TEST(UploadResponse, RefusesRepliesThatAreNotTheServiceXML) {
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"NUL inside", QByteArray("<xml><url>https://s/a\0https://evil</url></xml>", 45)},
        {"NUL after", QByteArray("<xml><url>https://s/a</url></xml>\0junk", 38)},
        {"HTML error page", "<html><body>502 Bad Gateway</body></html>"},
        {"not XML", "Internal Server Error"},
        {"truncated", "<xml><url>https://s/a</ur"},
        {"empty", ""},
    };
    for (const auto& [name, reply] : cases)
        EXPECT_THROW(TUploadResponse::FromReply(reply), EPersistError) << name;
}

TEST(UploadResponse, ClipboardText) {
    // Builds a reply with the URL and templates each escaped once for the XML.
    auto make = [](const QString& AURL, const QString& ATemplates) {
        QByteArray reply = "<xml><url>" + AURL.toHtmlEscaped().toUtf8() + "</url><codeTemplates>" +
                           ATemplates.toHtmlEscaped().toUtf8() + "</codeTemplates></xml>";
        return TUploadResponse::FromReply(reply);
    };
    const QString codes = "B||b\tF||f\tI||im-text\tW||w\t";
    struct TCase {
        QString URL, Templates;
        bool ShortLinks, Video;
        std::optional<QString> Text;
    };
    // With short links on and not a video, the text is the URL itself; with short links off, or
    // for a video, it is the IM code. Without templates, every case falls back to the URL. An
    // empty URL gives no text at all (nullopt), not an empty string.
    const std::vector<TCase> cases = {
        {"https://s/1", codes, true, false, "https://s/1"},
        {"https://s/1", codes, false, false, "im-text"},
        {"https://s/1", codes, true, true, "im-text"},
        {"https://s/1\r\nhttps://s/2", codes, true, false, "https://s/1\r\nhttps://s/2"},
        {"https://s/1", "", false, false, "https://s/1"},
        {"https://s/1", "", true, true, "https://s/1"},
        {"", "", false, false, std::nullopt},
        {"", "", true, false, std::nullopt},
    };
    for (const TCase& testCase : cases)
        EXPECT_EQ(ClipboardText(*make(testCase.URL, testCase.Templates), testCase.ShortLinks, testCase.Video),
                  testCase.Text)
            << testCase.URL.toStdString() << " short " << testCase.ShortLinks << " video " << testCase.Video;

    // A response built from a bare link carries that URL and no IM code, so ClipboardText falls
    // back to the URL even with short links off.
    TUploadResponse fromLink(QStringLiteral("https://disk/public/x"));
    EXPECT_EQ(fromLink.GetURL(), QStringLiteral("https://disk/public/x"));
    EXPECT_EQ(fromLink.GetURLIM(), QString());
    EXPECT_EQ(ClipboardText(fromLink, false, false), QStringLiteral("https://disk/public/x"));
}

} // namespace
} // namespace pxh
