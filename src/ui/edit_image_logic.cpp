// The image edit form's decisions without a window.
#include "ui/edit_image_logic.h"

#include "net/upload_operations.h"

#include <QDateTime>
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

std::optional<int> ParseResizeSide(const QString& AText, int APictureSide) {
    QString digits = AText;
    const bool percent = digits.endsWith('%');
    if (percent)
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar C) { return C >= '0' && C <= '9'; }))
        return std::nullopt;
    const int number = digits.toInt();
    const int side = percent ? int(std::lround(double(APictureSide) / 100.0 * number)) : number;
    if (side < 1)
        return std::nullopt;
    return side;
}

QValidator::State TResizeSideValidator::validate(QString& AInput, int&) const {
    if (AInput.isEmpty() || AInput == QLatin1String("%"))
        return Intermediate;
    QString digits = AInput;
    if (digits.endsWith('%'))
        digits.chop(1);
    if (digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](QChar C) { return C >= '0' && C <= '9'; }))
        return Invalid;
    return digits.toInt() > 0 ? Acceptable : Intermediate;
}

namespace {

// The ticks: slider position and the scale it stands for.
constexpr std::array<std::pair<int, int>, 8> Ticks{
    {{0, 25}, {25, 25}, {50, 50}, {75, 75}, {100, 100}, {125, 150}, {150, 200}, {175, 400}}};

} // namespace

int SliderPercent(int APosition) {
    switch (APosition) {
    case 0:
        return 25;
    case 125:
        return 150;
    case 150:
        return 200;
    case 175:
        return 400;
    default:
        return APosition;
    }
}

int SliderPositionOf(double APercent) {
    double position = APercent;
    if (APercent > 100) {
        position = 175;
        for (std::size_t i = 5; i < Ticks.size(); ++i) {
            const auto [p0, s0] = Ticks[i - 1];
            const auto [p1, s1] = Ticks[i];
            if (APercent <= s1) {
                position = p0 + (APercent - s0) * (p1 - p0) / double(s1 - s0);
                break;
            }
        }
    }
    return int(std::lround(std::clamp(position, 15.0, 175.0)));
}

int ProportionalHeight(int AWidth, QSize APicture) {
    return APicture.width() > 0 ? int(std::int64_t(APicture.height()) * AWidth / APicture.width()) : 0;
}

int ProportionalWidth(int AHeight, QSize APicture) {
    return APicture.height() > 0 ? int(std::int64_t(APicture.width()) * AHeight / APicture.height()) : 0;
}

QSize LimitResize(QSize AAsked, bool AKeepRatio, int AMaxSide, std::int64_t AMaxPixels) {
    double w = AAsked.width(), h = AAsked.height();
    if (w < 1 || h < 1)
        return {};
    if (AKeepRatio) {
        const double factor = std::min(1.0, double(AMaxSide) / std::max(w, h));
        w *= factor;
        h *= factor;
    } else {
        w = std::min(w, double(AMaxSide));
        h = std::min(h, double(AMaxSide));
    }
    if (w * h > double(AMaxPixels)) {
        const double factor = std::sqrt(double(AMaxPixels) / (w * h));
        w *= factor;
        h *= factor;
    }
    const QSize result(std::max(1, int(std::floor(w))), std::max(1, int(std::floor(h))));
    return result;
}

bool CloseNeedsConfirmation(const TCloseState& AState) {
    return !AState.WorkKept && AState.EscPressed && (!AState.CanClose || AState.HasHistory);
}

QString ProposedSaveName(const QString& ACaption, const QDateTime& ATime) {
    // Room for the longest extension (".tiff") within a file name's 255 bytes.
    constexpr int MaxBytes = 255 - 5;
    // An empty caption holds no character a file name refuses: the name is the time after "_".
    if (ACaption.isEmpty())
        return QLatin1Char('_') + ATime.toString(QStringLiteral("yyyy-MM-dd_hh_mm_ss"));
    QString caption = ACaption;
    QString name = TUploadImageOperation::CopyName(caption, ATime, QString());
    while (name.toUtf8().size() > MaxBytes && !caption.isEmpty()) {
        caption.chop(caption.size() > 1 && caption.back().isLowSurrogate() ? 2 : 1);
        name = TUploadImageOperation::CopyName(caption, ATime, QString());
    }
    return name;
}

QRectF PrintTarget(QSize APicture, QSizeF AScale, const QRectF& APage) {
    if (APicture.isEmpty() || APage.isEmpty() || AScale.isEmpty())
        return {};
    QSizeF size(APicture.width() * AScale.width(), APicture.height() * AScale.height());
    if (size.width() > APage.width() || size.height() > APage.height())
        size.scale(APage.size(), Qt::KeepAspectRatio);
    return {APage.left() + (APage.width() - size.width()) / 2,
            APage.top() + (APage.height() - size.height()) / 2, size.width(), size.height()};
}

bool PrintLandscape(QSize APicture, QSizeF AScale, QSizeF APortraitPage) {
    if (APicture.isEmpty() || APortraitPage.isEmpty())
        return false;
    const double picture = APicture.width() * AScale.width() / (APicture.height() * AScale.height());
    return picture > APortraitPage.width() / APortraitPage.height();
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

TGraphic RestoredTool(int AStored) {
    switch (AStored) {
    case gtLine:
    case gtArrow:
    case gtPen:
    case gtRectangle:
    case gtEllipse:
    case gtTextBalloon:
    case gtMarker:
    case gtText:
    case gtNumber:
        return TGraphic(AStored);
    default:
        return gtNone;
    }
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

} // namespace pxh
