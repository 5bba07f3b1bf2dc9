// The video model: the frame list, hooks into display states, the measured rate and the encoder run.
#include "video/video.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/process_runner.h"
#include "base/text_ids.h"
#include "video/frame_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pxh {

namespace {

constexpr std::uint32_t HoldMs = 500;
constexpr std::uint8_t ClickSpan = 60;

QString WithDelimiter(const QString& AFolder) {
    QString result = AFolder.trimmed();
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

// Texts of the language files for the outside programs.
constexpr int TextProgramMissing =
    txtTheProgramWasNotFoundInstallItWith;             // "The program %s was not found. Install it with ..."
constexpr int TextProgramFailed = txtTheProgramFailed; // "The program %s failed: %s"

// Text ATextID of the user's language filled with AArgs, or AEnglish where no language is loaded.
QString UserText(int ATextID, std::initializer_list<TFormatArg> AArgs, const QString& AEnglish) {
    const QString text = LocalizedFormat(ATextID, AArgs);
    return text.trimmed().isEmpty() ? AEnglish : text;
}

QString ProgramMissing(const QString& AProgram) {
    return UserText(
        TextProgramMissing, {AProgram},
        QStringLiteral("The program %1 was not found. Install it with your system's package manager.")
            .arg(AProgram));
}

QString ProgramFailed(const QString& AProgram, const QString& AWhy) {
    return UserText(TextProgramFailed, {AProgram, AWhy},
                    QStringLiteral("The program %1 failed: %2").arg(AProgram, AWhy));
}

// The line of the encoder's output that says why it failed: the last one that is not a progress figure
// nor ffmpeg's closing summary. Whole lines only; a cut banner says nothing.
QString EncoderFailure(const QByteArray& AOutput) {
    const QStringList lines = QString::fromLocal8Bit(AOutput).split(
        QRegularExpression(QStringLiteral("[\\r\\n]")), Qt::SkipEmptyParts);
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1String("frame=")) ||
            text.startsWith(QLatin1String("size=")) || text == QLatin1String("Conversion failed!") ||
            text.startsWith(QLatin1String("Exiting normally")))
            continue;
        return text;
    }
    return QStringLiteral("no reason given");
}

QString Decimal3(double AValue) {
    return QString::number(AValue, 'f', 3);
}

// Only a recording folder (32 hex digits directly in the temporary root) may be deleted with its video:
// an empty or foreign folder name must never become a recursive delete of something else.
bool IsDeletableRecordingFolder(const QString& AFolder, const QString& ARoot) {
    static const QRegularExpression name(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    const QFileInfo info(QDir::cleanPath(AFolder));
    if (ARoot.isEmpty() || !name.match(info.fileName()).hasMatch())
        return false;
    return QDir::cleanPath(info.absolutePath()) == QDir::cleanPath(QFileInfo(ARoot).absoluteFilePath());
}

} // namespace

TVideo::TVideo(float AFPS, int AWidth, int AHeight, const QString& AFolder, TVideoPlaces APlaces)
    : FPlaces(std::move(APlaces))
    , FFolder(WithDelimiter(AFolder))
    , FFPS(AFPS)
    , FHeight(AHeight)
    , FWidth(AWidth) {}

TVideo::~TVideo() {
    FDataFiles.clear();
    const bool hadFrames = Count() > 0;
    Clear();
    if (FKeepFolder)
        return;
    // An empty recording goes too: a folder with nothing to keep must not pile up in the temporary root.
    if (IsDeletableRecordingFolder(FFolder, FPlaces.TempRoot))
        QDir(FFolder).removeRecursively();
    else if (hadFrames)
        ZRLog(QStringLiteral("TVideo: the folder %1 is not a recording folder and is kept").arg(FFolder));
}

void TVideo::Clear() {
    {
        TLockGuard guard(*this);
        FHooksProcessed = false;
        // A frame someone still holds must not reach back into a video it no longer belongs to (or that is
        // gone): it gives no picture from now on.
        for (const TVideoFramePtr& frame : Items()) {
            TLockGuard frameGuard(*frame);
            frame->FList = nullptr;
        }
    }
    TInterfacedObjectList<TVideoFrame>::Clear();
}

