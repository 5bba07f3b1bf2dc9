// The send forms with the default settings, on a real desktop against the local service: files dropped on
// the drop zone or handed over on the command line reach the file-list form, Ctrl+Enter sends them, and the
// link on the clipboard serves the same bytes (a zip, a gallery, one original); clipboard text reaches the
// text form and its link serves the text exactly.
#include "support/program_end_to_end.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <map>

namespace pxh::test {
namespace {

class SendFormsEndToEnd : public TProgramEndToEnd {
protected:
    void SetUp() override { SetUpWith(true); }
    void SetUpWith(bool APack) {
        SetUpProgram({.Configure = [APack](TPixhoardConfig& AConfig) {
            SignInAlice(AConfig);
            AConfig.SetInstantUpload(false);
            AConfig.SetLastPackFiles(APack);
            AConfig.SetPosXDropBox(900);
            AConfig.SetPosYDropBox(500);
        }});
        if (SetUpFailed())
            return;
        // Three files of different kinds and sizes, one with a blank and Cyrillic letters in its name.
        const std::pair<QString, QByteArray> files[] = {
            {"notes.txt", "first line\nsecond line\n"},
            {"данные 2026.csv", "a;b;c\n1;2;3\n"},
            {"blob.bin", QByteArray(200000, '\0') + QByteArray("tail", 4)},
        };
        for (const auto& [name, bytes] : files) {
            QFile file(FRoot.home() + '/' + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
            FFiles[name] = bytes;
        }
    }

    QString Home(const QString& AName) const { return FRoot.home() + '/' + AName; }

    // The program's window other than the drop zone and the notices: the form.
    QString FormWindow() {
        const QString pid = QString::number(FProgram->processId());
        QString form;
        EXPECT_TRUE(WaitFor([&] {
            for (const QString& window :
                 FDesktop.Output("xdotool", {"search", "--onlyvisible", "--pid", pid}).split('\n'))
                if (!window.isEmpty() && !QStringList{"Pixhoard DropZone", "Pixhoard Notice"}.contains(
                                             FDesktop.Output("xdotool", {"getwindowname", window})))
                    form = window;
            return !form.isEmpty();
        })) << ReadLogs(FRoot).toStdString();
        return form;
    }

    void SendWithCtrlEnter(const QString& ALogLine) {
        ASSERT_TRUE(WaitFor([&] { return ReadLogs(FRoot).contains(ALogLine); }, std::chrono::seconds(20)))
            << ReadLogs(FRoot).toStdString();
        const QString form = FormWindow();
        ASSERT_FALSE(form.isEmpty());
        FDesktop.Run("xdotool", {"windowactivate", "--sync", form});
        QThread::msleep(300);
        FDesktop.Run("xdotool", {"key", "--clearmodifiers", "ctrl+Return"});
    }

    // The files of a zip the link serves, unpacked by 7z.
    std::map<QString, QByteArray> ServedZip(const QString& ALink) {
        const TCurlResult served = Curl({ALink});
        EXPECT_EQ(served.Status, 200);
        EXPECT_TRUE(served.Body.startsWith("PK")) << served.Body.left(200).toStdString();
        const QString zip = FRoot.path() + "/served.zip", out = FRoot.path() + "/unpacked";
        QFile file(zip);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(served.Body);
        file.close();
        EXPECT_EQ(FDesktop.Run("7z", {"x", "-y", "-o" + out, zip}), 0);
        std::map<QString, QByteArray> entries;
        for (const QString& name : QDir(out).entryList(QDir::Files)) {
            QFile entry(out + '/' + name);
            EXPECT_TRUE(entry.open(QIODevice::ReadOnly));
            entries[name] = entry.readAll();
        }
        return entries;
    }

    std::map<QString, QByteArray> FFiles;
    std::unique_ptr<QProcess> FSource;
};

TEST_F(SendFormsEndToEnd, ThreeDroppedFilesGoUpAsOneZipOfTheSameBytes) {
    StartPixhoardAndWaitForTray();
    const QPoint zone = DropZoneMiddle();
    ASSERT_GE(zone.x(), 0);
    FSource = DragFiles({Home("notes.txt"), Home("данные 2026.csv"), Home("blob.bin")}, zone);
    SendWithCtrlEnter("Before TUploadFilesForm.Show");
    const QString link = WaitForLink(std::chrono::seconds(60));
    ASSERT_FALSE(link.isEmpty());
    EXPECT_EQ(ServedZip(link), FFiles);
    for (const auto& [name, bytes] : FFiles)
        EXPECT_TRUE(QFile::exists(Home(name))) << "the originals stay";
}

class SendFormsGallery : public SendFormsEndToEnd {
protected:
    void SetUp() override { SetUpWith(false); }
};

// Handed over on the command line by relative names, as a file manager's "Send to" in the home folder does.
TEST_F(SendFormsGallery, HandedOverFilesGoUpAsAGalleryOfEachFile) {
    StartPixhoardAndWaitForTray();
    // The missing name is reported by the handing process (status 3) and skipped by the list.
    const TRunResult handed =
        RunProgram(FRoot, "pixhoard", {"notes.txt", "данные 2026.csv", "blob.bin", "missing.txt"},
                   std::chrono::seconds(30), ProgramEnvironment());
    ASSERT_EQ(handed.ExitCode, 3);
    EXPECT_TRUE(handed.Err.contains("missing.txt")) << handed.Err.toStdString();
    SendWithCtrlEnter("Before TUploadFilesForm.Show");
    const QString link = WaitForLink(std::chrono::seconds(60));
    ASSERT_FALSE(link.isEmpty());
    // The clipboard holds the gallery's line (its link and its caption), then each file's link on a line.
    const QStringList lines = link.split(QRegularExpression("[\r\n]+"));
    ASSERT_EQ(lines.size(), 4) << link.toStdString();
    const TCurlResult page = Curl({lines[0].section(' ', 0, 0)});
    ASSERT_EQ(page.Status, 200) << link.toStdString();
    std::map<QString, QByteArray> served;
    const QRegularExpression item(QStringLiteral("<a href=\"([^\"]+)\">([^<]+)</a>"));
    for (auto match = item.globalMatch(QString::fromUtf8(page.Body)); match.hasNext();) {
        const auto one = match.next();
        served[one.captured(2)] = Curl({one.captured(1)}).Body;
        EXPECT_TRUE(lines.contains(one.captured(1))) << one.captured(1).toStdString();
    }
    EXPECT_EQ(served, FFiles) << page.Body.toStdString();
}

TEST_F(SendFormsGallery, ASingleFileGoesUpAsTheOriginal) {
    StartPixhoardAndWaitForTray();
    ASSERT_EQ(
        RunProgram(FRoot, "pixhoard", {Home("blob.bin")}, std::chrono::seconds(30), ProgramEnvironment())
            .ExitCode,
        0);
    SendWithCtrlEnter("Before TUploadFilesForm.Show");
    const QString link = WaitForLink(std::chrono::seconds(60));
    ASSERT_FALSE(link.isEmpty());
    const TCurlResult served = Curl({link});
    EXPECT_EQ(served.Status, 200);
    EXPECT_TRUE(served.Body == FFiles["blob.bin"]) << served.Body.size();
}

TEST_F(SendFormsEndToEnd, ClipboardTextIsServedExactlyWithoutAByteOrderMark) {
    const QByteArray text = "Заметки: встреча в 10:00\nsecond line — done";
    QFile file(FRoot.path() + "/clip.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    file.close();
    ASSERT_EQ(FDesktop.Run("xclip", {"-selection", "clipboard", "-i", file.fileName()}), 0);
    StartPixhoardAndWaitForTray();
    ASSERT_EQ(FDesktop.Run("xdotool", {"key", "shift+super+a"}), 0);
    SendWithCtrlEnter("Before TEditTextForm.Show");
    const QString link = WaitForLink(std::chrono::seconds(60));
    ASSERT_FALSE(link.isEmpty());
    const TCurlResult served = Curl({link});
    EXPECT_EQ(served.Status, 200);
    EXPECT_EQ(served.Body, text);
}

} // namespace
} // namespace pxh::test
