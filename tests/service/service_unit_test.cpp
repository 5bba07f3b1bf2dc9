// Unit tests of the service's decision tables: credentials, content kinds, intake names, disk paths, reply
// shapes.
#include "service/account_store.h"
#include "service/content_kind.h"
#include "service/crypto.h"
#include "service/disk_fake.h"
#include "service/local_identity.h"
#include "service/multipart_reader.h"
#include "service/replies.h"
#include "service/text_util.h"
#include "service/upload_store.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

namespace pxh::service {
namespace {

struct TCredentialCase {
    const char* Name;
    std::string Header;
    std::optional<TCredentials> Expected;
};

// Wraps an already hex-encoded "user:password" text in Base64 and the Basic prefix, so table rows
// can state the inner form readably; e.g. "61:" gives a header whose decoded user is "a" and whose
// password is empty.
std::string Basic(const std::string& AInner) {
    return "Basic " + Base64Encode(AInner);
}

// The table pins down the one accepted form: upper-case hex for each half, joined by one colon,
// Base64-wrapped under the Basic scheme. Lower-case hex, an odd digit count, a missing colon,
// plain names, broken Base64 and any other scheme are refused. A hex half may be empty, and
// non-ASCII names travel as their UTF-8 bytes in hex.
TEST(ServiceUnitTest, HexCredentialsDecodeOnlyInTheProgramsForm) {
    const std::vector<TCredentialCase> cases = {
        {"guest", "Basic Njc3NTY1NzM3NDo3MDZDNzU2RDYy", TCredentials{"guest", "plumb"}},
        {"ascii", Basic("616C696365:736563726574"), TCredentials{"alice", "secret"}},
        {"cyrillic", Basic("D0AED0BBD18F:31"), TCredentials{"Юля", "1"}},
        {"empty password", Basic("61:"), TCredentials{"a", ""}},
        {"odd-length hex", Basic("616:31"), std::nullopt},
        {"lower-case hex", Basic("616c696365:31"), std::nullopt},
        {"no colon", Basic("616C696365"), std::nullopt},
        {"bad base64", "Basic !!!!", std::nullopt},
        {"plain names", Basic("alice:secret"), std::nullopt},
        {"other scheme", "Bearer Njc3NTY1NzM3NDo3MDZDNzU2RDYy", std::nullopt},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        const auto decoded = DecodeHexBasic(item.Header);
        // ASSERT rather than EXPECT, so a presence mismatch ends the test before Expected is
        // dereferenced while empty.
        ASSERT_EQ(decoded.has_value(), item.Expected.has_value());
        if (decoded) {
            EXPECT_EQ(decoded->User, item.Expected->User);
            EXPECT_EQ(decoded->Password, item.Expected->Password);
        }
    }
}

// Head is the first bytes of the content, ShownName the name the client sent, and Mime the type
// the detector must report.
struct TKindCase {
    const char* Name;
    std::string Head;
    std::string ShownName;
    std::string Mime;
};

// The rows show that the bytes decide first: a PNG head named .jpg stays PNG, and a zip head named
// .png stays zip. HTML and SVG markup are reported as UTF-8 plain text. The name counts only when
// the bytes match nothing: unmatched bytes named .mkv get the Matroska type, while the same bytes
// named .png fall back to octet-stream.
TEST(ServiceUnitTest, ContentTypeComesFromTheBytesNeverFromAnHtmlName) {
    // Rows holding NUL bytes pass an explicit length, because building from a C string would stop
    // at the first NUL and leave the mp4 and binary heads nearly empty.
    const std::vector<TKindCase> cases = {
        {"png", std::string("\x89PNG\r\n\x1a\n....", 12), "x.jpg", "image/png"},
        {"jpeg", "\xFF\xD8\xFF\xE0rest", "x.png", "image/jpeg"},
        {"zip named like a picture", std::string("PK\x03\x04rest", 8), "clip.png", "application/zip"},
        {"html page", "<html><script>alert(1)</script></html>", "page.html", "text/plain; charset=utf-8"},
        {"utf-8 text", "Привет, мир\n", "note.txt", "text/plain; charset=utf-8"},
        {"mp4",
         std::string("\0\0\0\x18"
                     "ftypisom",
                     12),
         "clip.mp4", "video/mp4"},
        {"unknown video bytes", std::string("\0\x01\x02\x03", 4), "clip.mkv", "video/x-matroska"},
        {"binary named as a picture", std::string("\0\x01\x02\x03", 4), "x.png", "application/octet-stream"},
        {"svg", std::string("<svg onload=alert(1)>"), "x.svg", "text/plain; charset=utf-8"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        EXPECT_EQ(DetectContentType(item.Head, item.ShownName).Mime, item.Mime);
    }
}

// Only "/incoming/clip" plus one to seven digits plus ".uploaded2" passes: 9999999 is accepted,
// eight digits and no digits are not. Relative paths, dot-dot segments anywhere, another suffix
// and a trailing NUL byte (the 26-byte row) are refused.
TEST(ServiceUnitTest, IntakeNamesFollowTheOnePattern) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/incoming/clip4711.uploaded2", true},    {"/incoming/clip0.uploaded2", true},
        {"/incoming/clip9999999.uploaded2", true}, {"/incoming/clip10000000.uploaded2", false},
        {"/incoming/clip.uploaded2", false},       {"incoming/clip1.uploaded2", false},
        {"/incoming/../clip1.uploaded2", false},   {"/incoming/clip1.uploaded2/..", false},
        {"/incoming/clip1.uploaded", false},       {std::string("/incoming/clip1.uploaded2\0", 26), false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(TUploadStore::IsIntakeName(name), valid) << name;
}

// A sequence is accepted only as the shortest encoding of a valid scalar value. A lone 0xFF, a
// truncated lead byte, an overlong slash, an encoded surrogate, a value past U+10FFFF and a stray
// continuation byte between letters all fail, while a four-byte sequence passes.
TEST(ServiceUnitTest, Utf8IsCheckedStrictly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"plain", true},
        {"Снимок", true},
        {"\xF0\x9F\x93\xB7", true},
        {"\xFF", false},
        {"\xC3", false},
        {"\xC0\xAF", false /* overlong "/" */},
        {"\xED\xA0\x80", false /* surrogate */},
        {"\xF4\x90\x80\x80", false /* past U+10FFFF */},
        {"a\x80"
         "b",
         false},
    };
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(IsUtf8(text), valid) << text;
}

// One upload folder holds only a content file, the other only a meta.json containing "{}". Merely
// constructing the store must delete the first and keep the second, so the sweep happens in the
// constructor and an almost empty meta.json is enough to keep a folder.
TEST(ServiceUnitTest, UploadFoldersWithoutMetadataAreSweptAtStart) {
    // The process id in the name keeps concurrent runs apart; remove_all first clears what an
    // earlier run with the same id left behind.
    const auto dir = std::filesystem::temp_directory_path() / ("pxh-orphans-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "uploads" / "ORPHAN0000");
    // The temporary ofstream is closed at the end of the statement, so the bytes are on disk
    // before the store is built.
    std::ofstream(dir / "uploads" / "ORPHAN0000" / "content") << "bytes of a store cut short";
    std::filesystem::create_directories(dir / "uploads" / "KEPT000000");
    std::ofstream(dir / "uploads" / "KEPT000000" / "meta.json") << "{}";
    TUploadStore store(dir);
    EXPECT_FALSE(std::filesystem::exists(dir / "uploads" / "ORPHAN0000"));
    EXPECT_TRUE(std::filesystem::exists(dir / "uploads" / "KEPT000000" / "meta.json"));
    std::filesystem::remove_all(dir);
}

// ClaimIntakeFile must wait while the named file still lies in the intake's incoming folder, and
// return once it has been renamed into the received folder. The thread renames after 300 ms, so a
// claim that gave up early would never read "arrived".
TEST(ServiceUnitTest, AClaimWaitsForAFileTheIntakeHasNotHandedOverYet) {
    namespace fs = std::filesystem;
    const fs::path data = fs::temp_directory_path() / ("pxh-claim-" + std::to_string(::getpid()));
    fs::remove_all(data);
    TUploadStore store(data);
    // The name passes IsIntakeName, so the claim below is judged on where the file lies, not on
    // its form.
    const fs::path incoming = store.IntakeRoot() / "incoming" / "clip7.uploaded2";
    std::ofstream(incoming) << "arrived";
    // The intake answers its client first and moves the file a moment later.
    std::thread intake([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        fs::rename(incoming, store.IntakeReceived() / "clip7.uploaded2");
    });
    const fs::path claimed = store.ClaimIntakeFile("/incoming/clip7.uploaded2");
    // Joined before reading, so the rename has finished and the lambda's references to store and
    // incoming are no longer in use.
    intake.join();
    std::ifstream in(claimed);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "arrived");
    // A name that never arrived is refused at once.
    EXPECT_THROW(store.ClaimIntakeFile("/incoming/clip8.uploaded2"), EUploadRefused);
    fs::remove_all(data);
}

// Normalising drops a "disk:" prefix and leading and trailing slashes, so "disk:/" becomes the
// empty root path. A "..", a "." or an empty segment such as the one in "a//b" makes the path
// refused as nullopt.
TEST(ServiceUnitTest, DiskPathsAreNormalisedAndDotDotRefused) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"disk:/Pixhoard/a.png", "Pixhoard/a.png"},
        {"/Pixhoard/", "Pixhoard"},
        {"Pixhoard", "Pixhoard"},
        {"disk:/", ""},
        {"/a/../b", std::nullopt},
        {"a//b", std::nullopt},
        {"./a", std::nullopt},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(TDiskFake::NormalisePath(path), expected) << path;
}

