// The video model: frames with their input events, the frame data records, composition and encoding.
#pragma once

#include "base/exception.h"
#include "base/interfaced_object_list.h"

#include <QFile>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

namespace pxh {

PXH_DECLARE_EXCEPTION(EVideo, EPixhoard);

class TVideo;

// Output formats, numbered as the encoding operations pass them.
enum TVideoFormat : int { vfMP4 = 0, vfMOV = 1, vfGIF = 2, vfMKV = 3, vfFLV = 4 };
// "mp4" ... "flv"; empty for a number outside 0..4.
QString VideoFormatWord(int AFormat);
// The format of a word ("mp4", "MOV" ...), or -1.
int VideoFormatFromWord(const QString& AWord);

// Input event messages as the recording form reports them.
enum THookMessage : std::uint32_t {
    hmKeyDown = 256,
    hmKeyUp = 257,
    hmSysKeyDown = 260,
    hmSysKeyUp = 261,
    hmLButtonDown = 513,
    hmRButtonDown = 516,
    hmMButtonDown = 519,
};

// Display states of FKeyStates.
enum TKeyState : std::uint8_t { ksNone = 0, ksDown = 1, ksHeld = 2, ksClick = 4, ksUp = 255 };
// Mouse buttons among the key codes.
constexpr int VkLButton = 1, VkRButton = 2, VkMButton = 4;

class THook : public TInterfacedObjectKVB {
public:
    THook(std::uint32_t AFireTime, QPointF AMousePos)
        : FFireTime(AFireTime)
        , FMousePos(AMousePos) {}
    std::uint32_t FFireTime;
    QPointF FMousePos;
};

class THookList : public TInterfacedObjectList<THook> {
public:
    // From the last hook back, the first one fired before ATime; none when there is none.
    TIntrusivePtr<THook> ForTime(std::uint32_t ATime) const;
};

// One record of a frame data file, as the recording writes it: [N1][picture][flag][N2][cursor].
struct TFrameRecord {
    QByteArray Picture;
    QByteArray Cursor; // empty: no cursor picture
};
QByteArray EncodeFrameRecord(const TFrameRecord& ARecord);
// The parts of the record around the picture, so that a writer need not copy the picture itself.
QByteArray FrameRecordHead(qint64 APictureSize);
QByteArray FrameRecordTail(const QByteArray& ACursor);
// Reads the record at AStartPos, checking every length against the file and sane limits for AWidth ×
// AHeight; none for a torn or damaged record.
std::optional<TFrameRecord> ReadFrameRecord(QFile& AFile, qint64 AStartPos, int AWidth, int AHeight);

class IVideoFrame : public virtual ILock {
public:
    virtual void SetDataFile(const QString& AFileName, qint64 AStartPos) = 0;
    virtual std::uint32_t GetTimeCreate() const = 0;
    virtual QPoint GetCursorPos() const = 0;
    // The composed frame; a null image when the frame has no readable picture.
    virtual QImage MakeFrameBmp(bool AMouse, bool ACursor, bool AKeys) = 0;
};
using IVideoFramePtr = TIntrusivePtr<IVideoFrame>;

class TVideoFrame : public TInterfacedObjectKVB, public virtual IVideoFrame {
public:
    // ACursorPos: pointer relative to the recorded rectangle; AHotSpot: the cursor picture's hot spot;
    // AZoom: frame pixels per position unit (the recording hands 1.0: it works in root pixels).
    TVideoFrame(TVideo* AList, std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot, double AZoom);
    ~TVideoFrame() override;

    void SetDataFile(const QString& AFileName, qint64 AStartPos) override;
    std::uint32_t GetTimeCreate() const override;
    QPoint GetCursorPos() const override;
    QImage MakeFrameBmp(bool AMouse, bool ACursor, bool AKeys) override;

