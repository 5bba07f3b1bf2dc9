// The recording operation: capture loop, frame data files with their writers, sound, pause and stops.
#include "video/record_operation.h"

#include "base/logger.h"
#include "capture/x11_screen.h"
#include "platform/sound_capture.h"
#include "video/frame_png_encoder.h"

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
    struct statvfs Info {};
    if (::statvfs(QFile::encodeName(AFolder).constData(), &Info) != 0)
        return -1;
    return qint64(Info.f_bavail) * qint64(Info.f_frsize);
}

// The mount point holding AFolder: walk up while the device stays the same.
QString MountPointOf(const QString& AFolder) {
    QString Path = QDir(AFolder).absolutePath();
    struct stat Here {};
    if (::stat(QFile::encodeName(Path).constData(), &Here) != 0)
        return Path;
    while (Path != QLatin1String("/")) {
        const QString Parent = QFileInfo(Path).absolutePath();
        struct stat Up {};
        if (::stat(QFile::encodeName(Parent).constData(), &Up) != 0 || Up.st_dev != Here.st_dev)
            break;
        Path = Parent;
    }
    return Path;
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
    QByteArray Bytes;
    QBuffer Buffer(&Bytes);
    Buffer.open(QIODevice::WriteOnly);
    AImage.convertToFormat(QImage::Format_ARGB32).save(&Buffer, "PNG", 90);
    return Bytes;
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
    if (!FSettings.FreeBytes)
        FSettings.FreeBytes = StatvfsFreeBytes;
    FSettings.MaxFiles = std::max(FSettings.MaxFiles, 1);
    const QString Root = FSettings.TempFolder.isEmpty() ? QDir::tempPath() : FSettings.TempFolder;
    FFolder =
        QDir(Root).absoluteFilePath(QUuid::createUuid().toString(QUuid::Id128).toUpper()) + QLatin1Char('/');
    ZRLog(QStringLiteral("Video Path: %1").arg(FFolder));
    // The frames are screen contents: the folder is the owner's alone.
    if (!QDir().mkpath(FFolder) ||
        !QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw EVideo(QStringLiteral("The recording folder %1 cannot be made").arg(FFolder));
    FImageList = MakeInterfaced<TVideo>(float(FSettings.FPS), FSettings.Rect.width(), FSettings.Rect.height(),
                                        FFolder);
    if (FSettings.Audio)
        FAudio = std::make_unique<TSoundCapture>();
    SetName(QStringLiteral("TRecordVideoOperation"));
}

TRecordVideoOperation::~TRecordVideoOperation() {
    DrainWriters();
}

void TRecordVideoOperation::Pause() {
    std::lock_guard Guard(FStateLock);
    if (FPause)
        return;
    FPause = true;
    FPauseStart = TickCount();
    if (FAudio)
        FAudio->Pause();
}

void TRecordVideoOperation::Resume() {
    std::lock_guard Guard(FStateLock);
    if (!FPause)
        return;
    FPause = false;
    FPauseOffset += TickCount() - FPauseStart;
    if (FAudio)
        FAudio->Resume();
}

void TRecordVideoOperation::Stop() {
    std::lock_guard Guard(FStateLock);
    FStopped = true;
}

bool TRecordVideoOperation::Paused() const {
    std::lock_guard Guard(FStateLock);
    return FPause;
}
std::uint32_t TRecordVideoOperation::PauseOffset() const {
    std::lock_guard Guard(FStateLock);
    return FPauseOffset;
}
QRect TRecordVideoOperation::Rect() const {
    return FSettings.Rect;
}
bool TRecordVideoOperation::Stopped() const {
    std::lock_guard Guard(FStateLock);
    return FStopped;
}
QString TRecordVideoOperation::Folder() const {
    return FFolder;
}
TRecordStats TRecordVideoOperation::Stats() const {
    std::lock_guard Guard(FStateLock);
    return FStats;
}
QString TRecordVideoOperation::Problem() const {
    std::lock_guard Guard(FStateLock);
    return FProblem;
}
void TRecordVideoOperation::SetProblem(const QString& AText) {
    std::lock_guard Guard(FStateLock);
    if (FProblem.isEmpty())
        FProblem = AText;
}

void TRecordVideoOperation::RegisterHook(std::uint32_t AMessage, std::uint32_t ACode, QPoint APos) {
    std::uint32_t Time;
    {
        std::lock_guard Guard(FStateLock);
        if (FStopped)
            return;
        Time = TickCount() - FPauseOffset;
    }
    // Events may come before the first capture: nothing to attach them to yet.
    if (FImageList->Count() == 0)
        return;
    FImageList->RegisterHook(Time, QPointF(APos - FSettings.Rect.topLeft()), AMessage, ACode);
}

int TRecordVideoOperation::DoExecute() {
    {
        std::lock_guard Guard(FStateLock);
        FPauseStart = 0;
        FPauseOffset = 0;
    }
    const int WriterCount = std::clamp(
        FSettings.Writers > 0 ? FSettings.Writers : int(std::max(2u, std::thread::hardware_concurrency())), 1,
        FSettings.MaxFiles);
    {
        std::lock_guard Guard(FFilesLock);
        FWritersEnd = false;
    }
    for (int I = 0; I < WriterCount; ++I)
        FWriters.emplace_back([this] { WriterLoop(); });
    // A segment for each writer's frame, two waiting and the frame before, which an unchanged screen is
    // compared with; a frame beyond that is copied out of its segment.
    FSharedSegments = WriterCount + 3;

    std::exception_ptr Failure;
    try {
        int ScreenNumber = 0;
        const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> Connection(
            xcb_connect(nullptr, &ScreenNumber), xcb_disconnect);
        if (xcb_connection_has_error(Connection.get()))
            throw EVideo(QStringLiteral("no X display to record (is DISPLAY set?)"));
        TX11Screen Screen(Connection.get(), ScreenNumber);
        if (FAudio) {
            const QString Wav = FFolder + QStringLiteral("audio.wav");
            ZRLog(QStringLiteral("TRecordVideoOperation audio: %1").arg(Wav));
            if (FAudio->Open(FSettings.AudioSource, Wav))
                FImageList->AddAudioFile(Wav);
            else {
                SetProblem(FAudio->Error());
                FAudio.reset();
            }
        }
        CaptureLoop(Screen);
    } catch (...) {
        Failure = std::current_exception();
    }
    // Every way out: the sound ends with the last frame, the writers finish, the files close.
    const auto StopAt = TClock::now();
    if (FAudio) {
        FAudio->Stop();
        if (!FAudio->Error().isEmpty())
            SetProblem(FAudio->Error());
    }
    FLastPicture = QImage();
    FLastRecord.reset();
    DrainWriters();
    {
        std::lock_guard Guard(FStateLock);
        FStopped = true;
        FStats.DrainMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - StopAt).count();
    }
    if (Failure)
        std::rethrow_exception(Failure);
    if (WasCancelled())
        return ExitCodeCancelled;
    FImageList->Normalize();
    return 0;
}