// Every reply built here except the banner must start with a bare "<xml>" root and nothing before
// it; the banner alone opens with an XML declaration and a Promo element. Folder lists are joined
// with tabs, both in the folders reply and inside an upload reply.
TEST(ServiceUnitTest, XmlRepliesStartWithTheBareRootExceptTheBanner) {
    TUploadReply upload{"http://h/", {}, {}, {"a", "b"}, "ok", true};
    upload.Record.Id = "ABCDEFGHIJ";
    // A title holding & and < makes the upload reply go through its escaping while only its prefix
    // is checked.
    upload.Record.Title = "A & <B>";
    const std::vector<std::string> replies = {ErrorXml(TLanguage::lEnglish, "bad_request"),
                                              MessageXml(TLanguage::lRussian, "discarded"),
                                              FoldersXml({"x"}),
                                              VersionXml("1.0.0.0", "http://h/", 0),
                                              SocialLoginXml("", "", "m"),
                                              UploadReplyXml(upload)};
    // rfind starting at position 0 can only match at index 0, so this is a prefix test.
    for (const auto& reply : replies)
        EXPECT_EQ(reply.rfind("<xml>", 0), 0u) << reply;
    EXPECT_EQ(BannerXml({}).rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?><Promo ", 0), 0u);
    EXPECT_EQ(FoldersXml({"Work", "Home"}), "<xml><folders>Work\tHome</folders></xml>");
    EXPECT_NE(UploadReplyXml(upload).find("<folders>a\tb</folders>"), std::string::npos);
}

// BaseName keeps what follows the last slash or backslash, so Windows paths are cut too. A name
// that ends in a separator or in ".." yields an empty string. Control bytes such as 0x01 and 0x7F
// are dropped, while non-ASCII letters and spaces stay.
TEST(ServiceUnitTest, NamesSentWithAPathComeBackAsTheirBaseName) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"../../x.bin", "x.bin"},
        {"/etc/x", "x"},
        {"C:\\Users\\a\\shot.png", "shot.png"},
        {"..\\..\\x.bin", "x.bin"},
        {"dir/..", ""},
        {"folder/", ""},
        {"a\x01"
         "b\x7f.txt",
         "ab.txt"},
        {"Снимок экрана.png", "Снимок экрана.png"},
        {"plain.txt", "plain.txt"},
    };
    for (const auto& [sent, expected] : cases)
        EXPECT_EQ(BaseName(sent), expected) << sent;
}