void TVideo::AddDataFile(const QString& AFileName) {
    TLockGuard guard(*this);
    for (const TOpenFile& file : FDataFiles)
        if (file.Name == AFileName)
            return;
    FDataFiles.push_back(TOpenFile{AFileName, nullptr});
}

void TVideo::AddAudioFile(const QString& AFileName) {
    TLockGuard guard(*this);
    if (!FAudioFiles.contains(AFileName))
        FAudioFiles.append(AFileName);
}

IVideoFramePtr TVideo::Add(std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot) {
    // Root pixels are the frame's pixels on X11: the position needs no scaling.
    return IVideoFramePtr(AddFrame(ATimeCreate, ACursorPos, AHotSpot, 1.0).get());
}

TVideoFramePtr TVideo::AddFrame(std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot,
                                double AZoom) {
    auto frame = MakeInterfaced<TVideoFrame>(this, ATimeCreate, ACursorPos, AHotSpot, AZoom);
    TLockGuard guard(*this);
    TInterfacedObjectList<TVideoFrame>::Add(frame);
    return frame;
}

void TVideo::FillFromGif(const QString& AFileName, bool AIsResName) {
    // A resource is one of the program's own, read through Qt's resource system.
    const QString path =
        AIsResName && !AFileName.startsWith(QLatin1Char(':')) ? QStringLiteral(":/") + AFileName : AFileName;
    if (!AIsResName && !QFileInfo::exists(path))
        return;
    Clear();
    QImageReader reader(path, "gif");
    // Qt's GIF reader hands every image already drawn over the ones before it, transparent pixels and
    // disposal applied, on a canvas of the logical screen's size.
    QImage image = reader.read();
    if (image.isNull())
        return;
    const QString folder = GetFolder();
    QDir().mkpath(folder);
    QFile data(folder + QUuid::createUuid().toString(QUuid::Id128).toUpper() + QStringLiteral(".dat"));
    if (!data.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EVideo(QStringLiteral("The frames of %1 cannot be written to %2: %3")
                         .arg(AFileName, data.fileName(), data.errorString()));
    {
        TLockGuard guard(*this);
        FWidth = image.width();
        FHeight = image.height();
    }
    // The images become the frames, each shown for its delay; browsers show a delay of 0 or 10 ms as
    // 100 ms, and so does this.
    std::uint32_t time = 0;
    for (; !image.isNull(); image = reader.read()) {
        const qint64 position = data.pos();
        const QByteArray record =
            EncodeFrameRecord({EncodeFramePng(image.convertToFormat(QImage::Format_RGB32)), {}});
        if (data.write(record) != record.size())
            throw EVideo(QStringLiteral("The frames of %1 cannot be written to %2: %3")
                             .arg(AFileName, data.fileName(), data.errorString()));
        AddFrame(time, QPointF(), QPoint(), 1.0)->SetDataFile(data.fileName(), position);
        const int delay = reader.nextImageDelay();
        time += std::uint32_t(delay > 10 ? delay : 100);
    }
    if (!data.flush())
        throw EVideo(QStringLiteral("The frames of %1 cannot be written to %2: %3")
                         .arg(AFileName, data.fileName(), data.errorString()));
    data.close();
    AddDataFile(data.fileName());
    Normalize();
}

void TVideo::RegisterHook(std::uint32_t AFireTime, QPointF AMousePos, std::uint32_t AMessage,
                          std::uint32_t ACode) {
    TLockGuard guard(*this);
    const TVideoFramePtr frame = Item(Count() - 1);
    TLockGuard frameGuard(*frame);
    if (!frame->FHookList->ForTime(AFireTime))
        frame->FHookList->Add(MakeInterfaced<THook>(AFireTime, AMousePos));
    frame->FKeyStates[ACode & 0xFF] = (AMessage == hmKeyUp || AMessage == hmSysKeyUp) ? ksUp : ksDown;
}

void TVideo::ProcessHooks() {
    const auto frames = Items();
    const std::size_t n = frames.size();
    QPointF m;
    for (std::size_t i = 0; i < n; ++i) {
        TVideoFrame& f = *frames[i];
        if (f.FHookList->Count() > 0)
            m = f.FMousePos;
        for (const int button : {VkLButton, VkMButton, VkRButton}) {
            if (f.FKeyStates[button] != ksDown)
                continue;
            f.FKeyStates[button] = ksClick;
            f.FMousePos = m;
            std::size_t j = i;
            while (j < n && frames[j]->FTimeCreate - f.FTimeCreate < HoldMs)
                ++j;
            const auto step = std::uint8_t(ClickSpan / std::max<std::size_t>(j - i, 1));
            for (std::size_t k = i + 1; k < j; ++k) {
                if (frames[k]->FKeyStates[button] == ksDown)
                    break;
                frames[k]->FKeyStates[button] = std::uint8_t(frames[k - 1]->FKeyStates[button] + step);
                frames[k]->FMousePos = m;
            }
        }
        for (int code = 0; code < 256; ++code) {
            if (f.FKeyStates[code] != ksDown)
                continue;
            bool released = false;
            for (std::size_t k = i + 1; k < n; ++k) {
                std::uint8_t& state = frames[k]->FKeyStates[code];
                // A new press after the release is a press of its own, processed at its frame.
                if (released && state == ksDown)
                    break;
                if (state == ksUp)
                    released = true;
                if (released && frames[k]->FTimeCreate - f.FTimeCreate > HoldMs)
                    break;
                state = ksHeld;
            }
        }
    }
}

void TVideo::Normalize() {
    TLockGuard guard(*this);
    const auto frames = Items();
    if (frames.empty())
        Item(0); // the list's out-of-range error
    if (!FHooksProcessed) {
        ProcessHooks();
        FHooksProcessed = true;
    }
    const std::uint32_t t0 = frames.front()->FTimeCreate;
    for (const auto& frame : frames) {
        TLockGuard frameGuard(*frame);
        frame->FTimeCreate -= t0;
    }
    // Frames − 1 intervals span the time from the first to the last frame.
    const std::uint32_t span = frames.back()->FTimeCreate;
    if (frames.size() > 1 && span > 0)
        FFPS = float(double(frames.size() - 1) * 1000.0 / double(span));
    FNormalized = true;
}

std::optional<TEncodeJob> TVideo::EncodeJob(int AFormat, const QString& AFileName) {
    TLockGuard guard(*this);
    Normalize();
    const QString word = VideoFormatWord(AFormat);
    if (word.isEmpty())
        return std::nullopt;
    const double rate = double(FFPS) * double(FAccelerate);
    TEncodeJob job;
    job.Format = word;
    if (AFormat == vfGIF)
        // Whole frames a second while that keeps a positive rate; below one, the exact rate.
        job.Rate =
            std::lround(rate) >= 1 ? QString::number(std::lround(rate)) : Decimal3(std::max(rate, 0.001));
    else
        job.Rate = Decimal3(rate);
    job.Frames = FFolder + QStringLiteral("%010d.bmp");
    job.Output = QFileInfo(AFileName).absoluteFilePath();
    const QString audio = FFolder + QStringLiteral("audio.wav");
    if (FWithAudio && QFileInfo::exists(audio)) {
        job.Audio = audio;
        if (FPosStart != 0 && FPosStart < Count())
            job.AudioAt = Decimal3(Item(FPosStart)->GetTimeCreate() / 1000.0);
    }
    return job;
}

bool TVideo::MakeVideo(int AFormat, const QString& AFileName) {
    return MakeVideo(AFormat, AFileName, nullptr);
}

bool TVideo::MakeVideo(int AFormat, const QString& AFileName, const std::function<bool()>& AStop) {
    FCancelled = false;
    {
        TLockGuard guard(*this);
        FLastWarning.clear();
    }
    std::optional<TEncodeJob> job = EncodeJob(AFormat, AFileName);
    auto fail = [this](const QString& AError) {
        TLockGuard guard(*this);
        FLastError = AError;
        ZRLog(QStringLiteral("TVideo.MakeVideo: ") + AError);
        return false;
    };
    if (!job)
        return fail(QStringLiteral("unknown video format %1").arg(AFormat));
    const QString fFmpeg = FindProgram(QStringLiteral("ffmpeg"));
    if (fFmpeg.isEmpty())
        return fail(ProgramMissing(QStringLiteral("ffmpeg")));
    if (!job->Audio.isEmpty()) {
        // The pictures' length as the encoder reads them: the numbered files from 0 up to the first gap, each
        // shown for one interval.
        int frames = 0;
        while (QFileInfo::exists(FFolder + QStringLiteral("%1.bmp").arg(frames, 10, 10, QLatin1Char('0'))))
            ++frames;
        job->Seconds = QString::number(frames / job->Rate.toDouble(), 'f', 6);
    }
    QString script;
    try {
        script = EnsureMakeVideoScript(FPlaces.ScriptFolder.isEmpty() ? GetFolder() : FPlaces.ScriptFolder);
    } catch (const std::exception& error) {
        return fail(ExceptionMessage(error));
    }
    // The lock is not held while the encoder runs: the editor's getters and CancelSave must stay free.
    TProcessRequest request;
    request.Program = QStringLiteral("/bin/sh");
    request.Arguments = QStringList{script} + job->Arguments();
    request.WorkingFolder = QFileInfo(script).absolutePath();
    request.OutputFile = FFolder + QStringLiteral("encoder.log");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PIXHOARD_FFMPEG"), fFmpeg);
    request.Environment = environment;
    request.Cancelled = [this, &AStop] { return FCancelled.load() || (AStop && AStop()); };
    TProcessRunner runner;
    const TProcessResult result = runner.Run(request);
    if (result.Cancelled)
        return fail(QStringLiteral("the encoding was cancelled"));
    if (!result.Succeeded()) {
        QFile log(request.OutputFile);
        QString why;
        if (log.open(QIODevice::ReadOnly)) {
            // Its end is enough, and the progress lines of a long encoding are many.
            log.seek(std::max<qint64>(log.size() - 65536, 0));
            why = EncoderFailure(log.readAll());
        }
        return fail(ProgramFailed(
            QStringLiteral("ffmpeg"),
            result.Started ? QStringLiteral("status %1: %2").arg(result.ExitCode).arg(why) : result.Error));
    }
    if (AFormat == vfGIF) {
        // The GIF is valid as it is, only larger: without the optimiser, or when it fails, the GIF stays
        // as made, with a word for the user.
        auto unoptimised = [this](const QString& AWhy) {
            ZRLog(QStringLiteral("TVideo.MakeVideo: the GIF is left unoptimised: ") + AWhy);
            TLockGuard guard(*this);
            FLastWarning = AWhy;
        };
        const QString gifsicle = FindProgram(QStringLiteral("gifsicle"));
        if (gifsicle.isEmpty()) {
            unoptimised(ProgramMissing(QStringLiteral("gifsicle")));
        } else {
            // Into a file of its own, renamed over the GIF when whole: a failing optimiser must not leave
            // a damaged GIF behind.
            const QString optimised = AFileName + QStringLiteral(".optimised");
            TProcessRequest optimise;
            optimise.Program = gifsicle;
            optimise.Arguments = {QStringLiteral("-O3"), QStringLiteral("-w"), AFileName,
                                  QStringLiteral("-o"), optimised};
            optimise.WorkingFolder = QFileInfo(AFileName).absolutePath();
            optimise.Cancelled = request.Cancelled;
            const TProcessResult done = runner.Run(optimise);
            const bool replaced = done.Succeeded() && ::rename(QFile::encodeName(optimised).constData(),
                                                               QFile::encodeName(AFileName).constData()) == 0;
            if (!replaced) {
                QFile::remove(optimised);
                if (done.Cancelled)
                    return fail(QStringLiteral("the encoding was cancelled"));
                unoptimised(ProgramFailed(QStringLiteral("gifsicle"),
                                          done.Succeeded()
                                              ? QStringLiteral("its file cannot be renamed")
                                              : QStringLiteral("status %1: %2")
                                                    .arg(done.ExitCode)
                                                    .arg(QString::fromLocal8Bit(done.Errors).trimmed())) +
                            QStringLiteral("; the GIF is kept unoptimised"));
            }
        }
    }
    TLockGuard guard(*this);
    FLastError.clear();
    return true;
}

void TVideo::SetKeepFolder(bool AValue) {
    TLockGuard guard(*this);
    FKeepFolder = AValue;
}

QString TVideo::LastError() const {
    TLockGuard guard(*this);
    return FLastError;
}

QString TVideo::LastWarning() const {
    TLockGuard guard(*this);
    return FLastWarning;
}

std::optional<TFrameRecord> TVideo::ReadRecord(const QString& ADataFile, qint64 AStartPos) {
    std::lock_guard reading(FReadLock);
    QFile* stream = nullptr;
    {
        TLockGuard guard(*this);
        for (TOpenFile& file : FDataFiles)
            if (file.Name == ADataFile) {
                if (!file.Stream) {
                    auto opened = std::make_unique<QFile>(ADataFile);
                    if (!opened->open(QIODevice::ReadOnly))
                        return std::nullopt;
                    file.Stream = std::move(opened);
                }
                stream = file.Stream.get();
            }
    }
    if (!stream)
        return std::nullopt;
    auto record = ReadFrameRecord(*stream, AStartPos, GetWidth(), GetHeight());
    if (!record)
        ZRLog(QStringLiteral("TVideo: no readable frame record at %1 in %2").arg(AStartPos).arg(ADataFile));
    return record;
}

void TVideo::Prepare(int AStart, int AEnd, bool AMouse, bool ACursor, bool AKeys) {
    const auto frames = Items();
    for (const auto& frame : frames) {
        const QString fileName = frame->FileName();
        if (fileName.isEmpty())
            continue;
        const QFileInfo info(fileName);
        const QString png = info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".png");
        if (QFileInfo::exists(png))
            QFile::remove(png);
    }
    for (int i = AStart; i <= AEnd && i < int(frames.size()); ++i) {
        try {
            const QImage picture = frames[std::size_t(i)]->MakeFrameBmp(AMouse, ACursor, AKeys);
            if (!picture.isNull())
                picture.save(FFolder + QStringLiteral("%1.png").arg(i - AStart, 10, 10, QLatin1Char('0')),
                             "PNG");
        } catch (const std::exception& error) {
            ZRLogException(error, QStringLiteral(" TVideo.Prepare "));
        }
    }
}

