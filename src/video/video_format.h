// The output formats a video is encoded to, by number and by the word the command line and the script use.
#pragma once

#include <QString>

namespace pxh {

// Output formats, numbered as the encoding operations pass them.
enum TVideoFormat : int { vfMP4 = 0, vfMOV = 1, vfGIF = 2, vfMKV = 3, vfFLV = 4 };
// "mp4" ... "flv"; empty for a number outside 0..4.
QString VideoFormatWord(int AFormat);
// The format of a word ("mp4", "MOV" ...), or -1.
int VideoFormatFromWord(const QString& AWord);

} // namespace pxh
