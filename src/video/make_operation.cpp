// Preparing composed frame files and running the encoder on them, as operations.
#include "video/make_operation.h"

#include "base/logger.h"
#include "video/frame_codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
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
    const int count = FVideo->GetCount();
    for (int i = 0; i < count; ++i)
        QFile::remove(FrameFile(FFolder, i, FExtension));
    QDir().mkpath(FFolder);
    const int first = std::clamp(FVideo->GetPosStart(), 0, std::max(count - 1, 0));
    const int last = std::clamp(FVideo->GetPosEnd(), first, std::max(count - 1, 0));
    const bool mouse = FVideo->GetShowMouse(), cursor = FVideo->GetShowCursor(), keys = FVideo->GetShowKeys();
    std::atomic<int> next{first};
    std::atomic<int> failed{0};
    std::atomic<bool> stop{false};
    std::mutex errorLock;
    QString error;
    std::vector<int> links;
    // Composition reads records one at a time (the video serialises them); encoding and writing run here.
    auto work = [&] {
        for (int i = next++; i <= last && !stop; i = next++) {
            if (WasCancelled()) {
                stop = true;
                return;
            }
            if (FSettings.FreeBytes(FFolder) <= FSettings.MinFreeBytes) {
                std::lock_guard guard(errorLock);
                error = QStringLiteral("the disk holding %1 is nearly full").arg(FFolder);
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
                    std::lock_guard guard(errorLock);
                    links.push_back(i);
                    continue;
                }
            }
            const QImage frame = FVideo->GetFrame(i)->MakeFrameBmp(mouse, cursor, keys);
            QFile file(FrameFile(FFolder, i - first, FExtension));
            const QByteArray bytes = frame.isNull() ? QByteArray() : EncodeBmp24(frame);
            if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
                !file.flush()) {
                ++failed;
                std::lock_guard guard(errorLock);
                error = frame.isNull() ? QStringLiteral("frame %1 has no readable picture").arg(i)
                                       : QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
                stop = true;
                return;
            }
            const int progress = int((i - first + 1) * 100 / std::max(last - first + 1, 1));
            if (progress != this->Progress()) {
                SetProgress(progress);
                SetInfo(QStringLiteral("%1%").arg(progress));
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
    const int prepared = PrepareFrames();
    if (prepared != 0)
        return prepared;
    SetProgress(100);
    SetInfo(QString());
    // The encoder writes the output from scratch; an older file of that name must not stay behind it.
    QFile::remove(FFileName);
    const bool made = FVideo->MakeVideo(FFormat, FFileName);
    if (WasCancelled()) {
        QFile::remove(FFileName);
        return ExitCodeCancelled;
    }
    if (!made) {
        const auto* video = dynamic_cast<const TVideo*>(FVideo.get());
        const QString why = video ? video->LastError() : QStringLiteral("the encoder failed");
        SetProblem(why);
        throw EVideo(why);
    }
    return 0;
}

} // namespace pxh
