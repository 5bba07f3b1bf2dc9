// The image edit form's decisions without a window.
#include "ui/edit_image_logic.h"

#include "editors/kind_registry.h"

#include <algorithm>
#include <cmath>

namespace pxh {

// Looks up a list position in FormatNumberByPosition: position 3 gives format number 4. Any
// position outside the table, such as the -1 of an empty list, gives 0 (automatic).
int FormatNumberAt(int APosition) {
    return APosition >= 0 && APosition < int(FormatNumberByPosition.size())
               ? FormatNumberByPosition[std::size_t(APosition)]
               : 0;
}

int FormatPositionOf(int ANumber) {
    // This is the reverse lookup, so format number 4 is found at position 3. A number with no
    // entry falls back to position 0.
    const auto* found = std::find(FormatNumberByPosition.begin(), FormatNumberByPosition.end(), ANumber);
    return found == FormatNumberByPosition.end() ? 0 : int(found - FormatNumberByPosition.begin());
}

QString FormatEntryText(int APosition, const QString& AAutomatic) {
    // ASCII capitals: a Turkish locale still shows "TIFF" and "GIF".
    static const char* const names[] = {"", "PNG", "JPEG", "BMP", "GIF", "TIFF"};
    // Position 0, a negative position or one past the table all show the caller's automatic text.
    if (APosition <= 0 || APosition >= int(std::size(names)))
        return AAutomatic;
    return QLatin1String(names[APosition]);
}

QValidator::State TResizeSideValidator::validate(QString& AInput, int&) const {
    if (AInput.isEmpty() || AInput == QLatin1String("%"))
        return Intermediate;
    QString digits = AInput;
    if (digits.endsWith('%'))
        digits.chop(1);
    // An optional trailing "%" is stripped first, then at most four digits are allowed. "12%" is
    // Acceptable, "0" is Intermediate, and both "12a" and "12345" are Invalid.
    if (digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar AC) { return AC >= '0' && AC <= '9'; }))
        return Invalid;
    return digits.toInt() > 0 ? Acceptable : Intermediate;
}

bool CloseNeedsConfirmation(const TCloseState& AState) {
    // A user close of unkept work asks first if there is history to lose or if CanClose has
    // dropped.
    return !AState.WorkKept && AState.UserClose && (!AState.CanClose || AState.HasHistory);
}

QString ColorGlyphName(TGraphic AKind, bool APressed, int ASize, QRgb AColor) {
    const TKindInfo* info = KindInfo(AKind);
    QString base = QStringLiteral("CP_BTN_Pen");
    if (info != nullptr && info->ColorGlyph != nullptr) {
        // A channel sum of 501 or more counts as light: white sums to 765 and takes the on-light
        // glyph when the kind has one.
        const bool light = qRed(AColor) + qGreen(AColor) + qBlue(AColor) >= 501;
        base = QLatin1String(light && info->ColorGlyphOnLight != nullptr ? info->ColorGlyphOnLight
                                                                         : info->ColorGlyph);
    }
    if (APressed)
        base += QStringLiteral("Down");
    // The size is clamped to 1..3, so size 5 with the button pressed ends in "DOWN3".
    return (base + QString::number(std::clamp(ASize, 1, 3))).toUpper();
}

int PaletteIndexOf(QRgb AColor) {
    const auto* found = std::find(PaletteColors.begin(), PaletteColors.end(), AColor);
    // The match is exact, including alpha, so a half-transparent black gives -1.
    return found == PaletteColors.end() ? -1 : int(found - PaletteColors.begin());
}

int RestoredToolSize(int AStored) {
    return AStored == 2 || AStored == 3 ? AStored : 1;
}

bool HasColorAndSize(TGraphic AKind) {
    const TKindInfo* info = KindInfo(AKind);
    return info != nullptr && info->ColorGlyph != nullptr;
}

TGraphic RestoredTool(int AStored) {
    // The drawing tools come back; a stored selection, crop or resize, or a number no tool has, does not.
    const bool drawing = AStored >= 0 && AStored <= 0xFF && HasColorAndSize(TGraphic(AStored));
    return drawing ? TGraphic(AStored) : gtNone;
}

} // namespace pxh
