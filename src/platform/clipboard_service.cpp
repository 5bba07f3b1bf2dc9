// Puts link texts on the desktop's clipboard through Qt.
#include "platform/clipboard_service.h"

#include <QClipboard>
#include <QGuiApplication>

namespace pxh {

void TQtClipboardService::SetClipboardText(const QString& AText) {
    if (auto* clipboard = QGuiApplication::clipboard())
        clipboard->setText(AText, QClipboard::Clipboard);
}

} // namespace pxh
