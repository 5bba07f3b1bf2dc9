// Composing a displayable frame: the picture, the cursor, the pointer halo, the click ring and key caps.
#include "base/logger.h"
#include "video/video.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace pxh {

namespace {

// The cap pictures, drawn once: a white rounded key with a grey border, and a mouse with a marked button.
QImage KeyCapPicture(int AWidth, int AHeight) {
    QImage Image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(QColor(0xFF808080), 1));
    Painter.setBrush(Qt::white);
    Painter.drawRoundedRect(QRectF(0.5, 0.5, AWidth - 1, AHeight - 1), 4, 4);
    return Image;
}

QImage MousePicture(int AButton) {
    QImage Image(19, 27, QImage::Format_ARGB32_Premultiplied);
    Image.fill(Qt::transparent);
    QPainter Painter(&Image);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(QPen(QColor(0xFF404040), 1));
    Painter.setBrush(Qt::white);
    Painter.drawRoundedRect(QRectF(0.5, 0.5, 18, 26), 8, 8);
    QRectF Marked(1, 1, 8, 11);
    if (AButton == VkRButton)
        Marked.moveLeft(10);
    else if (AButton == VkMButton)
        Marked = QRectF(7.5, 3, 4, 8);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0xFFFF0000));
    Painter.drawRect(Marked);
    return Image;
}

const QImage& LargeCap() {
    static const QImage Image = KeyCapPicture(40, 30);
    return Image;
}
const QImage& SmallCap() {
    static const QImage Image = KeyCapPicture(30, 30);
    return Image;
}

struct TCap {
    int Code;
    const char* Text;
};

constexpr TCap LargeCaps1[] = {{162, "Ctrl"},  {163, "RCtrl"},  {164, "Alt"}, {165, "RAlt"},
                               {160, "Shift"}, {161, "RShift"}, {91, "Win"},  {92, "RWin"}};
constexpr TCap LargeCaps2[] = {{13, "Enter"}, {27, "Esc"},  {42, "PrnScr"}, {44, "PrnScr"}, {145, "Scroll"},
                               {19, "Pause"}, {9, "Tab"},   {45, "Ins"},    {46, "Del"},    {36, "Home"},
                               {35, "End"},   {33, "PgUp"}, {34, "PgDn"}};

class TCapRow {
public:
    TCapRow(QPainter& APainter, int AHeight)
        : FPainter(APainter)
        , FHeight(AHeight) {
        QFont Font(QStringLiteral("Arial"));
        Font.setPixelSize(12);
        FPainter.setFont(Font);
    }
    // Large caps take the picture's width plus one; small ones are stretched one pixel wider still.
    void Large(const QString& AText) { Draw(LargeCap(), AText, false); }
    void Small(const QString& AText) { Draw(SmallCap(), AText, true); }
    void Picture(const QImage& AImage) { Draw(AImage, QString(), true); }

private:
    void Draw(const QImage& AImage, const QString& AText, bool AWide) {
        const int W = AImage.width(), H = AImage.height();
        const QRect Rect(QPoint(FLeft, FHeight - H - 1),
                         QPoint(FLeft + W + (AWide ? 1 : 0) - 1, FHeight - 2));
        FPainter.setOpacity(1.0);
        FPainter.drawImage(Rect, AImage);
        if (!AText.isEmpty()) {
            FPainter.setPen(QColor(0xFF808080));
            FPainter.drawText(Rect, Qt::AlignCenter | Qt::TextSingleLine, AText);
        }
        FLeft += W + 1;
    }

    QPainter& FPainter;
    int FHeight;
    int FLeft = 1;
};

} // namespace

