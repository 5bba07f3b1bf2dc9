// QR codes of links drawn with libqrencode, for replies that carry no QR picture of their own.
#pragma once

#include <QImage>
#include <QString>

namespace pxh {

// Black modules on white with the standard quiet zone of four modules, each module AModule pixels
// square, so the picture stays sharp; null for a text that cannot be encoded.
QImage MakeQRCode(const QString& AText, int AModule = 4);
// The number of modules across the code of AText, quiet zone included (0 when it cannot be encoded).
int QRCodeModules(const QString& AText);

} // namespace pxh
