// The picture output's decisions without a window or a printer: the save dialog's filters, the proposed
// file name, the format a file name asks for, and where a printed picture lands on the page.
#pragma once

#include <QDateTime>
#include <QList>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>

namespace pxh {

// The save dialog's filters, in the order Png, Jpeg, Bitmap, GIF, Tiff, joined by ";;". Qt reads a
// filter's patterns from its last parentheses, separated by blanks, so each is built from its
// description and its pattern list rather than written out.
QString PictureSaveFilter();
// The entries of PictureSaveFilter() one by one.
QList<QString> PictureSaveFilters();
// The open dialog's filters: every picture kind first, then one per kind (ICO included).
QString PictureOpenFilter();

// What the save dialog starts with for picture format AFormat (0 automatic, 1 PNG, 2 JPEG, 3 GIF, 4 BMP,
// 5 TIFF): the filter entry to select and the suffix added to a name typed without one. Automatic and
// unknown numbers start on PNG.
struct TSaveDialogStart {
    QString NameFilter;
    QString DefaultSuffix;
};
TSaveDialogStart SaveDialogStart(int AFormat);

// The picture format number a file name asks for by its extension, without regard to case: .png 1,
// .jpg/.jpeg 2, .gif 3, .bmp 4, .tif/.tiff 5; -1 for any other extension or none.
int PictureFormatForPath(const QString& APath);

// The proposed file name, without extension: ACaption + "_" + the time as yyyy-MM-dd_hh_mm_ss when the
// caption is a portable file name (the same rule as the sent picture's local copy), else "Pixhoard_" +
// the time. A long caption is shortened so that the name with any picture extension fits a file name's
// 255 bytes.
QString DefaultSaveName(const QString& ACaption, const QDateTime& ATime = QDateTime::currentDateTime());
// The folder a save dialog opens in, with a trailing "/": the last one saved to, else the user's pictures
// folder (the home folder when there is none).
QString SaveFolder(const QString& ALastSavePath);
// Bytes of UTF-8 a file name may take, and the most the proposed name leaves for its extension.
constexpr int MaxFileNameBytes = 255;
constexpr int MaxPictureExtensionBytes = 5; // ".tiff"

// Printing. The picture is printed at its size on screen: AScale is the printer's dots per screen pixel
// on each axis (printer dpi / screen dpi).
QSizeF PrintSourceSize(const QSize& APicture, const QSizeF& AScale);
// Landscape when the source is relatively wider than the page taken upright (short side across).
bool PrintLandscape(const QSizeF& ASource, const QSizeF& APage);
// Where the picture goes inside the printable area APage (origin at its top-left corner): the source
// size centred when it fits, else the largest rectangle of the source's proportions that fits, centred.
// Empty when either size has a side that is not positive.
QRectF PrintDestination(const QSizeF& ASource, const QSizeF& APage);
// Of the resolutions a printer offers, the one nearest AWanted (the lower on a tie); AWanted when it
// offers none.
int NearestResolution(const QList<int>& ASupported, int AWanted = 1200);

} // namespace pxh
