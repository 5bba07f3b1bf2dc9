// Downloads by address: a file, a picture, and a zip archive unpacked into a folder.
#include "net/download_operations.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/text_ids.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>
#include <sys/stat.h>
#include <zip.h>

namespace pxh {

namespace {

// Caps for the zip download: 64 MiB (67108864 bytes) for the archive itself, 10000 entries, and 1
// GiB (1073741824 bytes) for the sum of the entries' unpacked sizes.
constexpr qint64 ArchiveCap = qint64(64) << 20;
constexpr zip_int64_t EntryCap = 10000;
constexpr zip_uint64_t UnpackedCap = zip_uint64_t(1) << 30;

void WriteWhole(const QString& APath, const QByteArray& ABytes) {
    // QSaveFile writes beside the target and replaces it only on commit, so a failed open, a short
    // write or a failed commit leaves no partial file at APath and raises EWebOperation naming it.
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size() || !file.commit())
        throw EWebOperation(LocalizedFormat(txtCannotWriteTheFile, {APath}));
}

// An entry name that stays inside the folder it is unpacked into.
bool IsSafeEntryName(const QString& AName) {
    // Absolute names, names starting with a backslash and any colon (a drive such as "C:x") are
    // refused before the segments are looked at.
    if (AName.isEmpty() || AName.startsWith('/') || AName.startsWith('\\') || AName.contains(':'))
        return false;
    // Backslashes count as separators, so "a\..\b" is refused like "a/../b"; a segment such as
    // "..x" is allowed, since only an exact ".." climbs out.
    for (const QString& segment : QString(AName).replace('\\', '/').split('/'))
        if (segment == QLatin1String(".."))
            return false;
    return true;
}

// Discards the archive on every exit, including each throw in Extract; once the archive is opened,
// it also owns the buffer source.
struct TZipArchive {
    zip_t* Archive = nullptr;
    ~TZipArchive() {
        if (Archive)
            zip_discard(Archive);
    }
};

} // namespace

TDownloadFileOperation::TDownloadFileOperation(TNetContextPtr AContext, const QString& AURL,
                                               const QString& APath, qint64 ASize)
    : TWebOperation(std::move(AContext))
    , FURL(AURL)
    , FPath(APath)
    , FSize(ASize) {
    SetName(LocalizedText(txtFileDownloading));
}

QString TDownloadFileOperation::Path() const {
    // DoExecute replaces FPath under this lock when it adds an extension, so a reader on another
    // thread sees either the old path or the final one.
    std::lock_guard lock(FPathLock);
    return FPath;
}

QString TDownloadFileOperation::PictureExtension(const QByteArray& AContentType) {
    // Only the media type counts: parameters after ';' are dropped and case is ignored, so
    // "Image/JPEG; q=1" gives "jpeg".
    const QString type = QString::fromLatin1(AContentType).section(';', 0, 0).trimmed().toLower();
    if (!type.startsWith(QLatin1String("image/")))
        return {};
    // Skips the six characters of "image/".
    const QString subtype = type.mid(6);
    for (const char* known : {"png", "jpeg", "gif", "bmp", "tiff", "webp"})
        if (subtype == QLatin1String(known))
            return subtype;
    // Both icon types map to "ico", the one accepted subtype whose extension differs from its
    // name.
    if (subtype == QLatin1String("x-icon") || subtype == QLatin1String("vnd.microsoft.icon"))
        return QStringLiteral("ico");
    return {};
}

bool TDownloadFileOperation::Accepts(const QByteArray& AContentType, bool APathHasExtension) const {
    (void)AContentType;
    (void)APathHasExtension;
    // The plain download writes any type; only the picture subclass narrows this.
    return true;
}

bool TDownloadImageOperation::Accepts(const QByteArray& AContentType, bool APathHasExtension) const {
    // A picture download needs a path without an extension and a known picture type, so that the
    // type can supply the extension.
    return !APathHasExtension && !PictureExtension(AContentType).isEmpty();
}

int TDownloadFileOperation::DoExecute() {
    SetDownloadingFile(true);
    int result = -1;
    try {
        const THttpReply reply = Http().Get(FURL, {}, PictureReplyCap);
        const bool hasExtension = !QFileInfo(FPath).suffix().isEmpty();
        const QString extension = PictureExtension(reply.ContentType);
        // With FSize 1024 the body must be exactly 1024 bytes; with -1 any non-empty body fits.
        const bool sizeFits = FSize >= 0 ? reply.Body.size() == FSize : !reply.Body.isEmpty();
        // Every refusal, whether for status, size or type, gets the same info text and leaves
        // result at -1.
        if (reply.Status != 200 || !sizeFits || !Accepts(reply.ContentType, hasExtension)) {
            SetInfo(QStringLiteral("Wrong size"));
        } else {
            QString target = FPath;
            // Path "pics/cat" with "image/png" becomes "pics/cat.png"; a path that already has an
            // extension keeps it.
            if (!hasExtension && !extension.isEmpty())
                target += '.' + extension;
            WriteWhole(target, reply.Body);
            std::lock_guard lock(FPathLock);
            FPath = target;
            result = 0;
        }
    } catch (const EWebOperation& error) {
        SetInfo(QString::fromUtf8(error.what()));
        // The write error is kept in Info for the completion and then raised again.
        throw;
    } catch (const ETransferCancelled&) {
        result = ExitCodeCancelled;
    }
    // A cancel seen after the transfer overrides the 0 of a written file.
    return WasCancelled() ? ExitCodeCancelled : result;
}

