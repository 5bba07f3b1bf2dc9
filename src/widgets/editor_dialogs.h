// The image editor's questions answered with the program's boxes: making room for a larger pasted picture,
// and a paste that found no picture.
#pragma once

#include "editors/image_editor.h"

class QWidget;

namespace pxh {

// The enlarge question, centred on the display under the pointer: Yes enlarges, No pastes as it is, Cancel
// or Escape pastes nothing.
TEnlargeAnswer AskEnlargeWorkspace(QWidget* AParent);

// Sets the editor's OnAskEnlarge and OnPasteFailed; the failure message is centred over AOwner.
void ConnectEditorDialogs(TImageEditor& AEditor, QWidget* AOwner);

} // namespace pxh
