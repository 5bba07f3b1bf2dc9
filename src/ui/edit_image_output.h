// Where the edit form's picture leaves the program: the clipboard, a file, the printer, through the
// picture output routines; and the save dialog.
#pragma once

#include <QString>

class QWidget;

namespace pxh {

// The save dialog, starting at AProposed on the filter of format number AFormat; the chosen path, or empty
// when cancelled. AFormat comes back as the format the name's extension or else the chosen filter asks for.
QString ChooseSavePictureFile(QWidget* AOwner, const QString& AProposed, int& AFormat);

} // namespace pxh
