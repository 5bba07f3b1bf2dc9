// What the program's own command line asks for.
#include "engine/command_line.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pxh;
using TAction = TCommandLine::TAction;

TEST(CommandLine, Table) {
    const struct {
        QStringList args;
        TAction action;
        THandOverOrigin origin;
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
        {{"--capture", "full", "--upload"}, TAction::caCaptureUpload, THandOverOrigin::hoCommandLine, {}},
        {{"--upload", "--capture", "full"}, TAction::caCaptureUpload, THandOverOrigin::hoCommandLine, {}},
        {{"--capture", "full"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"--capture", "window", "--upload"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"--upload", "--capture"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
        {{"--capture", "full", "--upload", "/tmp/x"}, TAction::caError, THandOverOrigin::hoCommandLine, {}},
    };
    for (const auto& c : cases) {
        const TCommandLine parsed = ParseCommandLine(c.args);
        const std::string name = c.args.join(' ').toStdString();
        EXPECT_EQ(parsed.Action, c.action) << name;
        if (c.action == TAction::caRun) {
            EXPECT_EQ(parsed.Origin, c.origin) << name;
            EXPECT_EQ(parsed.Arguments, c.handed) << name;
        }
        // Nothing of an upload mode may reach the running instance.
        if (c.action == TAction::caUpload || c.action == TAction::caCaptureUpload) {
            EXPECT_EQ(parsed.UploadPaths, c.handed) << name;
            EXPECT_TRUE(parsed.Arguments.isEmpty()) << name;
        }
        if (c.action == TAction::caError) {
            EXPECT_FALSE(parsed.Error.isEmpty()) << name;
        }
    }
}

// The running instance has its own working folder: names reach it absolute, and the missing ones are named.
TEST(CommandLine, HandOverNamesAreMadeAbsoluteAndMissingOnesNamed) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString root = folder.path();
    ASSERT_TRUE(QDir(root).mkpath("sub"));
    for (const QString name : {"a.png", "sub/b.png"}) {
        QFile file(root + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString open = "pxh://app?op=open&file=";
    const struct {
        const char* name;
        QStringList args;
        QStringList handed;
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
        ASSERT_EQ(line.Action, TAction::caRun) << c.name;
        EXPECT_EQ(ResolveHandOverPaths(line, root), c.missing) << c.name;
        EXPECT_EQ(line.Arguments, c.handed) << c.name;
    }
}
