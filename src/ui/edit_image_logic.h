// The image edit form's decisions without a window: picture formats, the resize callout, the close query,
// the proposed file name, the print placement, the colour button's picture and the restored tool.
#pragma once

#include "editors/graphic_obj.h"

#include <QRectF>
#include <QSize>
#include <QString>
#include <QValidator>
#include <array>
#include <cstdint>
#include <optional>

class QDateTime;

namespace pxh {

// Format list positions and the format numbers they stand for (automatic, PNG, JPEG, BMP, GIF, TIFF).
inline constexpr std::array<int, 6> FormatNumberByPosition{0, 1, 2, 4, 3, 5};
int FormatNumberAt(int APosition);
// The position showing a format number; 0 (automatic) for a number with no entry.
int FormatPositionOf(int ANumber);
// The entry's text: AAutomatic for position 0, else the format's name in ASCII capitals.
QString FormatEntryText(int APosition, const QString& AAutomatic);

// The largest side and pixel count a resized or opened picture may have.
inline constexpr int MaxPictureSide = 32767;
inline constexpr std::int64_t DefaultMaxPicturePixels = 256LL * 1024 * 1024;

// One side as typed: 1–4 digits, optionally followed by "%" (a share of APictureSide). None for
// anything else, for zero and for a percentage that gives less than one pixel.
std::optional<int> ParseResizeSide(const QString& AText, int APictureSide);
// Refuses what ParseResizeSide can never accept; a lone "%" or an empty text is still being typed.
class TResizeSideValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& AInput, int& APos) const override;
};

// The scale the slider's position stands for: 0 → 25 %, 125 → 150 %, 150 → 200 %, 175 → 400 %.
int SliderPercent(int APosition);
// The slider position for a scale: the inverse of the ticks, linear between them; at least 15.
int SliderPositionOf(double APercent);
// The size asked for, each side held to AMaxSide (proportionally when AKeepRatio) and the whole to
// AMaxPixels (both sides reduced in proportion). Invalid when a side is below 1.
QSize LimitResize(QSize AAsked, bool AKeepRatio, int AMaxSide = MaxPictureSide,
                  std::int64_t AMaxPixels = DefaultMaxPicturePixels);
// The other side kept in proportion to APicture.
int ProportionalHeight(int AWidth, QSize APicture);
int ProportionalWidth(int AHeight, QSize APicture);

// Whether closing must ask first: only Escape on work that was neither sent, copied, saved nor printed,
// once something was drawn, the picture resized or the quiet period over.
struct TCloseState {
    bool WorkKept = false;
    bool EscPressed = false;
    bool CanClose = true;
    bool HasHistory = false;
};
bool CloseNeedsConfirmation(const TCloseState& AState);

// The proposed file name without extension: the caption and the time, or "Pixhoard_" and the time when
// the caption cannot be a file name; the caption is shortened so the name fits 255 bytes with an extension.
QString ProposedSaveName(const QString& ACaption, const QDateTime& ATime);

// Where a picture goes on the page: its size at the printer's resolution (AScale: printer dpi / screen dpi),
// centred, shrunk in proportion when larger than APage. Empty for a picture with no pixels.
QRectF PrintTarget(QSize APicture, QSizeF AScale, const QRectF& APage);
// Whether the picture at that scale is wider, in proportion, than the page.
bool PrintLandscape(QSize APicture, QSizeF AScale, QSizeF APortraitPage);

// The colour button's picture: base + "Down" while pressed + the size digit, upper case.
QString ColorGlyphName(TGraphic AKind, bool APressed, int ASize, QRgb AColor);

// The palette colours in button order, and the position of a colour (-1: not one of them).
inline constexpr std::array<QRgb, 6> PaletteColors{0xFF000000, 0xFFFFFFFF, 0xFF4A86E8,
                                                   0xFF1B7100, 0xFFFF7800, 0xFFD60808};
int PaletteIndexOf(QRgb AColor);
// A stored size of 2 or 3, else 1.
int RestoredToolSize(int AStored);
// A stored tool the tool bar offers, else selection mode.
TGraphic RestoredTool(int AStored);
// Whether the colour and size button is offered for a tool or a selected object's kind.
bool HasColorAndSize(TGraphic AKind);

} // namespace pxh
