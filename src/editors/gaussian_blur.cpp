// Separable Gaussian blur: one row pass, one column pass, float accumulation, clamped edges.
#include "editors/gaussian_blur.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

namespace pxh {

double BlurSigma(double AAmount, double AScale) {
    // Chosen so that after the two passes (sigma 12, then 4.8 at scale 1) text of 40 pixels, the largest
    // annotation size, is no longer readable; scaled displays carry larger text.
    return 8.0 * AAmount * AScale;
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

namespace {

std::atomic<std::size_t> GBlurBufferLimit{std::size_t(1) << 30};

} // namespace

std::size_t BlurBufferLimit() {
    return GBlurBufferLimit.load();
}

void SetBlurBufferLimit(std::size_t ABytes) {
    GBlurBufferLimit.store(ABytes);
}

void GaussianBlur(QImage& AImage, const QRect& ARect, double ASigma, int ARadius) {
    const QRect area = ARect.intersected(AImage.rect());
    if (area.isEmpty()) {
        return;
    }
    if (std::size_t(area.width()) * std::size_t(area.height()) * 4 * sizeof(float) > BlurBufferLimit()) {
        throw std::bad_alloc();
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
        // The kernel is symmetric: pixels at -k and +k are added before one multiplication.
        float* out = &rows[std::size_t(y) * std::size_t(w) * 4];
        const float w0 = kernel[std::size_t(r)];
        for (int x = 0; x < w; ++x) {
            const float* centre = &line[std::size_t(x + r) * 4];
            float acc[4] = {w0 * centre[0], w0 * centre[1], w0 * centre[2], w0 * centre[3]};
            for (int k = 1; k <= r; ++k) {
                const float wk = kernel[std::size_t(r + k)];
                const float* before = centre - k * 4;
                const float* after = centre + k * 4;
                for (int c = 0; c < 4; ++c) {
                    acc[c] += wk * (before[c] + after[c]);
                }
            }
            std::copy(acc, acc + 4, out + std::size_t(x) * 4);
        }
    }

    // Then columns, a whole row of output at a time so that memory is read in order.
    std::vector<float> acc(std::size_t(w) * 4);
    const std::size_t rowFloats = std::size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        const float* centre = &rows[std::size_t(y) * rowFloats];
        const float w0 = kernel[std::size_t(r)];
        for (std::size_t i = 0; i < rowFloats; ++i) {
            acc[i] = w0 * centre[i];
        }
        for (int k = 1; k <= r; ++k) {
            const float wk = kernel[std::size_t(r + k)];
            const float* above = &rows[std::size_t(std::max(y - k, 0)) * rowFloats];
            const float* below = &rows[std::size_t(std::min(y + k, h - 1)) * rowFloats];
            for (std::size_t i = 0; i < rowFloats; ++i) {
                acc[i] += wk * (above[i] + below[i]);
            }
        }
        auto* dst = reinterpret_cast<QRgb*>(AImage.scanLine(area.top() + y)) + area.left();
        for (int x = 0; x < w; ++x) {
            const float* a = &acc[std::size_t(x) * 4];
            auto channel = [](float AV) { return std::clamp(int(AV + 0.5f), 0, 255); };
            dst[x] = qRgba(channel(a[2]), channel(a[1]), channel(a[0]), 255);
        }
    }
}

} // namespace pxh
