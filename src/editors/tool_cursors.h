// The drawing tools' mouse cursors: the project's artwork, one per tool and size, with its hot spot.
#pragma once

#include "editors/graphic_obj.h"

#include <QCursor>
#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

namespace pxh {

struct TToolCursorArt {
    // "CUR_" + the tool's name + the size digit; the blur has no digit.
    QString Name;
    // In logical pixels.
    QSize Size;
    QPoint HotSpot;
};

// The artwork of a drawing tool at size 1..3; none for the tools with a system cursor (crop, picture, none).
std::optional<TToolCursorArt> ToolCursorArt(TGraphic ATool, int ASize);
// The artwork rendered at the display scale AScale (device pixels = logical × AScale); null when missing.
QPixmap ToolCursorPixmap(const TToolCursorArt& AArt, double AScale);
// The cursor of a tool over the image: the artwork, the cross for cropping, else the arrow.
QCursor ToolCursor(TGraphic ATool, int ASize, double AScale);

} // namespace pxh
