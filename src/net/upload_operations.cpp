// The upload operations of one file and of one picture.
#include "net/upload_operations.h"

#include "base/background_removal.h"
#include "base/localizer.h"
#include "base/logger.h"
#include "base/process_runner.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "base/watermark.h"
#include "base/zip_add.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <optional>
#include <unistd.h>

namespace pxh {

namespace {

// Portable file names, so a copy also works on removable media.
bool IsPortableFileName(const QString& AName) {
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    if (AName.isEmpty() || AName == QLatin1String(".") || AName == QLatin1String(".."))
        return false;
    for (QChar c : AName)
        if (c.unicode() < 32 || c.unicode() == 127 || forbidden.contains(c))
            return false;
    auto edge = [](QChar AC) { return AC.isSpace() || AC == '.'; };
    return !edge(AName.front()) && !edge(AName.back());
}

// Deletes the job's file whatever way the upload ended.
class TTemporaryFileGuard {
public:
    TTemporaryFileGuard(const IUploadFilePtr& AJob, const char* AContext)
        : FJob(AJob)
        , FContext(AContext) {}
    TTemporaryFileGuard(const TTemporaryFileGuard&) = delete;
    TTemporaryFileGuard& operator=(const TTemporaryFileGuard&) = delete;
    ~TTemporaryFileGuard() { RemoveTemporaryFile(FJob->GetFilePath(), QString::fromLatin1(FContext)); }

private:
    IUploadFilePtr FJob;
    const char* FContext;
};

} // namespace

// Answers an empty string when AFolder cannot be created. Names are tried in order, e.g. stem.png,
// then stem_2.png, up to stem_999.png; after that the answer is empty as well.
QString KeepCapture(const QString& APicture, const QString& AFolder, const QDateTime& ATime) {
    if (!QDir().mkpath(AFolder))
        return {};
    const QString suffix = QFileInfo(APicture).suffix();
    const QString stem = QDir(AFolder).filePath(QStringLiteral("Pixhoard_") +
                                                ATime.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")));
    // link() is the POSIX call, so the path is passed in the file system's own 8-bit encoding.
    const QByteArray source = QFile::encodeName(APicture);
    for (int number = 1; number < 1000; ++number) {
        const QString target = stem + (number > 1 ? QStringLiteral("_%1").arg(number) : QString()) +
                               (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        // A hard link gives the capture a second name without copying its bytes. Removing the
        // temporary name later leaves the data reachable through this one.
        if (::link(source.constData(), QFile::encodeName(target).constData()) == 0)
            return target;
        // The name is taken, so the loop moves on to the next number.
        if (errno == EEXIST)
            continue;
        // Another file system, or one without links: a copy keeps it as well.
        if (QFile::copy(APicture, target))
            return target;
        // When the copy failed and nothing is at the target, the failure has another cause and the
        // loop stops. When a file appeared there meanwhile, the next number is tried.
        if (!QFileInfo::exists(target))
            return {};
    }
    return {};
}

void RemoveTemporaryFile(const QString& APath, const QString& AContext) {
    // Paths holding CR are lists of several paths joined by CR, not one file. Those lists, empty
    // paths and paths already gone are left alone.
    if (APath.isEmpty() || APath.contains('\r') || !QFileInfo::exists(APath))
        return;
    // A failure is only logged, so the caller's result is never touched.
    if (!RemoveFileInBackground(APath))
        ZRLog(AContext + QStringLiteral(": cannot delete ") + APath);
}

// The stem keeps everything before the last dot. For example, a taken "/tmp/a.png" gives
// "/tmp/a_2.png", "a.tar.gz" gives "a.tar_2.gz", and a name without a dot gives "a_2". The loop
// has no upper bound; it runs until it finds a free name.
QString FreeFileName(const QString& APath) {
    if (!QFileInfo::exists(APath))
        return APath;
    const QFileInfo info(APath);
    const QString suffix = info.suffix().isEmpty() ? QString() : '.' + info.suffix();
    const QString stem = APath.left(APath.size() - suffix.size());
    for (int number = 2;; ++number)
        if (const QString name = stem + QStringLiteral("_%1").arg(number) + suffix; !QFileInfo::exists(name))
            return name;
}

TUploadFileOperation::TUploadFileOperation(TNetContextPtr AContext, IUploadFilePtr AJob, bool AKeepFile)
    : TWebOperation(std::move(AContext))
    , FFile(std::move(AJob))
    , FKeepFile(AKeepFile) {
    // UploadFile dispatches on this server, so it is fixed here before any upload starts.
    SetUploadServer(FFile->GetServer());
    SetName(LocalizedText(txtFileUploading));
}

int TUploadFileOperation::DoExecute() {
    // The guard is built only when the file is temporary. It is destroyed on every return or
    // throw, after UploadFile has finished with the file.
    std::optional<TTemporaryFileGuard> cleanup;
    if (!FKeepFile)
        cleanup.emplace(FFile, " TUploadFileOperation.DoExecute ");
    const int result = UploadFile(FFile);
    if (result == 0) {
        AddToHistory(FFile);
        SetName(LocalizedText(txtFileUploaded));
        SetInfo(LocalizedText(txtURLCopiedToTheClipboard));
    }
    return result;
}

TUploadImageOperation::TUploadImageOperation(TNetContextPtr AContext, IUploadFilePtr AJob)
    : TWebOperation(std::move(AContext))
    , FFile(std::move(AJob)) {
    SetUploadServer(FFile->GetServer());
    SetName(LocalizedText(txtFileUploading));
}

QString TUploadImageOperation::CopyName(const QString& ACaption, const QDateTime& ATime,
                                        const QString& AFile) {
    const QString time = ATime.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss"));
    // For example, caption "Report" with "x.png" gives "Report_" + time + ".png". A caption such
    // as "a/b" is not portable, so the name becomes "Pixhoard_" + time + ".png".
    const QString stem =
        IsPortableFileName(ACaption) ? ACaption + '_' + time : QStringLiteral("Pixhoard_") + time;
    const QString ext = QFileInfo(AFile).suffix();
    return ext.isEmpty() ? stem : stem + '.' + ext;
}

void TUploadImageOperation::SaveLocalCopy() {
    const QString folder = Config().GetSaveFolder();
    if (folder.isEmpty()) {
        ZRLog(QStringLiteral("TUploadImageOperation: no folder for the local copy"));
        return;
    }
    // The name is appended to the folder with no separator added, so the folder string is expected
    // to end with one. FreeFileName keeps an existing copy from being overwritten.
    const QString target = FreeFileName(
        folder + CopyName(FFile->GetCaption(), QDateTime::currentDateTime(), FFile->GetFilePath()));
    bool saved = false;
    // Users with an active account get the picture as it is; everyone else gets a watermarked
    // copy.
    if (Config().GetPXHUserActive())
        saved = QFile::copy(FFile->GetFilePath(), target);
    else
        saved = SaveWatermarkedCopy(FFile->GetFilePath(), target);
    // A failed copy is only logged; the upload goes ahead regardless.
    if (!saved)
        ZRLog(QStringLiteral(" TEditImageForm.Send.PXHEngine.Config.SaveToDisc ") + target);
}

int TUploadImageOperation::DoExecute() {
    // The guard is declared first, so it is destroyed last. KeepPicture therefore links or copies
    // the picture before the temporary file is removed.
    TTemporaryFileGuard cleanup(FFile, " TUploadImageOperation.DoExecute ");
    SetInfo(LocalizedText(txtUploadingImage));
    Update();
    // The local copy is made before the upload, whatever the upload's outcome turns out to be.
    if (Config().GetSaveToDisc())
        SaveLocalCopy();
    int result = -1;
    try {
        result = UploadFile(FFile);
    } catch (...) {
        KeepPicture();
        throw;
    }
    // A cancel counts as the user's choice, so nothing is kept for it.
    if (result != 0 && result != ExitCodeCancelled)
        KeepPicture();
    if (result == 0) {
        SetName(LocalizedText(txtFileUploaded));
        AddToHistory(FFile);
        SetInfo(LocalizedText(txtURLCopiedToTheClipboard));
    } else {
        // UploadFile may already have put the reason in Info; the error heading is placed in front
        // of it.
        SetInfo(LocalizedText(txtErrorUploadingFile) + QStringLiteral("\r\n\r\n") + Info());
    }
    return result;
}

QString TUploadImageOperation::KeptPath() const {
    // FKeptPath is read under the same lock KeepPicture writes it under.
    std::lock_guard lock(FKeptLock);
    return FKeptPath;
}

void TUploadImageOperation::KeepPicture() {
    const QString source = FFile->GetFilePath();
    // With no folder set through KeepOnFailure, or no picture left, nothing is kept and KeptPath
    // stays empty.
    if (FKeepFolder.isEmpty() || !QFileInfo::exists(source))
        return;
    const QString kept = KeepCapture(source, FKeepFolder, QDateTime::currentDateTime());
    if (kept.isEmpty()) {
        ZRLog(QStringLiteral(" TUploadImageOperation.KeepPicture: cannot keep ") + source);
        return;
    }
    std::lock_guard lock(FKeptLock);
    FKeptPath = kept;
}

TUploadFilesOperation::TUploadFilesOperation(TNetContextPtr AContext, IUploadFilePtr AJob)
    : TWebOperation(std::move(AContext))
    , FFile(std::move(AJob)) {
    SetUploadServer(FFile->GetServer());
    SetName(LocalizedText(txtFileUploading));
}

QString TUploadFilesOperation::ResultURL() const {
    const QString url = UploadResponse()->GetURL();
    const qsizetype space = url.indexOf(' ');
    // For example, a reply URL of "A B" gives "A". A URL without a space falls back to the base
    // answer.
    return space >= 0 ? url.left(space) : TWebOperation::ResultURL();
}

namespace {

// Items in runs whose command line stays well within the system's limit.
QList<QStringList> ArchiverRuns(const QStringList& AItems) {
    constexpr qsizetype maxArguments = 64 * 1024;
    QList<QStringList> runs;
    // Starting at the limit makes the first item open a run. For example, items of 40000 and 30000
    // characters give two runs: 65536 + 40000 exceeds the limit, and so does 40001 + 30000. An
    // item longer than the limit still gets a run of its own. An empty list gives no runs.
    qsizetype length = maxArguments;
    for (const QString& item : AItems) {
        if (length + item.size() > maxArguments) {
            runs.append(QStringList());
            length = 0;
        }
        runs.back() << item;
        // The extra 1 counts the separator between arguments.
        length += item.size() + 1;
    }
    return runs;
}

} // namespace

bool TUploadFilesOperation::Pack(const QString& AArchive, const QStringList& AItems) {
    TZipAddOptions options;
    // The archiver can stop between or during runs once the operation is cancelled.
    options.Cancelled = [this] { return WasCancelled(); };
    // Only an archive bound for an FTP server carries the job's password.
    const QString password = FFile->GetServer()->GetKind() == ustFTP ? FFile->GetPassword() : QString();
    // A vanished item would only leave 7z's warning: it is named before anything is packed.
    QString failed;
    // Only the first missing item is recorded; the check stops looking after that.
    for (const QString& item : AItems)
        if (failed.isEmpty() && !QFileInfo::exists(item))
            failed = item;
    if (failed.isEmpty()) {
        bool packed = true;
        // Runs go into the same archive one after another, and the first failing run ends the
        // loop.
        for (const QStringList& run : ArchiverRuns(AItems))
            if (!(packed = ZipAdd(AArchive, run, 5, password, options)))
                break;
        if (packed)
            return true;
        if (WasCancelled())
            return false;
        // Packing itself failed, so every item is named, joined by commas. The text is cut to 2000
        // characters below.
        failed = AItems.size() == 1 ? AItems.front() : AItems.join(QStringLiteral(", "));
    }
    // Without 7z every item fails the same way: say what to install rather than which item failed.
    const QString reason =
        FindProgram(QStringLiteral("7z")).isEmpty()
            ? LocalizedFormat(txtTheProgramWasNotFoundInstallItWith, {QStringLiteral("7z")})
            : LocalizedFormat(txtTheArchiveCouldNotBeMadeFrom, {failed.left(2000)});
    SetInfo(LocalizedText(txtErrorUploadingFile) + QStringLiteral("\r\n\r\n") + reason);
    return false;
}

int TUploadFilesOperation::DoExecute() {
    const QString paths = FFile->GetFilePath();
    // With several CR-joined paths, the last one lends its name to the archive.
    const QString last = paths.section('\r', -1).trimmed();
    const bool extract = FFile->GetNeedExtract();
    auto suffix = [](const QString& APath) {
        return TWebOperation::SafeExtension(QFileInfo(APath).fileName());
    };
    // The archive gets the temp folder, the last item's file name, a timestamp down to
    // milliseconds, and the original name's safe extension. It then ends with either the last
    // item's own safe extension (extract) or ".zip". The temp path is concatenated with no
    // separator added.
    const QString archive = Config().GetPathTemp() + QFileInfo(last).fileName() + '_' +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh_mm_ss_zzz")) +
                            suffix(FFile->GetOrigName()) + (extract ? suffix(last) : QStringLiteral(".zip"));
    bool packed = true;
    if (paths.contains('\r')) {
        SetInfo(LocalizedText(txtPackingFiles));
        Update();
        QStringList items;
        for (const QString& item : paths.split('\r'))
            items << item.trimmed();
        // Packing is skipped when the operation is already cancelled.
        packed = !WasCancelled() && Pack(archive, items);
        FFile->SetOrigName(QStringLiteral("clip.zip"));
    } else {
        SetInfo(LocalizedText(txtCopyingFile));
        Update();
        const QFileInfo item(last);
        // Only a single regular file that is to be extracted is copied as it is. Folders, and
        // files that are not to be extracted, are zipped.
        if (item.isFile() && extract)
            packed = QFile::copy(last, archive);
        else
            packed = Pack(archive, {last});
        FFile->SetOrigName(item.fileName() + (extract ? QString() : QStringLiteral(".zip")));
    }
    // From here on the job points at the archive. The cleanup removes that archive on every return
    // below, including cancel and failure.
    FFile->SetFilePath(archive);
    struct TRemoveArchive {
        QString Path;
        ~TRemoveArchive() { RemoveTemporaryFile(Path, QStringLiteral(" TUploadFilesOperation.DoExecute ")); }
    } cleanup{archive};
    if (WasCancelled())
        return ExitCodeCancelled;
    if (!packed || !QFileInfo::exists(archive)) {
        // A reason already set by Pack is kept instead of being replaced by the generic one.
        if (!Info().startsWith(LocalizedText(txtErrorUploadingFile)))
            SetInfo(LocalizedText(txtErrorUploadingFile) + QStringLiteral("\r\n\r\n") +
                    LocalizedFormat(txtTheArchiveCouldNotBeMadeFrom, {last}));
        return -1;
    }
    SetInfo(LocalizedText(txtUploadingFileS));
    Update();
    const int result = UploadFile(FFile);
    if (result == 0) {
        SetName(LocalizedText(txtFileUploaded));
        // The history records the paths the user chose. The archive path is then put back, so the
        // job and the cleanup agree again.
        if (extract) {
            FFile->SetFilePath(paths);
            AddToHistory(FFile);
            FFile->SetFilePath(archive);
        } else {
            AddToHistory(FFile);
        }
        CopyLinkToClipboard();
        SetInfo(LocalizedText(txtURLCopiedToTheClipboard));
    }
    return result;
}

TUploadVideoOperation::TUploadVideoOperation(TNetContextPtr AContext, IUploadFilePtr AJob, int AWidth,
                                             int AHeight)
    : TWebOperation(std::move(AContext))
    , FFile(std::move(AJob))
    , FWidth(AWidth)
    , FHeight(AHeight) {
    SetUploadServer(FFile->GetServer());
    SetName(LocalizedText(txtFileUploading));
}

// The frame size goes into the upload form as two text fields.
void TUploadVideoOperation::AddFormFields(std::vector<TFormPart>& AForm) {
    AForm.push_back(TFormPart::Text(QStringLiteral("width"), QString::number(FWidth)));
    AForm.push_back(TFormPart::Text(QStringLiteral("height"), QString::number(FHeight)));
}

QString TUploadVideoOperation::KeptPath() const {
    std::lock_guard lock(FKeptLock);
    return FKeptPath;
}

int TUploadVideoOperation::DoExecute() {
    // The original path is recorded before the upload, so both it and the job's current path can
    // be removed. When they are the same, the second removal finds no file and does nothing.
    FOrigFile = FFile->GetFilePath();
    struct TRemoveFiles {
        TUploadVideoOperation& Op;
        ~TRemoveFiles() {
            RemoveTemporaryFile(Op.FFile->GetFilePath(), QStringLiteral(" TUploadVideoOperation.DoExecute "));
            RemoveTemporaryFile(Op.FOrigFile, QStringLiteral(" TUploadVideoOperation.DoExecute "));
        }
    } cleanup{*this};
    SetInfo(LocalizedText(txtUploadingFileS));
    Update();
    if (Config().GetSaveToDisc()) {
        const QString folder = Config().GetSaveFolder();
        // Unlike SaveLocalCopy, this name is not passed through FreeFileName. QFile::copy does not
        // overwrite, so a name already present ends in the log line below.
        const QString target = folder + QStringLiteral("Pixhoard_") +
                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss")) +
                               SafeExtension(QFileInfo(FFile->GetFilePath()).fileName());
        if (folder.isEmpty() || !QFile::copy(FFile->GetFilePath(), target))
            ZRLog(QStringLiteral(" TEditImageForm.Send.PXHEngine.Config.SaveToDisc ") + target);
    }
    // A video that took minutes to record is never lost to a failed upload.
    const auto keep = [this] {
        if (FKeepFolder.isEmpty() || !QFileInfo::exists(FFile->GetFilePath()))
            return;
        const QString kept = KeepCapture(FFile->GetFilePath(), FKeepFolder, QDateTime::currentDateTime());
        if (kept.isEmpty()) {
            ZRLog(QStringLiteral(" TUploadVideoOperation.Keep: cannot keep ") + FFile->GetFilePath());
            return;
        }
        std::lock_guard lock(FKeptLock);
        FKeptPath = kept;
    };
    int result = -1;
    try {
        result = UploadFile(FFile);
    } catch (...) {
        keep();
        throw;
    }
    if (result == 0) {
        SetName(LocalizedText(txtFileUploaded));
        AddToHistory(FFile);
        SetInfo(LocalizedText(txtURLCopiedToTheClipboard));
    } else if (result != ExitCodeCancelled) {
        keep();
    }
    return result;
}

} // namespace pxh
