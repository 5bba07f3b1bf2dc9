// Writing and the checked reading of frame data records.
#include "video/frame_record.h"

#include <algorithm>

namespace pxh {

namespace {

// Frames' own pictures never exceed this beyond the pixels: headers of BMP, PNG overhead.
constexpr qint64 RecordMargin = 64 * 1024;
// Writes and reads one frame record: an 8-byte little-endian picture length, the picture, a flag
// byte, then, when the flag is 1, an 8-byte cursor length and the cursor. The head and tail are
// built apart so a writer can put the picture between them without copying it. ReadFrameRecord
// seeks to a start position and checks each length before reading, returning no record rather than
// a partial one.
constexpr qint64 MaxCursorBytes = 4 * 1024 * 1024;

} // namespace

namespace {

// Least significant byte first, as getInt64 reads it back: 300 is written as 2C 01 then six zero
// bytes.
void AppendInt64(QByteArray& AOut, qint64 AValue) {
    for (int i = 0; i < 8; ++i)
        AOut.append(char((quint64(AValue) >> (8 * i)) & 0xFF));
}

} // namespace

QByteArray FrameRecordHead(qint64 APictureSize) {
    QByteArray out;
    AppendInt64(out, APictureSize);
    return out;
}

QByteArray FrameRecordTail(const QByteArray& ACursor) {
    QByteArray out(1, char(ACursor.isEmpty() ? 0 : 1));
    if (!ACursor.isEmpty()) {
        AppendInt64(out, ACursor.size());
        out.append(ACursor);
    }
    return out;
}

QByteArray EncodeFrameRecord(const TFrameRecord& ARecord) {
    return FrameRecordHead(ARecord.Picture.size()) + ARecord.Picture + FrameRecordTail(ARecord.Cursor);
}

std::optional<TFrameRecord> ReadFrameRecord(QFile& AFile, qint64 AStartPos, int AWidth, int AHeight) {
    const qint64 size = AFile.size();
    if (AStartPos < 0 || AStartPos > size || !AFile.seek(AStartPos))
        return std::nullopt;
    auto getInt64 = [&AFile](qint64& AValue) {
        unsigned char bytes[8];
        if (AFile.read(reinterpret_cast<char*>(bytes), 8) != 8)
            return false;
        quint64 value = 0;
        for (int i = 7; i >= 0; --i)
            value = (value << 8) | bytes[i];
        AValue = qint64(value);
        return true;
    };
    // 54 header bytes plus 4 per pixel plus the margin: 1920×1080 gives 8359990. A negative side
    // counts as zero.
    const qint64 maxPicture = 54 + 4 * qint64(std::max(AWidth, 0)) * std::max(AHeight, 0) + RecordMargin;
    qint64 n1 = 0;
    // A zero length, or one beyond the bytes left after the field, marks a torn record.
    if (!getInt64(n1) || n1 <= 0 || n1 > size - AFile.pos() || n1 > maxPicture)
        return std::nullopt;
    TFrameRecord record;
    record.Picture = AFile.read(n1);
    char flag = 0;
    if (record.Picture.size() != n1 || !AFile.getChar(&flag) || (flag != 0 && flag != 1))
        return std::nullopt;
    if (flag == 1) {
        qint64 n2 = 0;
        if (!getInt64(n2) || n2 <= 0 || n2 > size - AFile.pos() || n2 > MaxCursorBytes)
            return std::nullopt;
        record.Cursor = AFile.read(n2);
        if (record.Cursor.size() != n2)
            return std::nullopt;
    }
    return record;
}

} // namespace pxh