    QString FileName() const;
    void SetFileName(const QString& AValue);
    QString DataFileName() const;
    qint64 DataStartPos() const;
    QPointF MousePos() const;
    std::uint8_t KeyState(int ACode) const;
    THookList& Hooks() { return *FHookList; }
    // Whether MakeFrameBmp gives the same picture for both frames, whatever it is asked to draw: the same
    // record, pointer, cursor place and key states. Both must have a record.
    bool ComposesLike(const TVideoFrame& AOther) const;

private:
    friend class TVideo;

    TVideo* FList;
    float FZoom;
    QPoint FCursorPos;
    QString FFileName;
    std::uint32_t FTimeCreate;
    QPointF FMousePos;
    std::array<std::uint8_t, 256> FKeyStates{};
    TIntrusivePtr<THookList> FHookList;
    QString FDataFileName;
    qint64 FDataStartPos = -1;
};
using TVideoFramePtr = TIntrusivePtr<TVideoFrame>;

// What encoding runs with (built under the video's lock, run without it).
struct TEncodeJob {
    QString Format; // the script's format word
    QString Rate;   // frames per second, "." decimals
    QString Frames; // folder + "%010d.bmp"
    QString Output;
    QString Audio;   // empty: no sound
    QString AudioAt; // start of the sound in seconds, "." decimals; empty: from its start
    QString Seconds; // with sound: the pictures' length, which the sound is fitted to (set by MakeVideo)
    QStringList Arguments() const { return {Format, Rate, Frames, Output, Audio, AudioAt, Seconds}; }
};

class IVideo : public virtual IObjectList, public virtual ILock {
public:
    virtual void AddDataFile(const QString& AFileName) = 0;
    virtual void AddAudioFile(const QString& AFileName) = 0;
    virtual IVideoFramePtr Add(std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot) = 0;
    virtual void FillFromGif(const QString& AFileName, bool AIsResName) = 0;
    virtual bool MakeVideo(int AFormat, const QString& AFileName) = 0;
    virtual void Normalize() = 0;
    virtual void RegisterHook(std::uint32_t AFireTime, QPointF AMousePos, std::uint32_t AMessage,
                              std::uint32_t ACode) = 0;
    virtual QString GetFolder() const = 0;
    virtual float GetFPS() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual int GetPosStart() const = 0;
    virtual void SetPosStart(int AValue) = 0;
    virtual int GetPosEnd() const = 0;
    virtual void SetPosEnd(int AValue) = 0;
    virtual void Prepare(int AStart, int AEnd, bool AMouse, bool ACursor, bool AKeys) = 0;
    virtual void CancelSave() = 0;
    virtual bool GetCancelled() const = 0;
    virtual IVideoFramePtr GetFrame(int AIndex) const = 0;
    virtual float GetAccelerate() const = 0;
    virtual void SetAccelerate(float AValue) = 0;
    virtual bool GetShowCursor() const = 0;
    virtual void SetShowCursor(bool AValue) = 0;
    virtual bool GetShowKeys() const = 0;
    virtual void SetShowKeys(bool AValue) = 0;
    virtual bool GetShowMouse() const = 0;
    virtual void SetShowMouse(bool AValue) = 0;
    virtual bool GetWithAudio() const = 0;
    virtual void SetWithAudio(bool AValue) = 0;
};
using IVideoPtr = TIntrusivePtr<IVideo>;

class TVideo : public TInterfacedObjectList<TVideoFrame>, public virtual IVideo {
public:
    TVideo(float AFPS, int AWidth, int AHeight, const QString& AFolder);
    ~TVideo() override;

    // A cleared video derives the display states of its next frames afresh.
    void Clear() override;
    int GetCount() const override { return Count(); }

