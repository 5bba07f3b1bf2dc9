// The image edit form's decisions without a window.
#include "ui/edit_image_logic.h"

#include <algorithm>
#include <cmath>

namespace pxh {

int FormatNumberAt(int APosition) {
    return APosition >= 0 && APosition < int(FormatNumberByPosition.size())
               ? FormatNumberByPosition[std::size_t(APosition)]
               : 0;
}

int FormatPositionOf(int ANumber) {
    const auto* found = std::find(FormatNumberByPosition.begin(), FormatNumberByPosition.end(), ANumber);
    return found == FormatNumberByPosition.end() ? 0 : int(found - FormatNumberByPosition.begin());
}

QString FormatEntryText(int APosition, const QString& AAutomatic) {
    // ASCII capitals: a Turkish locale still shows "TIFF" and "GIF".
    static const char* const names[] = {"", "PNG", "JPEG", "BMP", "GIF", "TIFF"};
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
    if (digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar AC) { return AC >= '0' && AC <= '9'; }))
        return Invalid;
    return digits.toInt() > 0 ? Acceptable : Intermediate;
}

bool CloseNeedsConfirmation(const TCloseState& AState) {
    return !AState.WorkKept && AState.UserClose && (!AState.CanClose || AState.HasHistory);
}

QString ColorGlyphName(TGraphic AKind, bool APressed, int ASize, QRgb AColor) {
    QString base;
    switch (AKind) {
    case gtLine:
    case gtMarker:
        base = QStringLiteral("CP_BTN_Line");
        break;
    case gtArrow:
        base = QStringLiteral("CP_BTN_Arrow");
        break;
    case gtRectangle:
        base = QStringLiteral("CP_BTN_Rect");
        break;
    case gtEllipse:
        base = QStringLiteral("CP_BTN_Ellipse");
        break;
    case gtTextBalloon:
        base = qRed(AColor) + qGreen(AColor) + qBlue(AColor) < 501 ? QStringLiteral("CP_BTN_Comment")
                                                                   : QStringLiteral("CP_BTN_CommentWhite");
        break;
    case gtText:
        base = QStringLiteral("CP_BTN_Text");
        break;
    default:
        base = QStringLiteral("CP_BTN_Pen");
        break;
    }
    if (APressed)
        base += QStringLiteral("Down");
    return (base + QString::number(std::clamp(ASize, 1, 3))).toUpper();
}

int PaletteIndexOf(QRgb AColor) {
    const auto* found = std::find(PaletteColors.begin(), PaletteColors.end(), AColor);
    return found == PaletteColors.end() ? -1 : int(found - PaletteColors.begin());
}

int RestoredToolSize(int AStored) {
    return AStored == 2 || AStored == 3 ? AStored : 1;
}

bool HasColorAndSize(TGraphic AKind) {
    switch (AKind) {
    case gtLine:
    case gtArrow:
    case gtPen:
    case gtRectangle:
    case gtEllipse:
    case gtTextBalloon:
    case gtMarker:
    case gtText:
    case gtNumber:
        return true;
    default:
        return false;
    }
}

TGraphic RestoredTool(int AStored) {
    // The drawing tools come back; a stored selection, crop or resize, or a number no tool has, does not.
    const bool drawing = AStored >= 0 && AStored <= 0xFF && HasColorAndSize(TGraphic(AStored));
    return drawing ? TGraphic(AStored) : gtNone;
}

} // namespace pxh