// In the plain filename, quotes, semicolons and backslashes become underscores, and each non-ASCII
// character becomes one underscore: three Cyrillic letters give "___". Only then is filename*
// added with percent-encoded UTF-8, where a space becomes %20 and + stays literal.
TEST(ServiceUnitTest, ContentDispositionCarriesNamesOutsideAsciiInFilenameStar) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x.bin", "attachment; filename=\"x.bin\""},
        {"a \"b\";c\\d.txt", "attachment; filename=\"a _b__c_d.txt\""},
        {"Юля 1.png", "attachment; filename=\"___ 1.png\"; filename*=UTF-8''%D0%AE%D0%BB%D1%8F%201.png"},
        {"naïve+x.bin", "attachment; filename=\"na_ve+x.bin\"; filename*=UTF-8''na%C3%AFve+x.bin"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(ContentDisposition("attachment", name), expected) << name;
}

// An accounts file in a private temporary folder.
class AccountFile : public ::testing::Test {
protected:
    // mkdtemp rewrites the XXXXXX in place and creates an owner-only folder, which is why it gets
    // the writable data() of a non-const string. A null result fails SetUp through ASSERT.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "pxh-accounts-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        FDir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(FDir); }
    std::filesystem::path File() const { return FDir / "accounts.json"; }
    // Parses the accounts file as it lies on disk; the dereference expects ReadWholeFile to have
    // found the file.
    nlohmann::json Stored() const { return nlohmann::json::parse(*ReadWholeFile(File())); }

