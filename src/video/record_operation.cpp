// The recording operation: capture loop, frame data files with their writers, sound, pause and stops.
#include "video/record_operation.h"

#include "base/logger.h"
#include "platform/sound_capture.h"
#include "screen/x11_screen.h"
#include "video/frame_png_encoder.h"
#include "video/frame_record.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace pxh {

namespace {

using TClock = std::chrono::steady_clock;

// How much lower than the recording thread the writers run.
constexpr int WriterNice = 5;

qint64 StatvfsFreeBytes(const QString& AFolder) {
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(AFolder).constData(), &info) != 0)
        return -1;
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

// The mount point holding AFolder: walk up while the device stays the same.
QString MountPointOf(const QString& AFolder) {
    QString path = QDir(AFolder).absolutePath();
    struct stat here {};
    if (::stat(QFile::encodeName(path).constData(), &here) != 0)
        return path;
    while (path != QLatin1String("/")) {
        const QString parent = QFileInfo(path).absolutePath();
        struct stat up {};
        if (::stat(QFile::encodeName(parent).constData(), &up) != 0 || up.st_dev != here.st_dev)
            break;
        path = parent;
    }
    return path;
}

// Whether two frames show the same pixels; the pad byte of each pixel counts too, which at worst stores a
// frame that did not need it.
bool SamePixels(const QImage& AOne, const QImage& AOther) {
    if (AOne.size() != AOther.size() || AOne.isNull())
        return false;
    const std::size_t rowBytes = std::size_t(AOne.width()) * 4;
    for (int y = 0; y < AOne.height(); ++y)
        if (std::memcmp(AOne.constScanLine(y), AOther.constScanLine(y), rowBytes) != 0)
            return false;
    return true;
}

QByteArray CursorPng(const QImage& AImage) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    AImage.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG", 90);
    return bytes;
}

} // namespace

struct TRecordVideoOperation::TDataFile {
    QFile File;
    qint64 Size = 0;
    bool Busy = false;
};

// Where one frame's record went, for the frames after it that repeat its picture: they may come while
// the record is still being written.
class TRecordVideoOperation::TRecordShare {
public:
    void Repeat(const TVideoFramePtr& AFrame) {
        std::lock_guard guard(FLock);
        if (FDone)
            AFrame->SetDataFile(FFile, FPosition);
        else
            FRepeats.push_back(AFrame);
    }
    // An empty AFile: the record was lost, and so are its repeats' pictures.
    void Written(const QString& AFile, qint64 APosition) {
        std::lock_guard guard(FLock);
        FDone = true;
        FFile = AFile;
        FPosition = APosition;
        for (const TVideoFramePtr& repeat : FRepeats)
            repeat->SetDataFile(AFile, APosition);
        FRepeats.clear();
    }

private:
    std::mutex FLock;
    bool FDone = false;
    QString FFile;
    qint64 FPosition = -1;
    std::vector<TVideoFramePtr> FRepeats;
};

struct TRecordVideoOperation::TJob {
    TVideoFramePtr Frame;
    std::shared_ptr<TRecordShare> Record;
    QImage Picture;
    QByteArray Cursor;
    TDataFile* File = nullptr;
    bool Quick = false;
};

std::uint32_t TRecordVideoOperation::TickCount() {
    return std::uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now().time_since_epoch()).count());
}

