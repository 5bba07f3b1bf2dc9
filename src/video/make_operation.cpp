// Preparing composed frame files and running the encoder on them, as operations.
#include "video/make_operation.h"

#include "base/logger.h"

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
    struct statvfs Info {};
    if (::statvfs(QFile::encodeName(AFolder).constData(), &Info) != 0)
        return -1;
    return qint64(Info.f_bavail) * qint64(Info.f_frsize);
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
    std::lock_guard Guard(FProblemLock);
    return FProblem;
}

void TPrepareVideoOperation::SetProblem(const QString& AText) {
    std::lock_guard Guard(FProblemLock);
    FProblem = AText;
}

int TPrepareVideoOperation::DoExecute() {
    return PrepareFrames();
}

int TPrepareVideoOperation::PrepareFrames() {
    const int Count = FVideo->GetCount();
    for (int I = 0; I < Count; ++I)
        QFile::remove(FrameFile(FFolder, I, FExtension));
    QDir().mkpath(FFolder);
    const int First = std::clamp(FVideo->GetPosStart(), 0, std::max(Count - 1, 0));
    const int Last = std::clamp(FVideo->GetPosEnd(), First, std::max(Count - 1, 0));
    const bool Mouse = FVideo->GetShowMouse(), Cursor = FVideo->GetShowCursor(), Keys = FVideo->GetShowKeys();
    std::atomic<int> Next{First};
    std::atomic<int> Failed{0};
    std::atomic<bool> Stop{false};
    std::mutex ErrorLock;
    QString Error;
    std::vector<int> Links;
    // Composition reads records one at a time (the video serialises them); encoding and writing run here.
    auto Work = [&] {
        for (int I = Next++; I <= Last && !Stop; I = Next++) {
            if (WasCancelled()) {
                Stop = true;
                return;
            }
            if (FSettings.FreeBytes(FFolder) <= FSettings.MinFreeBytes) {
                std::lock_guard Guard(ErrorLock);
                Error = QStringLiteral("the disk holding %1 is nearly full").arg(FFolder);
                Stop = true;
                return;
            }
            // A frame composed like the one before (a screen at rest) becomes a link to that one's file,
            // made once every file is written.
            if (I > First) {
                const IVideoFramePtr current = FVideo->GetFrame(I), previous = FVideo->GetFrame(I - 1);
                const auto* frame = dynamic_cast<const TVideoFrame*>(current.get());
                const auto* before = dynamic_cast<const TVideoFrame*>(previous.get());
                if (frame && before && frame->ComposesLike(*before)) {
                    std::lock_guard Guard(ErrorLock);
                    Links.push_back(I);
                    continue;
                }
            }
            const QImage Frame = FVideo->GetFrame(I)->MakeFrameBmp(Mouse, Cursor, Keys);
            QFile File(FrameFile(FFolder, I - First, FExtension));
            const QByteArray Bytes = Frame.isNull() ? QByteArray() : EncodeBmp24(Frame);
            if (Bytes.isEmpty() || !File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() ||
                !File.flush()) {
                ++Failed;
                std::lock_guard Guard(ErrorLock);
                Error = Frame.isNull() ? QStringLiteral("frame %1 has no readable picture").arg(I)
                                       : QStringLiteral("%1: %2").arg(File.fileName(), File.errorString());
                Stop = true;
                return;
            }
            const int Progress = int((I - First + 1) * 100 / std::max(Last - First + 1, 1));
            if (Progress != this->Progress()) {
                SetProgress(Progress);
                SetInfo(QStringLiteral("%1%").arg(Progress));
            }
        }
    };
    std::vector<std::thread> Workers;
    for (int I = 1; I < FSettings.Writers; ++I)
        Workers.emplace_back(Work);
    Work();
    for (std::thread& Worker : Workers)
        Worker.join();
    if (WasCancelled())
        return ExitCodeCancelled;
    // In order, so that the file a link names is there: written, or linked just before.
    std::sort(Links.begin(), Links.end());
    for (const int index : Links) {
        if (!Error.isEmpty())
            break;
        const QString source = FrameFile(FFolder, index - 1 - First, FExtension);
        const QString target = FrameFile(FFolder, index - First, FExtension);
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) != 0 &&
            !QFile::copy(source, target))
            Error = QStringLiteral("%1 cannot be made from %2").arg(target, source);
    }
    if (!Error.isEmpty()) {
        SetProblem(Error);
        throw EVideo(QStringLiteral("The frames could not be prepared: ") + Error);
    }
    return 0;
}

TMakeVideoOperation::TMakeVideoOperation(IVideoPtr AVideo, const QString& ADestFolder,
                                         const QString& AFileName, int AFormat, TPrepareSettings ASettings)
    : TPrepareVideoOperation(std::move(AVideo), ADestFolder, std::move(ASettings))
    , FFormat(AFormat) {
    const QString Word = VideoFormatWord(AFormat);
    if (Word.isEmpty())
        throw EVideo(QStringLiteral("Format not supported"));
    const QFileInfo Info(AFileName);
    FFileName = Info.path() + QLatin1Char('/') + Info.completeBaseName() + QLatin1Char('.') + Word;
}

int TMakeVideoOperation::DoExecute() {
    const int Prepared = PrepareFrames();
    if (Prepared != 0)
        return Prepared;
    SetProgress(100);
    SetInfo(QString());
    // The encoder writes the output from scratch; an older file of that name must not stay behind it.
    QFile::remove(FFileName);
    const bool Made = FVideo->MakeVideo(FFormat, FFileName);
    if (WasCancelled()) {
        QFile::remove(FFileName);
        return ExitCodeCancelled;
    }
    if (!Made) {
        const auto* Video = dynamic_cast<const TVideo*>(FVideo.get());
        const QString Why = Video ? Video->LastError() : QStringLiteral("the encoder failed");
        SetProblem(Why);
        throw EVideo(Why);
    }
    return 0;
}

} // namespace pxh
