// Separable Gaussian blur: one row pass, one column pass, float accumulation, clamped edges.
#include "editors/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pxh {

double BlurSigma(double AAmount, double AScale) {
    // Chosen so that after the two passes text of the largest annotation size is no longer readable.
    return 4.0 * AAmount * AScale;
}

int BlurRadius(double ASigma) {
    return std::max(1, int(std::ceil(3 * ASigma)));
}

namespace {

std::vector<float> Kernel(double ASigma, int ARadius) {
    std::vector<float> weights(std::size_t(2 * ARadius + 1));
    double sum = 0;
    for (int i = -ARadius; i <= ARadius; ++i) {
        const double w = ASigma > 0 ? std::exp(-(i * i) / (2 * ASigma * ASigma)) : (i == 0 ? 1.0 : 0.0);
        weights[std::size_t(i + ARadius)] = float(w);
        sum += w;
    }
    for (float& w : weights) {
        w = float(w / sum);
    }
    return weights;
}

} // namespace

void GaussianBlur(QImage& AImage, const QRect& ARect, double ASigma, int ARadius) {
    const QRect area = ARect.intersected(AImage.rect());
    if (area.isEmpty()) {
        return;
    }
    const QImage::Format format = AImage.format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32 &&
        format != QImage::Format_ARGB32_Premultiplied) {
        AImage.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    const int w = area.width();
    const int h = area.height();
    const std::vector<float> kernel = Kernel(ASigma, ARadius);
    const int r = ARadius;

    // Rows first into a float buffer of 4 channels per pixel.
    std::vector<float> rows(std::size_t(w) * std::size_t(h) * 4);
    std::vector<float> line(std::size_t(w + 2 * r) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(AImage.constScanLine(area.top() + y)) + area.left();
        for (int x = -r; x < w + r; ++x) {
            const QRgb p = src[std::clamp(x, 0, w - 1)];
            float* d = &line[std::size_t(x + r) * 4];
            d[0] = float(qBlue(p));
            d[1] = float(qGreen(p));
            d[2] = float(qRed(p));
            d[3] = float(qAlpha(p));
        }
        float* out = &rows[std::size_t(y) * std::size_t(w) * 4];
        for (int x = 0; x < w; ++x) {
            float acc[4] = {0, 0, 0, 0};
            const float* in = &line[std::size_t(x) * 4];
            for (int k = 0; k <= 2 * r; ++k) {
                const float wk = kernel[std::size_t(k)];
                acc[0] += wk * in[k * 4 + 0];
                acc[1] += wk * in[k * 4 + 1];
                acc[2] += wk * in[k * 4 + 2];
                acc[3] += wk * in[k * 4 + 3];
            }
            std::copy(acc, acc + 4, out + std::size_t(x) * 4);
        }
    }

    // Then columns, a whole row of output at a time so that memory is read in order.
    std::vector<float> acc(std::size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (int k = -r; k <= r; ++k) {
            const float wk = kernel[std::size_t(k + r)];
            const float* in = &rows[std::size_t(std::clamp(y + k, 0, h - 1)) * std::size_t(w) * 4];
            for (std::size_t i = 0; i < acc.size(); ++i) {
                acc[i] += wk * in[i];
            }
        }
        auto* dst = reinterpret_cast<QRgb*>(AImage.scanLine(area.top() + y)) + area.left();
        for (int x = 0; x < w; ++x) {
            const float* a = &acc[std::size_t(x) * 4];
            auto channel = [](float v) { return std::clamp(int(v + 0.5f), 0, 255); };
            dst[x] = qRgba(channel(a[2]), channel(a[1]), channel(a[0]), 255);
        }
    }
}

} // namespace pxh
