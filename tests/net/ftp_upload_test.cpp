// Uploads to a user's own FTP server (pyftpdlib and vsftpd on loopback), with the link served over HTTP from
// its folder.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "net/connection_check.h"
#include "net/disk_api.h"
#include "net/ftp_upload.h"
#include "net/net_fixture.h"
#include "net/upload_operations.h"
#include "support/skip.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <thread>

namespace pxh::test {
namespace {

// Runs every test against each FTP server kind. A fresh home folder per test is both the FTP root
// and the HTTP server's directory, so a stored file is served under the same relative path.
class FtpDestinations : public TNetTest, public ::testing::WithParamInterface<TFtpServer> {
protected:
    // Creates the relative "shots" folder and the absolute "abs/inner" folder that the cases use.
    // "nowhere" is never created, so the missing-folder cases fail there. A server whose program
    // is missing skips the test; any other start-up failure fails it.
    void SetUp() override {
        TNetTest::SetUp();
        ASSERT_TRUE(FHome.isValid());
        QDir(FHome.path()).mkpath("shots");
        QDir(FHome.path()).mkpath("abs/inner");
        FPeer = std::make_unique<TFtpDestination>(GetParam(), FHome.path());
        if (FPeer->Missing())
            PXH_SKIP(FPeer->Unavailable());
        ASSERT_TRUE(FPeer->Unavailable().isEmpty()) << FPeer->Unavailable().toStdString();
    }
    // The peer's own login unless AUser is given.
    IUploadServerPtr Destination(const QString& ABaseURL, const QString& AFolder, bool APassive,
                                 const QString& AUser = {}, const QString& APassword = {}) {
        // An empty AUser selects the peer's own login, so fault cases can pass another user and
        // password. The FTP address is always the peer's loopback FTP port.
        const bool own = AUser.isEmpty();
        return IUploadServerPtr(MakeInterfaced<TUploadServer>(
                                    ustFTP, "Mine", ABaseURL,
                                    QStringLiteral("127.0.0.1:%1").arg(FPeer->FtpPort()), AFolder,
                                    own ? FPeer->User : AUser, own ? FPeer->Password : APassword, APassive)
                                    .get());
    }
    IUploadFilePtr FtpJob(const QString& AFile, const IUploadServerPtr& AServer, const QString& AOrigName) {
        return IUploadFilePtr(
            MakeInterfaced<TUploadFile>(AServer, "Shot", AFile, "image/jpeg", AOrigName, 0, "", "").get());
    }
    // Ends in a slash, so relative web paths such as "shots/" append directly.
    QString WebRoot() const { return QStringLiteral("http://127.0.0.1:%1/").arg(FPeer->WebPort()); }
    // A folder of the case in the server's own terms: an absolute one starts at the server's root.
    QString ServerFolder(const QString& AFolder) const {
        // For vsftpd this prefixes the home path, so "/abs/inner" becomes Home + "/abs/inner". For
        // pyftpdlib "/abs/inner" stays as it is. Relative folders are unchanged for both.
        return AFolder.startsWith('/') ? FPeer->AbsoluteFolder(AFolder) : AFolder;
    }