void TRecordVideoOperation::CaptureLoop(TX11Screen& AScreen) {
    const auto Interval =
        std::chrono::duration_cast<TClock::duration>(std::chrono::duration<double>(1.0 / FSettings.FPS));
    auto Start = TClock::now();
    std::int64_t Slot = 0;
    // Capture slots since the first frame, pauses left out: the recorded time in intervals.
    std::int64_t Recorded = 0;
    const auto Limit = std::int64_t(std::ceil(FSettings.MaxSeconds * FSettings.FPS - 1e-6));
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
            Start = TClock::now() - Interval;
            Slot = 0;
            continue;
        }
        const std::int64_t RecordedBefore = Recorded;
        ++Slot;
        ++Recorded;
        // Deadlines are kept on an absolute schedule, so rounding never lowers the rate.
        auto Deadline = Start + Slot * Interval;
        const auto Now = TClock::now();
        if (Now < Deadline) {
            std::this_thread::sleep_until(Deadline);
        } else if (const auto Late = (Now - Deadline) / Interval; Late > 0) {
            std::lock_guard Guard(FStateLock);
            FStats.Dropped += int(Late);
            Slot += Late;
            Recorded += Late;
        }
        if (Limit > 0 && Recorded >= Limit) {
            Stop();
            return;
        }
        if (WasCancelled() || Stopped())
            return;
        // Paused while waiting for this slot: it is not recorded, or its frame would come after the pause
        // began and before the first frame after the resume.
        if (Paused()) {
            Recorded = RecordedBefore;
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
    bool Show = false;
    {
        std::lock_guard Guard(FStateLock);
        FStopped = true;
        Show = !FDiskFullShown;
        FDiskFullShown = true;
    }
    const QString Mount = MountPointOf(FFolder);
    SetProblem(QStringLiteral("the disk holding %1 is %2; the recording stopped").arg(Mount, AHow));
    // Told once, however many writers meet the full disk.
    if (Show && FSettings.OnDiskFull)
        FSettings.OnDiskFull(Mount);
}