TRecordVideoOperation::TRecordVideoOperation(TRecordSettings ASettings)
    : FSettings(std::move(ASettings)) {
    // A rate of 0 would divide the second by nothing.
    if (!(FSettings.FPS > 0))
        throw EVideo(QStringLiteral("The frame rate %1 is not a positive number").arg(FSettings.FPS));
    if (!FSettings.FreeBytes)
        FSettings.FreeBytes = StatvfsFreeBytes;
    FSettings.MaxFiles = std::max(FSettings.MaxFiles, 1);
    const QString root = FSettings.TempFolder.isEmpty() ? QDir::tempPath() : FSettings.TempFolder;
    FFolder =
        QDir(root).absoluteFilePath(QUuid::createUuid().toString(QUuid::Id128).toUpper()) + QLatin1Char('/');
    ZRLog(QStringLiteral("Video Path: %1").arg(FFolder));
    // The frames are screen contents: the folder is the owner's alone.
    if (!QDir().mkpath(FFolder) ||
        !QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw EVideo(QStringLiteral("The recording folder %1 cannot be made").arg(FFolder));
    // The folder made here goes with its video, whoever started the recording.
    TVideoPlaces places = FSettings.Places;
    places.TempRoot = root;
    FImageList = MakeInterfaced<TVideo>(float(FSettings.FPS), FSettings.Rect.width(), FSettings.Rect.height(),
                                        FFolder, places);
    if (FSettings.Audio)
        FAudio = std::make_unique<TSoundCapture>();
    SetName(QStringLiteral("TRecordVideoOperation"));
}

TRecordVideoOperation::~TRecordVideoOperation() {
    DrainWriters();
}

void TRecordVideoOperation::Pause() {
    std::lock_guard guard(FStateLock);
    if (FPause)
        return;
    FPause = true;
    FPauseStart = TickCount();
    if (FAudio)
        FAudio->Pause();
}

void TRecordVideoOperation::Resume() {
    std::lock_guard guard(FStateLock);
    if (!FPause)
        return;
    FPause = false;
    FPauseOffset += TickCount() - FPauseStart;
    if (FAudio)
        FAudio->Resume();
}

void TRecordVideoOperation::Stop() {
    std::lock_guard guard(FStateLock);
    FStopped = true;
}

bool TRecordVideoOperation::Paused() const {
    std::lock_guard guard(FStateLock);
    return FPause;
}
std::uint32_t TRecordVideoOperation::PauseOffset() const {
    std::lock_guard guard(FStateLock);
    return FPauseOffset;
}
QRect TRecordVideoOperation::Rect() const {
    std::lock_guard guard(FStateLock);
    return FSettings.Rect;
}
void TRecordVideoOperation::SetRect(const QRect& ARect) {
    std::lock_guard guard(FStateLock);
    FSettings.Rect.moveTopLeft(ARect.topLeft());
}
bool TRecordVideoOperation::Stopped() const {
    std::lock_guard guard(FStateLock);
    return FStopped;
}
QString TRecordVideoOperation::Folder() const {
    return FFolder;
}
TRecordStats TRecordVideoOperation::Stats() const {
    std::lock_guard guard(FStateLock);
    return FStats;
}
QString TRecordVideoOperation::Problem() const {
    std::lock_guard guard(FStateLock);
    return FProblem;
}
void TRecordVideoOperation::SetProblem(const QString& AText) {
    std::lock_guard guard(FStateLock);
    if (FProblem.isEmpty())
        FProblem = AText;
}

void TRecordVideoOperation::RegisterHook(std::uint32_t AMessage, std::uint32_t ACode, QPoint APos) {
    std::uint32_t time;
    QPoint origin;
    {
        std::lock_guard guard(FStateLock);
        if (FStopped)
            return;
        time = TickCount() - FPauseOffset;
        origin = FSettings.Rect.topLeft();
    }
    // Events may come before the first capture: nothing to attach them to yet.
    if (FImageList->Count() == 0)
        return;
    FImageList->RegisterHook(time, QPointF(APos - origin), AMessage, ACode);
}

int TRecordVideoOperation::DoExecute() {
    {
        std::lock_guard guard(FStateLock);
        FPauseStart = 0;
        FPauseOffset = 0;
    }
    const int writerCount = std::clamp(
        FSettings.Writers > 0 ? FSettings.Writers : int(std::max(2u, std::thread::hardware_concurrency())), 1,
        FSettings.MaxFiles);
    {
        std::lock_guard guard(FFilesLock);
        FWritersEnd = false;
    }
    for (int i = 0; i < writerCount; ++i)
        FWriters.emplace_back([this] { WriterLoop(); });
    // A segment for each writer's frame, two waiting and the frame before, which an unchanged screen is
    // compared with; a frame beyond that is copied out of its segment.
    FSharedSegments = writerCount + 3;

    std::exception_ptr failure;
    try {
        int screenNumber = 0;
        const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
            xcb_connect(nullptr, &screenNumber), xcb_disconnect);
        if (xcb_connection_has_error(connection.get()))
            throw EVideo(QStringLiteral("no X display to record (is DISPLAY set?)"));
        TX11Screen screen(connection.get(), screenNumber);
        if (FAudio) {
            const QString wav = FFolder + QStringLiteral("audio.wav");
            ZRLog(QStringLiteral("TRecordVideoOperation audio: %1").arg(wav));
            if (FAudio->Open(FSettings.AudioSource, wav))
                FImageList->AddAudioFile(wav);
            else {
                SetProblem(FAudio->Error());
                FAudio.reset();
            }
        }
        CaptureLoop(screen);
    } catch (...) {
        failure = std::current_exception();
    }
    // Every way out: the sound ends with the last frame, the writers finish, the files close.
    const auto stopAt = TClock::now();
    if (FAudio) {
        FAudio->Stop();
        if (!FAudio->Error().isEmpty())
            SetProblem(FAudio->Error());
    }
    FLastPicture = QImage();
    FLastRecord.reset();
    DrainWriters();
    {
        std::lock_guard guard(FStateLock);
        FStopped = true;
        FStats.DrainMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - stopAt).count();
    }
    if (failure)
        std::rethrow_exception(failure);
    if (WasCancelled())
        return ExitCodeCancelled;
    FImageList->Normalize();
    return 0;
}

