// Composing a displayable frame: the picture, the cursor, the pointer halo, the click ring and key caps.
#include "base/logger.h"
#include "video/frame_codec.h"
#include "video/video.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace pxh {

namespace {

// The cap pictures, drawn once: a white rounded key with a grey border, and a mouse with a marked button.
QImage KeyCapPicture(int AWidth, int AHeight) {
    // Premultiplied and filled transparent, so the rounded corners stay see-through when the cap
    // is drawn onto a frame.
    QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFF808080), 1));
    painter.setBrush(Qt::white);
    // The half-pixel inset puts the one-pixel border on whole pixels: for a 40x30 cap the outline
    // runs from 0.5 to 39.5 across and 0.5 to 29.5 down.
    painter.drawRoundedRect(QRectF(0.5, 0.5, AWidth - 1, AHeight - 1), 4, 4);
    return image;
}

QImage MousePicture(int AButton) {
    QImage image(19, 27, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xFF404040), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 18, 26), 8, 8);
    // The red mark is the left half by default. The right button moves it to x 10, and the middle
    // button gets a narrow 4x8 strip near the centre; any other value keeps the left mark.
    QRectF marked(1, 1, 8, 11);
    if (AButton == VkRButton)
        marked.moveLeft(10);
    else if (AButton == VkMButton)
        marked = QRectF(7.5, 3, 4, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xFFFF0000));
    painter.drawRect(marked);
    return image;
}

// Built on first use and shared by every later frame.
const QImage& LargeCap() {
    static const QImage image = KeyCapPicture(40, 30);
    return image;
}
const QImage& SmallCap() {
    static const QImage image = KeyCapPicture(30, 30);
    return image;
}

// Code indexes the 256-entry key state array; Text is the cap's label.
struct TCap {
    int Code;
    const char* Text;
};

constexpr TCap LargeCaps1[] = {{162, "Ctrl"},  {163, "RCtrl"},  {164, "Alt"}, {165, "RAlt"},
                               {160, "Shift"}, {161, "RShift"}, {91, "Win"},  {92, "RWin"}};
// Codes 42 and 44 share one label; the drawing loop shows it once.
constexpr TCap LargeCaps2[] = {{13, "Enter"}, {27, "Esc"},  {42, "PrnScr"}, {44, "PrnScr"}, {145, "Scroll"},
                               {19, "Pause"}, {9, "Tab"},   {45, "Ins"},    {46, "Del"},    {36, "Home"},
                               {35, "End"},   {33, "PgUp"}, {34, "PgDn"}};

// Lays caps left to right along the frame's bottom edge, advancing FLeft by each picture's width
// plus one. The font it sets on the painter stays for the rest of that painting.
class TCapRow {
public:
    TCapRow(QPainter& APainter, int AHeight)
        : FPainter(APainter)
        , FHeight(AHeight) {
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        FPainter.setFont(font);
    }
    // Large caps take the picture's width plus one; small ones are stretched one pixel wider still.
    void Large(const QString& AText) { Draw(LargeCap(), AText, false); }
    void Small(const QString& AText) { Draw(SmallCap(), AText, true); }
    void Picture(const QImage& AImage) { Draw(AImage, QString(), true); }

private:
    void Draw(const QImage& AImage, const QString& AText, bool AWide) {
        const int w = AImage.width(), h = AImage.height();
        // Example: with a frame height of 1080, a large 40x30 cap at FLeft 1 fills (1,1049) to
        // (40,1078) and the next cap starts at 42. A small 30x30 cap at 1 fills x 1 to 31 and the
        // next starts at 32.
        const QRect rect(QPoint(FLeft, FHeight - h - 1),
                         QPoint(FLeft + w + (AWide ? 1 : 0) - 1, FHeight - 2));
        // The click ring leaves the painter at reduced opacity; without this reset the caps would
        // be translucent.
        FPainter.setOpacity(1.0);
        FPainter.drawImage(rect, AImage);
        if (!AText.isEmpty()) {
            FPainter.setPen(QColor(0xFF808080));
            FPainter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, AText);
        }
        FLeft += w + 1;
    }

    QPainter& FPainter;
    int FHeight;
    int FLeft = 1;
};

} // namespace

