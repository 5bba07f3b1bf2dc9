// Parses the program's own command line and writes its help and version texts.
#include "engine/command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <climits>

namespace pxh {

namespace {

// The prefix --open builds and ResolveHandOverPaths looks for; it matches a plain-ampersand
// spelling in the command channel's table.
const QLatin1String KOpenCommand("pxh://app?op=open&file=");

// AName absolute against AWorkingFolder, "." and ".." resolved; an absolute name only cleaned.
QString Absolute(const QString& AName, const QString& AWorkingFolder) {
    // absoluteFilePath leaves an absolute name as it is, and cleanPath folds ".", ".." and doubled
    // slashes. "../b.png" in "/home/u/pics" becomes "/home/u/b.png". No disk access happens, and
    // links are not resolved.
    return QDir::cleanPath(QDir(AWorkingFolder).absoluteFilePath(AName));
}

// Only Action and Error are set; arguments gathered so far are dropped.
TCommandLine Failure(const QString& AError) {
    TCommandLine result;
    result.Action = TCommandLine::TAction::caError;
    result.Error = AError;
    return result;
}

// "full", "screen:N", "window", "window:ID" (decimal or 0x hexadecimal), "active", "area" or "X,Y,W,H";
// false for anything else.
bool ParseCaptureTarget(const QString& AText, TCaptureRequest& ARequest) {
    using TTarget = TCaptureRequest::TTarget;
    // X and Y may carry a minus sign, W and H are digits only, and no spaces are allowed:
    // "10,20,300,200" matches, "10, 20,300,200" does not.
    static const QRegularExpression rect(QStringLiteral("^(-?\\d+),(-?\\d+),(\\d+),(\\d+)$"));
    bool ok = false;
    if (AText == QLatin1String("full")) {
        ARequest.Target = TTarget::ctFull;
    } else if (AText == QLatin1String("active")) {
        ARequest.Target = TTarget::ctActive;
    } else if (AText == QLatin1String("area")) {
        ARequest.Target = TTarget::ctArea;
    } else if (AText == QLatin1String("window")) {
        ARequest.Target = TTarget::ctWindow;
    } else if (AText.startsWith(QLatin1String("window:"))) {
        // Base 0 reads "0x" as hexadecimal, so "window:0x2a" gives 42. An id of 0 or text that
        // does not parse is refused.
        const std::uint32_t id = AText.mid(7).toUInt(&ok, 0);
        if (!ok || id == 0)
            return false;
        ARequest.Target = TTarget::ctWindow;
        ARequest.Window = id;
    } else if (AText.startsWith(QLatin1String("screen:"))) {
        // Only a negative or unreadable monitor number is refused here; the upper bound is not
        // checked.
        const int screen = AText.mid(7).toInt(&ok);
        if (!ok || screen < 0)
            return false;
        ARequest.Target = TTarget::ctScreen;
        ARequest.Screen = screen;
    } else if (const auto match = rect.match(AText); match.hasMatch()) {
        const int x = match.captured(1).toInt();
        const int y = match.captured(2).toInt();
        const int width = match.captured(3).toInt();
        const int height = match.captured(4).toInt();
        // QRect works out its far edge as x + width - 1: a sum past the int range would overflow inside it.
        if (width <= 0 || height <= 0 || qint64(x) + width > INT_MAX || qint64(y) + height > INT_MAX)
            return false;
        const QRect area(x, y, width, height);
        ARequest.Target = TTarget::ctRect;
        ARequest.Rect = area;
    } else {
        return false;
    }
    return true;
}

// The checks of a capture's options against each other; empty when they go together.
QString CaptureProblem(const TCaptureRequest& ARequest) {
    // At least one destination is needed. "--capture full --clipboard --upload" passes, while
    // "--output - --upload" and "--edit --upload" fail.
    if (!ARequest.Upload && ARequest.Output.isEmpty() && !ARequest.Clipboard && !ARequest.Edit)
        return QStringLiteral("--capture needs --output FILE, --output -, --clipboard, --edit or --upload");
    if (ARequest.Output == QLatin1String("-") && ARequest.Upload)
        return QStringLiteral(
            "--output - keeps standard output for the picture: it does not go with --upload");
    if (ARequest.Edit && ARequest.Upload)
        return QStringLiteral("--edit sends the picture from the edit form: it does not go with --upload");
    return {};
}

} // namespace

// One pass over the arguments. --help, --version and --unregister return at once, ignoring
// everything else. The capture and upload rules are checked only after the last argument.
TCommandLine ParseCommandLine(const QStringList& AArguments) {
    TCommandLine result;
    bool options = true;
    bool upload = false;
    std::optional<QString> capture;
    // The capture's own options, and the first of them given, for the error without --capture.
    TCaptureRequest request;
    QString captureOption;
    // --url and --open address the running instance, which the upload modes never do.
    bool handOverOption = false;
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString& argument = AArguments[i];
        // After "--", every later argument, even "--help", is taken as a path.
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            result.Action = TCommandLine::TAction::caHelp;
            return result;
        } else if (options && argument == "--version") {
            result.Action = TCommandLine::TAction::caVersion;
            return result;
        } else if (options && argument == "--unregister") {
            result.Action = TCommandLine::TAction::caUnregister;
            return result;
        } else if (options && argument == "--open") {
            if (i + 1 >= AArguments.size())
                return Failure(QStringLiteral("--open needs a file"));
            // A desktop entry's field code cannot stand inside the quoted command text, so the command
            // is made here; the command channel takes the rest of the line as the path.
            result.Arguments.append(KOpenCommand + AArguments[++i]);
            handOverOption = true;
        } else if (options && argument == "--url") {
            if (i + 1 >= AArguments.size())
                return Failure(QStringLiteral("--url needs a link"));
            // The browser origin covers the whole hand-over, so a plain path given alongside --url
            // goes to the channel as a browser line.
            result.Origin = THandOverOrigin::hoBrowser;
            result.Arguments.append(AArguments[++i]);
            handOverOption = true;
        } else if (options && argument == "--upload") {
            // Only a flag here; whether it means a capture upload or a file upload is decided
            // after the loop.
            upload = true;
        } else if (options && argument == "--capture") {
            if (i + 1 >= AArguments.size())
                return Failure(QStringLiteral("--capture needs what to capture: full, screen:N, window, "
                                              "window:ID, active, area or X,Y,W,H"));
            // Read after the loop; a repeated --capture keeps the last target.
            capture = AArguments[++i];
        } else if (options && (argument == "--delay" || argument == "--output")) {
            // "--output --clipboard" is a forgotten name far more often than a file named so.
            if (i + 1 >= AArguments.size() || AArguments[i + 1].isEmpty() ||
                AArguments[i + 1].startsWith("--"))
                return Failure(argument == "--delay" ? QStringLiteral("--delay needs a number of seconds")
                                                     : QStringLiteral("--output needs a file, or - for "
                                                                      "standard output"));
            const QString value = AArguments[++i];
            if (argument == "--delay") {
                bool ok = false;
                const double seconds = value.toDouble(&ok);
                // An hour at most: a longer wait is a typing error, not a plan.
                // Written as a range test so NaN (toDouble takes "nan") is refused too.
                if (!ok || !(seconds >= 0 && seconds <= 3600))
                    return Failure(QStringLiteral("--delay takes seconds from 0 to 3600, not %1").arg(value));
                // Rounded to the nearest millisecond: 1.2345 s gives 1234.5 + 0.5, truncated to
                // 1235. The range check above caps it at 3600000.
                request.DelayMs = static_cast<int>(seconds * 1000 + 0.5);
            } else {
                request.Output = value;
            }
            // Only the first capture option given is kept, to name in the error when --capture is
            // absent.
            captureOption = captureOption.isEmpty() ? argument : captureOption;
        } else if (options && (argument == "--clipboard" || argument == "--cursor" || argument == "--edit")) {
            // Picks which of the three flags this argument sets; each may be repeated harmlessly.
            bool& flag = argument == "--clipboard" ? request.Clipboard
                         : argument == "--cursor"  ? request.Cursor
                                                   : request.Edit;
            flag = true;
            captureOption = captureOption.isEmpty() ? argument : captureOption;
        } else if (options && argument.startsWith("--")) {
            // Any other "--" word before "--" fails. A single-dash word other than -h, such as
            // "-x", falls to the else branch as a path.
            return Failure(QStringLiteral("unknown option %1").arg(argument));
        } else {
            result.Arguments.append(argument);
        }
    }
    // Checked in order: the target, then no --url or --open, then no paths, then the option
    // combinations.
    if (capture) {
        if (!ParseCaptureTarget(*capture, request))
            return Failure(
                QStringLiteral("--capture takes full, screen:N, window, window:ID, active, area or "
                               "X,Y,W,H, not %1")
                    .arg(*capture));
        if (handOverOption)
            return Failure(QStringLiteral("--capture does not go with --url or --open"));
        if (!result.Arguments.isEmpty())
            return Failure(QStringLiteral("--capture takes no paths"));
        // Set only here, so CaptureProblem sees --upload however early it came.
        request.Upload = upload;
        if (const QString problem = CaptureProblem(request); !problem.isEmpty())
            return Failure(problem);
        result.Action = TCommandLine::TAction::caCapture;
        result.Capture = request;
        return result;
    }
    // A capture option such as --delay without --capture fails here.
    if (!captureOption.isEmpty())
        return Failure(QStringLiteral("%1 goes with --capture").arg(captureOption));
    // Without --upload, the parsed arguments go to the running instance under the default action.
    if (!upload)
        return result;
    if (handOverOption)
        return Failure(QStringLiteral("--upload does not go with --url or --open"));
    if (result.Arguments.isEmpty())
        return Failure(QStringLiteral("--upload needs at least one file"));
    result.Action = TCommandLine::TAction::caUpload;
    // The paths move into UploadPaths, and clear() leaves Arguments empty whatever state the move
    // left it in.
    result.UploadPaths = std::move(result.Arguments);
    result.Arguments.clear();
    return result;
}

