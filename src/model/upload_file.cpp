// Upload jobs.
#include "model/upload_file.h"

#include "model/locked_accessors.h"

#include <utility>

namespace pxh {

TCustomUpload::TCustomUpload(IUploadServerPtr AServer, const QString& ACaption, const QString& AFileTypeStr,
                             const QString& AFolder, int AExpire, const QString& APassword)
    : FCaption(ACaption)
    , FFileTypeStr(AFileTypeStr)
    , FServer(std::move(AServer))
    , FFolder(AFolder)
    , FExpire(AExpire)
    , FPassword(APassword) {}

TUploadFile::TUploadFile(IUploadServerPtr AServer, const QString& ACaption, const QString& AFilePath,
                         const QString& AFileTypeStr, const QString& AOrigName, int AExpire,
                         const QString& AFolder, const QString& APassword, const QString& ASocialURL)
    : TCustomUpload(std::move(AServer), ACaption, AFileTypeStr, AFolder, AExpire, APassword)
    , FFilePath(AFilePath)
    , FOrigName(AOrigName)
    , FSocialURL(ASocialURL) {
    // Only a line feed is rejected here, because the path field may hold several paths joined by
    // carriage returns (see FilePaths and JoinFilePaths), so '\r' must stay allowed.
    if (FFilePath.contains('\n'))
        throw EUploadJob(QStringLiteral("A file path holds a line break: \"%1\"").arg(FFilePath));
}

QString TUploadFile::GetFilePath() const {
    TLockGuard guard(*this);
    return FFilePath;
}

void TUploadFile::SetFilePath(const QString& AValue) {
    // The check runs before the lock is taken, so a rejected value leaves FFilePath unchanged.
    if (AValue.contains('\n'))
        throw EUploadJob(QStringLiteral("A file path holds a line break: \"%1\"").arg(AValue));
    TLockGuard guard(*this);
    FFilePath = AValue;
}

PXH_LOCKED_GETTER(TUploadFile, bool, NeedExtract)
PXH_LOCKED_SETTER(TUploadFile, bool, NeedExtract)
PXH_LOCKED_GETTER(TUploadFile, QString, OrigName)
PXH_LOCKED_SETTER(TUploadFile, const QString&, OrigName)

QStringList TUploadFile::FilePaths() const {
    // Empty pieces are dropped: "a\r\rb" gives ["a", "b"], and an empty path gives an empty list.
    return GetFilePath().split('\r', Qt::SkipEmptyParts);
}

QString JoinFilePaths(const QStringList& APaths) {
    // Every path is checked first, because a '\r' inside one would split it in two when FilePaths
    // reads the joined text back; ["a", "b"] joins to "a\rb".
    for (const QString& path : APaths)
        if (path.contains('\r') || path.contains('\n'))
            throw EUploadJob(QStringLiteral("A file path holds a line break: \"%1\"").arg(path));
    return APaths.join('\r');
}

} // namespace pxh