void TRecordVideoOperation::CaptureLoop(TX11Screen& AScreen) {
    const auto interval =
        std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(1.0 / FSettings.FPS));
    auto start = TClock::now();
    std::int64_t slot = 0;
    // Capture slots since the first frame, pauses left out: the recorded time in intervals.
    std::int64_t recorded = 0;
    const auto limit = std::int64_t(std::ceil(FSettings.MaxSeconds * FSettings.FPS - 1e-6));
    // The sound starts with the first frame (its stream opened just before, so it holds next to nothing
    // yet): the pictures' time runs from there to the stop, and so must the sound's.
    if (FAudio)
        FAudio->Start();
    if (!CaptureFrame(AScreen))
        return;
    for (;;) {
        if (WasCancelled() || Stopped())
            return;
        if (Paused()) {
            CancelledEvent().WaitFor(std::chrono::milliseconds(50));
            // The schedule starts again from the resume.
            start = TClock::now() - interval;
            slot = 0;
            continue;
        }
        const std::int64_t recordedBefore = recorded;
        ++slot;
        ++recorded;
        // Deadlines are kept on an absolute schedule, so rounding never lowers the rate.
        auto deadline = start + slot * interval;
        const auto now = TClock::now();
        if (now < deadline) {
            std::this_thread::sleep_until(deadline);
        } else if (const auto late = (now - deadline) / interval; late > 0) {
            std::lock_guard guard(FStateLock);
            FStats.Dropped += int(late);
            slot += late;
            recorded += late;
        }
        if (limit > 0 && recorded >= limit) {
            Stop();
            return;
        }
        if (WasCancelled() || Stopped())
            return;
        // Paused while waiting for this slot: it is not recorded, or its frame would come after the pause
        // began and before the first frame after the resume.
        if (Paused()) {
            recorded = recordedBefore;
            continue;
        }
        if (!CaptureFrame(AScreen))
            return;
        if (DiskLow())
            return;
    }
}

bool TRecordVideoOperation::DiskLow() {
    if (FSettings.FreeBytes(FFolder) > FSettings.MinFreeBytes)
        return false;
    StopForFullDisk(QStringLiteral("nearly full"));
    return true;
}

void TRecordVideoOperation::StopForFullDisk(const QString& AHow) {
    bool show = false;
    {
        std::lock_guard guard(FStateLock);
        FStopped = true;
        show = !FDiskFullShown;
        FDiskFullShown = true;
    }
    const QString mount = MountPointOf(FFolder);
    SetProblem(QStringLiteral("the disk holding %1 is %2; the recording stopped").arg(mount, AHow));
    // Told once, however many writers meet the full disk.
    if (show && FSettings.OnDiskFull)
        FSettings.OnDiskFull(mount);
}