// Copies the frame's state under its lock, then reads, decodes and paints outside it. A null image
// comes back when there is no list or data file, the record cannot be read, or its picture does
// not decode.
QImage TVideoFrame::MakeFrameBmp(bool AMouse, bool ACursor, bool AKeys) {
    QString dataFile;
    qint64 startPos;
    QPointF mousePos;
    QPoint cursorPos;
    std::array<std::uint8_t, 256> keys;
    TVideo* list;
    {
        TLockGuard guard(*this);
        list = FList;
        dataFile = FDataFileName;
        startPos = FDataStartPos;
        mousePos = FMousePos;
        cursorPos = FCursorPos;
        keys = FKeyStates;
    }
    if (!list || dataFile.isEmpty())
        return {};
    const std::optional<TFrameRecord> record = list->ReadRecord(dataFile, startPos);
    if (!record)
        return {};
    QImage frame = DecodeFramePicture(record->Picture);
    if (frame.isNull())
        return {};
    // Other decoded formats are brought to RGB32 before painting; the two kept formats are painted
    // as they are.
    if (frame.format() != QImage::Format_ARGB32_Premultiplied && frame.format() != QImage::Format_RGB32)
        frame.convertTo(QImage::Format_RGB32);
    // A failure while painting is logged, and the frame as painted so far is still returned.
    try {
        QPainter painter(&frame);
        if (ACursor && !record->Cursor.isEmpty()) {
            const QImage cursor = DecodeFramePicture(record->Cursor);
            ZRLogFormat(
                QStringLiteral(
                    "TVideoFrame.MakeFrameBmp   FZoom: %.3f FMousePos: (%.0fx%.0f) FCursorPos: (%.0fx%.0f)"),
                {double(FZoom), mousePos.x(), mousePos.y(), double(cursorPos.x()), double(cursorPos.y())});
            painter.setOpacity(1.0);
            // The cursor picture's top-left goes at cursorPos, not at the mouse position.
            painter.drawImage(cursorPos, cursor);
        }
        if (AMouse) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFFFFFF00));
            painter.setOpacity(0.5);
            painter.drawEllipse(mousePos, 30, 30);
            // The first button with a state of 2 or more, in the order left, middle, right, gets
            // the ring.
            const int button = keys[VkLButton] >= 2   ? VkLButton
                               : keys[VkMButton] >= 2 ? VkMButton
                               : keys[VkRButton] >= 2 ? VkRButton
                                                      : 0;
            if (button != 0) {
                const QColor color = button == VkLButton   ? QColor(0xFFFF0000)
                                     : button == VkMButton ? QColor(0xFF008000)
                                                           : QColor(0xFF000080);
                const int state = keys[std::size_t(button)];
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(color, 4));
                // Past a state of 60 the fade would go below zero.
                painter.setOpacity(std::clamp(1.0 - std::max(state / 60.0, 0.1), 0.0, 1.0));
                // Example: state 20 gives opacity 1 - 0.333 = 0.667 and radius 10. State 2 gives
                // max(0.033, 0.1), so opacity 0.9 and radius 1: the ring is never more opaque than
                // 0.9.
                painter.drawEllipse(mousePos, state / 2, state / 2);
            }
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
        if (AKeys) {
            // Caps follow a fixed order: modifiers, other large keys, F1 to F12, the small symbol
            // keys, the mouse, then letters and digits.
            TCapRow row(painter, frame.height());
            for (const TCap& cap : LargeCaps1)
                if (keys[std::size_t(cap.Code)] != 0)
                    row.Large(QString::fromLatin1(cap.Text));
            if (keys[91] == ksUp || keys[92] == ksUp)
                row.Large(QStringLiteral("WIN"));
            // Print Screen comes as 42 or 44; one cap for either.
            bool printShown = false;
            for (const TCap& cap : LargeCaps2) {
                if (keys[std::size_t(cap.Code)] == 0)
                    continue;
                if (cap.Code == 42 || cap.Code == 44) {
                    if (printShown)
                        continue;
                    printShown = true;
                }
                row.Large(QString::fromLatin1(cap.Text));
            }
            // Codes 112 to 123 become F1 to F12.
            for (int code = 112; code <= 123; ++code)
                if (keys[std::size_t(code)] != 0)
                    row.Small(QStringLiteral("F%1").arg(code - 111));
            if (keys[37] != 0)
                row.Small(QStringLiteral("%"));
            // Codes 107 to 111 become the characters 43 to 47, that is '+' to '/'.
            for (int code = 107; code <= 111; ++code)
                if (keys[std::size_t(code)] != 0)
                    row.Small(QString(QChar(code - 64)));
            // Same button order as the ring, so the marked button agrees with its colour.
            if (keys[VkLButton] >= 2)
                row.Picture(MousePicture(VkLButton));
            else if (keys[VkMButton] >= 2)
                row.Picture(MousePicture(VkMButton));
            else if (keys[VkRButton] >= 2)
                row.Picture(MousePicture(VkRButton));
            static constexpr int modifiers[] = {16, 17, 18, 162, 163, 164, 165, 91, 92, 160, 161};
            // Letters 65-90 and digits 48-57 are shown only while one of these codes is nonzero,
            // so plain typing stays off the frame.
            if (std::any_of(std::begin(modifiers), std::end(modifiers),
                            [&keys](int ACode) { return keys[std::size_t(ACode)] != 0; })) {
                for (int code = 65; code <= 90; ++code)
                    if (keys[std::size_t(code)] != 0)
                        row.Small(QString(QChar(code)));
                for (int code = 48; code <= 57; ++code)
                    if (keys[std::size_t(code)] != 0)
                        row.Small(QString(QChar(code)));
            }
        }
    } catch (const std::exception& error) {
        ZRLogException(error, QStringLiteral(" TVideoFrame.MakeFrameBmp "));
    }
    return frame;
}

} // namespace pxh
