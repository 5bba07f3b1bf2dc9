// Whole-picture edits, each recorded as one history step: crop, resize, and the larger canvas for a paste.
#pragma once

#include "editors/history.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <functional>
#include <optional>

namespace pxh {

// Each command records the objects and the picture, changes the objects and answers the new picture, which
// the caller puts in place of APicture; the history keeps sharing the old one.

// Cuts the rendered picture (objects flattened into it) to AArea, already inside the picture and not empty;
// the objects go. ARender is asked after the step is recorded.
QImage CropCommand(THistory& AHistory, TGraphicObjectList& AList, const QImage& APicture, const QRect& AArea,
                   const std::function<QImage()>& ARender);
// Scales the picture and every object, x and y each by their own ratio. None, with nothing recorded, when the
// scaled picture cannot be made.
std::optional<QImage> ResizeCommand(THistory& AHistory, TGraphicObjectList& AList, const QImage& APicture,
                                    QSize ASize);
// A white canvas that holds both the picture and a larger pasted one, the old picture and every object moved
// to where EnlargedCanvas puts them. AInstall puts the canvas in place of the picture before the objects
// move, since objects keep themselves on the picture they are on.
void EnlargeCanvasCommand(THistory& AHistory, TGraphicObjectList& AList, const QImage& APicture,
                          QSize APasted, const std::function<void(const QImage&)>& AInstall);

} // namespace pxh