QStringList ResolveHandOverPaths(TCommandLine& ACommandLine, const QString& AWorkingFolder) {
    QStringList missing;
    // Only command-line arguments are resolved; a browser link is passed on untouched and yields
    // no missing names.
    if (ACommandLine.Origin != THandOverOrigin::hoCommandLine)
        return missing;
    QStringList resolved;
    for (const QString& argument : std::as_const(ACommandLine.Arguments)) {
        // Only the file part of an --open command is resolved, and the prefix is put back in front
        // of the absolute name.
        if (argument.startsWith(KOpenCommand)) {
            const QString file = argument.mid(KOpenCommand.size());
            // Lines with a line break are refused whole by the channel; they are no names to resolve.
            if (file.contains(QLatin1Char('\n')) || file.contains(QLatin1Char('\r'))) {
                resolved.append(argument);
            } else {
                // A name that does not exist is reported as given but still passed on in absolute
                // form.
                if (!QFileInfo::exists(Absolute(file, AWorkingFolder)))
                    missing.append(file);
                resolved.append(KOpenCommand + Absolute(file, AWorkingFolder));
            }
        } else if (argument.startsWith(QLatin1String("pxh:"), Qt::CaseInsensitive) || argument.isEmpty() ||
                   argument.contains(QLatin1Char('\n')) || argument.contains(QLatin1Char('\r'))) {
            resolved.append(argument);
        } else {
            // A plain name is made absolute against the caller's folder: "a.png" in "/home/u"
            // becomes "/home/u/a.png".
            if (!QFileInfo::exists(Absolute(argument, AWorkingFolder)))
                missing.append(argument);
            resolved.append(Absolute(argument, AWorkingFolder));
        }
    }
    // The resolved list replaces the arguments in the same order, one entry for each original.
    ACommandLine.Arguments = std::move(resolved);
    return missing;
}

