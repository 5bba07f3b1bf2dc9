// The output formats' words.
#include "video/video_format.h"

namespace pxh {

namespace {

// Indexed by the TVideoFormat number, so the order must stay that of the enum: entry 2 is "gif",
// vfGIF.
const char* const FormatWords[] = {"mp4", "mov", "gif", "mkv", "flv"};

} // namespace

QString VideoFormatWord(int AFormat) {
    if (AFormat < 0 || AFormat > 4)
        return {};
    return QString::fromLatin1(FormatWords[AFormat]);
}

// Matches case-insensitively, so "MKV" gives 3; an empty or unknown word gives -1.
int VideoFormatFromWord(const QString& AWord) {
    for (int i = 0; i < 5; ++i)
        if (AWord.compare(QLatin1String(FormatWords[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

} // namespace pxh
