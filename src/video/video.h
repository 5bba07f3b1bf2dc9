// The video model: the list of frames with its display settings, normalising and the encoder run.
#pragma once

#include "base/interfaced_object_list.h"
#include "video/encoder_script.h"
#include "video/frame_record.h"
#include "video/video_error.h"
#include "video/video_format.h"
#include "video/video_frame.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace pxh {

// Where a video's files outside its own folder go; the caller takes them from its configuration.
struct TVideoPlaces {
    // Where the encoder script is written; empty: the video's own folder.
    QString ScriptFolder;
    // The folder a deletable recording folder lies in directly; empty: every folder is kept. A recording
    // sets it to the folder it made its own in.
    QString TempRoot;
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
    // APlaces come from the caller's configuration: the video keeps no process-wide setting.
    TVideo(float AFPS, int AWidth, int AHeight, const QString& AFolder, TVideoPlaces APlaces);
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
    // MakeVideo that also ends the encoder when AStop answers true (polled while it runs).
    bool MakeVideo(int AFormat, const QString& AFileName, const std::function<bool()>& AStop);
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

    const TVideoPlaces& Places() const { return FPlaces; }

private:
    void ProcessHooks();

    struct TOpenFile {
        QString Name;
        std::unique_ptr<QFile> Stream;
    };
    const TVideoPlaces FPlaces;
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

} // namespace pxh