    QTemporaryDir FHome;
    std::unique_ptr<TFtpDestination> FPeer;
};

// Folder is what the FTP destination is given, and WebPath is the same folder as the HTTP server
// sees it. TrailingSlash decides whether the link prefix keeps its final slash.
struct TFtpCase {
    const char* Name;
    bool Passive;
    const char* Folder;  // on the server
    const char* WebPath; // the same folder under the HTTP root
    bool TrailingSlash;
    const char* OrigName;
    const char* Extension; // expected at the end of the generated name
};

// Each case uploads a 300000-byte file with a different transfer mode, folder form and link
// prefix. It then checks the stored copy, the generated name, the link, the clipboard and the
// notification.
TEST_P(FtpDestinations, StoreTheFileUnderAGeneratedNameWhoseLinkServesIt) {
    const std::vector<TFtpCase> cases = {
        {"passive, relative folder, prefix with slash", true, "shots", "shots/", true, "photo.png", ".png"},
        {"active, absolute folder, prefix without slash", false, "/abs/inner", "abs/inner/", false,
         "clip.jpeg", ".jpeg"},
        {"name with an unsafe extension", true, "shots", "shots/", true, "bad.p#g?x", ""},
    };
    for (const TFtpCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // Resets the service and the fake desktop between cases, so the clipboard and notification
        // checks see only this case's link.
        TNetTest::SetUp();
        QString base = WebRoot() + testCase.WebPath;
        // Drops the final slash, e.g. ".../abs/inner/" becomes ".../abs/inner". The expected link
        // below still has the slash, so the program must add it back.
        if (!testCase.TrailingSlash)
            base.chop(1);
        const QString file = WriteFile("ftp.bin", 300000);
        const QByteArray bytes = ReadFile(file);
        const TOutcome outcome = Run(std::make_unique<TUploadFileOperation>(
            Context(), FtpJob(file, Destination(base, ServerFolder(testCase.Folder), testCase.Passive),
                              testCase.OrigName)));
        ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
        ASSERT_EQ(outcome.ExitCode, 0) << outcome.Info.toStdString();
        // The generated name is "clip-", a date and time down to milliseconds, one to five more
        // digits, and the original's extension. "photo.png" gives ".png", while "bad.p#g?x" gives
        // no extension at all.
        EXPECT_TRUE(QRegularExpression("^clip-\\d{4}-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d\\d-\\d{3}\\d{1,5}" +
                                       QRegularExpression::escape(testCase.Extension) + "$")
                        .match(outcome.FTPFileName)
                        .hasMatch())
            << outcome.FTPFileName.toStdString();
        // The file is looked for directly in the home folder under the web path. This shows that
        // both folder forms reached the same place on either server.
        const QString stored = FHome.path() + "/" + testCase.WebPath + outcome.FTPFileName;
        EXPECT_TRUE(ReadFile(stored) == bytes) << stored.toStdString();
        const QString link = WebRoot() + testCase.WebPath + outcome.FTPFileName;
        EXPECT_EQ(outcome.ResultURL, link);
        const TCurlResult served = Curl({link});
        EXPECT_EQ(served.Status, 200);
        EXPECT_TRUE(served.Body == bytes);
        EXPECT_EQ(Desktop().Clipboard(), QStringList{link});
        EXPECT_TRUE(
            Desktop().Notifications().contains(LocalizedText(txtURLCopiedToTheClipboard) + '|' + link));
        // The source file is deleted after a single-file FTP upload.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_TRUE(Modes(Requests()).isEmpty()) << "an FTP upload sends nothing to the service";
    }
}

// Several files to an FTP server go up as one archive (the file-list form offers nothing else there), whose
// entries are the files byte for byte.
TEST_P(FtpDestinations, SeveralFilesArriveAsOneArchive) {
    // Sizes are 2000, 3000 and 4000 bytes. The names include a space and non-Latin letters, so
    // name handling inside the archive is exercised.
    QStringList paths;
    for (const char* name : {"a.txt", "b c.bin", "отчёт.csv"})
        paths << WriteFile(name, 2000 + 1000 * paths.size());
    const TOutcome outcome = Run(std::make_unique<TUploadFilesOperation>(
        Context(),
        FtpJob(JoinFilePaths(paths), Destination(WebRoot() + "shots/", "shots", true), QString())));
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Info.toStdString();
    // Exactly one file may appear in the folder: the archive, not the separate files.
    const QStringList stored = QDir(FHome.path() + "/shots").entryList(QDir::Files);
    ASSERT_EQ(stored.size(), 1) << stored.join(' ').toStdString();
    EXPECT_TRUE(stored[0].endsWith(".zip")) << stored[0].toStdString();
    const QString unpacked = FHome.path() + "/unpacked";
    QProcess sevenZip;
    // Extracts with 7z so that each entry can be compared with its original by base name.
    sevenZip.start("7z", {"x", "-y", "-o" + unpacked, FHome.path() + "/shots/" + stored[0]});
    ASSERT_TRUE(sevenZip.waitForFinished(60000));
    ASSERT_EQ(sevenZip.exitCode(), 0);
    EXPECT_EQ(QDir(unpacked).entryList(QDir::Files).size(), 3);
    for (const QString& path : paths) {
        EXPECT_TRUE(ReadFile(unpacked + "/" + QFileInfo(path).fileName()) == ReadFile(path))
            << path.toStdString();
        EXPECT_TRUE(QFileInfo::exists(path)) << "the user's file stays";
    }
}

// Text is a fragment that must appear in the exception. An empty User falls back to the server's
// own login in Destination.
struct TFtpFaultCase {
    const char* Name;
    const char* Folder;
    const char* User; // empty: the server's own login
    const char* Password;
    const char* Text;
};

TEST_P(FtpDestinations, RefusalsAreFailuresWithTheReason) {
    const std::vector<TFtpFaultCase> cases = {
        // pyftpdlib knows the user but not the password; vsftpd takes anonymous logins only.
        {"wrong login", "shots", "ftp-user", "wrong", "refused the user name"},
        {"missing folder", "nowhere", "", "", "refused the folder"},
    };
    for (const TFtpFaultCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        TNetTest::SetUp();
        const QString file = WriteFile("ftp-fault.bin", 5000);
        const TOutcome outcome = Run(std::make_unique<TUploadFileOperation>(
            Context(),
            FtpJob(file, Destination(WebRoot(), testCase.Folder, true, testCase.User, testCase.Password),
                   "a.png")));
        // A refusal has to surface as an exception carrying the reason.
        ASSERT_TRUE(outcome.Exception);
        EXPECT_TRUE(outcome.Exception->contains(testCase.Text)) << outcome.Exception->toStdString();
        // The source file is deleted even when the upload is refused.
        EXPECT_FALSE(QFileInfo::exists(file));
        // Since no link exists, no notification may announce a copied one.
        for (const QString& shown : Desktop().Notifications())
            EXPECT_FALSE(shown.startsWith(LocalizedText(txtURLCopiedToTheClipboard))) << shown.toStdString();
        // Nothing may have reached "shots" in either case.
        EXPECT_TRUE(QDir(FHome.path() + "/shots").entryList(QDir::Files).isEmpty());
    }
}

// The settings window's check: a real sign-in and folder change, each failure with its own reason.
TEST_P(FtpDestinations, ConnectionCheckTellsEachFailureApart) {
    struct TCheckCase {
        const char* Name;
        QString Address;
        const char* Folder;
        const char* User;
        const char* Password;
        const char* Text; // empty: the check succeeds
    };
    // Address of the running peer. The unknown-host case replaces it with a name under the
    // reserved .invalid domain, which never resolves.
    const QString server = QStringLiteral("127.0.0.1:%1").arg(FPeer->FtpPort());
    const std::vector<TCheckCase> cases = {
        {"good", server, "shots", "", "", ""},
        {"wrong password", server, "shots", "ftp-user", "wrong", "refused the user name"},
        {"missing folder", server, "nowhere", "", "", "refused the folder"},
        {"unknown host", QStringLiteral("no-such-host.invalid:21"), "shots", "", "", "no-such-host.invalid"},
    };
    for (const TCheckCase& testCase : cases) {
        SCOPED_TRACE(testCase.Name);
        // An empty User means the peer's own login, as in Destination.
        const bool own = QString(testCase.User).isEmpty();
        const auto destination = MakeInterfaced<TUploadServer>(
            ustFTP, "Mine", WebRoot(), testCase.Address, testCase.Folder, own ? FPeer->User : testCase.User,
            own ? FPeer->Password : testCase.Password, true);
        // The check is built from the transfer settings derived from the shared context and the
        // destination's FTP target, not from an upload job.
        auto check =
            TConnectionCheckOperation::Ftp(TransferSettingsFor(*Context()), FtpTargetOf(*destination));
        TConnectionCheckOperation& running = *check;
        // Execute runs on its own thread, and join waits for it to return, so the exit code and
        // failure are final when read below.
        std::thread([&running] { running.Execute(); }).join();
        if (QString(testCase.Text).isEmpty()) {
            EXPECT_EQ(check->ExitCode(), 0) << check->Failure().toStdString();
            EXPECT_TRUE(check->Failure().isEmpty());
        } else {
            EXPECT_NE(check->ExitCode(), 0);
            EXPECT_TRUE(check->Failure().contains(testCase.Text)) << check->Failure().toStdString();
            // Never the password in what the user is shown.
            if (!FPeer->Password.isEmpty()) {
                EXPECT_FALSE(check->Failure().contains(FPeer->Password));
            }
        }
    }
    // Nothing was stored by a check.
    EXPECT_TRUE(QDir(FHome.path() + "/shots").entryList(QDir::Files).isEmpty());
}

// Instantiates every test for pyftpdlib and vsftpd; the name generator turns those into the test
// name suffixes.
INSTANTIATE_TEST_SUITE_P(Servers, FtpDestinations,
                         ::testing::Values(TFtpServer::Pyftpdlib, TFtpServer::Vsftpd),
                         [](const ::testing::TestParamInfo<TFtpServer>& AInfo) {
                             return FtpServerName(AInfo.param);
                         });

} // namespace
} // namespace pxh::test
