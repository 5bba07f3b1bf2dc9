// Reading printed pages back: a PDF page rasterised by pdftoppm, and where the ink on it lies.
#pragma once

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>

namespace pxh::test {

// The first page of APdf at ADpi, or a null picture with AError set (pdftoppm missing: AMissing).
QImage RasterisePdfPage(const QString& APdf, qreal ADpi, QString& AError, bool* AMissing = nullptr);

// The smallest rectangle holding every pixel that is not paper white (any channel below AThreshold).
QRect InkBounds(const QImage& APage, int AThreshold = 235);

// Mean absolute difference per channel between APrinted and APicture scaled to APrinted's size.
double MeanDifference(const QImage& APrinted, const QImage& APicture);

// Blue with a yellow last column and a green last row: a print that drops the last row or column shows.
QImage EdgeMarkedPicture(int AWidth, int AHeight);

// Whether APage holds APicture printed at AExpectedSize (raster pixels): empty when it does, else what is
// wrong. With at least two raster pixels per picture pixel the last row and column must show in their own
// colours; smoothing blurs one raster pixel at each side of an edge, so four per picture pixel are safer.
QString CheckPrintedPicture(const QImage& APage, const QImage& APicture, const QSizeF& AExpectedSize);

} // namespace pxh::test
