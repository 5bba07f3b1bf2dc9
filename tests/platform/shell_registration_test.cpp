// The desktop files of a running first instance: the pxh:// handler is the default, a browser link
// reaches the running instance, and --unregister removes them again.
#include "base/autorun.h"
#include "platform/shell_registration.h"
#include "support/program_runner.h"
#include "support/test_desktop.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace pxh;
using namespace pxh::test;

namespace {

// Returns an empty array when the file cannot be opened, so a later contains() check simply fails.
QByteArray ReadFile(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Skips the test when the program is not found on the search path.
void RequireProgram(const char* AProgram, const char* APackage) {
    if (QStandardPaths::findExecutable(AProgram).isEmpty())
        PXH_SKIP(QStringLiteral("%1 is not installed (Debian package %2)").arg(AProgram, APackage));
}

} // namespace

// MimeAppsWithDefault returns the whole new file, or an empty array when nothing needs writing:
// when another default is named, or when ours already is. It appends to an existing Default
// Applications section and keeps the other sections. MimeAppsWithoutDefault returns empty when the
// default is not ours; otherwise it drops only our line.
TEST(MimeAppsList, TheLinkDefaultIsAddedOnlyWhereNoneIsNamedAndRemovedOnlyWhenOurs) {
    const QString type = "x-scheme-handler/pxh";
    const QString ours = "pixhoard-url.desktop";
    const struct {
        const char* name;
        QByteArray before, added;
    } adds[] = {
        {"no file", "", "[Default Applications]\nx-scheme-handler/pxh=pixhoard-url.desktop;\n"},
        {"other sections kept",
         "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default "
         "Applications]\ntext/html=firefox.desktop;\n",
         "[Added Associations]\nimage/png=gimp.desktop;\n\n[Default "
         "Applications]\ntext/html=firefox.desktop;\n"
         "x-scheme-handler/pxh=pixhoard-url.desktop;\n"},
        {"a foreign default is kept", "[Default Applications]\nx-scheme-handler/pxh=other.desktop;\n", ""},
        {"already ours", "[Default Applications]\nx-scheme-handler/pxh=pixhoard-url.desktop;\n", ""},
    };
    for (const auto& c : adds)
        EXPECT_EQ(MimeAppsWithDefault(c.before, type, ours), c.added) << c.name;

    EXPECT_EQ(
        MimeAppsWithoutDefault("[Default Applications]\nx-scheme-handler/pxh=other.desktop;\n", type, ours),
        QByteArray());
    EXPECT_EQ(
        MimeAppsWithoutDefault(
            "[Default Applications]\ntext/html=ff.desktop;\nx-scheme-handler/pxh=pixhoard-url.desktop;\n",
            type, ours),
        "[Default Applications]\ntext/html=ff.desktop;\n");
}

// The program paths hold spaces, quotes, a dollar sign, backticks, a percent sign and an
// apostrophe. Splitting the written Exec value again must give back the exact path followed by
// --url and %u.
TEST(ShellRegistration, ExecLinesGiveBackTheProgramPathWhateverItHolds) {
    TempRoot root;
    root.applyToThisProcess();
    for (const QString program : {"/opt/pixhoard/bin/pixhoard", "/home/a b/pix hoard", "/x/\"q\"",
                                  "/x/$HOME/`id`", "/x/100%/p", "/x/it's"}) {
        for (const TShellFile& file : ShellFiles(program, true, true)) {
            if (!file.Path.endsWith("pixhoard-url.desktop"))
                continue;
            const QString text = QString::fromUtf8(file.Content);
            // The 6 is the length of "\nExec=", so the value starts right after the key and runs
            // to the next newline.
            const qsizetype at = text.indexOf("\nExec=") + 6;
            const QString exec = text.mid(at, text.indexOf('\n', at) - at);
            EXPECT_EQ(SplitDesktopExecValue(exec), (QStringList{program, "--url", "%u"}))
                << exec.toStdString();
        }
    }
}

// With the package's launcher installed, the program's own entry stays out of the menus; without it, it is
// the menu's launcher.
TEST(ShellRegistration, TheOwnLauncherHidesBehindAnInstalledPackagesOne) {
    TempRoot root;
    root.applyToThisProcess();
    // The caller's data dirs are saved here and restored at the end, so later tests see the
    // environment unchanged.
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    const QString system = root.path() + "/system";
    ASSERT_TRUE(QDir().mkpath(system + "/applications"));
    qputenv("XDG_DATA_DIRS", system.toUtf8());
    // Generates the files afresh on each call, so every call sees the current XDG_DATA_DIRS and
    // whether the packaged entry exists.
    const auto launcher = [] {
        for (const TShellFile& file : ShellFiles("/usr/bin/pixhoard", true, false))
            if (file.Path.endsWith("/pixhoard.desktop"))
                return QString::fromUtf8(file.Content);
        return QString();
    };
    EXPECT_FALSE(launcher().contains("NoDisplay=true")) << launcher().toStdString();
    // An empty file under the packaged entry's name is enough to turn the flag on.
    QFile packaged(system + "/applications/" + PackagedEntryName());
    ASSERT_TRUE(packaged.open(QIODevice::WriteOnly));
    packaged.close();
    EXPECT_TRUE(launcher().contains("NoDisplay=true")) << launcher().toStdString();
    EXPECT_TRUE(launcher().contains("Exec=/usr/bin/pixhoard")) << "the entry still names the program";
    qputenv("XDG_DATA_DIRS", dataDirs);
}

TEST(ShellRegistration, BrowserLinksReachTheRunningInstanceUntilUnregistered) {
    RequireProgram("xdg-mime", "xdg-utils");
    // xdg-open hands links to the desktop entries only on a display.
    TestDesktop desktop;
    PXH_REQUIRE_DESKTOP(desktop);
    TempRoot root;
    // This one stays running as the first instance; the later xdg-open must reach it.
    auto first = StartProgram(root, "pixhoard", {});
    const QString handler = root.data() + "/applications/pixhoard-url.desktop";
    // The file-manager entries are written last.
    ASSERT_TRUE(WaitFor([&] {
        return QFile::exists(root.data() + "/kio/servicemenus/pixhoard-sendto.desktop");
    })) << ReadLogs(root).toStdString();
    // Once the socket exists, the instance accepts hand-overs.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(root.runtime() + "/pixhoard/pixhoard.sock"); }));
    const QStringList written{handler, root.data() + "/applications/pixhoard.desktop",
                              root.data() + "/applications/pixhoard-open.desktop",
                              root.data() + "/kio/servicemenus/pixhoard-sendto.desktop",
                              root.data() + "/nautilus/scripts/Pixhoard"};
    for (const QString& path : written)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
    // The open entry must declare PNG images among its types.
    EXPECT_TRUE(ReadFile(root.data() + "/applications/pixhoard-open.desktop").contains("image/png;"));

    QProcessEnvironment env = root.environment();
    // xdg-open of a plain session, whatever desktop runs the tests.
    env.remove("XDG_CURRENT_DESKTOP");
    env.remove("DESKTOP_SESSION");
    env.remove("KDE_FULL_SESSION");
    env.remove("GNOME_DESKTOP_SESSION_ID");
    env.insert("DISPLAY", desktop.Display());
    QProcess query;
    query.setProcessEnvironment(env);
    // The scheme's default must be our URL entry, as resolved by xdg-mime within the temporary
    // root's environment.
    query.start("xdg-mime", {"query", "default", "x-scheme-handler/pxh"});
    ASSERT_TRUE(query.waitForFinished(30000));
    EXPECT_EQ(query.readAllStandardOutput().trimmed(), "pixhoard-url.desktop");

    QProcess open;
    open.setProcessEnvironment(env);
    open.start("xdg-open", {"pxh://app?op=area"});
    ASSERT_TRUE(open.waitForFinished(60000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
    // The log line carries the origin of the hand-over, so the link must have come through the URL
    // entry.
    EXPECT_TRUE(WaitFor([&] { return ReadLogs(root).contains("[browser link] pxh://app?op=area"); }))
        << ReadLogs(root).toStdString();
    EXPECT_EQ(Terminate(*first), 0);

    // A foreign default for the scheme is left as it is; our own files and the autostart entry go.
    EXPECT_TRUE(QFile::exists(root.config() + "/autostart/pixhoard.desktop"));
    // --unregister runs after the instance has ended, and it must remove every written file, the
    // autostart entry and our line in mimeapps.list.
    EXPECT_EQ(RunProgram(root, "pixhoard", {"--unregister"}).ExitCode, 0);
    for (const QString& path : written)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_FALSE(QFile::exists(root.config() + "/autostart/pixhoard.desktop"));
    EXPECT_FALSE(ReadFile(root.config() + "/mimeapps.list").contains("pixhoard"));
}
