// One record of a frame data file: the layout the recording writes and the checked reading back.
#pragma once

#include <QByteArray>
#include <QFile>
#include <optional>

namespace pxh {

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

} // namespace pxh
