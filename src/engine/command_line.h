// What the program's own command line asks for, before any instance test.
#pragma once

#include "ops/handover_queue.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace pxh {

// What --capture takes and what becomes of the picture.
struct TCaptureRequest {
    enum class TTarget { ctFull, ctScreen, ctWindow, ctActive, ctArea, ctRect };
    TTarget Target = TTarget::ctFull;
    // ctScreen: the monitor's place in the list of monitors, from 0.
    int Screen = 0;
    // ctWindow: the window given, or none when the user clicks one.
    std::optional<std::uint32_t> Window;
    // ctRect: root pixels.
    QRect Rect;
    int DelayMs = 0;
    // "-" is standard output; empty writes no file.
    QString Output;
    bool Clipboard = false;
    bool Cursor = false;
    bool Edit = false;
    bool Upload = false;
};

struct TCommandLine {
    // caUpload and caCapture run in their own process, beside a running instance.
    enum class TAction { caRun, caHelp, caVersion, caUnregister, caUpload, caCapture, caError };
    TAction Action = TAction::caRun;
    THandOverOrigin Origin = THandOverOrigin::hoCommandLine;
    // The arguments to hand over, exactly as received (paths, or pxh://app lines).
    QStringList Arguments;
    // The files to upload, in order, for caUpload.
    QStringList UploadPaths;
    TCaptureRequest Capture;
    QString Error;
};

// AArguments excludes the program name. "--url LINK" marks LINK as coming from a browser; "--open PATH"
// (the picture types' "open with") becomes the open command for PATH; "--unregister" removes the desktop
// files; "--upload PATH..." uploads the paths and "--capture WHAT" takes a picture to a file, standard
// output, the clipboard, the edit form or an upload, both without the running instance; "--" ends the
// options, so a file named "--help" can still be handed over. A combination that makes no sense is an error
// of one line.
TCommandLine ParseCommandLine(const QStringList& AArguments);

// The running instance has a working folder of its own, so a hand-over names files absolutely: each plain
// path of a command-line hand-over (and the file of an open command) is made absolute against
// AWorkingFolder. Returns the names, as given, that do not exist; they are handed over all the same, so
// the instance refuses them in its log as it refuses any other line. A browser's hand-over is left as it
// is: it never names a plain path.
QStringList ResolveHandOverPaths(TCommandLine& ACommandLine, const QString& AWorkingFolder);

QString CommandLineHelp();
QString VersionText();

} // namespace pxh