    std::filesystem::path FDir;
};

// The file text is read right after the first AddOrUpdate, so the clear password must already be
// absent on disk and the hash must carry the argon2id prefix. The checks that follow require that
// a remembered success widens nothing and that a new password replaces the old at once.
TEST_F(AccountFile, PasswordsAreStoredAsArgon2idAndNeverInClear) {
    TAccountStore store(File(), "guest", "plumb");
    store.AddOrUpdate("alice", "secret");
    const auto text = *ReadWholeFile(File());
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(Stored()["accounts"][0]["hash"].get<std::string>().rfind("$argon2id$", 0), 0u) << text;
    EXPECT_EQ(store.Check({"alice", "secret"}).Result, TAuthResult::arAccount);
    EXPECT_EQ(store.Check({"alice", "Secret"}).Result, TAuthResult::arWrong);
    // A remembered check must not let another password through.
    EXPECT_EQ(store.Check({"alice", "secret"}).Result, TAuthResult::arAccount);
    EXPECT_EQ(store.Check({"alice", "secret2"}).Result, TAuthResult::arWrong);
    // Changing the password voids the old one at once.
    store.AddOrUpdate("alice", "other");
    EXPECT_EQ(store.Check({"alice", "secret"}).Result, TAuthResult::arWrong);
    EXPECT_EQ(store.Check({"alice", "other"}).Result, TAuthResult::arAccount);

    const auto app = store.IssueAppPassword("alice", 1000, 0);
    // An issued app password signs in as the account itself and yields arAccount, not a separate
    // result.
    EXPECT_EQ(store.Check({"alice", app}).Result, TAuthResult::arAccount);
    EXPECT_EQ(text.find(app), std::string::npos);
}

