// The image edit form's decisions without a window: picture formats, the resize side validator, the close
// query, the colour button's picture and the restored tool.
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

// Refuses what ParseSideText can never accept; a lone "%" or an empty text is still being typed.
class TResizeSideValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& AInput, int& APos) const override;
};

// Whether closing must ask first: only when the user closes (Escape, the close button, the window
// manager) work that was neither sent, copied, saved nor printed, once something was drawn, the picture
// resized or the quiet period over. The program closing a form never asks.
struct TCloseState {
    bool WorkKept = false;
    bool UserClose = false;
    bool CanClose = true;
    bool HasHistory = false;
};
bool CloseNeedsConfirmation(const TCloseState& AState);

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
