// One frame of a video: its time, pointer and key states, where its picture record lies, and its composing.
#pragma once

#include "base/interfaced_object.h"
#include "video/input_hooks.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <array>
#include <cstdint>

namespace pxh {

class TVideo;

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

    TVideo* FList; // the video that holds this frame; cleared when the video lets it go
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

} // namespace pxh
