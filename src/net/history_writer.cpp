// The upload history's entries of a finished upload, with their icons and thumbnails.
#include "net/history_writer.h"

#include "base/scaled_copy.h"
#include "base/system_utils.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QUuid>

namespace pxh {

QString THistoryWriter::IconFor(const QString& APath) {
    const QString Ext = QFileInfo(APath).suffix().toLower();
    auto Has = [&](std::initializer_list<const char*> AWords) {
        for (const char* Word : AWords)
            if (Ext.contains(QLatin1String(Word)))
                return true;
        return false;
    };
    if (Has({"zip", "rar", "7z", "tar", "arj", "ace", "lha", "uha", "tgz"}))
        return QStringLiteral("_Arch.png");
    if (Has({"txt"}))
        return QStringLiteral("_Text.png");
    if (Has({"avi", "flv", "swf", "rle", "wmv", "mp4", "mkv"}))
        return QStringLiteral("_Video.png");
    if (Has({"bmp", "png", "jpg", "jpeg", "gif"})) {
        QImageReader Reader(APath);
        const QImage Picture = Reader.read();
        if (!Picture.isNull()) {
            const QString Name = QUuid::createUuid().toString(QUuid::WithBraces) + QStringLiteral(".png");
            QDir().mkpath(TUploadHistory::HistoryFolder());
            const QImage Thumb = CoverScaledCopy(Picture, ThumbSize, ThumbSize);
            if (Thumb.save(TUploadHistory::HistoryFolder() + Name, "PNG", 50))
                return Name;
        }
    }
    return QStringLiteral("_Other.png");
}

void THistoryWriter::Add(const IUploadFilePtr& AJob, const TUploadResponse& AResponse) const {
    if (!FContext.Config->GetPXHUserActive() || !FContext.History)
        return;
    const QString File = AJob->GetFilePath();
    if (AJob->GetNeedExtract() && File.contains('\r')) {
        QStringList Pieces = AResponse.GetURL().split('\n');
        if (!Pieces.isEmpty())
            Pieces.removeFirst();
        const QStringList Paths = File.split('\r');
        qint64 Total = 0;
        for (int I = 0; I < Paths.size(); ++I) {
            const QString Link = I + 1 < Paths.size() ? Pieces.value(I) : Pieces.mid(I).join('\n');
            AddEntry(Paths[I], AResponse, Link);
            Total += GetFileSize(Paths[I]);
        }
        const QString Url = AResponse.GetURL();
        const qsizetype Space = Url.indexOf(' ');
        FContext.History->AddByLink(QDateTime::currentDateTime(), Space >= 0 ? Url.left(Space) : Url,
                                    QStringLiteral("_Group.png"), QString(), QString(), Total);
        return;
    }
    // A temporary file's own name means nothing to the user; the job's shown name does.
    AddEntry(File, AResponse, QString(), AJob->GetOrigName());
}

void THistoryWriter::AddEntry(const QString& APath, const TUploadResponse& AResponse, const QString& ALink,
                              const QString& AName) const {
    // The cap deletes the dropped entry's picture, which may be a type icon that others share: the icons are
    // written back before the entry is added, and again after, when the add itself dropped one.
    if (FContext.RestoreHistoryIcons)
        FContext.RestoreHistoryIcons();
    const QString Icon = IconFor(APath);
    const QString Name = AName.isEmpty() ? QFileInfo(APath).fileName() : AName;
    const qint64 Size = GetFileSize(APath);
    if (ALink.isEmpty())
        FContext.History->AddByResponse(QDateTime::currentDateTime(), AResponse, Icon, QString(), Name, Size);
    else
        FContext.History->AddByLink(QDateTime::currentDateTime(), ALink, Icon, QString(), Name, Size);
    if (FContext.RestoreHistoryIcons)
        FContext.RestoreHistoryIcons();
}

} // namespace pxh
