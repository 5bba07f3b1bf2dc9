// The scaled copy of a picture that covers a box: shared by the capture's bitmap services and the
// upload history's thumbnails.
#pragma once

#include <QImage>

namespace pxh {

// A copy of APicture; when it is larger than AW x AH in either direction, shrunk by
// s = max(AW / width, AH / height) to Trunc(s * width) x Trunc(s * height), so that it covers the box.
// A picture that fits the box is copied unscaled, never enlarged.
QImage CoverScaledCopy(const QImage& APicture, int AW, int AH);

} // namespace pxh
