// What the program's own command line asks for.
#include "engine/command_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pxh;
using TAction = TCommandLine::TAction;

// Each row gives ParseCommandLine an argument list and the action it must choose. The handed list
// is compared with Arguments only for caRun rows and with UploadPaths only for caUpload rows. For
// caError rows, only a non-empty Error is required. In other rows, origin and handed are never
// read.
TEST(CommandLine, Table) {
    const struct {
        QStringList args;
        TAction action;
        // Tells apart arguments typed on the command line from a command given through --url,
        // which comes back as hoBrowser. It is checked only in caRun rows.
        THandOverOrigin origin;
        // For caRun rows, the exact Arguments handed to the running instance. For caUpload rows,
        // the exact UploadPaths. Both are compared in order, so "--upload /tmp/a b.png /tmp/été"
        // must keep the space and the accented name untouched.
        QStringList handed;
    } cases[] = {
        {{}, TAction::caRun, THandOverOrigin::hoCommandLine, {}},
        {{"/tmp/a b.png", "/tmp/c"},
         TAction::caRun,
         THandOverOrigin::hoCommandLine,
         {"/tmp/a b.png", "/tmp/c"}},
        {{"pxh://app?op=area"}, TAction::caRun, THandOverOrigin::hoCommandLine, {"pxh://app?op=area"}},
        {{"--url", "pxh://app?op=area"}, TAction::caRun, THandOverOrigin::hoBrowser, {"pxh://app?op=area"}},
        {{"--help"}, TAction::caHelp, THandOverOrigin::hoCommandLine, {}},
        {{"/tmp/x", "-h"}, TAction::caHelp, THandOverOrigin::hoCommandLine, {}},
        {{"--version"}, TAction::caVersion, THandOverOrigin::hoCommandLine, {}},
        {{"--", "--help", "-x"}, TAction::caRun, THandOverOrigin::hoCommandLine, {"--help", "-x"}},
        {{"--url"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"--bogus"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        // A path with "&" or "%" must reach the open command whole.
        {{"--open", "/tmp/a&b 100%.png"},
         TAction::caRun,
         THandOverOrigin::hoCommandLine,
         {"pxh://app?op=open&file=/tmp/a&b 100%.png"}},
        {{"--open"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"/tmp/x", "--unregister"}, TAction::caUnregister, THandOverOrigin::hoCommandLine, {}},
        {{"-"}, TAction::caRun, THandOverOrigin::hoCommandLine, {"-"}},
        // The upload modes keep every path, in order, wherever --upload stands.
        {{"--upload", "/tmp/a b.png", "/tmp/été"},
         TAction::caUpload,
         THandOverOrigin::hoCommandLine,
         {"/tmp/a b.png", "/tmp/été"}},
        {{"/tmp/a", "--upload", "/tmp/b"},
         TAction::caUpload,
         THandOverOrigin::hoCommandLine,
         {"/tmp/a", "/tmp/b"}},
        {{"--upload", "--", "--help"}, TAction::caUpload, THandOverOrigin::hoCommandLine, {"--help"}},
        {{"--upload", "/tmp/x", "--help"}, TAction::caHelp, THandOverOrigin::hoCommandLine, {}},
        {{"--upload"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"--upload", "/tmp/x", "--url", "pxh://app?op=area"},
         TAction::caError,
         THandOverOrigin::hoCommandLine,
         {}},
        {{"--open", "/tmp/x", "--upload"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"--capture", "full"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"--upload", "--capture"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
    };
    // Every row is checked even after a failure, since EXPECT_EQ does not stop the loop. The
    // joined argument string tells which row failed.
    for (const auto& c : cases) {
        const TCommandLine parsed = ParseCommandLine(c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(parsed.Action, c.action) << name;
        // Origin and Arguments are compared only when the instance is to run. For help, version,
        // unregister, upload and error rows they are left unchecked.
        if (c.action == TAction::caRun) {
            EXPECT_EQ(parsed.Origin, c.origin) << name;
            EXPECT_EQ(parsed.Arguments, c.handed) << name;
        }
        // Nothing of an upload mode may reach the running instance.
        if (c.action == TAction::caUpload) {
            // The upload paths must match exactly, including the row where "--" makes "--help" a
            // path rather than an option.
            EXPECT_EQ(parsed.UploadPaths, c.handed) << name;
            // Arguments must stay empty here, so the upload paths live only in UploadPaths.
            EXPECT_TRUE(parsed.Arguments.isEmpty()) << name;
        }
        if (c.action == TAction::caError) {
            // The text of the message is not compared, only that one exists. CaptureOptions checks
            // the wording of refusals.
            EXPECT_FALSE(parsed.Error.isEmpty()) << name;
        }
    }
}

// The running instance has its own working folder: names reach it absolute, and the missing ones are named.
TEST(CommandLine, HandOverNamesAreMadeAbsoluteAndMissingOnesNamed) {
    // QTemporaryDir deletes the folder and its files when the test ends. An invalid folder stops
    // the test before any file is written.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // This folder is passed to ResolveHandOverPaths as the working folder. Relative names in the
    // table resolve against it rather than against the test process's own current folder.
    const QString root = folder.path();
    ASSERT_TRUE(QDir(root).mkpath("sub"));
    // Creates an empty a.png and sub/b.png. Only their existence matters, because the missing list
    // depends on whether the resolved path exists.
    for (const QString name : {"a.png", "sub/b.png"}) {
        // The QFile closes when it goes out of scope at the end of each iteration. The file stays
        // on disk with zero bytes.
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // The prefix that --open turns a path into. The "open relative" row expects the resolved
    // absolute path appended to it.
    const QString open = "pxh://app?op=open&file=";
    const struct {
        const char* name;
        QStringList args;
        QStringList handed;
        // Missing names are reported as the user typed them, while handed gets the resolved path.
        // For example, "gone.png" appears in missing as is but is handed on as root + "/gone.png".
        QStringList missing;
    } cases[] = {
        {"relative", {"a.png"}, {root + "/a.png"}, {}},
        {"dot slash", {"./a.png"}, {root + "/a.png"}, {}},
        {"sub-folder", {"sub/b.png", "sub/../a.png"}, {root + "/sub/b.png", root + "/a.png"}, {}},
        {"absolute", {root + "/a.png"}, {root + "/a.png"}, {}},
        {"a folder", {"sub"}, {root + "/sub"}, {}},
        {"missing",
         {"gone.png", "a.png", "/nowhere/x.png"},
         {root + "/gone.png", root + "/a.png", "/nowhere/x.png"},
         {"gone.png", "/nowhere/x.png"}},
        {"open relative", {"--open", "sub/b.png"}, {open + root + "/sub/b.png"}, {}},
        {"open missing", {"--open", "gone.png"}, {open + root + "/gone.png"}, {"gone.png"}},
        {"commands untouched", {"pxh://app?op=area"}, {"pxh://app?op=area"}, {}},
        {"browser untouched",
         {"--url", "pxh://app?op=open&file=a.png"},
         {"pxh://app?op=open&file=a.png"},
         {}},
    };
    for (const auto& c : cases) {
        TCommandLine line = ParseCommandLine(c.args);
        // Only caRun lines are resolved. A row that parses to anything else stops the test here,
        // because the later checks would be meaningless.
        ASSERT_EQ(line.Action, TAction::caRun) << c.name;
        // ResolveHandOverPaths rewrites line.Arguments in place and returns the names that do not
        // exist. This is why line is not const.
        EXPECT_EQ(ResolveHandOverPaths(line, root), c.missing) << c.name;
        // Command URLs and the --url row must come back unchanged. Only plain paths and the file
        // part of --open are made absolute.
        EXPECT_EQ(line.Arguments, c.handed) << c.name;
    }
}

// The capture mode's targets and outputs, and the combinations refused with one line saying why.
TEST(CommandLine, CaptureOptions) {
    using TTarget = TCaptureRequest::TTarget;
    // Each good row must parse to caCapture with exactly these request fields, wherever --capture,
    // --upload or --delay stand in the list.
    const struct {
        QStringList args;
        TTarget target;
        // An empty string means no --output was given. "-" is kept as given rather than read as a
        // file name.
        const char* output;
        bool clipboard, edit, upload, cursor;
        // --delay is given in seconds and stored in milliseconds. For example, "1.5" becomes 1500,
        // and "0" and no --delay both give 0.
        int delayMs;
    } good[] = {
        {{"--capture", "full", "--upload"}, TTarget::ctFull, "", false, false, true, false, 0},
        {{"--upload", "--capture", "full"}, TTarget::ctFull, "", false, false, true, false, 0},
        {{"--capture", "area", "--output", "a.png"}, TTarget::ctArea, "a.png", false, false, false, false, 0},
        {{"--capture", "10,20,30,40", "--output", "-"}, TTarget::ctRect, "-", false, false, false, false, 0},
        {{"--capture", "window", "--clipboard", "--cursor"},
         TTarget::ctWindow,
         "",
         true,
         false,
         false,
         true,
         0},
        {{"--delay", "1.5", "--capture", "active", "--edit"},
         TTarget::ctActive,
         "",
         false,
         true,
         false,
         false,
         1500},
        {{"--capture", "screen:1", "--clipboard", "--output", "x.jpg", "--edit"},
         TTarget::ctScreen,
         "x.jpg",
         true,
         true,
         false,
         false,
         0},
        {{"--capture", "window:0x1a00007", "--upload", "--delay", "0"},
         TTarget::ctWindow,
         "",
         false,
         false,
         true,
         false,
         0},
    };
    for (const auto& c : good) {
        const TCommandLine parsed = ParseCommandLine(c.args);
        const std::string name = c.args.join(' ').toStdString();
        // ASSERT stops this row if the line was refused, and the refusal's Error text is printed.
        // The request fields below are then not read.
        ASSERT_EQ(parsed.Action, TAction::caCapture) << name << ": " << parsed.Error.toStdString();
        const TCaptureRequest& r = parsed.Capture;
        EXPECT_EQ(r.Target, c.target) << name;
        EXPECT_EQ(r.Output, QString(c.output)) << name;
        EXPECT_EQ(r.Clipboard, c.clipboard) << name;
        EXPECT_EQ(r.Edit, c.edit) << name;
        EXPECT_EQ(r.Upload, c.upload) << name;
        EXPECT_EQ(r.Cursor, c.cursor) << name;
        EXPECT_EQ(r.DelayMs, c.delayMs) << name;
        // A capture hands nothing over to the running instance, just as upload modes do not.
        EXPECT_TRUE(parsed.Arguments.isEmpty()) << name << ": nothing of a capture reaches the instance";
    }
    // The four numbers are x, y, width and height: "10,20,30,40" becomes QRect(10, 20, 30, 40),
    // which ends at x 39 and y 59.
    EXPECT_EQ(ParseCommandLine({"--capture", "10,20,30,40", "--output", "-"}).Capture.Rect,
              QRect(10, 20, 30, 40));
    // The window id is accepted in hexadecimal with a 0x prefix and in decimal, as the next line's
    // 42 shows.
    EXPECT_EQ(ParseCommandLine({"--capture", "window:0x1a00007", "--clipboard"}).Capture.Window, 0x1a00007u);
    EXPECT_EQ(ParseCommandLine({"--capture", "window:42", "--clipboard"}).Capture.Window, 42u);
    EXPECT_EQ(ParseCommandLine({"--capture", "screen:1", "--clipboard"}).Capture.Screen, 1);

    // Each refusal must contain this text. The last three rect rows are refused because x + width
    // or y + height passes 2147483647. For example, 2147483647 + 1 and 2147483000 + 1000 both
    // overflow int, even though the first rect's right edge, x + width - 1, would still fit.
    const struct {
        QStringList args;
        const char* says;
    } refused[] = {
        {{"--capture", "full"}, "needs --output FILE"},
        {{"--capture", "window", "--cursor"}, "needs --output FILE"},
        {{"--capture", "everything", "--clipboard"}, "not everything"},
        {{"--capture", "10,20,0,40", "--clipboard"}, "not 10,20,0,40"},
        {{"--capture", "screen:-1", "--clipboard"}, "not screen:-1"},
        {{"--capture", "window:0", "--clipboard"}, "not window:0"},
        {{"--capture", "window:zz", "--clipboard"}, "not window:zz"},
        {{"--capture", "full", "--output", "-", "--upload"}, "does not go with --upload"},
        {{"--capture", "full", "--edit", "--upload"}, "does not go with --upload"},
        {{"--capture", "full", "--clipboard", "/tmp/x"}, "takes no paths"},
        {{"--capture", "full", "--clipboard", "--url", "pxh://app?op=area"}, "does not go with --url"},
        {{"--capture", "full", "--output"}, "--output needs a file"},
        {{"--capture", "full", "--output", "--clipboard"}, "--output needs a file"},
        {{"--capture", "full", "--clipboard", "--delay", "soon"}, "not soon"},
        {{"--capture", "full", "--clipboard", "--delay", "-1"}, "not -1"},
        {{"--capture", "full", "--clipboard", "--delay", "7200"}, "not 7200"},
        {{"--capture", "full", "--clipboard", "--delay", "nan"}, "not nan"},
        {{"--capture", "full", "--clipboard", "--delay", "inf"}, "not inf"},
        {{"--capture", "2147483647,0,10,10", "--clipboard"}, "not 2147483647,0,10,10"},
        {{"--capture", "0,2147483000,10,1000", "--clipboard"}, "not 0,2147483000,10,1000"},
        {{"--capture", "2147483647,0,1,10", "--clipboard"}, "not 2147483647,0,1,10"},
        {{"--delay", "2"}, "--delay goes with --capture"},
        {{"--output", "a.png", "/tmp/x"}, "--output goes with --capture"},
        {{"--clipboard"}, "--clipboard goes with --capture"},
        {{"--upload", "/tmp/x", "--edit"}, "--edit goes with --capture"},
    };
    // Every refused line must give caError and a message that contains the expected reason.
    for (const auto& c : refused) {
        const TCommandLine parsed = ParseCommandLine(c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(parsed.Action, TAction::caError) << name;
        EXPECT_TRUE(parsed.Error.contains(QString(c.says))) << name << ": " << parsed.Error.toStdString();
        // The message must be a single line, with no '\n' anywhere in it.
        EXPECT_FALSE(parsed.Error.contains('\n')) << name << ": one line";
    }
}
