// The upload history's entries of a finished upload, with their icons and thumbnails.
#include "net/history_writer.h"

#include "base/scaled_copy.h"
#include "base/support_files.h"
#include "base/system_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUuid>

namespace pxh {

QString THistoryWriter::IconFor(const QString& APath) {
    const QString ext = QFileInfo(APath).suffix().toLower();
    auto has = [&](std::initializer_list<const char*> AWords) {
        for (const char* word : AWords)
            if (ext.contains(QLatin1String(word)))
                return true;
        return false;
    };
    if (has({"zip", "rar", "7z", "tar", "arj", "ace", "lha", "uha", "tgz"}))
        return QStringLiteral("_Arch.png");
    if (has({"txt"}))
        return QStringLiteral("_Text.png");
    if (has({"avi", "flv", "swf", "rle", "wmv", "mp4", "mkv"}))
        return QStringLiteral("_Video.png");
    if (has({"bmp", "png", "jpg", "jpeg", "gif"})) {
        QImageReader reader(APath);
        const QImage picture = reader.read();
        if (!picture.isNull()) {
            const QString name = QUuid::createUuid().toString(QUuid::WithBraces) + QStringLiteral(".png");
            QDir().mkpath(TUploadHistory::HistoryFolder());
            const QImage thumb = CoverScaledCopy(picture, ThumbSize, ThumbSize);
            if (thumb.save(TUploadHistory::HistoryFolder() + name, "PNG", 50))
                return name;
        }
    }
    return QStringLiteral("_Other.png");
}

void THistoryWriter::Add(const IUploadFilePtr& AJob, const TUploadResponse& AResponse) const {
    if (!FContext.Config->GetPXHUserActive() || !FContext.History)
        return;
    const QString file = AJob->GetFilePath();
    if (AJob->GetNeedExtract() && file.contains('\r')) {
        QStringList pieces = AResponse.GetURL().split('\n');
        if (!pieces.isEmpty())
            pieces.removeFirst();
        const QStringList paths = file.split('\r');
        qint64 total = 0;
        for (int i = 0; i < paths.size(); ++i) {
            const QString link = i + 1 < paths.size() ? pieces.value(i) : pieces.mid(i).join('\n');
            AddEntry(paths[i], AResponse, link);
            total += GetFileSize(paths[i]);
        }
        const QString url = AResponse.GetURL();
        const qsizetype space = url.indexOf(' ');
        FContext.History->AddByLink(QDateTime::currentDateTime(), space >= 0 ? url.left(space) : url,
                                    QStringLiteral("_Group.png"), QString(), QString(), total);
        return;
    }
    // A temporary file's own name means nothing to the user; the job's shown name does.
    AddEntry(file, AResponse, QString(), AJob->GetOrigName());
}

void THistoryWriter::AddEntry(const QString& APath, const TUploadResponse& AResponse, const QString& ALink,
                              const QString& AName) const {
    // The cap deletes the dropped entry's picture, which may be a type icon that others share: the icons are
    // written back before the entry is added, and again after, when the add itself dropped one.
    WriteHistoryIcons(FContext.Config->GetPathAppData());
    const QString icon = IconFor(APath);
    const QString name = AName.isEmpty() ? QFileInfo(APath).fileName() : AName;
    const qint64 size = GetFileSize(APath);
    if (ALink.isEmpty())
        FContext.History->AddByResponse(QDateTime::currentDateTime(), AResponse, icon, QString(), name, size);
    else
        FContext.History->AddByLink(QDateTime::currentDateTime(), ALink, icon, QString(), name, size);
    WriteHistoryIcons(FContext.Config->GetPathAppData());
}

} // namespace pxh
