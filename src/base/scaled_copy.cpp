// The covering scaled copy of a picture.
#include "base/scaled_copy.h"

#include <algorithm>
#include <cmath>

namespace pxh {

QImage CoverScaledCopy(const QImage& APicture, int AW, int AH) {
    if (APicture.isNull() || (AW >= APicture.width() && AH >= APicture.height()))
        return APicture.copy();
    const double scale = std::max(double(AW) / APicture.width(), double(AH) / APicture.height());
    const int width = std::max(1, static_cast<int>(std::trunc(scale * APicture.width())));
    const int height = std::max(1, static_cast<int>(std::trunc(scale * APicture.height())));
    return APicture.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace pxh
