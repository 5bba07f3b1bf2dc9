// TRecordVideoOperation: grabs a screen rectangle at a fixed rate into frame data files, with sound.
#pragma once

#include "ops/operation.h"
#include "video/video.h"

#include <QRect>
#include <condition_variable>
#include <deque>
#include <functional>
#include <thread>

namespace pxh {

class TFramePngEncoder;
class TSoundCapture;

struct TRecordSettings {
    QRect Rect; // root pixels
    double FPS = 30;
    bool Audio = false;
    QString AudioSource;              // empty: the default source
    QString TempFolder;               // the recording folder is made inside it
    TVideoPlaces Places;              // handed to the recorded video, its TempRoot set to TempFolder
    qint64 MinFreeBytes = 1073741824; // going on needs more than this free
    qint64 MaxFileSize = 2000000000;  // a frame data file is full from this size
    int MaxFiles = 15;                // files, and so writers, at once
    int Writers = 0;                  // writer threads; 0: one per core, at most MaxFiles
    double MaxSeconds = 0;            // stops by itself after this much recorded time; 0: no limit
    // Free bytes of the temporary folder's file system; statvfs unless a test replaces it.
    std::function<qint64(const QString&)> FreeBytes;
    // The disk-full message (text 1102 filled with the mount point), raised once, on the recording thread.
    std::function<void(const QString&)> OnDiskFull;
};

// Figures of one recording, for logs and the benchmark.
struct TRecordStats {
    int Frames = 0;
    int Dropped = 0;         // capture slots missed because a capture came too late
    int WriterWaits = 0;     // captures that waited for a free frame data file
    int WriteFailures = 0;   // records lost to a write error
    int QuickFrames = 0;     // frames whose changed rows went uncompressed: every writer had a frame waiting
    int Repeats = 0;         // frames that use the record of the frame before (the screen had not changed)
    qint64 BytesWritten = 0; // frame records
    qint64 DrainMs = 0;      // from the stop to the last record written
    qint64 GrabUs = 0;     // on the recording thread: screen and cursor grabs, compared with the frame before
    qint64 GrabUsMax = 0;  // the slowest of them
    qint64 FileWaitUs = 0; // waiting for a free frame data file, all frames
};

class TRecordVideoOperation : public TOperation {
public:
    explicit TRecordVideoOperation(TRecordSettings ASettings);
    ~TRecordVideoOperation() override;

    void Pause();
    void Resume();
    void Stop();
    // An input event at the current pointer position APos (root pixels); ignored before the first frame
    // and after the stop.
    void RegisterHook(std::uint32_t AMessage, std::uint32_t ACode, QPoint APos);

    bool Paused() const;
    std::uint32_t PauseOffset() const;
    QRect Rect() const;
    // Moves the recorded area to ARect's position; the size stays, as every frame of a video has one size.
    void SetRect(const QRect& ARect);
    bool Stopped() const;
    QString Folder() const;
    TVideoPtr ImageList() const { return FImageList; }
    TRecordStats Stats() const;
    // Why the recording stopped early or the sound failed; empty when all went as asked.
    QString Problem() const;

    // Milliseconds of the steady clock, the frames' time base.
    static std::uint32_t TickCount();

protected:
    int DoExecute() override;

private:
    struct TDataFile;
    struct TJob;
    class TRecordShare;

    void CaptureLoop(class TX11Screen& AScreen);
    bool CaptureFrame(TX11Screen& AScreen);
    TDataFile* AcquireFile();
    void ReleaseFile(TDataFile* AFile);
    void WriterLoop();
    void Write(TJob& AJob, TFramePngEncoder& AEncoder);
    void DrainWriters();
    bool DiskLow();
    // Stops the recording and tells the user once; AHow says how full the disk is.
    void StopForFullDisk(const QString& AHow);
    void SetProblem(const QString& AText);

    TRecordSettings FSettings;
    QString FFolder;
    TVideoPtr FImageList;
    std::unique_ptr<TSoundCapture> FAudio;

    mutable std::mutex FStateLock;
    bool FStopped = false;
    bool FPause = false;
    std::uint32_t FPauseStart = 0;
    std::uint32_t FPauseOffset = 0;
    bool FDiskFullShown = false;
    QString FProblem;
    TRecordStats FStats;

    // Frame data files and the writers' queue, under FFilesLock.
    std::mutex FFilesLock;
    std::condition_variable FFileFreed;
    std::condition_variable FJobReady;
    std::vector<std::unique_ptr<TDataFile>> FFiles;
    std::deque<std::unique_ptr<TJob>> FJobs;
    int FBusyWriters = 0;
    bool FWritersEnd = false;
    std::vector<std::thread> FWriters;

    QByteArray FLastCursorImage;
    QByteArray FLastCursorPng;
    // The frame before, on the recording thread: an unchanged screen is not stored again.
    QImage FLastPicture;
    QByteArray FLastCursor;
    std::shared_ptr<TRecordShare> FLastRecord;
    int FSharedSegments = 1;
};

} // namespace pxh
