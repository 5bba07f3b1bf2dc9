// Draws the support pictures and writes the support files into the data folder (some only when missing).
#include "base/support_files.h"

#include "base/exception.h"
#include "base/logger.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <functional>

namespace pxh {

namespace {

// Runs the encoder with the arguments it is given; the recording passes the full argument list.
constexpr char MakeVideoScript[] = "#!/bin/sh\n"
                                   "# Encodes the prepared frames; every argument arrives quoted.\n"
                                   "exec ffmpeg -nostdin -y \"$@\"\n";

// The icons are drawn, not stored: a rounded tile in the type's colour with a simple mark.
QByteArray DrawIcon(QRgb AColour, const std::function<void(QPainter&)>& AMark) {
    QImage icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    icon.fill(Qt::transparent);
    {
        QPainter painter(&icon);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgb(AColour));
        painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        AMark(painter);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return png;
}

QByteArray LogoPicture() {
    return DrawIcon(0xFF2D7FF9, [](QPainter& AP) {
        AP.drawRect(QRectF(8, 10, 16, 12));
        AP.drawLine(QPointF(12, 8), QPointF(20, 8));
    });
}

struct TSupportFile {
    const char* Path;     // relative to the data folder
    const char* Resource; // the name the log line carries
    bool Always;
    std::function<QByteArray()> Content;
};

const std::vector<TSupportFile>& SupportFiles() {
    static const std::vector<TSupportFile> files = {
        {"ToastLogo.png", "TOAST_Logo", false, LogoPicture},
        {"MakeVideo.sh", "FILE_MakeVideo", true, [] { return QByteArray(MakeVideoScript); }},
        {"History/_Arch.png", "HIST_Arch", false,
         [] {
             return DrawIcon(0xFFB8860B, [](QPainter& AP) {
                 AP.drawRect(QRectF(9, 9, 14, 14));
                 AP.drawLine(QPointF(16, 9), QPointF(16, 23));
             });
         }},
        {"History/_Group.png", "HIST_Group", false,
         [] {
             return DrawIcon(0xFF6A5ACD, [](QPainter& AP) {
                 AP.drawRect(QRectF(7, 7, 12, 12));
                 AP.drawRect(QRectF(13, 13, 12, 12));
             });
         }},
        {"History/_Text.png", "HIST_Text", false,
         [] {
             return DrawIcon(0xFF2E8B57, [](QPainter& AP) {
                 for (int y : {10, 16, 22})
                     AP.drawLine(QPointF(8, y), QPointF(24, y));
             });
         }},
        {"History/_Video.png", "HIST_Video", false,
         [] {
             return DrawIcon(0xFFC0392B, [](QPainter& AP) {
                 QPainterPath play;
                 play.moveTo(12, 9);
                 play.lineTo(23, 16);
                 play.lineTo(12, 23);
                 play.closeSubpath();
                 AP.drawPath(play);
             });
         }},
        {"History/_Other.png", "HIST_Other", false,
         [] { return DrawIcon(0xFF7F8C8D, [](QPainter& AP) { AP.drawEllipse(QPointF(16, 16), 6, 6); }); }},
    };
    return files;
}

void WriteFile(const QString& APath, const QByteArray& AData, bool AExecutable) {
    if (!QDir().mkpath(QFileInfo(APath).absolutePath()))
        throw EPixhoard(QStringLiteral("Cannot create the folder of ") + APath);
    QSaveFile file(APath);
    if (!file.open(QIODevice::WriteOnly) || file.write(AData) != AData.size() || !file.commit())
        throw EPixhoard(QStringLiteral("Cannot write ") + APath + QStringLiteral(": ") + file.errorString());
    if (AExecutable)
        QFile::setPermissions(APath,
                              QFile::permissions(APath) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

namespace {

void WriteMissing(const QString& AFolder, bool AHistoryIconsOnly) {
    const QString root = AFolder.endsWith('/') ? AFolder : AFolder + '/';
    for (const TSupportFile& file : SupportFiles()) {
        const QString relative = QString::fromLatin1(file.Path);
        if (AHistoryIconsOnly && !relative.startsWith(QLatin1String("History/")))
            continue;
        const QString path = root + relative;
        try {
            if (!file.Always && QFileInfo::exists(path))
                continue;
            WriteFile(path, file.Content(), path.endsWith(QLatin1String(".sh")));
        } catch (...) {
            ZRLogExceptionFormat(std::current_exception(), "TPixhoardEngine.ExtractResources.%s",
                                 {QString::fromLatin1(file.Resource)});
        }
    }
}

} // namespace

void WriteSupportFiles(const QString& AFolder) {
    WriteMissing(AFolder, false);
}

void WriteHistoryIcons(const QString& AFolder) {
    WriteMissing(AFolder, true);
}

} // namespace pxh