bool TRecordVideoOperation::CaptureFrame(TX11Screen& AScreen) {
    std::uint32_t Now, Offset;
    {
        // Read together, and a pause that begins now counts from its start: frame times never run backwards.
        std::lock_guard Guard(FStateLock);
        Now = FPause ? FPauseStart : TickCount();
        Offset = FPauseOffset;
    }
    const QRect& Area = FSettings.Rect;
    const auto GrabStart = TClock::now();
    // The writer encodes straight from the shared segment: no copy of the screen on this thread.
    std::optional<TCursorImage> Cursor;
    QImage Picture = AScreen.GrabShared(Area, FSharedSegments, &Cursor);
    const QPoint Pointer = Cursor ? Cursor->Position : AScreen.PointerPosition();
    if (Picture.size() != Area.size()) {
        // Parts of the rectangle off the screen stay black.
        QImage Full(Area.size(), QImage::Format_RGB32);
        Full.fill(Qt::black);
        if (!Picture.isNull()) {
            const QRect OnRoot = Area.intersected(AScreen.RootRect());
            for (int Y = 0; Y < Picture.height(); ++Y)
                std::memcpy(Full.scanLine(OnRoot.y() - Area.y() + Y) + std::size_t(OnRoot.x() - Area.x()) * 4,
                            Picture.constScanLine(Y), std::size_t(Picture.width()) * 4);
        }
        Picture = std::move(Full);
    }
    QPoint HotSpot;
    QByteArray CursorBytes;
    if (Cursor && Area.contains(Cursor->Position)) {
        HotSpot = Cursor->HotSpot;
        const QByteArray Pixels(reinterpret_cast<const char*>(Cursor->Image.constBits()),
                                int(Cursor->Image.sizeInBytes()));
        // The cursor rarely changes: encoded once per new picture.
        if (Pixels != FLastCursorImage) {
            FLastCursorImage = Pixels;
            FLastCursorPng = CursorPng(Cursor->Image);
        }
        CursorBytes = FLastCursorPng;
    }
    // An unchanged screen (and cursor picture) is not encoded and stored again: the frame shares the
    // record of the frame before. The comparison stops at the first difference, so a changing screen
    // costs little here.
    const bool repeat = FLastRecord && CursorBytes == FLastCursor && SamePixels(Picture, FLastPicture);
    const auto GrabEnd = TClock::now();
    if (repeat) {
        {
            std::lock_guard Guard(FStateLock);
            const qint64 grab =
                std::chrono::duration_cast<std::chrono::microseconds>(GrabEnd - GrabStart).count();
            FStats.GrabUs += grab;
            FStats.GrabUsMax = std::max(FStats.GrabUsMax, grab);
            ++FStats.Frames;
            ++FStats.Repeats;
        }
        FLastRecord->Repeat(
            FImageList->AddFrame(Now - Offset, QPointF(Pointer - Area.topLeft()), HotSpot, 1.0));
        return true;
    }
    TDataFile* File = AcquireFile();
    {
        using std::chrono::microseconds;
        const qint64 Grab = std::chrono::duration_cast<microseconds>(GrabEnd - GrabStart).count();
        std::lock_guard Guard(FStateLock);
        FStats.GrabUs += Grab;
        FStats.GrabUsMax = std::max(FStats.GrabUsMax, Grab);
        FStats.FileWaitUs += std::chrono::duration_cast<microseconds>(TClock::now() - GrabEnd).count();
    }
    if (!File) {
        DiskLow();
        std::lock_guard Guard(FStateLock);
        FStopped = true;
        return false;
    }
    FImageList->AddDataFile(File->File.fileName());
    {
        std::lock_guard Guard(FStateLock);
        ++FStats.Frames;
    }
    auto Job = std::make_unique<TJob>();
    Job->Frame = FImageList->AddFrame(Now - Offset, QPointF(Pointer - Area.topLeft()), HotSpot, 1.0);
    Job->Record = std::make_shared<TRecordShare>();
    Job->Picture = Picture;
    Job->Cursor = CursorBytes;
    Job->File = File;
    FLastPicture = std::move(Picture);
    FLastCursor = std::move(CursorBytes);
    FLastRecord = Job->Record;
    {
        std::lock_guard Guard(FFilesLock);
        FJobs.push_back(std::move(Job));
    }
    FJobReady.notify_one();
    return true;
}

