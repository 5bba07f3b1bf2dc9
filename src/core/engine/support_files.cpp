// Draws the support pictures and writes the support files into the data folder (some only when missing).
#include "core/engine/support_files.h"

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
    QImage Icon(32, 32, QImage::Format_ARGB32_Premultiplied);
    Icon.fill(Qt::transparent);
    {
        // The painter lives in its own block so that it is destroyed, and painting has ended,
        // before the image is encoded below.
        QPainter Painter(&Icon);
        Painter.setRenderHint(QPainter::Antialiasing);
        Painter.setPen(Qt::NoPen);
        Painter.setBrush(QColor::fromRgb(AColour));
        // The tile runs from 1 to 31 with a corner radius of 6, which leaves a one-pixel
        // transparent border around the 32-pixel image.
        Painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);
        // Every mark is stroked in white, 2.5 pixels wide with round caps and joins, and with no
        // brush, so the shapes the mark callback draws come out as outlines unless it sets a brush
        // itself.
        Painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        Painter.setBrush(Qt::NoBrush);
        AMark(Painter);
    }
    // The PNG bytes go into Png through the buffer, so callers get file content ready to write
    // rather than an image.
    QByteArray Png;
    QBuffer Buffer(&Png);
    Buffer.open(QIODevice::WriteOnly);
    Icon.save(&Buffer, "PNG");
    return Png;
}

QByteArray LogoPicture() {
    return DrawIcon(0xFF2D7FF9, [](QPainter& P) {
        P.drawRect(QRectF(8, 10, 16, 12));
        P.drawLine(QPointF(12, 8), QPointF(20, 8));
    });
}

// One entry per support file; Always chooses whether an existing copy is overwritten (true) or
// left alone (false).
struct TSupportFile {
    const char* Path;     // relative to the data folder
    const char* Resource; // the name the log line carries
    bool Always;
    // Content is called only when the file is about to be written, so icons are not drawn for
    // files that already exist.
    std::function<QByteArray()> Content;
};

// The list is a function-local static, built once on the first call and shared by every later
// call.
const std::vector<TSupportFile>& SupportFiles() {
    static const std::vector<TSupportFile> Files = {
        {"ToastLogo.png", "TOAST_Logo", false, LogoPicture},
        {"MakeVideo.sh", "FILE_MakeVideo", true, [] { return QByteArray(MakeVideoScript); }},
        {"History/_Arch.png", "HIST_Arch", false,
         [] {
             return DrawIcon(0xFFB8860B, [](QPainter& P) {
                 P.drawRect(QRectF(9, 9, 14, 14));
                 P.drawLine(QPointF(16, 9), QPointF(16, 23));
             });
         }},
        {"History/_Group.png", "HIST_Group", false,
         [] {
             return DrawIcon(0xFF6A5ACD, [](QPainter& P) {
                 P.drawRect(QRectF(7, 7, 12, 12));
                 P.drawRect(QRectF(13, 13, 12, 12));
             });
         }},
        {"History/_Text.png", "HIST_Text", false,
         [] {
             return DrawIcon(0xFF2E8B57, [](QPainter& P) {
                 for (int Y : {10, 16, 22})
                     P.drawLine(QPointF(8, Y), QPointF(24, Y));
             });
         }},
        {"History/_Video.png", "HIST_Video", false,
         [] {
             return DrawIcon(0xFFC0392B, [](QPainter& P) {
                 QPainterPath Play;
                 Play.moveTo(12, 9);
                 Play.lineTo(23, 16);
                 Play.lineTo(12, 23);
                 Play.closeSubpath();
                 P.drawPath(Play);
             });
         }},
        {"History/_Other.png", "HIST_Other", false,
         [] { return DrawIcon(0xFF7F8C8D, [](QPainter& P) { P.drawEllipse(QPointF(16, 16), 6, 6); }); }},
    };
    return Files;
}

// Creates the parent folder first; mkpath also succeeds when the folder already exists.
void WriteFile(const QString& APath, const QByteArray& AData, bool AExecutable) {
    if (!QDir().mkpath(QFileInfo(APath).absolutePath()))
        throw EPixhoard(QStringLiteral("Cannot create the folder of ") + APath);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier copy in place.
    QSaveFile File(APath);
    // The checks run in order (open, then a complete write, then commit), and the first failure
    // throws with the file's error text.
    if (!File.open(QIODevice::WriteOnly) || File.write(AData) != AData.size() || !File.commit())
        throw EPixhoard(QStringLiteral("Cannot write ") + APath + QStringLiteral(": ") + File.errorString());
    // The execute bits are added to the permissions the file already has, so the script can be run
    // directly through its shebang line.
    if (AExecutable)
        QFile::setPermissions(APath,
                              QFile::permissions(APath) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

} // namespace

void WriteSupportFiles(const QString& AFolder) {
    // Root always ends in a slash, so both "data" and "data/" give paths such as
    // "data/History/_Arch.png".
    const QString Root = AFolder.endsWith('/') ? AFolder : AFolder + '/';
    for (const TSupportFile& File : SupportFiles()) {
        const QString Path = Root + QString::fromLatin1(File.Path);
        // Each file has its own try block: a failure is logged under that file's Resource name,
        // and the remaining files are still written.
        try {
            // Entries with Always set skip this check, so MakeVideo.sh is rewritten on every call,
            // while the pictures are written only when missing.
            if (!File.Always && QFileInfo::exists(Path))
                continue;
            // Whether the file is made executable depends only on the ".sh" extension;
            // MakeVideo.sh is the only such entry.
            WriteFile(Path, File.Content(), Path.endsWith(QLatin1String(".sh")));
        } catch (...) {
            ZRLogExceptionFormat(std::current_exception(), "TPixhoardEngine.ExtractResources.%s",
                                 {QString::fromLatin1(File.Resource)});
        }
    }
}

} // namespace pxh
