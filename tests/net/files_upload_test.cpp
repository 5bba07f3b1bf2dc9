// Packed files, galleries and encoded videos sent to the real service.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "net/net_fixture.h"
#include "net/upload_operations.h"
#include "support/case_name.h"

#include <QDir>
#include <QFileInfo>

namespace pxh::test {
namespace {

// Fixture for uploading lists of files to the service's HTTP server. It adds an independent reader
// for the archives the service receives and a builder for "Files" jobs.
class FileUploads : public TNetTest {
protected:
    // The names inside a zip archive, read by a second reader (Python's zipfile).
    static QStringList ZipNames(const QByteArray& AArchive) {
        // The archive is written to one fixed path in the fixture folder, so each call overwrites
        // the last one. A second reader checks the archive without relying on the program's own
        // packing.
        const QString path = FixtureDir() + "/received.zip";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(AArchive);
        file.close();
        QProcess python;
        python.start(
            "/usr/bin/python3",
            {"-c", "import sys, zipfile; print('\\n'.join(zipfile.ZipFile(sys.argv[1]).namelist()))", path});
        EXPECT_TRUE(python.waitForFinished(30000));
        // The script prints one name per line. SkipEmptyParts drops the empty piece after the last
        // newline, so a two-entry archive gives exactly two names.
        return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }
    // Builds a "Files" job for the service's HTTP server with an empty original name. As the cases
    // below show, AExtract is the flag that lets a single file go up unpacked.
    IUploadFilePtr FilesJob(const QString& APaths, bool AExtract) {
        auto job = MakeInterfaced<TUploadFile>(Config().GetUploadServers()->PixhoardHTTPServer(), "Files",
                                               APaths, "image/jpeg", QString(), 0, "", "");
        job->SetNeedExtract(AExtract);
        return IUploadFilePtr(job.get());
    }
};

// One parametrised case. Files are created in order with growing sizes, and OrigName is the
// expected orig_file part of the upload request.
struct TFilesCase {
    const char* Name;
    QStringList Files; // created in the scratch folder
    bool Extract;
    const char* OrigName;
    QStringList InArchive; // empty: the file itself is sent
};

// The third case shows that several files go up as clip.zip whatever their names, while one
// unextracted file keeps its own name with .zip added.
const TFilesCase KPackedFilesCases[] = {
    {"one file, packed", {"report.txt"}, false, "report.txt.zip", {"report.txt"}},
    {"one file for a gallery goes as it is", {"photo.png"}, true, "photo.png", {}},
    {"three files, packed", {"a.txt", "b.txt", "c.txt"}, false, "clip.zip", {"a.txt", "b.txt", "c.txt"}},
};

class PackedFiles : public FileUploads, public ::testing::WithParamInterface<TFilesCase> {};

TEST_P(PackedFiles, PackedOrSentAsTheyAre) {
    const TFilesCase& testCase = GetParam();
    QStringList paths;
    for (const QString& name : testCase.Files)
        paths << WriteFile(name, 3000 + paths.size());
    // Read before the upload so that a file sent unpacked can be compared byte for byte with what
    // the service serves.
    const QByteArray first = ReadFile(paths.front());
    const TOutcome outcome = Run(
        std::make_unique<TUploadFilesOperation>(Context(), FilesJob(JoinFilePaths(paths), testCase.Extract)));
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Info.toStdString();
    const QJsonObject upload = RequestOfMode(Requests(), "upload");
    EXPECT_EQ(PartValue(upload, "orig_file"), testCase.OrigName);
    const TCurlResult served = Curl({outcome.ResultURL});
    EXPECT_EQ(served.Status, 200);
    // An empty InArchive means the file went as it is, so the served body must equal it. Otherwise
    // the served archive must list exactly the given names, in order.
    if (testCase.InArchive.isEmpty()) {
        EXPECT_TRUE(served.Body == first);
    } else {
        EXPECT_EQ(ZipNames(served.Body), testCase.InArchive);
    }
    for (const QString& path : paths)
        EXPECT_TRUE(QFileInfo::exists(path)) << "the user's file is gone: " << path.toStdString();
    // Temporary archives must be gone from the program's temp folder after a successful upload;
    // both name patterns are checked.
    EXPECT_TRUE(QDir(Config().GetPathTemp()).entryList({"*.zip", "*_*-*"}, QDir::Files).isEmpty())
        << "the archive is left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, PackedFiles, ::testing::ValuesIn(KPackedFilesCases), CaseName());

// One listed file does not exist. The whole job fails with an ordinary error exit rather than the
// cancel code, and nothing reaches the service.
TEST_F(FileUploads, AVanishedItemIsAFailureNotACancel) {
    const QString kept = WriteFile("kept.txt", 100);
    const TOutcome outcome = Run(std::make_unique<TUploadFilesOperation>(
        Context(), FilesJob(JoinFilePaths({kept, ScratchDir() + "/vanished.txt"}), false)));
    EXPECT_NE(outcome.ExitCode, 0);
    EXPECT_NE(outcome.ExitCode, TOperation::ExitCodeCancelled);
    EXPECT_TRUE(outcome.Info.startsWith(LocalizedText(txtErrorUploadingFile))) << outcome.Info.toStdString();
    EXPECT_TRUE(outcome.Info.contains("vanished.txt")) << "the vanished item is named";
    // Only the missing item is named in the message; the existing one must not appear.
    EXPECT_FALSE(outcome.Info.contains("kept.txt")) << outcome.Info.toStdString();
    EXPECT_TRUE(Modes(Requests()).isEmpty());
}

TEST_F(FileUploads, WithoutSevenZipTheFailureNamesTheProgramAndKeepsTheFiles) {
    const QString kept = WriteFile("kept.txt", 100);
    // During the run PATH holds only the scratch folder, so 7z cannot be found even for a single
    // unextracted file, which is still packed. PATH is restored right after Run, before any
    // assertion.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(ScratchDir()));
    const TOutcome outcome = Run(std::make_unique<TUploadFilesOperation>(Context(), FilesJob(kept, false)));
    qputenv("PATH", path);
    EXPECT_NE(outcome.ExitCode, 0);
    EXPECT_TRUE(
        outcome.Info.contains(LocalizedFormat(txtTheProgramWasNotFoundInstallItWith, {QStringLiteral("7z")})))
        << outcome.Info.toStdString();
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_TRUE(Modes(Requests()).isEmpty());
}

// For a video upload, width and height must be the last two parts of the request, and the source
// file is removed afterwards.
TEST_F(FileUploads, VideoCarriesItsFrameSizeLastAndIsDeleted) {
    const QString video = WriteFile("clip.mp4", 50000);
    // Read first, because the operation deletes the file.
    const QByteArray bytes = ReadFile(video);
    const TOutcome outcome = Run(std::make_unique<TUploadVideoOperation>(Context(), Job(video), 640, 360));
    ASSERT_FALSE(outcome.Exception) << outcome.Exception->toStdString();
    ASSERT_EQ(outcome.ExitCode, 0) << outcome.Info.toStdString();
    const QJsonObject upload = RequestOfMode(Requests(), "upload");
    const QStringList names = PartNames(upload);
    // Guards the tail comparison below, which needs at least two parts.
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names.mid(names.size() - 2), QStringList({"width", "height"}));
    EXPECT_EQ(PartValue(upload, "width"), "640");
    EXPECT_EQ(PartValue(upload, "height"), "360");
    EXPECT_FALSE(QFileInfo::exists(video));
    EXPECT_TRUE(Curl({outcome.ResultURL}).Body == bytes);
}

} // namespace
} // namespace pxh::test
