// The video model: frames, hooks, display states, the measured rate and the encoder run.
#include "video/video.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/process_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>

namespace pxh {

namespace {

constexpr std::uint32_t HoldMs = 500;
constexpr std::uint8_t ClickSpan = 60;
// Frames' own pictures never exceed this beyond the pixels: headers of BMP, PNG overhead.
constexpr qint64 RecordMargin = 64 * 1024;
constexpr qint64 MaxCursorBytes = 4 * 1024 * 1024;

const char* const FormatWords[] = {"mp4", "mov", "gif", "mkv", "flv"};

QString WithDelimiter(const QString& AFolder) {
    QString Result = AFolder.trimmed();
    if (!Result.endsWith(QLatin1Char('/')))
        Result += QLatin1Char('/');
    return Result;
}

// Texts of the language files for the outside programs.
constexpr int TextProgramMissing = 2000; // "The program %s was not found. Install it with ..."
constexpr int TextProgramFailed = 2001;  // "The program %s failed: %s"

// Text ATextID of the user's language filled with AArgs, or AEnglish where no language is loaded.
QString UserText(int ATextID, std::initializer_list<TFormatArg> AArgs, const QString& AEnglish) {
    const QString Text = LocalizedFormat(ATextID, AArgs);
    return Text.trimmed().isEmpty() ? AEnglish : Text;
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

QString Decimal3(double AValue) {
    return QString::number(AValue, 'f', 3);
}

// Only a recording folder (32 hex digits directly in the temporary root) may be deleted with its video:
// an empty or foreign folder name must never become a recursive delete of something else.
bool IsDeletableRecordingFolder(const QString& AFolder) {
    static const QRegularExpression Name(QStringLiteral("^[0-9A-Fa-f]{32}$"));
    const QFileInfo Info(QDir::cleanPath(AFolder));
    const QString Root = TVideo::TempRoot();
    if (Root.isEmpty() || !Name.match(Info.fileName()).hasMatch())
        return false;
    return QDir::cleanPath(Info.absolutePath()) == QDir::cleanPath(QFileInfo(Root).absoluteFilePath());
}

} // namespace

QString VideoFormatWord(int AFormat) {
    if (AFormat < 0 || AFormat > 4)
        return {};
    return QString::fromLatin1(FormatWords[AFormat]);
}

int VideoFormatFromWord(const QString& AWord) {
    for (int I = 0; I < 5; ++I)
        if (AWord.compare(QLatin1String(FormatWords[I]), Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}

TIntrusivePtr<THook> THookList::ForTime(std::uint32_t ATime) const {
    TLockGuard Guard(*this);
    const auto All = Items();
    for (auto It = All.rbegin(); It != All.rend(); ++It)
        if ((*It)->FFireTime < ATime)
            return *It;
    return {};
}

// ---- frame records

namespace {

void AppendInt64(QByteArray& AOut, qint64 AValue) {
    for (int I = 0; I < 8; ++I)
        AOut.append(char((quint64(AValue) >> (8 * I)) & 0xFF));
}

} // namespace

QByteArray FrameRecordHead(qint64 APictureSize) {
    QByteArray Out;
    AppendInt64(Out, APictureSize);
    return Out;
}

QByteArray FrameRecordTail(const QByteArray& ACursor) {
    QByteArray Out(1, char(ACursor.isEmpty() ? 0 : 1));
    if (!ACursor.isEmpty()) {
        AppendInt64(Out, ACursor.size());
        Out.append(ACursor);
    }
    return Out;
}

QByteArray EncodeFrameRecord(const TFrameRecord& ARecord) {
    return FrameRecordHead(ARecord.Picture.size()) + ARecord.Picture + FrameRecordTail(ARecord.Cursor);
}

std::optional<TFrameRecord> ReadFrameRecord(QFile& AFile, qint64 AStartPos, int AWidth, int AHeight) {
    const qint64 Size = AFile.size();
    if (AStartPos < 0 || AStartPos > Size || !AFile.seek(AStartPos))
        return std::nullopt;
    auto GetInt64 = [&AFile](qint64& AValue) {
        unsigned char Bytes[8];
        if (AFile.read(reinterpret_cast<char*>(Bytes), 8) != 8)
            return false;
        quint64 Value = 0;
        for (int I = 7; I >= 0; --I)
            Value = (Value << 8) | Bytes[I];
        AValue = qint64(Value);
        return true;
    };
    const qint64 MaxPicture = 54 + 4 * qint64(std::max(AWidth, 0)) * std::max(AHeight, 0) + RecordMargin;
    qint64 N1 = 0;
    if (!GetInt64(N1) || N1 <= 0 || N1 > Size - AFile.pos() || N1 > MaxPicture)
        return std::nullopt;
    TFrameRecord Record;
    Record.Picture = AFile.read(N1);
    char Flag = 0;
    if (Record.Picture.size() != N1 || !AFile.getChar(&Flag) || (Flag != 0 && Flag != 1))
        return std::nullopt;
    if (Flag == 1) {
        qint64 N2 = 0;
        if (!GetInt64(N2) || N2 <= 0 || N2 > Size - AFile.pos() || N2 > MaxCursorBytes)
            return std::nullopt;
        Record.Cursor = AFile.read(N2);
        if (Record.Cursor.size() != N2)
            return std::nullopt;
    }
    return Record;
}

// ---- frame

TVideoFrame::TVideoFrame(TVideo* AList, std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot,
                         double AZoom)
    : FList(AList)
    , FZoom(float(AZoom))
    , FCursorPos(((ACursorPos - QPointF(AHotSpot)) * AZoom).toPoint())
    , FTimeCreate(ATimeCreate)
    , FMousePos(ACursorPos * AZoom)
    , FHookList(MakeInterfaced<THookList>()) {
    ZRLogFormat(
        QStringLiteral("TVideoFrame.Create   FZoom: %.3f FMousePos: (%.0fx%.0f) FCursorPos: (%.0fx%.0f)"),
        {double(FZoom), FMousePos.x(), FMousePos.y(), double(FCursorPos.x()), double(FCursorPos.y())});
}

TVideoFrame::~TVideoFrame() {
    if (!FFileName.isEmpty() && QFileInfo::exists(FFileName))
        QFile::remove(FFileName);
}

void TVideoFrame::SetDataFile(const QString& AFileName, qint64 AStartPos) {
    TLockGuard Guard(*this);
    FDataFileName = AFileName;
    FDataStartPos = AStartPos;
}

std::uint32_t TVideoFrame::GetTimeCreate() const {
    TLockGuard Guard(*this);
    return FTimeCreate;
}

QPoint TVideoFrame::GetCursorPos() const {
    TLockGuard Guard(*this);
    return FCursorPos;
}

QString TVideoFrame::FileName() const {
    TLockGuard Guard(*this);
    return FFileName;
}

void TVideoFrame::SetFileName(const QString& AValue) {
    TLockGuard Guard(*this);
    FFileName = AValue;
}

QString TVideoFrame::DataFileName() const {
    TLockGuard Guard(*this);
    return FDataFileName;
}

qint64 TVideoFrame::DataStartPos() const {
    TLockGuard Guard(*this);
    return FDataStartPos;
}

QPointF TVideoFrame::MousePos() const {
    TLockGuard Guard(*this);
    return FMousePos;
}

bool TVideoFrame::ComposesLike(const TVideoFrame& AOther) const {
    QString otherFile;
    qint64 otherPos;
    QPointF otherMouse;
    QPoint otherCursor;
    std::array<std::uint8_t, 256> otherKeys;
    {
        // One frame's lock at a time: two comparisons the other way round cannot wait on each other.
        TLockGuard guard(AOther);
        otherFile = AOther.FDataFileName;
        otherPos = AOther.FDataStartPos;
        otherMouse = AOther.FMousePos;
        otherCursor = AOther.FCursorPos;
        otherKeys = AOther.FKeyStates;
    }
    TLockGuard guard(*this);
    return !FDataFileName.isEmpty() && FDataStartPos >= 0 && FDataFileName == otherFile &&
           FDataStartPos == otherPos && FMousePos == otherMouse && FCursorPos == otherCursor &&
           FKeyStates == otherKeys;
}

std::uint8_t TVideoFrame::KeyState(int ACode) const {
    TLockGuard Guard(*this);
    return FKeyStates[std::size_t(ACode) & 0xFF];
}

// ---- video

QString& TVideo::ScriptFolder() {
    static QString Folder;
    return Folder;
}

QString& TVideo::TempRoot() {
    static QString Folder;
    return Folder;
}

TVideo::TVideo(float AFPS, int AWidth, int AHeight, const QString& AFolder)
    : FFolder(WithDelimiter(AFolder))
    , FFPS(AFPS)
    , FHeight(AHeight)
    , FWidth(AWidth) {}

TVideo::~TVideo() {
    FDataFiles.clear();
    const bool HadFrames = Count() > 0;
    Clear();
    if (!HadFrames || FKeepFolder)
        return;
    if (IsDeletableRecordingFolder(FFolder))
        QDir(FFolder).removeRecursively();
    else
        ZRLog(QStringLiteral("TVideo: the folder %1 is not a recording folder and is kept").arg(FFolder));
}

void TVideo::Clear() {
    {
        TLockGuard Guard(*this);
        FHooksProcessed = false;
    }
    TInterfacedObjectList<TVideoFrame>::Clear();
}

void TVideo::AddDataFile(const QString& AFileName) {
    TLockGuard Guard(*this);
    for (const TOpenFile& File : FDataFiles)
        if (File.Name == AFileName)
            return;
    FDataFiles.push_back(TOpenFile{AFileName, nullptr});
}

void TVideo::AddAudioFile(const QString& AFileName) {
    TLockGuard Guard(*this);
    if (!FAudioFiles.contains(AFileName))
        FAudioFiles.append(AFileName);
}

IVideoFramePtr TVideo::Add(std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot) {
    // Root pixels are the frame's pixels on X11: the position needs no scaling.
    return IVideoFramePtr(AddFrame(ATimeCreate, ACursorPos, AHotSpot, 1.0).get());
}

TVideoFramePtr TVideo::AddFrame(std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot,
                                double AZoom) {
    auto Frame = MakeInterfaced<TVideoFrame>(this, ATimeCreate, ACursorPos, AHotSpot, AZoom);
    TLockGuard Guard(*this);
    TInterfacedObjectList<TVideoFrame>::Add(Frame);
    return Frame;
}

void TVideo::FillFromGif(const QString& AFileName, bool AIsResName) {
    // A resource is one of the program's own, read through Qt's resource system.
    const QString Path =
        AIsResName && !AFileName.startsWith(QLatin1Char(':')) ? QStringLiteral(":/") + AFileName : AFileName;
    if (!AIsResName && !QFileInfo::exists(Path))
        return;
    Clear();
    QImageReader Reader(Path, "gif");
    // Qt's GIF reader hands every image already drawn over the ones before it, transparent pixels and
    // disposal applied, on a canvas of the logical screen's size.
    QImage Image = Reader.read();
    if (Image.isNull())
        return;
    const QString Folder = GetFolder();
    QDir().mkpath(Folder);
    QFile Data(Folder + QUuid::createUuid().toString(QUuid::Id128).toUpper() + QStringLiteral(".dat"));
    if (!Data.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw EVideo(QStringLiteral("The frames of %1 cannot be written to %2: %3")
                         .arg(AFileName, Data.fileName(), Data.errorString()));
    {
        TLockGuard Guard(*this);
        FWidth = Image.width();
        FHeight = Image.height();
    }
    // The images become the frames, each shown for its delay; browsers show a delay of 0 or 10 ms as
    // 100 ms, and so does this.
    std::uint32_t Time = 0;
    for (; !Image.isNull(); Image = Reader.read()) {
        const qint64 Position = Data.pos();
        const QByteArray Record =
            EncodeFrameRecord({EncodeFramePng(Image.convertToFormat(QImage::Format_RGB32)), {}});
        if (Data.write(Record) != Record.size())
            throw EVideo(QStringLiteral("The frames of %1 cannot be written to %2: %3")
                             .arg(AFileName, Data.fileName(), Data.errorString()));
        AddFrame(Time, QPointF(), QPoint(), 1.0)->SetDataFile(Data.fileName(), Position);
        const int Delay = Reader.nextImageDelay();
        Time += std::uint32_t(Delay > 10 ? Delay : 100);
    }
    if (!Data.flush())
        throw EVideo(QStringLiteral("The frames of %1 cannot be written to %2: %3")
                         .arg(AFileName, Data.fileName(), Data.errorString()));
    Data.close();
    AddDataFile(Data.fileName());
    Normalize();
}

void TVideo::RegisterHook(std::uint32_t AFireTime, QPointF AMousePos, std::uint32_t AMessage,
                          std::uint32_t ACode) {
    TLockGuard Guard(*this);
    const TVideoFramePtr Frame = Item(Count() - 1);
    TLockGuard FrameGuard(*Frame);
    if (!Frame->FHookList->ForTime(AFireTime))
        Frame->FHookList->Add(MakeInterfaced<THook>(AFireTime, AMousePos));
    Frame->FKeyStates[ACode & 0xFF] = (AMessage == hmKeyUp || AMessage == hmSysKeyUp) ? ksUp : ksDown;
}

void TVideo::ProcessHooks() {
    const auto Frames = Items();
    const std::size_t N = Frames.size();
    QPointF M;
    for (std::size_t I = 0; I < N; ++I) {
        TVideoFrame& F = *Frames[I];
        if (F.FHookList->Count() > 0)
            M = F.FMousePos;
        for (const int Button : {VkLButton, VkMButton, VkRButton}) {
            if (F.FKeyStates[Button] != ksDown)
                continue;
            F.FKeyStates[Button] = ksClick;
            F.FMousePos = M;
            std::size_t J = I;
            while (J < N && Frames[J]->FTimeCreate - F.FTimeCreate < HoldMs)
                ++J;
            const auto Step = std::uint8_t(ClickSpan / std::max<std::size_t>(J - I, 1));
            for (std::size_t K = I + 1; K < J; ++K) {
                if (Frames[K]->FKeyStates[Button] == ksDown)
                    break;
                Frames[K]->FKeyStates[Button] = std::uint8_t(Frames[K - 1]->FKeyStates[Button] + Step);
                Frames[K]->FMousePos = M;
            }
        }
        for (int Code = 0; Code < 256; ++Code) {
            if (F.FKeyStates[Code] != ksDown)
                continue;
            bool Released = false;
            for (std::size_t K = I + 1; K < N; ++K) {
                std::uint8_t& State = Frames[K]->FKeyStates[Code];
                // A new press after the release is a press of its own, processed at its frame.
                if (Released && State == ksDown)
                    break;
                if (State == ksUp)
                    Released = true;
                if (Released && Frames[K]->FTimeCreate - F.FTimeCreate > HoldMs)
                    break;
                State = ksHeld;
            }
        }
    }
}

void TVideo::Normalize() {
    TLockGuard Guard(*this);
    const auto Frames = Items();
    if (Frames.empty())
        Item(0); // the list's out-of-range error
    if (!FHooksProcessed) {
        ProcessHooks();
        FHooksProcessed = true;
    }
    const std::uint32_t T0 = Frames.front()->FTimeCreate;
    for (const auto& Frame : Frames) {
        TLockGuard FrameGuard(*Frame);
        Frame->FTimeCreate -= T0;
    }
    // Frames − 1 intervals span the time from the first to the last frame.
    const std::uint32_t Span = Frames.back()->FTimeCreate;
    if (Frames.size() > 1 && Span > 0)
        FFPS = float(double(Frames.size() - 1) * 1000.0 / double(Span));
    FNormalized = true;
}

std::optional<TEncodeJob> TVideo::EncodeJob(int AFormat, const QString& AFileName) {
    TLockGuard Guard(*this);
    Normalize();
    const QString Word = VideoFormatWord(AFormat);
    if (Word.isEmpty())
        return std::nullopt;
    const double Rate = double(FFPS) * double(FAccelerate);
    TEncodeJob Job;
    Job.Format = Word;
    if (AFormat == vfGIF)
        // Whole frames a second while that keeps a positive rate; below one, the exact rate.
        Job.Rate =
            std::lround(Rate) >= 1 ? QString::number(std::lround(Rate)) : Decimal3(std::max(Rate, 0.001));
    else
        Job.Rate = Decimal3(Rate);
    Job.Frames = FFolder + QStringLiteral("%010d.bmp");
    Job.Output = QFileInfo(AFileName).absoluteFilePath();
    const QString Audio = FFolder + QStringLiteral("audio.wav");
    if (FWithAudio && QFileInfo::exists(Audio)) {
        Job.Audio = Audio;
        if (FPosStart != 0 && FPosStart < Count())
            Job.AudioAt = Decimal3(Item(FPosStart)->GetTimeCreate() / 1000.0);
    }
    return Job;
}

bool TVideo::MakeVideo(int AFormat, const QString& AFileName) {
    FCancelled = false;
    {
        TLockGuard Guard(*this);
        FLastWarning.clear();
    }
    std::optional<TEncodeJob> Job = EncodeJob(AFormat, AFileName);
    auto Fail = [this](const QString& AError) {
        TLockGuard Guard(*this);
        FLastError = AError;
        ZRLog(QStringLiteral("TVideo.MakeVideo: ") + AError);
        return false;
    };
    if (!Job)
        return Fail(QStringLiteral("unknown video format %1").arg(AFormat));
    const QString FFmpeg = FindProgram(QStringLiteral("ffmpeg"));
    if (FFmpeg.isEmpty())
        return Fail(ProgramMissing(QStringLiteral("ffmpeg")));
    if (!Job->Audio.isEmpty()) {
        // The pictures' length as the encoder reads them: the numbered files from 0 up to the first gap, each
        // shown for one interval.
        int Frames = 0;
        while (QFileInfo::exists(FFolder + QStringLiteral("%1.bmp").arg(Frames, 10, 10, QLatin1Char('0'))))
            ++Frames;
        Job->Seconds = QString::number(Frames / Job->Rate.toDouble(), 'f', 6);
    }
    QString Script;
    try {
        Script = EnsureMakeVideoScript(ScriptFolder());
    } catch (const std::exception& Error) {
        return Fail(ExceptionMessage(Error));
    }
    // The lock is not held while the encoder runs: the editor's getters and CancelSave must stay free.
    TProcessRequest Request;
    Request.Program = QStringLiteral("/bin/sh");
    Request.Arguments = QStringList{Script} + Job->Arguments();
    Request.WorkingFolder = QFileInfo(Script).absolutePath();
    Request.OutputFile = FFolder + QStringLiteral("encoder.log");
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("PIXHOARD_FFMPEG"), FFmpeg);
    Request.Environment = Environment;
    Request.Cancelled = [this] { return FCancelled.load(); };
    TProcessRunner Runner;
    const TProcessResult Result = Runner.Run(Request);
    if (Result.Cancelled)
        return Fail(QStringLiteral("the encoding was cancelled"));
    if (!Result.Succeeded()) {
        QFile Log(Request.OutputFile);
        QString Tail;
        if (Log.open(QIODevice::ReadOnly))
            Tail = QString::fromLocal8Bit(Log.readAll().right(600)).trimmed();
        return Fail(ProgramFailed(
            QStringLiteral("ffmpeg"),
            Result.Started ? QStringLiteral("status %1: %2").arg(Result.ExitCode).arg(Tail) : Result.Error));
    }
    if (AFormat == vfGIF) {
        const QString Gifsicle = FindProgram(QStringLiteral("gifsicle"));
        if (Gifsicle.isEmpty()) {
            // The GIF is valid as it is, only larger: made, with a word for the user.
            const QString Missing = ProgramMissing(QStringLiteral("gifsicle"));
            ZRLog(QStringLiteral("TVideo.MakeVideo: the GIF is left unoptimised: ") + Missing);
            TLockGuard Guard(*this);
            FLastWarning = Missing;
        } else {
            TProcessRequest Optimise;
            Optimise.Program = Gifsicle;
            Optimise.Arguments = {QStringLiteral("-O3"), QStringLiteral("-w"), QStringLiteral("-b"),
                                  AFileName};
            Optimise.WorkingFolder = QFileInfo(AFileName).absolutePath();
            if (const TProcessResult Done = Runner.Run(Optimise); !Done.Succeeded())
                return Fail(ProgramFailed(QStringLiteral("gifsicle"),
                                          QStringLiteral("status %1: %2")
                                              .arg(Done.ExitCode)
                                              .arg(QString::fromLocal8Bit(Done.Errors).trimmed())));
        }
    }
    TLockGuard Guard(*this);
    FLastError.clear();
    return true;
}

void TVideo::SetKeepFolder(bool AValue) {
    TLockGuard Guard(*this);
    FKeepFolder = AValue;
}

QString TVideo::LastError() const {
    TLockGuard Guard(*this);
    return FLastError;
}

QString TVideo::LastWarning() const {
    TLockGuard Guard(*this);
    return FLastWarning;
}

std::optional<TFrameRecord> TVideo::ReadRecord(const QString& ADataFile, qint64 AStartPos) {
    std::lock_guard Reading(FReadLock);
    QFile* Stream = nullptr;
    {
        TLockGuard Guard(*this);
        for (TOpenFile& File : FDataFiles)
            if (File.Name == ADataFile) {
                if (!File.Stream) {
                    auto Opened = std::make_unique<QFile>(ADataFile);
                    if (!Opened->open(QIODevice::ReadOnly))
                        return std::nullopt;
                    File.Stream = std::move(Opened);
                }
                Stream = File.Stream.get();
            }
    }
    if (!Stream)
        return std::nullopt;
    auto Record = ReadFrameRecord(*Stream, AStartPos, GetWidth(), GetHeight());
    if (!Record)
        ZRLog(QStringLiteral("TVideo: no readable frame record at %1 in %2").arg(AStartPos).arg(ADataFile));
    return Record;
}

void TVideo::Prepare(int AStart, int AEnd, bool AMouse, bool ACursor, bool AKeys) {
    const auto Frames = Items();
    for (const auto& Frame : Frames) {
        const QString FileName = Frame->FileName();
        if (FileName.isEmpty())
            continue;
        const QFileInfo Info(FileName);
        const QString Png = Info.path() + QLatin1Char('/') + Info.completeBaseName() + QStringLiteral(".png");
        if (QFileInfo::exists(Png))
            QFile::remove(Png);
    }
    for (int I = AStart; I <= AEnd && I < int(Frames.size()); ++I) {
        try {
            const QImage Picture = Frames[std::size_t(I)]->MakeFrameBmp(AMouse, ACursor, AKeys);
            if (!Picture.isNull())
                Picture.save(FFolder + QStringLiteral("%1.png").arg(I - AStart, 10, 10, QLatin1Char('0')),
                             "PNG");
        } catch (const std::exception& Error) {
            ZRLogException(Error, QStringLiteral(" TVideo.Prepare "));
        }
    }
}

QStringList TVideo::DataFiles() const {
    TLockGuard Guard(*this);
    QStringList Names;
    for (const TOpenFile& File : FDataFiles)
        Names << File.Name;
    return Names;
}

QStringList TVideo::AudioFiles() const {
    TLockGuard Guard(*this);
    return FAudioFiles;
}

QString TVideo::GetFolder() const {
    TLockGuard Guard(*this);
    return FFolder;
}
float TVideo::GetFPS() const {
    TLockGuard Guard(*this);
    return FFPS;
}
int TVideo::GetWidth() const {
    TLockGuard Guard(*this);
    return FWidth;
}
int TVideo::GetHeight() const {
    TLockGuard Guard(*this);
    return FHeight;
}
int TVideo::GetPosStart() const {
    TLockGuard Guard(*this);
    return FPosStart;
}
void TVideo::SetPosStart(int AValue) {
    TLockGuard Guard(*this);
    FPosStart = AValue;
}
int TVideo::GetPosEnd() const {
    TLockGuard Guard(*this);
    return FPosEnd;
}
void TVideo::SetPosEnd(int AValue) {
    TLockGuard Guard(*this);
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
    TLockGuard Guard(*this);
    return FAccelerate;
}
void TVideo::SetAccelerate(float AValue) {
    TLockGuard Guard(*this);
    FAccelerate = AValue;
    if (AValue != 1.0f)
        FWithAudio = false;
}
bool TVideo::GetShowCursor() const {
    TLockGuard Guard(*this);
    return FShowCursor;
}
void TVideo::SetShowCursor(bool AValue) {
    TLockGuard Guard(*this);
    FShowCursor = AValue;
}
bool TVideo::GetShowKeys() const {
    TLockGuard Guard(*this);
    return FShowKeys;
}
void TVideo::SetShowKeys(bool AValue) {
    TLockGuard Guard(*this);
    FShowKeys = AValue;
}
bool TVideo::GetShowMouse() const {
    TLockGuard Guard(*this);
    return FShowMouse;
}
void TVideo::SetShowMouse(bool AValue) {
    TLockGuard Guard(*this);
    FShowMouse = AValue;
}
bool TVideo::GetWithAudio() const {
    TLockGuard Guard(*this);
    return FWithAudio;
}
void TVideo::SetWithAudio(bool AValue) {
    TLockGuard Guard(*this);
    FWithAudio = AValue;
}

} // namespace pxh
