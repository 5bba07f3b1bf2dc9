// Links go to the desktop's clipboard; the program stays the owner of what it put there.
#pragma once

#include "ops/platform_services.h"

namespace pxh {

class TQtClipboardService : public IPXHClipboardService {
public:
    void SetClipboardText(const QString& AText) override;
};

} // namespace pxh
