// The covering scaled copy of a picture.
#include "base/scaled_copy.h"

#include <algorithm>
#include <cmath>

namespace pxh {

QImage CoverScaledCopy(const QImage& APicture, int AW, int AH) {
    if (APicture.isNull() || (AW >= APicture.width() && AH >= APicture.height()))
        return APicture.copy();
    const double Scale = std::max(double(AW) / APicture.width(), double(AH) / APicture.height());
    const int Width = std::max(1, static_cast<int>(std::trunc(Scale * APicture.width())));
    const int Height = std::max(1, static_cast<int>(std::trunc(Scale * APicture.height())));
    return APicture.scaled(Width, Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace pxh
