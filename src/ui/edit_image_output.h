// Where the edit form's picture leaves the program: the clipboard, a file, the printer.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace pxh {

struct TPictureOutcome;

TPictureOutcome CopyPictureOutput(const QImage& APicture);
TPictureOutcome SavePictureOutput(const QImage& APicture, const QString& APath, int AFormat);
TPictureOutcome PrintPictureOutput(const QImage& APicture);
// Whether this build can print at all; without it the print button is not offered.
bool PrintAvailable();
// The save dialog, starting at AProposed with the format list position AFormatPosition; the chosen
// path, or empty when cancelled.
QString ChooseSavePictureFile(QWidget* AOwner, const QString& AProposed, int& AFormatPosition);

} // namespace pxh