TDownloadZipFileOperation::TDownloadZipFileOperation(TNetContextPtr AContext, const QString& AURL,
                                                     const QString& AFolder)
    : TWebOperation(std::move(AContext))
    , FURL(AURL)
    , FFolder(AFolder) {
    SetName(LocalizedText(txtFileDownloading));
}

void TDownloadZipFileOperation::Extract(const QByteArray& AArchive, const QString& AFolder) {
    zip_error_t error;
    zip_error_init(&error);
    // The last-but-one argument 0 tells libzip not to free AArchive's data, so the byte array must
    // outlive the source and the archive.
    zip_source_t* source =
        zip_source_buffer_create(AArchive.constData(), zip_uint64_t(AArchive.size()), 0, &error);
    if (!source)
        throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely,
                                            {QString::fromUtf8(zip_error_strerror(&error))}));
    TZipArchive zip;
    zip.Archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip.Archive) {
        // After a failed open the source still belongs to the caller, so it is freed here, and zip
        // has nothing to discard.
        zip_source_free(source);
        const QString reason = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely, {reason}));
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip.Archive, 0);
    // A negative count is libzip's error signal; more than EntryCap entries is refused outright.
    if (count < 0 || count > EntryCap)
        throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely, {QString::number(count)}));
    // Every entry is checked before the first byte is written.
    zip_uint64_t total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip.Archive, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME))
            throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely, {QString::number(i)}));
        const QString name = QString::fromUtf8(stat.name);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(zip.Archive, zip_uint64_t(i), 0, &system, &attributes);
        // The upper 16 bits of a Unix entry's external attributes hold its file mode, so S_ISLNK
        // finds a symbolic link stored in the archive.
        const bool link = system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
        if (!IsSafeEntryName(name) || link)
            throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely, {name}));
        // stat.size is the unpacked size. The running sum is checked after each entry, so three
        // entries of 400 MiB fail at the third (1200 MiB, over 1024 MiB) before anything is
        // written.
        total += stat.size;
        if (total > UnpackedCap)
            throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely, {name}));
    }
    const QDir folder(AFolder);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        // The first pass already stat'ed every index successfully, so the result is not checked
        // again.
        zip_stat_index(zip.Archive, zip_uint64_t(i), 0, &stat);
        const QString name = QString::fromUtf8(stat.name).replace('\\', '/');
        const QString target = folder.filePath(name);
        // A name ending in '/' is a folder entry and is only created.
        if (name.endsWith('/')) {
            QDir().mkpath(target);
            continue;
        }
        // Parents are made for entries whose folder entry is missing or comes later in the
        // archive.
        QDir().mkpath(QFileInfo(target).path());
        zip_file_t* entry = zip_fopen_index(zip.Archive, zip_uint64_t(i), 0);
        if (!entry)
            throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely, {name}));
        // Each entry is read whole into memory, and its byte count must equal the stat size.
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        const zip_int64_t read = zip_fread(entry, bytes.data(), stat.size);
        zip_fclose(entry);
        if (read != zip_int64_t(stat.size))
            throw EWebOperation(LocalizedFormat(txtTheArchiveCannotBeUnpackedSafely, {name}));
        WriteWhole(target, bytes);
    }
}

int TDownloadZipFileOperation::DoExecute() {
    SetDownloadingFile(true);
    QString temporary;
    int result = -1;
    try {
        // The reply is capped at ArchiveCap.
        const THttpReply reply = Http().Get(FURL, {}, ArchiveCap);
        if (reply.Status != 200 || reply.Body.isEmpty()) {
            SetInfo(QStringLiteral("Wrong size"));
        } else {
            // The archive is also kept as a uniquely named file in the temp folder while the
            // operation runs, and that file is removed on every way out, including throws.
            temporary = Config().GetPathTemp() + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".zip";
            WriteWhole(temporary, reply.Body);
            if (!FFolder.isEmpty())
                Extract(reply.Body, FFolder);
            result = 0;
        }
    } catch (const ETransferCancelled&) {
        // A cancelled transfer ends with the cancel code and still reaches the removal below.
        result = ExitCodeCancelled;
    } catch (const EWebOperation& error) {
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        // The refusal is told by the completion, from Info.
        SetInfo(QString::fromUtf8(error.what()));
        throw;
    } catch (...) {
        if (!temporary.isEmpty())
            QFile::remove(temporary);
        // Any other exception also removes the temporary file before it goes on.
        throw;
    }
    if (!temporary.isEmpty())
        QFile::remove(temporary);
    return WasCancelled() ? ExitCodeCancelled : result;
}

} // namespace pxh