QImage TVideoFrame::MakeFrameBmp(bool AMouse, bool ACursor, bool AKeys) {
    QString DataFile;
    qint64 StartPos;
    QPointF MousePos;
    QPoint CursorPos;
    std::array<std::uint8_t, 256> Keys;
    {
        TLockGuard Guard(*this);
        DataFile = FDataFileName;
        StartPos = FDataStartPos;
        MousePos = FMousePos;
        CursorPos = FCursorPos;
        Keys = FKeyStates;
    }
    if (!FList || DataFile.isEmpty())
        return {};
    const std::optional<TFrameRecord> Record = FList->ReadRecord(DataFile, StartPos);
    if (!Record)
        return {};
    QImage Frame = DecodeFramePicture(Record->Picture);
    if (Frame.isNull())
        return {};
    if (Frame.format() != QImage::Format_ARGB32_Premultiplied && Frame.format() != QImage::Format_RGB32)
        Frame.convertTo(QImage::Format_RGB32);
    try {
        QPainter Painter(&Frame);
        if (ACursor && !Record->Cursor.isEmpty()) {
            const QImage Cursor = DecodeFramePicture(Record->Cursor);
            ZRLogFormat(
                QStringLiteral(
                    "TVideoFrame.MakeFrameBmp   FZoom: %.3f FMousePos: (%.0fx%.0f) FCursorPos: (%.0fx%.0f)"),
                {double(FZoom), MousePos.x(), MousePos.y(), double(CursorPos.x()), double(CursorPos.y())});
            Painter.setOpacity(1.0);
            Painter.drawImage(CursorPos, Cursor);
        }
        if (AMouse) {
            Painter.setRenderHint(QPainter::Antialiasing);
            Painter.setPen(Qt::NoPen);
            Painter.setBrush(QColor(0xFFFFFF00));
            Painter.setOpacity(0.5);
            Painter.drawEllipse(MousePos, 30, 30);
            const int Button = Keys[VkLButton] >= 2   ? VkLButton
                               : Keys[VkMButton] >= 2 ? VkMButton
                               : Keys[VkRButton] >= 2 ? VkRButton
                                                      : 0;
            if (Button != 0) {
                const QColor Color = Button == VkLButton   ? QColor(0xFFFF0000)
                                     : Button == VkMButton ? QColor(0xFF008000)
                                                           : QColor(0xFF000080);
                const int State = Keys[std::size_t(Button)];
                Painter.setBrush(Qt::NoBrush);
                Painter.setPen(QPen(Color, 4));
                // Past a state of 60 the fade would go below zero.
                Painter.setOpacity(std::clamp(1.0 - std::max(State / 60.0, 0.1), 0.0, 1.0));
                Painter.drawEllipse(MousePos, State / 2, State / 2);
            }
            Painter.setRenderHint(QPainter::Antialiasing, false);
        }
        if (AKeys) {
            TCapRow Row(Painter, Frame.height());
            for (const TCap& Cap : LargeCaps1)
                if (Keys[std::size_t(Cap.Code)] != 0)
                    Row.Large(QString::fromLatin1(Cap.Text));
            if (Keys[91] == ksUp || Keys[92] == ksUp)
                Row.Large(QStringLiteral("WIN"));
            // Print Screen comes as 42 or 44; one cap for either.
            bool PrintShown = false;
            for (const TCap& Cap : LargeCaps2) {
                if (Keys[std::size_t(Cap.Code)] == 0)
                    continue;
                if (Cap.Code == 42 || Cap.Code == 44) {
                    if (PrintShown)
                        continue;
                    PrintShown = true;
                }
                Row.Large(QString::fromLatin1(Cap.Text));
            }
            for (int Code = 112; Code <= 123; ++Code)
                if (Keys[std::size_t(Code)] != 0)
                    Row.Small(QStringLiteral("F%1").arg(Code - 111));
            if (Keys[37] != 0)
                Row.Small(QStringLiteral("%"));
            for (int Code = 107; Code <= 111; ++Code)
                if (Keys[std::size_t(Code)] != 0)
                    Row.Small(QString(QChar(Code - 64)));
            if (Keys[VkLButton] >= 2)
                Row.Picture(MousePicture(VkLButton));
            else if (Keys[VkMButton] >= 2)
                Row.Picture(MousePicture(VkMButton));
            else if (Keys[VkRButton] >= 2)
                Row.Picture(MousePicture(VkRButton));
            static constexpr int Modifiers[] = {16, 17, 18, 162, 163, 164, 165, 91, 92, 160, 161};
            if (std::any_of(std::begin(Modifiers), std::end(Modifiers),
                            [&Keys](int ACode) { return Keys[std::size_t(ACode)] != 0; })) {
                for (int Code = 65; Code <= 90; ++Code)
                    if (Keys[std::size_t(Code)] != 0)
                        Row.Small(QString(QChar(Code)));
                for (int Code = 48; Code <= 57; ++Code)
                    if (Keys[std::size_t(Code)] != 0)
                        Row.Small(QString(QChar(Code)));
            }
        }
    } catch (const std::exception& Error) {
        ZRLogException(Error, QStringLiteral(" TVideoFrame.MakeFrameBmp "));
    }
    return Frame;
}

} // namespace pxh