QStringList TVideo::DataFiles() const {
    TLockGuard guard(*this);
    QStringList names;
    for (const TOpenFile& file : FDataFiles)
        names << file.Name;
    return names;
}

QStringList TVideo::AudioFiles() const {
    TLockGuard guard(*this);
    return FAudioFiles;
}

QString TVideo::GetFolder() const {
    TLockGuard guard(*this);
    return FFolder;
}
float TVideo::GetFPS() const {
    TLockGuard guard(*this);
    return FFPS;
}
int TVideo::GetWidth() const {
    TLockGuard guard(*this);
    return FWidth;
}
int TVideo::GetHeight() const {
    TLockGuard guard(*this);
    return FHeight;
}
int TVideo::GetPosStart() const {
    TLockGuard guard(*this);
    return FPosStart;
}
void TVideo::SetPosStart(int AValue) {
    TLockGuard guard(*this);
    FPosStart = AValue;
}
int TVideo::GetPosEnd() const {
    TLockGuard guard(*this);
    return FPosEnd;
}
void TVideo::SetPosEnd(int AValue) {
    TLockGuard guard(*this);
    FPosEnd = AValue;
}
void TVideo::CancelSave() {
    FCancelled = true;
}
bool TVideo::GetCancelled() const {
    return FCancelled;
}
IVideoFramePtr TVideo::GetFrame(int AIndex) const {
    return IVideoFramePtr(Item(AIndex).get());
}
float TVideo::GetAccelerate() const {
    TLockGuard guard(*this);
    return FAccelerate;
}
void TVideo::SetAccelerate(float AValue) {
    TLockGuard guard(*this);
    FAccelerate = AValue;
    if (AValue != 1.0f)
        FWithAudio = false;
}
bool TVideo::GetShowCursor() const {
    TLockGuard guard(*this);
    return FShowCursor;
}
void TVideo::SetShowCursor(bool AValue) {
    TLockGuard guard(*this);
    FShowCursor = AValue;
}
bool TVideo::GetShowKeys() const {
    TLockGuard guard(*this);
    return FShowKeys;
}
void TVideo::SetShowKeys(bool AValue) {
    TLockGuard guard(*this);
    FShowKeys = AValue;
}
bool TVideo::GetShowMouse() const {
    TLockGuard guard(*this);
    return FShowMouse;
}
void TVideo::SetShowMouse(bool AValue) {
    TLockGuard guard(*this);
    FShowMouse = AValue;
}
bool TVideo::GetWithAudio() const {
    TLockGuard guard(*this);
    return FWithAudio;
}
void TVideo::SetWithAudio(bool AValue) {
    TLockGuard guard(*this);
    FWithAudio = AValue;
}

} // namespace pxh
