// Downloads by address from the service's fixture files, and zip archives with hostile entries.
#include "net/download_operations.h"
#include "net/net_fixture.h"
#include "support/case_name.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

namespace pxh::test {
namespace {

class Downloads : public TNetTest {
protected:
    // Writes the bytes as a fixture file of the service and returns its address. The content type
    // to serve travels as a percent-encoded query value so that "/" and ";" survive.
    static QString Serve(const QString& AName, const QByteArray& ABytes, const QString& AType) {
        QFile file(FixtureDir() + "/" + AName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ABytes);
        return Service().Root() + "_test/files/" + AName + "?type=" + QUrl::toPercentEncoding(AType);
    }
    // A zip archive from (name, text) entries; a name ending in "@" becomes a link to "/etc/passwd".
    static QByteArray Zip(const QStringList& AEntries) {
        // Runs python3's zipfile module on the given names. A name ending in "@" becomes an entry
        // whose external attributes mark it as a Unix symbolic link; every other entry holds
        // "content of " plus its name.
        const QString path = FixtureDir() + "/made.zip";
        QStringList args = {"-c", R"(import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name in sys.argv[2:]:
        if name.endswith("@"):
            info = zipfile.ZipInfo(name[:-1])
            info.create_system = 3
            info.external_attr = 0o120777 << 16
            z.writestr(info, "/etc/passwd")
        else:
            z.writestr(zipfile.ZipInfo(name), "content of " + name)
)",
                            path};
        QProcess python;
        python.start("/usr/bin/python3", args + AEntries);
        EXPECT_TRUE(python.waitForFinished(30000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return ReadFile(path);
    }
};

enum TKind { dkFile, dkImage };

// One download case: which operation runs, how many bytes are served with which content type, the
// size the operation expects (-1 accepts any), the target, and the expected exit code.
struct TDownloadCase {
    const char* Name;
    TKind Kind;
    qint64 Served;
    const char* Type;
    qint64 Expected;
    const char* Target; // relative to the scratch folder
    int ExitCode;
    const char* Written; // the path written, nullptr: nothing
};

// An empty reply fails even when any size is allowed, and a short reply fails. A missing extension
// is added from the image type, while an existing one is kept, and parameters after ";" are
// ignored. A type that climbs folders, and HTML sent to the picture download, are refused.
const TDownloadCase KDownloadRulesCases[] = {
    {"any size, empty reply", dkFile, 0, "application/octet-stream", -1, "d1.bin", -1, nullptr},
    {"1000 expected, 999 arrive", dkFile, 999, "application/octet-stream", 1000, "d2.bin", -1, nullptr},
    {"exact size", dkFile, 1000, "application/octet-stream", 1000, "d3.bin", 0, "d3.bin"},
    {"png without extension", dkFile, 500, "image/png", -1, "d4", 0, "d4.png"},
    {"extension kept", dkFile, 500, "image/png", -1, "d5.jpg", 0, "d5.jpg"},
    {"type with parameters", dkImage, 500, "image/png; charset=binary", -1, "d6", 0, "d6.png"},
    {"type that climbs folders", dkImage, 500, "image/../../evil", -1, "d7", -1, nullptr},
    {"HTML to the picture download", dkImage, 500, "text/html", -1, "d8", -1, nullptr},
};

class DownloadRules : public Downloads, public ::testing::WithParamInterface<TDownloadCase> {};

TEST_P(DownloadRules, WriteOnlyWhatFitsTheirRules) {
    const TDownloadCase& testCase = GetParam();
    // Every case serves only 'x' bytes of the given count, so a written file can be compared with
    // exactly what was served.
    QByteArray bytes(testCase.Served, 'x');
    const QString url = Serve(QStringLiteral("fixture%1.bin").arg(testCase.Served), bytes, testCase.Type);
    const QString target = ScratchDir() + "/" + testCase.Target;
    std::unique_ptr<TWebOperation> op;
    if (testCase.Kind == dkFile)
        op = std::make_unique<TDownloadFileOperation>(Context(), url, target, testCase.Expected);
    else
        op = std::make_unique<TDownloadImageOperation>(Context(), url, target, testCase.Expected);
    // Snapshot of the scratch folder taken before the run, so failing cases can prove nothing was
    // added.
    const QStringList before = QDir(ScratchDir()).entryList(QDir::Files);
    const TOutcome outcome = Run(std::move(op));
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    EXPECT_EQ(outcome.ExitCode, testCase.ExitCode);
    if (testCase.Written) {
        EXPECT_TRUE(ReadFile(ScratchDir() + "/" + testCase.Written) == bytes);
    } else {
        // Every refused case here reports exit code -1 with Info "Wrong size" rather than
        // throwing.
        EXPECT_EQ(outcome.Info, "Wrong size");
        EXPECT_EQ(QDir(ScratchDir()).entryList(QDir::Files), before) << "something was written";
        // The climbing type must not have created a file next to the scratch folder either.
        EXPECT_FALSE(QDir(ScratchDir() + "/..").exists("evil"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadRules, ::testing::ValuesIn(KDownloadRulesCases), CaseName());

TEST_F(Downloads, OnlyWebAddressesAreFetched) {
    const QString secret = WriteFile("local-secret.bin", 100);
    const TOutcome outcome = Run(std::make_unique<TDownloadFileOperation>(Context(), "file://" + secret,
                                                                          ScratchDir() + "/copy.bin", -1));
    ASSERT_TRUE(outcome.Exception);
    EXPECT_FALSE(QFileInfo::exists(ScratchDir() + "/copy.bin"));
}

struct TZipCase {
    const char* Name;
    QStringList Entries;
    bool Accepted;
};

// Only plain relative names are accepted. A parent-folder name, an absolute name, a path that
// climbs out past its start, or a symbolic-link entry each refuses the whole archive.
const TZipCase KZipEntriesCases[] = {
    {"nested benign entries", {"top.txt", "sub/inner/deep.txt"}, true},
    {"parent folder", {"fine.txt", "../escaped.txt"}, false},
    {"absolute name", {"fine.txt", "/tmp/absolute-escape.txt"}, false},
    {"climbs out from inside", {"fine.txt", "a/../../climbed.txt"}, false},
    {"symbolic link", {"fine.txt", "link@"}, false},
};

class ZipEntries : public Downloads, public ::testing::WithParamInterface<TZipCase> {};

TEST_P(ZipEntries, ZipEntriesAreCheckedBeforeAnythingIsWritten) {
    const TZipCase& testCase = GetParam();
    // The target sits inside its own temporary folder, so anything written one level up shows in
    // the listing of outer below.
    QTemporaryDir outer;
    const QString folder = outer.path() + "/into";
    QDir().mkpath(folder);
    const QString url = Serve("archive.zip", Zip(testCase.Entries), "application/zip");
    const TOutcome outcome = Run(std::make_unique<TDownloadZipFileOperation>(Context(), url, folder));
    if (testCase.Accepted) {
        ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
        EXPECT_EQ(outcome.ExitCode, 0);
        for (const QString& entry : testCase.Entries)
            EXPECT_EQ(ReadFile(folder + "/" + entry), "content of " + entry.toUtf8());
    } else {
        ASSERT_TRUE(outcome.Exception);
        EXPECT_TRUE(outcome.Exception->contains("cannot be unpacked")) << outcome.Exception->toStdString();
        // The completion tells the refusal from Info; the exception handler stays quiet about it.
        EXPECT_EQ(outcome.Info.toStdString(), outcome.Exception->toStdString());
        // The check runs before extraction, so even the harmless fine.txt must be absent.
        EXPECT_TRUE(QDir(folder).isEmpty()) << "written before the check";
        EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"into"});
        EXPECT_FALSE(QFileInfo::exists("/tmp/absolute-escape.txt"));
    }
    // The downloaded zip in the temporary folder is removed whether unpacking succeeded or was
    // refused.
    EXPECT_TRUE(QDir(Config().GetPathTemp()).entryList({"*.zip"}).isEmpty()) << "temporary zip left";
}

INSTANTIATE_TEST_SUITE_P(Cases, ZipEntries, ::testing::ValuesIn(KZipEntriesCases), CaseName());

// Cancelling while the reply is stalled must end the operation within a second, with the cancelled
// exit code, no exception and no partial file.
TEST_F(Downloads, CancelDuringADownloadEndsWithinASecond) {
    // The reply sends half its body, then nothing more.
    Script(R"({"method":"GET","path":"/upload/","mode":"slow","action":"stall_body",
               "body":")" +
           QByteArray(8000, 'z') + R"(","bytes":4000,"content_type":"image/png"})");
    const QString target = ScratchDir() + "/slow";
    const TOutcome outcome = RunAndCancel(std::make_unique<TDownloadImageOperation>(
                                              Context(), Service().Root() + "upload/?mode=slow", target, -1),
                                          2000);
    EXPECT_FALSE(outcome.Exception) << outcome.Exception.value_or("").toStdString();
    EXPECT_EQ(outcome.ExitCode, TOperation::ExitCodeCancelled);
    EXPECT_GE(outcome.CancelToEndMs, 0);
    EXPECT_LT(outcome.CancelToEndMs, 1000);
    // The target has no extension, so a written image would be named slow.png; its absence shows
    // the partial body was dropped.
    EXPECT_FALSE(QFileInfo::exists(target + ".png"));
}

} // namespace
} // namespace pxh::test