// A wrong password must leave the stored legacy hash untouched, while the right one must rewrite
// it as argon2id with folders and quota kept. A fresh store loaded from the rewritten file must
// then accept and refuse exactly as before.
TEST_F(AccountFile, AnAccountStoredTheOldWaySignsInAndIsHashedAnew) {
    // The iterated salted digest an earlier version wrote.
    std::string legacy = TSha256::Hex("SALT:old pass");
    // Rounds 1 to 999 follow the first digest, so the stored value is the 1000th SHA-256 in the
    // chain; each round hashes "SALT" followed by the previous 64-digit hex.
    for (int i = 1; i < 1000; ++i)
        legacy = TSha256::Hex("SALT" + legacy);
    const nlohmann::json old = {
        {"accounts",
         {{{"name", "bob"}, {"salt", "SALT"}, {"hash", legacy}, {"folders", {"Work"}}, {"quota", 5000}}}}};
    WriteFileAtomic(File(), old.dump());

    {
        TAccountStore store(File(), "guest", "plumb");
        EXPECT_EQ(store.Check({"bob", "wrong"}).Result, TAuthResult::arWrong);
        EXPECT_EQ(Stored()["accounts"][0]["hash"], legacy) << "a failed sign-in changes nothing";
        EXPECT_EQ(store.Check({"bob", "old pass"}).Result, TAuthResult::arAccount);
    }
    const auto account = Stored()["accounts"][0];
    EXPECT_EQ(account["hash"].get<std::string>().rfind("$argon2id$", 0), 0u) << account.dump();
    EXPECT_EQ(account["folders"], nlohmann::json({"Work"}));
    EXPECT_EQ(account["quota"], 5000);
    // A second store reads the rewritten file, showing that the new hash verifies from disk and
    // not from state the first store held.
    TAccountStore reloaded(File(), "guest", "plumb");
    EXPECT_EQ(reloaded.Check({"bob", "old pass"}).Result, TAuthResult::arAccount);
    EXPECT_EQ(reloaded.Check({"bob", "wrong"}).Result, TAuthResult::arWrong);
}

