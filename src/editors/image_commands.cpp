// Crop, resize and canvas enlargement as recorded history steps.
#include "editors/image_commands.h"

#include "editors/picture_resize.h"

#include <QPainter>

namespace pxh {

namespace {

// Records the objects and the picture as one step, before a command changes them.
TGraphicObjVector RecordWhole(THistory& AHistory, const TGraphicObjectList& AList, const QImage& APicture) {
    // The command changes the objects of this copy, so it stays valid after the list itself is
    // cleared or reordered.
    TGraphicObjVector objects = AList.Items();
    AHistory.Add(haFullSnapshot, &objects, &APicture, THistoryTake::Every);
    return objects;
}

} // namespace

QImage CropCommand(THistory& AHistory, TGraphicObjectList& AList, const QImage& APicture, const QRect& AArea,
                   const std::function<QImage()>& ARender) {
    // Recorded before the render, so the step holds the objects as separate objects while the
    // result has them flattened into the pixels.
    const TGraphicObjVector objects = RecordWhole(AHistory, AList, APicture);
    const QImage rendered = ARender();
    for (const TGraphicObjPtr& object : objects) {
        // The base-class setter is called directly, skipping whatever a kind adds on deselect,
        // since every object leaves the list right after.
        object->TGraphicObj::SetSelected(false);
    }
    AList.Clear();
    // The copy is brought back to the picture's own format, whatever format the render produced.
    return rendered.copy(AArea).convertToFormat(APicture.format());
}

std::optional<QImage> ResizeCommand(THistory& AHistory, TGraphicObjectList& AList, const QImage& APicture,
                                    QSize ASize) {
    // Made first, so that a failed allocation leaves picture, objects and history as they were.
    QImage scaled = APicture.scaled(ASize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull()) {
        return std::nullopt;
    }
    const TGraphicObjVector objects = RecordWhole(AHistory, AList, APicture);
    // Each axis has its own ratio: 800x600 to 400x300 gives 0.5 and 0.5, while 800x600 to 800x300
    // gives 1 and 0.5. The caller refuses an empty old picture, so neither width nor height is
    // zero here.
    const double fx = double(ASize.width()) / APicture.width();
    const double fy = double(ASize.height()) / APicture.height();
    for (const TGraphicObjPtr& object : objects) {
        object->TranslateScaleXY(fx, fy);
        object->AfterComplete();
    }
    return scaled;
}

void EnlargeCanvasCommand(THistory& AHistory, TGraphicObjectList& AList, const QImage& APicture,
                          QSize APasted, const std::function<void(const QImage&)>& AInstall) {
    // Gives the new canvas size and where the old picture goes in it.
    const TEnlargement room = EnlargedCanvas(APicture.size(), APasted);
    const TGraphicObjVector objects = RecordWhole(AHistory, AList, APicture);
    QImage canvas(room.Size,
                  APicture.format() == QImage::Format_Invalid ? QImage::Format_RGB32 : APicture.format());
    canvas.fill(0xFFFFFFFF);
    {
        QPainter painter(&canvas);
        // Source mode copies the old pixels, alpha included, rather than blending them over the
        // white.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(room.Offset, APicture);
    }
    AInstall(canvas);
    for (const TGraphicObjPtr& object : objects) {
        // An object without points has nothing to move. The move runs from its first point to that
        // point plus the offset, so an offset of (40, 0) takes a point at (10, 5) to (50, 5) and
        // the rest of the object with it.
        if (object->PointCount() > 0) {
            object->SetMovePoint(object->Point(0));
            object->TranslateCursor(
                {object->Point(0).X + float(room.Offset.x()), object->Point(0).Y + float(room.Offset.y())});
            object->AfterComplete();
        }
    }
}

} // namespace pxh
