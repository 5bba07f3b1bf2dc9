// QR code pictures from libqrencode.
#include "widgets/qr_code.h"

#include <memory>
#include <qrencode.h>

namespace pxh {
namespace {

// Width in modules of the white border added on each side of the symbol.
constexpr int QuietZone = 4;

// Lets the unique_ptr release the library's code with the library's own free function.
struct TQRFree {
    void operator()(QRcode* ACode) const { QRcode_free(ACode); }
};
using TQRPtr = std::unique_ptr<QRcode, TQRFree>;

TQRPtr Encode(const QString& AText) {
    const QByteArray utf8 = AText.toUtf8();
    if (utf8.isEmpty())
        return {};
    // Version 0 lets the library choose the smallest symbol that fits. A null result gives an
    // empty pointer, as empty text does.
    return TQRPtr(QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M));
}

} // namespace

int QRCodeModules(const QString& AText) {
    const TQRPtr code = Encode(AText);
    // A 21-module symbol gives 21 + 2 × 4 = 29.
    return code ? code->width + 2 * QuietZone : 0;
}

QImage MakeQRCode(const QString& AText, int AModule) {
    const TQRPtr code = Encode(AText);
    if (!code || AModule < 1)
        return {};
    // With 21 modules and AModule 4: (21 + 8) × 4 = 116 pixels per side.
    const int side = (code->width + 2 * QuietZone) * AModule;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb black = qRgb(0, 0, 0);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // Only bit 0 of each byte marks a dark module in libqrencode's data.
            if (!(code->data[y * code->width + x] & 1))
                continue;
            for (int dy = 0; dy < AModule; ++dy) {
                // Each dark module fills AModule rows of AModule pixels, shifted by the quiet
                // zone; in RGB32 each scan line is a run of QRgb.
                auto* line = reinterpret_cast<QRgb*>(image.scanLine((y + QuietZone) * AModule + dy));
                std::fill_n(line + (x + QuietZone) * AModule, AModule, black);
            }
        }
    return image;
}

} // namespace pxh
