// TPrepareVideoOperation and TMakeVideoOperation: composed frame files for the encoder, then the encoder.
#pragma once

#include "ops/operation.h"
#include "video/video.h"

#include <functional>

namespace pxh {

struct TPrepareSettings {
    qint64 MinFreeBytes = 1073741824;
    std::function<qint64(const QString&)> FreeBytes; // statvfs unless a test replaces it
    int Writers = 2;                                 // frame files written at once
};

// Renders frames PosStart..PosEnd of the video (with its show switches) into "%010d.bmp" files numbered
// from 0 in the folder. Fails, instead of leaving a short frame set, when a file cannot be written or the
// disk runs low: an encoder would otherwise make a shortened video and report success.
class TPrepareVideoOperation : public TOperation {
public:
    TPrepareVideoOperation(IVideoPtr AVideo, const QString& ADestFolder, TPrepareSettings ASettings = {});

    QString Folder() const { return FFolder; }
    void Cancel() override;
    // Why the last run failed, for the user.
    QString Problem() const;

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
};

class TMakeVideoOperation : public TPrepareVideoOperation {
public:
    // Raises EVideo "Format not supported" for a format outside 0..4.
    TMakeVideoOperation(IVideoPtr AVideo, const QString& ADestFolder, const QString& AFileName, int AFormat,
                        TPrepareSettings ASettings = {});

    QString FileName() const { return FFileName; }
    int Format() const { return FFormat; }

protected:
    int DoExecute() override;

private:
    QString FFileName;
    int FFormat;
};

} // namespace pxh
