// Preparing composed frame files and running the encoder on them, as operations.
#include "video/make_operation.h"

#include "base/logger.h"
#include "video/frame_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>

namespace pxh {

namespace {

qint64 FolderFreeBytes(const QString& AFolder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(AFolder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// Creates an empty ".name.XXXXXX.part" beside ATarget, with the mode a new file of the user gets (a
// temporary file's 0600 would stay on the renamed video); raises EVideo when the folder cannot take it. The
// encoder is told each format by name, so the extension does not matter.
QString ReservePartialName(const QString& ATarget) {
    const QFileInfo target(ATarget);
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tag =
            QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x1000000), 6, 16, QLatin1Char('0'));
        const QString name = target.path() + QStringLiteral("/.%1.%2.part").arg(target.fileName(), tag);
        const int handle =
            ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (handle >= 0) {
            ::close(handle);
            return name;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    throw EVideo(QStringLiteral("%1 cannot be written: %2")
                     .arg(target.absolutePath(), QString::fromLocal8Bit(std::strerror(error))));
}

QString FrameFile(const QString& AFolder, int AIndex, const QString& AExtension) {
    return AFolder + QStringLiteral("%1").arg(AIndex, 10, 10, QLatin1Char('0')) + AExtension;
}

} // namespace

TPrepareVideoOperation::TPrepareVideoOperation(IVideoPtr AVideo, const QString& ADestFolder,
                                               TPrepareSettings ASettings)
    : FVideo(std::move(AVideo))
    , FSettings(std::move(ASettings)) {
    FFolder = ADestFolder.trimmed().isEmpty() ? FVideo->GetFolder() : ADestFolder.trimmed();
    if (!FFolder.endsWith(QLatin1Char('/')))
        FFolder += QLatin1Char('/');
    if (!FSettings.FreeBytes)
        FSettings.FreeBytes = FolderFreeBytes;
    FSettings.Writers = std::max(FSettings.Writers, 1);
}

void TPrepareVideoOperation::Cancel() {
    FVideo->CancelSave();
    TOperation::Cancel();
}

QString TPrepareVideoOperation::Problem() const {
    std::lock_guard guard(FProblemLock);
    return FProblem;
}

void TPrepareVideoOperation::SetProblem(const QString& AText) {
    std::lock_guard guard(FProblemLock);
    FProblem = AText;
}

int TPrepareVideoOperation::DoExecute() {
    return PrepareFrames();
}

int TPrepareVideoOperation::PrepareFrames() {
    FDropped = 0;
    SetProgress(0);
    const int count = FVideo->GetCount();
    for (int i = 0; i < count; ++i)
        QFile::remove(FrameFile(FFolder, i, FExtension));
    QDir().mkpath(FFolder);
    const int first = std::clamp(FVideo->GetPosStart(), 0, std::max(count - 1, 0));
    const int last = std::clamp(FVideo->GetPosEnd(), first, std::max(count - 1, 0));
    const int total = std::max(last - first + 1, 1);
    const bool mouse = FVideo->GetShowMouse(), cursor = FVideo->GetShowCursor(), keys = FVideo->GetShowKeys();
    const QSize size(FVideo->GetWidth(), FVideo->GetHeight());
    // A 24-bit BMP: rows padded to four bytes after a 54-byte header.
    const qint64 frameBytes = 54 + qint64((size.width() * 3 + 3) / 4 * 4) * size.height();
    std::atomic<int> next{first};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::mutex errorLock;
    QString error;
    std::vector<int> links;
    std::vector<bool> lost(std::size_t(total), false);
    const std::thread::id own = std::this_thread::get_id();
    auto repeatBefore = [&](int AIndex) {
        std::lock_guard guard(errorLock);
        links.push_back(AIndex);
    };
    // Composition reads records one at a time (the video serialises them); encoding and writing run here.
    auto work = [&] {
        for (int i = next++; i <= last && !stop; i = next++) {
            if (WasCancelled()) {
                stop = true;
                return;
            }
            // A frame composed like the one before (a screen at rest) becomes a link to that one's file,
            // made once every file is written.
            if (i > first) {
                const IVideoFramePtr current = FVideo->GetFrame(i), previous = FVideo->GetFrame(i - 1);
                const auto* frame = dynamic_cast<const TVideoFrame*>(current.get());
                const auto* before = dynamic_cast<const TVideoFrame*>(previous.get());
                if (frame && before && frame->ComposesLike(*before)) {
                    repeatBefore(i);
                    ++done;
                    continue;
                }
            }
            QImage frame = FVideo->GetFrame(i)->MakeFrameBmp(mouse, cursor, keys);
            if (frame.isNull()) {
                // Its record was lost to a write error: the picture before stands in for it, as a frame
                // the recording dropped would.
                {
                    std::lock_guard guard(errorLock);
                    lost[std::size_t(i - first)] = true;
                }
                ++done;
                if (i > first) {
                    repeatBefore(i);
                    continue;
                }
                frame = QImage(size, QImage::Format_RGB32);
                frame.fill(Qt::black);
            }
            const qint64 free = FSettings.FreeBytes(FFolder);
            if (free >= 0 && free < frameBytes + FSettings.MinFreeBytes) {
                const qint64 needed = qint64(last - i + 1) * frameBytes + FSettings.MinFreeBytes - free;
                std::lock_guard guard(errorLock);
                error = QStringLiteral("the disk holding %1 is nearly full: up to %2 MB more are needed")
                            .arg(FFolder)
                            .arg((needed + (1 << 20) - 1) >> 20);
                stop = true;
                return;
            }
            QFile file(FrameFile(FFolder, i - first, FExtension));
            const QByteArray bytes = EncodeBmp24(frame);
            if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
                !file.flush()) {
                std::lock_guard guard(errorLock);
                error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
                stop = true;
                return;
            }
            ++done;
            // Only the operation's own thread sets the progress, from the count of frames done: the
            // writers finish out of order, and a percentage going back would be wrong.
            if (std::this_thread::get_id() == own) {
                const int percent = done * 100 / total;
                if (percent > Progress()) {
                    SetProgress(percent);
                    SetInfo(QStringLiteral("%1%").arg(percent));
                    // Shown only to a caller that listens, and so serves the UI thread meanwhile.
                    if (OnStateChange)
                        Update();
                }
            }
        }
    };
    std::vector<std::thread> workers;
    for (int i = 1; i < FSettings.Writers; ++i)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers)
        worker.join();
    if (WasCancelled())
        return ExitCodeCancelled;
    // In order, so that the file a link names is there: written, or linked just before.
    std::sort(links.begin(), links.end());
    // A frame sharing a lost frame's record is lost with it.
    for (const int index : links)
        if (lost[std::size_t(index - 1 - first)])
            lost[std::size_t(index - first)] = true;
    FDropped = int(std::count(lost.begin(), lost.end(), true));
    if (error.isEmpty() && FDropped >= total)
        error = QStringLiteral("no frame has a readable picture");
    for (const int index : links) {
        if (!error.isEmpty())
            break;
        const QString source = FrameFile(FFolder, index - 1 - first, FExtension);
        const QString target = FrameFile(FFolder, index - first, FExtension);
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0 &&
            !QFile::copy(source, target))
            error = QStringLiteral("%1 cannot be made from %2").arg(target, source);
    }
    if (!error.isEmpty()) {
        SetProblem(error);
        throw EVideo(QStringLiteral("The frames could not be prepared: ") + error);
    }
    return 0;
}

