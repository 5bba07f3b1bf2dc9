// A frame's fields under its lock; the composing of its picture is in frame_compose.cpp.
#include "video/video_frame.h"

#include "base/logger.h"

#include <QFile>
#include <QFileInfo>

namespace pxh {

// FCursorPos is where the cursor picture's top-left lands, in frame pixels: pointer minus hot
// spot, scaled by AZoom, then rounded. For example, pointer (10.4, 20), hot spot (2, 3) and zoom
// 2.0 give (16.8, 34), which rounds to (17, 34). FMousePos keeps the scaled pointer itself,
// unrounded and without the hot spot.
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
    // The picture file named by FFileName belongs to the frame and is removed with it; an empty
    // name or a file already gone is left alone.
    if (!FFileName.isEmpty() && QFileInfo::exists(FFileName))
        QFile::remove(FFileName);
}

void TVideoFrame::SetDataFile(const QString& AFileName, qint64 AStartPos) {
    TLockGuard guard(*this);
    FDataFileName = AFileName;
    FDataStartPos = AStartPos;
}

std::uint32_t TVideoFrame::GetTimeCreate() const {
    TLockGuard guard(*this);
    return FTimeCreate;
}

QPoint TVideoFrame::GetCursorPos() const {
    TLockGuard guard(*this);
    return FCursorPos;
}

QString TVideoFrame::FileName() const {
    TLockGuard guard(*this);
    return FFileName;
}

void TVideoFrame::SetFileName(const QString& AValue) {
    TLockGuard guard(*this);
    FFileName = AValue;
}

QString TVideoFrame::DataFileName() const {
    TLockGuard guard(*this);
    return FDataFileName;
}

qint64 TVideoFrame::DataStartPos() const {
    TLockGuard guard(*this);
    return FDataStartPos;
}

QPointF TVideoFrame::MousePos() const {
    TLockGuard guard(*this);
    return FMousePos;
}

// A frame without a record (empty data file name or start position -1) never composes like another
// frame, not even an identical one. So callers can only share pictures between frames that read
// the same record.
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
    TLockGuard guard(*this);
    // Only the low 8 bits of ACode pick the entry, so any code stays inside the 256 states: 0x141
    // reads entry 0x41, and -1 reads entry 255.
    return FKeyStates[std::size_t(ACode) & 0xFF];
}

} // namespace pxh
