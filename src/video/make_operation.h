// TPrepareVideoOperation and TMakeVideoOperation: composed frame files for the encoder, then the encoder.
#pragma once

#include "ops/operation.h"
#include "video/video.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace pxh {

struct TPrepareSettings {
    // Kept free beside the next frame file, for the encoder's output and the system. Only this: a recording
    // stopped by a nearly full disk must still become a video.
    qint64 MinFreeBytes = 16 << 20;
    std::function<qint64(const QString&)> FreeBytes; // statvfs unless a test replaces it
    int Writers = 2;                                 // frame files written at once
};

// Renders frames PosStart..PosEnd of the video (with its show switches) into "%010d.bmp" files numbered
// from 0 in the folder. Fails, instead of leaving a short frame set, when a file cannot be written or the
// disk runs out: an encoder would otherwise make a shortened video and report success. A frame without a
// readable picture (its record was never written) repeats the picture before it and counts as dropped.
class TPrepareVideoOperation : public TOperation {
public:
    TPrepareVideoOperation(IVideoPtr AVideo, const QString& ADestFolder, TPrepareSettings ASettings = {});

    QString Folder() const { return FFolder; }
    void Cancel() override;
    // Why the last run failed, for the user.
    QString Problem() const;
    // Frames of the last run that had no picture and repeat the one before.
    int Dropped() const { return FDropped; }

protected:
    int DoExecute() override;
    // 0 when every frame was written, 1223 when cancelled; raises EVideo on a failure.
    int PrepareFrames();
    void SetProblem(const QString& AText);

    IVideoPtr FVideo;
    QString FFolder;
    QString FExtension = QStringLiteral(".bmp");
    TPrepareSettings FSettings;

private:
    mutable std::mutex FProblemLock;
    QString FProblem;
    std::atomic<int> FDropped{0};
};

class TMakeVideoOperation : public TPrepareVideoOperation {
public:
    // Raises EVideo "Format not supported" for a format outside 0..4. The file is encoded under a hidden name
    // beside FileName() and renamed over it only when whole: a failure or a cancel leaves an older file of
    // that name as it was.
    TMakeVideoOperation(IVideoPtr AVideo, const QString& ADestFolder, const QString& AFileName, int AFormat,
                        TPrepareSettings ASettings = {});

    QString FileName() const { return FFileName; }
    // Writes AFileName exactly as named, whatever its extension says (the caller has chosen the format).
    void SetFileName(const QString& AFileName) { FFileName = AFileName; }
    int Format() const { return FFormat; }

protected:
    int DoExecute() override;

private:
    QString FFileName;
    int FFormat;
};

} // namespace pxh
