// The command line's capture mode: a picture of the screen, a monitor, a window or an area, written to a
// file or standard output, left on the clipboard, opened in the edit form or uploaded.
#pragma once

#include "engine/command_line.h"

#include <QStringList>

namespace pxh {

// Exit statuses beside the upload mode's: 0 done, 1 an output failed or the choice was cancelled, 2 the
// command line is wrong, 4 nothing could be captured.
int RunCaptureCommand(int& AArgc, char** AArgv, const TCaptureRequest& ARequest);

// The clipboard keeper is this program started again with "--keep-clipboard FILE": it offers the PNG file's
// picture on the clipboard until another program takes the clipboard over, so a capture stays there after
// the command that took it has ended. It removes the file once the picture is read.
bool IsClipboardKeeper(const QStringList& AArguments);
int RunClipboardKeeper(int& AArgc, char** AArgv, const QString& AFile);

} // namespace pxh