// Exit statuses and option spellings written here match the checks in ParseCommandLine and
// CaptureProblem.
QString CommandLineHelp() {
    return QStringLiteral(
        "Usage: pixhoard [PATH...]\n"
        "       pixhoard 'pxh://app?op=area'\n"
        "       pixhoard --url LINK\n"
        "       pixhoard --upload PATH...\n"
        "       pixhoard --capture WHAT [--delay S] [--cursor]\n"
        "                --output FILE|- | --clipboard | --edit | --upload\n"
        "       pixhoard --record full|X,Y,W,H --seconds N [options] --output FILE | --upload\n"
        "\n"
        "Captures the screen, annotates and publishes pictures, files and videos.\n"
        "Paths and pxh://app commands go to the running instance (started if none runs);\n"
        "--upload runs on its own, also while an instance runs.\n"
        "\n"
        "  --url LINK   a pxh://app link opened from a browser\n"
        "  --open FILE  open a picture in the editor\n"
        "  --upload PATH...\n"
        "               upload the files to the last chosen destination and print one\n"
        "               link per line; exit status 0 when all went up, 1 when an upload\n"
        "               failed, 3 when a path cannot be read (nothing is sent then)\n"
        "  --capture full|screen:N|window[:ID]|active|area|X,Y,W,H\n"
        "               take a picture of the whole screen, monitor N (from 0), a window\n"
        "               (clicked, or by its X id), the active window, an area chosen on\n"
        "               the screen or given in root pixels, and:\n"
        "    --output FILE  write it, in the format its extension names (png, jpg, jpeg,\n"
        "                   bmp, gif, tif, tiff); --output - writes PNG to standard output\n"
        "    --clipboard    leave it on the clipboard, also after the command ends\n"
        "    --edit         open it in the running instance's edit form\n"
        "    --upload       upload it and print its link; a capture that fails to go up\n"
        "                   is kept, and the error says where\n"
        "    --delay S      wait S seconds before the picture is taken\n"
        "    --cursor       draw the mouse cursor into the picture\n"
        "               exit status 1 when an area choice is cancelled or an output fails,\n"
        "               4 when the screen cannot be captured\n"
        "  --record full|X,Y,W,H --seconds N [--fps F] [--format mp4|mov|gif|mkv|flv]\n"
        "           [--audio] [--cursor] [--output FILE | --upload]\n"
        "               record the screen or an area for N seconds, encode it, and write\n"
        "               FILE or upload it and print the link; the format is FILE's\n"
        "               extension when --format is not given (mp4 without either);\n"
        "               Ctrl+C stops early and still makes the video\n"
        "  --unregister remove the desktop entries, the file-manager entries and\n"
        "               the start at log-on\n"
        "  --help       this text\n"
        "  --version    the program's version\n"
        "  --           the arguments after it are paths, even when they begin with --\n");
}

// The version comes from the PIXHOARD_VERSION macro set at build time.
QString VersionText() {
    return QStringLiteral("Pixhoard %1").arg(QStringLiteral(PIXHOARD_VERSION));
}

} // namespace pxh