TMakeVideoOperation::TMakeVideoOperation(IVideoPtr AVideo, const QString& ADestFolder,
                                         const QString& AFileName, int AFormat, TPrepareSettings ASettings)
    : TPrepareVideoOperation(std::move(AVideo), ADestFolder, std::move(ASettings))
    , FFormat(AFormat) {
    const QString word = VideoFormatWord(AFormat);
    if (word.isEmpty())
        throw EVideo(QStringLiteral("Format not supported"));
    const QFileInfo info(AFileName);
    FFileName = info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + word;
}

int TMakeVideoOperation::DoExecute() {
    // The hidden name is taken first: a folder that cannot hold the video fails before the frames are made.
    QString partial;
    try {
        partial = ReservePartialName(FFileName);
    } catch (const EVideo& error) {
        SetProblem(error.Message());
        throw;
    }
    // Whatever ends the run below, only a whole video reaches FFileName.
    struct TPartialGuard {
        QString Path;
        ~TPartialGuard() {
            if (!Path.isEmpty() && QFileInfo::exists(Path) && !QFile::remove(Path))
                ZRLog(QStringLiteral("TMakeVideoOperation: %1 cannot be removed").arg(Path));
        }
    } guard{partial};
    const int prepared = PrepareFrames();
    if (prepared != 0)
        return prepared;
    SetProgress(100);
    SetInfo(QString());
    auto* video = dynamic_cast<TVideo*>(FVideo.get());
    // The operation's own cancel counts too: one that came between the preparing and the encoder's start
    // would otherwise be cleared by the encoder's run.
    const bool made = video ? video->MakeVideo(FFormat, partial, [this] { return WasCancelled(); })
                            : FVideo->MakeVideo(FFormat, partial);
    if (WasCancelled())
        return ExitCodeCancelled;
    if (!made) {
        const QString why = video ? video->LastError() : QStringLiteral("the encoder failed");
        SetProblem(why);
        throw EVideo(why);
    }
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(FFileName).constData()) != 0) {
        const QString why = QStringLiteral("the video cannot be renamed to %1 (%2); it is kept as %3")
                                .arg(FFileName, QString::fromLocal8Bit(std::strerror(errno)), partial);
        guard.Path.clear();
        SetProblem(why);
        throw EVideo(why);
    }
    guard.Path.clear();
    return 0;
}

} // namespace pxh