bool TRecordVideoOperation::CaptureFrame(TX11Screen& AScreen) {
    std::uint32_t now, offset;
    QRect area;
    {
        // Read together, and a pause that begins now counts from its start: frame times never run backwards.
        std::lock_guard guard(FStateLock);
        now = FPause ? FPauseStart : TickCount();
        offset = FPauseOffset;
        // The form may move the area between two frames.
        area = FSettings.Rect;
    }
    const auto grabStart = TClock::now();
    // The writer encodes straight from the shared segment: no copy of the screen on this thread.
    std::optional<TCursorImage> cursor;
    QImage picture = AScreen.GrabShared(area, FSharedSegments, &cursor);
    const QPoint pointer = cursor ? cursor->Position : AScreen.PointerPosition();
    if (picture.size() != area.size()) {
        // Parts of the rectangle off the screen stay black.
        QImage full(area.size(), QImage::Format_RGB32);
        full.fill(Qt::black);
        if (!picture.isNull()) {
            const QRect onRoot = area.intersected(AScreen.RootRect());
            for (int y = 0; y < picture.height(); ++y)
                std::memcpy(full.scanLine(onRoot.y() - area.y() + y) + std::size_t(onRoot.x() - area.x()) * 4,
                            picture.constScanLine(y), std::size_t(picture.width()) * 4);
        }
        picture = std::move(full);
    }
    QPoint hotSpot;
    QByteArray cursorBytes;
    if (cursor && area.contains(cursor->Position)) {
        hotSpot = cursor->HotSpot;
        const QByteArray pixels(reinterpret_cast<const char*>(cursor->Image.constBits()),
                                int(cursor->Image.sizeInBytes()));
        // The cursor rarely changes: encoded once per new picture.
        if (pixels != FLastCursorImage) {
            FLastCursorImage = pixels;
            FLastCursorPng = CursorPng(cursor->Image);
        }
        cursorBytes = FLastCursorPng;
    }
    // An unchanged screen (and cursor picture) is not encoded and stored again: the frame shares the
    // record of the frame before. The comparison stops at the first difference, so a changing screen
    // costs little here.
    const bool repeat = FLastRecord && cursorBytes == FLastCursor && SamePixels(picture, FLastPicture);
    const auto grabEnd = TClock::now();
    if (repeat) {
        {
            std::lock_guard guard(FStateLock);
            const qint64 grab =
                std::chrono::duration_cast<std::chrono::microseconds>(grabEnd - grabStart).count();
            FStats.GrabUs += grab;
            FStats.GrabUsMax = std::max(FStats.GrabUsMax, grab);
            ++FStats.Frames;
            ++FStats.Repeats;
        }
        FLastRecord->Repeat(
            FImageList->AddFrame(now - offset, QPointF(pointer - area.topLeft()), hotSpot, 1.0));
        return true;
    }
    TDataFile* file = AcquireFile();
    {
        using std::chrono::microseconds;
        const qint64 grab = std::chrono::duration_cast<microseconds>(grabEnd - grabStart).count();
        std::lock_guard guard(FStateLock);
        FStats.GrabUs += grab;
        FStats.GrabUsMax = std::max(FStats.GrabUsMax, grab);
        FStats.FileWaitUs += std::chrono::duration_cast<microseconds>(TClock::now() - grabEnd).count();
    }
    if (!file) {
        DiskLow();
        std::lock_guard guard(FStateLock);
        FStopped = true;
        return false;
    }
    FImageList->AddDataFile(file->File.fileName());
    {
        std::lock_guard guard(FStateLock);
        ++FStats.Frames;
    }
    auto job = std::make_unique<TJob>();
    job->Frame = FImageList->AddFrame(now - offset, QPointF(pointer - area.topLeft()), hotSpot, 1.0);
    job->Record = std::make_shared<TRecordShare>();
    job->Picture = picture;
    job->Cursor = cursorBytes;
    job->File = file;
    FLastPicture = std::move(picture);
    FLastCursor = std::move(cursorBytes);
    FLastRecord = job->Record;
    {
        std::lock_guard guard(FFilesLock);
        FJobs.push_back(std::move(job));
    }
    FJobReady.notify_one();
    return true;
}

TRecordVideoOperation::TDataFile* TRecordVideoOperation::AcquireFile() {
    std::unique_lock guard(FFilesLock);
    bool waited = false;
    for (;;) {
        for (auto& slot : FFiles) {
            if (slot->Busy)
                continue;
            if (slot->Size < FSettings.MaxFileSize) {
                slot->Busy = true;
                return slot.get();
            }
            // A full file is closed (its frames keep their records) and a new one takes its place.
            slot.reset();
            break;
        }
        std::erase_if(FFiles, [](const auto& AFile) { return !AFile; });
        if (int(FFiles.size()) < FSettings.MaxFiles) {
            if (FSettings.FreeBytes(FFolder) <= FSettings.MinFreeBytes)
                return nullptr;
            auto file = std::make_unique<TDataFile>();
            file->File.setFileName(FFolder + QUuid::createUuid().toString(QUuid::Id128).toUpper() +
                                   QStringLiteral(".dat"));
            if (!file->File.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                guard.unlock();
                SetProblem(
                    QStringLiteral("a frame data file cannot be made: %1").arg(file->File.errorString()));
                return nullptr;
            }
            file->Busy = true;
            FFiles.push_back(std::move(file));
            return FFiles.back().get();
        }
        // Every file has its writer: the capture waits for the first to finish.
        if (!waited) {
            waited = true;
            std::lock_guard stateGuard(FStateLock);
            ++FStats.WriterWaits;
        }
        FFileFreed.wait(guard);
    }
}