// The time one check takes, in milliseconds.
double CheckMs(const TAccountStore& AStore, const TCredentials& ACredentials) {
    // steady_clock does not jump with wall-clock changes, so the difference is elapsed time only.
    const auto start = std::chrono::steady_clock::now();
    AStore.Check(ACredentials);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A failed check on an unknown name must take at least a third as long as one on a known name.
// Each figure is the smaller of two runs, to damp scheduling noise. After five failures, an
// account that has signed in answers a further guess in under a third of a hash and still accepts
// its right password. An account that never signed in refuses even its right password.
TEST_F(AccountFile, UnknownNamesCostWhatKnownOnesDoAndRepeatedFailuresStopHashing) {
    TAccountStore store(File(), "guest", "plumb");
    store.AddOrUpdate("alice", "secret");
    store.AddOrUpdate("bob", "hunter2");
    CheckMs(store, {"nobody-yet", "x"}); // the first unknown name makes the decoy hash once
    const double known = std::min(CheckMs(store, {"alice", "wrong"}), CheckMs(store, {"alice", "wrong"}));
    const double unknown =
        std::min(CheckMs(store, {"mallory", "wrong"}), CheckMs(store, {"mallory", "wrong"}));
    // known / 3 leaves room for noise: with a known failure at 60 ms, an unknown one must take
    // more than 20 ms.
    EXPECT_GT(unknown, known / 3) << "an unknown name answers faster: " << unknown << " ms against " << known;

    // alice signs in, then someone guesses: she goes on, the guesses stop costing a hash.
    ASSERT_EQ(store.Check({"alice", "secret"}).Result, TAuthResult::arAccount);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(store.Check({"alice", "guess" + std::to_string(i)}).Result, TAuthResult::arWrong);
    // Taking under a third of a hashed check means the guess is answered without running the hash.
    EXPECT_LT(CheckMs(store, {"alice", "another guess"}), known / 3);
    EXPECT_EQ(store.Check({"alice", "secret"}).Result, TAuthResult::arAccount);
    // bob, never signed in, is held back after his failures, right password or not.
    for (int i = 0; i < 5; ++i)
        store.Check({"bob", "guess" + std::to_string(i)});
    // The five results in the loop are not asserted; only this refusal of the right password is.
    EXPECT_EQ(store.Check({"bob", "hunter2"}).Result, TAuthResult::arWrong);
}

// The empty input tests padding with no data. Feeding "ab" and then "c" through Update must give
// the well-known digest of "abc", so state carries across Update calls.
TEST(ServiceUnitTest, Sha256MatchesKnownDigests) {
    EXPECT_EQ(TSha256::Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    TSha256 pieces;
    pieces.Update("ab", 2);
    pieces.Update("c", 1);
    EXPECT_EQ(pieces.HexDigest(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(ServiceUnitTest, HmacMatchesTheKnownVector) {
    // RFC 4231, test case 2.
    EXPECT_EQ(HmacSha256Hex("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

// The key is kept while only its user can read it; one others could read, or a damaged one, is replaced
// by a new key that others cannot read.
TEST(ServiceUnitTest, TheServiceKeyIsKeptOnlyWhileItIsPrivate) {
    namespace fs = std::filesystem;
    const auto dir = fs::temp_directory_path() / ("pxh-key-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string first = LoadOrMakeServiceKey(dir);
    // 64 characters, the same length every replacement key below must have.
    ASSERT_EQ(first.size(), 64u);
    const auto file = ServiceKeyFile(dir);
    const auto privateOnly = fs::perms::owner_read | fs::perms::owner_write;
    // The mode must be exactly owner read and write, not merely lacking group and other bits.
    EXPECT_EQ(fs::status(file).permissions(), privateOnly);
    // Loading again while the file is unchanged and private returns the same key.
    EXPECT_EQ(LoadOrMakeServiceKey(dir), first);

    struct TCase {
        const char* Name;
        std::function<void()> Spoil;
    };
    // Each spoiler works on the file the previous case left behind. add merges one bit into the
    // current mode. The "cut short" case truncates a file whose mode is still private, so the
    // wrong length alone must cause a new key.
    const TCase cases[] = {
        {"readable by the group",
         [&] { fs::permissions(file, fs::perms::group_read, fs::perm_options::add); }},
        {"readable by everybody",
         [&] { fs::permissions(file, fs::perms::others_read, fs::perm_options::add); }},
        {"cut short", [&] { std::ofstream(file, std::ios::trunc) << "abc"; }},
    };
    std::string previous = first;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Spoil();
        const std::string next = LoadOrMakeServiceKey(dir);
        EXPECT_EQ(next.size(), 64u);
        // Comparing with the previous key rather than the first proves that every case made a
        // fresh key.
        EXPECT_NE(next, previous);
        EXPECT_EQ(fs::status(file).permissions(), privateOnly);
        previous = next;
    }
    // The answers depend on the key and on the nonce.
    EXPECT_NE(IdentityAnswer(first, "nonce-one-0000000"), IdentityAnswer(previous, "nonce-one-0000000"));
    EXPECT_NE(IdentityAnswer(first, "nonce-one-0000000"), IdentityAnswer(first, "nonce-two-0000000"));
    fs::remove_all(dir);
}

// What a form reader saw: each part's header and bytes, and whether it accepted the whole body.
struct TReadForm {
    std::vector<TPartHeader> Headers;
    std::vector<std::string> Bodies;
    // Starts true so the feeding loop runs at all; it turns false at the first Feed that refuses.
    // Finished records the reader's own verdict after the last piece.
    bool Accepted = true;
    bool Finished = false;
};

// Feeds ABody cut into pieces of at most APiece bytes.
TReadForm ReadForm(const std::string& ABoundary, const std::string& ABody, size_t APiece) {
    TReadForm out;
    TMultipartReader reader(
        ABoundary,
        [&](const TPartHeader& AHeader) {
            out.Headers.push_back(AHeader);
            out.Bodies.emplace_back();
            return true;
        },
        [&](const char* AData, size_t ALength) {
            out.Bodies.back().append(AData, ALength);
            return true;
        });
    for (size_t at = 0; at < ABody.size() && out.Accepted; at += APiece)
        out.Accepted = reader.Feed(ABody.data() + at, std::min(APiece, ABody.size() - at));
    out.Finished = reader.Finished();
    return out;
}

// File bytes that hold near-delimiters: a CR LF, the boundary without its dashes, a cut-short delimiter.
const std::string KNearDelimiters =
    std::string("\0bin\r\n-\r\nXbbX-12\r\n--XbbX-1 tail\r", 33) + "\r\n--XbbX-1";
// A preamble comes first, then a "mode" field, then a file part whose delimiter line has trailing
// spaces and whose header name is lower case, with escaped quotes in the filename. The
// near-delimiter bytes follow as its content, then an empty field, a closing delimiter and an
// epilogue that repeats the boundary.
const std::string KNearDelimiterForm =
    "preamble\r\n--XbbX-12\r\n"
    "Content-Disposition: form-data; name=\"mode\"\r\n\r\nupload\r\n"
    "--XbbX-12  \r\n"
    "content-disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"\r\n"
    "Content-Type: image/jpeg\r\n\r\n" +
    KNearDelimiters + "\r\n--XbbX-12\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n" +
    "\r\n--XbbX-12--\r\nepilogue --XbbX-12";

// Three parts are required: the escaped quotes in the filename come back unescaped, the file body
// equals the near-delimiter bytes exactly, and the empty field gives an empty body rather than no
// part.
void ExpectNearDelimiterParts(const TReadForm& AForm) {
    EXPECT_TRUE(AForm.Accepted);
    EXPECT_TRUE(AForm.Finished);
    // ASSERT ends the check before the indexed lookups below if a part is missing.
    ASSERT_EQ(AForm.Headers.size(), 3u);
    EXPECT_EQ(AForm.Headers[0].Name, "mode");
    EXPECT_FALSE(AForm.Headers[0].HasFileName);
    EXPECT_EQ(AForm.Bodies[0], "upload");
    EXPECT_EQ(AForm.Headers[1].Name, "file");
    EXPECT_EQ(AForm.Headers[1].FileName, "a \"b\".png");
    EXPECT_EQ(AForm.Headers[1].ContentType, "image/jpeg");
    EXPECT_EQ(AForm.Bodies[1], KNearDelimiters);
    EXPECT_EQ(AForm.Bodies[2], "");
}

TEST(ServiceUnitTest, MultipartFormReadsTheSamePartsWhereverTheBodyIsCut) {
    const std::string& body = KNearDelimiterForm;
    // Piece sizes from one byte up to the whole body move the feed boundaries across every
    // delimiter and header break.
    for (size_t piece : {size_t(1), size_t(2), size_t(3), size_t(7), size_t(11), size_t(64), body.size()}) {
        SCOPED_TRACE(piece);
        ExpectNearDelimiterParts(ReadForm("XbbX-12", body, piece));
    }
}

// The reader holds back only what may still become a delimiter and reads the rest where it lies: a cut at
// every place, and a second one close enough behind it to split a delimiter in three, must give the same
// parts.
TEST(ServiceUnitTest, MultipartFormCutAtEveryPlaceReadsTheSameParts) {
    // The first cut takes every offset, both ends included, and the second cut falls up to 12
    // bytes later. That reaches past an 11-byte "\r\n--XbbX-12", so one delimiter can be split in
    // three. Equal cuts give an empty middle feed, which must also be accepted.
    const std::string& body = KNearDelimiterForm;
    for (size_t first = 0; first <= body.size(); ++first)
        for (size_t second = first; second <= std::min(body.size(), first + 12); ++second) {
            TReadForm out;
            TMultipartReader reader(
                "XbbX-12",
                [&](const TPartHeader& AHeader) {
                    out.Headers.push_back(AHeader);
                    out.Bodies.emplace_back();
                    return true;
                },
                [&](const char* AData, size_t ALength) {
                    out.Bodies.back().append(AData, ALength);
                    return true;
                });
            // && stops feeding after a refusal, as ReadForm does.
            out.Accepted = reader.Feed(body.data(), first) &&
                           reader.Feed(body.data() + first, second - first) &&
                           reader.Feed(body.data() + second, body.size() - second);
            out.Finished = reader.Finished();
            SCOPED_TRACE(testing::Message() << "cut at " << first << " and " << second);
            ExpectNearDelimiterParts(out);
            // Stops at the first failing pair of cuts, so one mismatch is not repeated across
            // thousands of pairs.
            if (HasFailure())
                return;
        }
}

// Accepted false means the reader refused the body. Accepted true with Finished false means the
// body is well-formed so far but ends before the closing delimiter, as when it is cut in the value
// or just short of the final "--". Bytes with no delimiter are accepted but unfinished. A missing
// form-data disposition or name, a header line without a colon, junk after the boundary and a
// 20000-byte header run are refused.
TEST(ServiceUnitTest, MalformedOrCutShortFormsAreNotTakenAsWhole) {
    const std::string part = "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nvalue";
    struct TCase {
        const char* Name;
        std::string Body;
        bool Accepted;
        bool Finished;
    };
    const std::vector<TCase> cases = {
        {"whole", part + "\r\n--B--", true, true},
        {"cut in the value", part, true, false},
        {"cut in the closing delimiter", part + "\r\n--B-", true, false},
        {"no delimiter at all", "just bytes", true, false},
        {"not form-data", "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nv\r\n--B--", false,
         false},
        {"no name", "--B\r\nContent-Disposition: form-data\r\n\r\nv\r\n--B--", false, false},
        {"no disposition", "--B\r\nContent-Type: text/plain\r\n\r\nv\r\n--B--", false, false},
        {"header without colon", "--B\r\nbroken\r\n\r\nv\r\n--B--", false, false},
        {"junk after the boundary", "--Bjunk\r\n\r\nv\r\n--B--", false, false},
        {"endless headers", "--B\r\nX: " + std::string(20000, 'h'), false, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        // Each body is also fed in 1-byte and 5-byte pieces, so the verdict cannot depend on where
        // a header or delimiter is split.
        for (size_t piece : {size_t(1), size_t(5), item.Body.size()}) {
            const auto form = ReadForm("B", item.Body, piece);
            EXPECT_EQ(form.Accepted, item.Accepted) << piece;
            EXPECT_EQ(form.Finished, item.Finished) << piece;
        }
    }
}

// Only multipart/form-data yields a boundary, and the type and the parameter name match in any
// case. A quoted value keeps its space and semicolon. An empty value is refused, and so is one of
// 71 characters.
TEST(ServiceUnitTest, BoundaryComesFromTheFormContentTypeOnly) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"multipart/form-data; boundary=abc", "abc"},
        {"Multipart/Form-Data; charset=utf-8; Boundary=\"a b;c\"", "a b;c"},
        {"multipart/form-data", std::nullopt},
        {"multipart/form-data; boundary=", std::nullopt},
        {"multipart/form-data; boundary=" + std::string(71, 'x'), std::nullopt},
        {"multipart/mixed; boundary=abc", std::nullopt},
        {"application/octet-stream", std::nullopt},
    };
    for (const auto& [type, expected] : cases)
        EXPECT_EQ(TMultipartReader::BoundaryOf(type), expected) << type;
}

// An unrecognised language name falls back to English, as the last row shows.
TEST(ServiceUnitTest, LanguageNamesPickTheMessages) {
    EXPECT_EQ(Message(LanguageFromName("Russian"), "uploaded"), "Файл загружен");
    EXPECT_EQ(Message(LanguageFromName("French"), "uploaded"), "Fichier envoyé");
    EXPECT_EQ(Message(LanguageFromName("Klingon"), "uploaded"), "File uploaded");
}

} // namespace
} // namespace pxh::service