    void AddDataFile(const QString& AFileName) override;
    void AddAudioFile(const QString& AFileName) override;
    IVideoFramePtr Add(std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot) override;
    // The recording's form of Add: positions already in frame pixels.
    TVideoFramePtr AddFrame(std::uint32_t ATimeCreate, QPointF ACursorPos, QPoint AHotSpot, double AZoom);
    // The GIF's images, each drawn over the ones before, become the frames, timed by their delays; their
    // records go to a frame data file in the video's folder. A missing file changes nothing.
    void FillFromGif(const QString& AFileName, bool AIsResName) override;
    bool MakeVideo(int AFormat, const QString& AFileName) override;
    void Normalize() override;
    void RegisterHook(std::uint32_t AFireTime, QPointF AMousePos, std::uint32_t AMessage,
                      std::uint32_t ACode) override;
    QString GetFolder() const override;
    float GetFPS() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    int GetPosStart() const override;
    void SetPosStart(int AValue) override;
    int GetPosEnd() const override;
    void SetPosEnd(int AValue) override;
    void Prepare(int AStart, int AEnd, bool AMouse, bool ACursor, bool AKeys) override;
    void CancelSave() override;
    bool GetCancelled() const override;
    IVideoFramePtr GetFrame(int AIndex) const override;
    float GetAccelerate() const override;
    void SetAccelerate(float AValue) override;
    bool GetShowCursor() const override;
    void SetShowCursor(bool AValue) override;
    bool GetShowKeys() const override;
    void SetShowKeys(bool AValue) override;
    bool GetShowMouse() const override;
    void SetShowMouse(bool AValue) override;
    bool GetWithAudio() const override;
    void SetWithAudio(bool AValue) override;

    QStringList DataFiles() const;
    QStringList AudioFiles() const;
    // The encoder's arguments for the whole frame set (Normalize first); none for an unknown format.
    std::optional<TEncodeJob> EncodeJob(int AFormat, const QString& AFileName);
    // Keeps the folder when the video goes (the frames could not be encoded and must not be lost).
    void SetKeepFolder(bool AValue);
    // Why the last MakeVideo failed, for the user; empty after a success.
    QString LastError() const;
    // What the user should know about a file the last MakeVideo did make (a GIF left unoptimised).
    QString LastWarning() const;
    // The frame pictures of a record, read under the video's reading lock.
    std::optional<TFrameRecord> ReadRecord(const QString& ADataFile, qint64 AStartPos);

    // Fixed for the whole program; tests point them elsewhere.
    static QString& ScriptFolder(); // where "MakeVideo.sh" is written; empty: the configuration's
    static QString& TempRoot();     // the folder a deletable recording folder lies in

private:
    void ProcessHooks();

    struct TOpenFile {
        QString Name;
        std::unique_ptr<QFile> Stream;
    };
    std::vector<TOpenFile> FDataFiles;
    QStringList FAudioFiles;
    float FAccelerate = 1.0f;
    std::atomic<bool> FCancelled{false};
    QString FFolder;
    float FFPS;
    int FHeight, FWidth;
    int FPosStart = 0, FPosEnd = 0;
    bool FShowCursor = true, FShowKeys = true, FShowMouse = true;
    bool FWithAudio = false;
    bool FHooksProcessed = false;
    bool FNormalized = false;
    bool FKeepFolder = false;
    QString FLastError;
    QString FLastWarning;
    std::mutex FReadLock;
};
using TVideoPtr = TIntrusivePtr<TVideo>;

// The frame picture format Pixhoard writes: a complete 32-bit BMP file, bottom-up, opaque.
QByteArray EncodeBmp32(const QImage& AImage);
// A prepared frame for the encoder: a 24-bit BMP, bottom-up. A quarter smaller than 32 bits, and the
// encoder's conversion to 4:2:0 from 24-bit pixels is the cheaper one.
QByteArray EncodeBmp24(const QImage& AImage);
// The fast PNG of a recorded frame: RGB, "up" filter, one libdeflate stream at a low level.
QByteArray EncodeFramePng(const QImage& AImage, int ALevel = 1);
// BMP, PNG or ICO through the direct path for our own BMP, Qt's decoder for the rest.
QImage DecodeFramePicture(const QByteArray& AData);

// The script that drives ffmpeg; written next to the configuration at every start.
QByteArray MakeVideoScript();
// Path of the written script; raises EVideo when it cannot be written.
QString EnsureMakeVideoScript(const QString& AFolder);

} // namespace pxh
