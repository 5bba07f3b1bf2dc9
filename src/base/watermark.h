// The program's watermark on pictures a guest keeps: drawn here, below every tier that uses it, so the
// network tier saves a guest's local copy without asking a higher one.
#pragma once

#include <QImage>
#include <QString>

namespace pxh {

// The watermark, opaque, in the bottom-right corner of APicture at its natural size; a null picture is
// left alone.
void DrawWatermark(QImage& APicture);

// The guest's local copy of ASource with the watermark, in the format ATarget's extension names. False,
// and nothing written, when that names no picture format, ATarget exists, or ASource is no picture.
bool SaveWatermarkedCopy(const QString& ASource, const QString& ATarget);

} // namespace pxh