TRecordVideoOperation::TDataFile* TRecordVideoOperation::AcquireFile() {
    std::unique_lock Guard(FFilesLock);
    bool Waited = false;
    for (;;) {
        for (auto& Slot : FFiles) {
            if (Slot->Busy)
                continue;
            if (Slot->Size < FSettings.MaxFileSize) {
                Slot->Busy = true;
                return Slot.get();
            }
            // A full file is closed (its frames keep their records) and a new one takes its place.
            Slot.reset();
            break;
        }
        std::erase_if(FFiles, [](const auto& AFile) { return !AFile; });
        if (int(FFiles.size()) < FSettings.MaxFiles) {
            if (FSettings.FreeBytes(FFolder) <= FSettings.MinFreeBytes)
                return nullptr;
            auto File = std::make_unique<TDataFile>();
            File->File.setFileName(FFolder + QUuid::createUuid().toString(QUuid::Id128).toUpper() +
                                   QStringLiteral(".dat"));
            if (!File->File.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                Guard.unlock();
                SetProblem(
                    QStringLiteral("a frame data file cannot be made: %1").arg(File->File.errorString()));
                return nullptr;
            }
            File->Busy = true;
            FFiles.push_back(std::move(File));
            return FFiles.back().get();
        }
        // Every file has its writer: the capture waits for the first to finish.
        if (!Waited) {
            Waited = true;
            std::lock_guard StateGuard(FStateLock);
            ++FStats.WriterWaits;
        }
        FFileFreed.wait(Guard);
    }
}

void TRecordVideoOperation::ReleaseFile(TDataFile* AFile) {
    {
        std::lock_guard Guard(FFilesLock);
        AFile->Busy = false;
        --FBusyWriters;
    }
    FFileFreed.notify_all();
}

void TRecordVideoOperation::WriterLoop() {
    // The capture keeps its schedule only if it gets a processor the moment its slot comes; a writer that
    // falls behind costs nothing but disk, as the changes of its frames then go uncompressed. So the writers
    // give way.
    const auto Thread = id_t(::gettid());
    errno = 0;
    if (const int Nice = ::getpriority(PRIO_PROCESS, Thread); errno == 0)
        ::setpriority(PRIO_PROCESS, Thread, std::min(Nice + WriterNice, 19));
    // Each writer codes again only what changed since its own frame before.
    TFramePngEncoder encoder;
    for (;;) {
        std::unique_ptr<TJob> Job;
        {
            std::unique_lock Guard(FFilesLock);
            FJobReady.wait(Guard, [this] { return !FJobs.empty() || FWritersEnd; });
            if (FJobs.empty())
                return;
            Job = std::move(FJobs.front());
            FJobs.pop_front();
            ++FBusyWriters;
            // Frames waiting for every writer: coding would lose the rate, so this one's changes go
            // uncompressed.
            Job->Quick = FJobs.size() >= FWriters.size();
        }
        Write(*Job, encoder);
        TDataFile* File = Job->File;
        Job.reset(); // the picture goes back before the file is free
        ReleaseFile(File);
    }
}

void TRecordVideoOperation::Write(TJob& AJob, TFramePngEncoder& AEncoder) {
    QFile& File = AJob.File->File;
    const qint64 Position = AJob.File->Size;
    bool Written = false;
    int Error = 0;
    try {
        const QByteArray Picture = AEncoder.Encode(AJob.Picture, AJob.Quick);
        const QByteArray Head = FrameRecordHead(Picture.size()), Tail = FrameRecordTail(AJob.Cursor);
        const qint64 Size = Head.size() + Picture.size() + Tail.size();
        Written = File.write(Head) == Head.size() && File.write(Picture) == Picture.size() &&
                  File.write(Tail) == Tail.size() && File.flush();
        Error = errno;
        if (Written) {
            AJob.File->Size = Position + Size;
            AJob.Frame->SetDataFile(File.fileName(), Position);
            AJob.Record->Written(File.fileName(), Position);
            std::lock_guard Guard(FStateLock);
            FStats.BytesWritten += Size;
            FStats.QuickFrames += AJob.Quick ? 1 : 0;
        }
    } catch (const std::exception& Failure) {
        ZRLogException(Failure, QStringLiteral(" TRecordVideoOperation.Write "));
    }
    if (Written)
        return;
    // A torn record would be read as the start of the next one: the file goes back to where it was.
    File.resize(Position);
    File.seek(Position);
    AJob.Frame->SetDataFile(QString(), -1);
    AJob.Record->Written(QString(), -1);
    {
        std::lock_guard Guard(FStateLock);
        ++FStats.WriteFailures;
    }
    ZRLog(QStringLiteral("TRecordVideoOperation: a frame could not be written: %1").arg(File.errorString()));
    if (Error == ENOSPC || Error == EDQUOT) {
        StopForFullDisk(QStringLiteral("full"));
    } else {
        SetProblem(QStringLiteral("a frame could not be written: %1").arg(File.errorString()));
    }
}

void TRecordVideoOperation::DrainWriters() {
    {
        std::lock_guard Guard(FFilesLock);
        FWritersEnd = true;
    }
    FJobReady.notify_all();
    for (std::thread& Writer : FWriters)
        Writer.join();
    FWriters.clear();
    std::lock_guard Guard(FFilesLock);
    FFiles.clear();
}

} // namespace pxh