void TRecordVideoOperation::ReleaseFile(TDataFile* AFile) {
    {
        std::lock_guard guard(FFilesLock);
        AFile->Busy = false;
        --FBusyWriters;
    }
    FFileFreed.notify_all();
}

void TRecordVideoOperation::WriterLoop() {
    // The capture keeps its schedule only if it gets a processor the moment its slot comes; a writer that
    // falls behind costs nothing but disk, as the changes of its frames then go uncompressed. So the writers
    // give way.
    const auto thread = id_t(::gettid());
    errno = 0;
    if (const int nice = ::getpriority(PRIO_PROCESS, thread); errno == 0)
        ::setpriority(PRIO_PROCESS, thread, std::min(nice + WriterNice, 19));
    // Each writer codes again only what changed since its own frame before.
    TFramePngEncoder encoder;
    for (;;) {
        std::unique_ptr<TJob> job;
        {
            std::unique_lock guard(FFilesLock);
            FJobReady.wait(guard, [this] { return !FJobs.empty() || FWritersEnd; });
            if (FJobs.empty())
                return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
            ++FBusyWriters;
            // Frames waiting for every writer: coding would lose the rate, so this one's changes go
            // uncompressed.
            job->Quick = FJobs.size() >= FWriters.size();
        }
        Write(*job, encoder);
        TDataFile* file = job->File;
        job.reset(); // the picture goes back before the file is free
        ReleaseFile(file);
    }
}

void TRecordVideoOperation::Write(TJob& AJob, TFramePngEncoder& AEncoder) {
    QFile& file = AJob.File->File;
    const qint64 position = AJob.File->Size;
    bool written = false;
    int error = 0;
    try {
        const QByteArray picture = AEncoder.Encode(AJob.Picture, AJob.Quick);
        const QByteArray head = FrameRecordHead(picture.size()), tail = FrameRecordTail(AJob.Cursor);
        const qint64 size = head.size() + picture.size() + tail.size();
        written = file.write(head) == head.size() && file.write(picture) == picture.size() &&
                  file.write(tail) == tail.size() && file.flush();
        error = errno;
        if (written) {
            AJob.File->Size = position + size;
            AJob.Frame->SetDataFile(file.fileName(), position);
            AJob.Record->Written(file.fileName(), position);
            std::lock_guard guard(FStateLock);
            FStats.BytesWritten += size;
            FStats.QuickFrames += AJob.Quick ? 1 : 0;
        }
    } catch (const std::exception& failure) {
        ZRLogException(failure, QStringLiteral(" TRecordVideoOperation.Write "));
    }
    if (written)
        return;
    // A torn record would be read as the start of the next one: the file goes back to where it was.
    file.resize(position);
    file.seek(position);
    AJob.Frame->SetDataFile(QString(), -1);
    AJob.Record->Written(QString(), -1);
    {
        std::lock_guard guard(FStateLock);
        ++FStats.WriteFailures;
    }
    ZRLog(QStringLiteral("TRecordVideoOperation: a frame could not be written: %1").arg(file.errorString()));
    if (error == ENOSPC || error == EDQUOT) {
        StopForFullDisk(QStringLiteral("full"));
    } else {
        SetProblem(QStringLiteral("a frame could not be written: %1").arg(file.errorString()));
    }
}

void TRecordVideoOperation::DrainWriters() {
    {
        std::lock_guard guard(FFilesLock);
        FWritersEnd = true;
    }
    FJobReady.notify_all();
    for (std::thread& writer : FWriters)
        writer.join();
    FWriters.clear();
    std::lock_guard guard(FFilesLock);
    FFiles.clear();
}

} // namespace pxh
