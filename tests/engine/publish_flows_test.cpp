// Where each publish flow sends a capture, the clipboard, a picture file or a list of files.
#include "base/localizer.h"
#include "base/text_ids.h"
#include "engine_fixture.h"
#include "model/upload_server.h"
#include "net/download_operations.h"
#include "net/upload_operations.h"
#include "support/case_name.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pxh::test {
namespace {

// Picks out the queued operations of type T by dynamic_cast, in queue order. The pointers stay
// owned by AQueue and dangle once it is cleared.
template <class T> std::vector<T*> QueuedOf(std::vector<std::unique_ptr<TOperation>>& AQueue) {
    std::vector<T*> result;
    for (auto& operation : AQueue)
        if (auto* typed = dynamic_cast<T*>(operation.get()))
            result.push_back(typed);
    return result;
}

// A one-colour RGB32 picture, so comparing it with what the engine passes on is exact.
QImage Flat(int AWidth, int AHeight, QRgb AColour = 0xFF3366AA) {
    QImage picture(AWidth, AHeight, QImage::Format_RGB32);
    picture.fill(AColour);
    return picture;
}

using PublishFlows = EngineTest;

// One row of the area table. Instant is the config's instant-upload setting, Alt and Ctrl go to
// Captured with the picture, and Ok says whether a capture is returned at all. Expect names the
// single place the picture must reach.
struct TScreenCase {
    const char* Name;
    bool Instant;
    bool Alt;
    bool Ctrl;
    bool Ok;
    enum { Editor, Upload, Clipboard, Nothing } Expect;
    bool WebPage = false; // a browser link asked for the capture
};

// From the rows: Alt sends to the clipboard whatever Instant or a web page says. Ctrl or Instant
// uploads only when no web page asked. No capture does nothing, even with Instant and Ctrl.
const TScreenCase KScreenCases[] = {
    {"plain", false, false, false, true, TScreenCase::Editor},
    {"instant", true, false, false, true, TScreenCase::Upload},
    {"ctrl uploads without instant", false, false, true, true, TScreenCase::Upload},
    {"alt copies", false, true, false, true, TScreenCase::Clipboard},
    {"alt wins over instant", true, true, false, true, TScreenCase::Clipboard},
    {"cancel", false, false, false, false, TScreenCase::Nothing},
    {"cancel with instant", true, false, true, false, TScreenCase::Nothing},
    // A page's capture never leaves at once: one drag must not upload what a page chose to have captured.
    {"web page with instant", true, false, false, true, TScreenCase::Editor, true},
    {"web page with ctrl", false, false, true, true, TScreenCase::Editor, true},
    {"web page, alt copies", true, true, false, true, TScreenCase::Clipboard, true},
};

class AreaFlows : public EngineTest, public ::testing::WithParamInterface<TScreenCase> {};

TEST_P(AreaFlows, AnAreaGoesToTheEditorTheUploadOrTheClipboard) {
    const TScreenCase& testCase = GetParam();
    Config()->SetInstantUpload(testCase.Instant);
    const QImage picture = Flat(40, 30);
    // When Ok is false no capture is given to the desktop, which makes this the cancel case.
    if (testCase.Ok)
        Desktop().Captures.push_back(Captured(picture, testCase.Alt, testCase.Ctrl));
    if (testCase.WebPage)
        Engine().PublishScreenForWebPage();
    else
        Engine().PublishScreen();
    // Each run opens the capture form exactly once and tells it whether a web page started the
    // capture.
    EXPECT_EQ(Desktop().CaptureForWebPage, std::vector<bool>{testCase.WebPage}) << "what the form says";

    // Exactly one of the editor, the upload queue and the clipboard gets the picture; the other
    // two stay empty, and for Nothing all three do.
    EXPECT_EQ(Desktop().Editors.size(), testCase.Expect == TScreenCase::Editor ? 1u : 0u);
    EXPECT_EQ(QueuedOf<TUploadImageOperation>(Queued()).size(),
              testCase.Expect == TScreenCase::Upload ? 1u : 0u);
    EXPECT_EQ(Desktop().ClipboardPictures.size(), testCase.Expect == TScreenCase::Clipboard ? 1 : 0);
    if (testCase.Expect == TScreenCase::Editor) {
        EXPECT_EQ(Desktop().Editors[0].Caption, Desktop().Title);
        EXPECT_EQ(Desktop().Editors[0].Picture, picture);
    }
    if (testCase.Expect == TScreenCase::Upload) {
        // The job's caption is the desktop's title. Its name, type, expiry and folder are compared
        // with fixed values, and the file at GetFilePath must decode to the captured pixels.
        const IUploadFilePtr job = QueuedOf<TUploadImageOperation>(Queued())[0]->File();
        EXPECT_EQ(job->GetCaption(), Desktop().Title);
        EXPECT_EQ(job->GetOrigName(), "clip.png");
        EXPECT_EQ(job->GetFileTypeStr(), "image/jpeg");
        EXPECT_EQ(job->GetExpire(), 30);
        EXPECT_EQ(job->GetFolder(), "shots");
        EXPECT_EQ(QImage(job->GetFilePath()), picture);
    }
    if (testCase.Expect == TScreenCase::Clipboard) {
        // Asserted first, so back() below is never called on an empty list.
        ASSERT_FALSE(Notifications().Notices().empty());
        EXPECT_EQ(Notifications().Notices().back().Text, "Image copied to the clipboard");
    }
    // Every path, cancel included, releases the capture lock and hides and then shows the drop
    // zone again.
    EXPECT_FALSE(Engine().CaptureLocked());
    EXPECT_EQ(Desktop().DropZone, (QStringList{"hide", "show"}));
}

// Each row's test gets its name from the row's Name field.
INSTANTIATE_TEST_SUITE_P(Cases, AreaFlows, ::testing::ValuesIn(KScreenCases), CaseName());

// The desktop the engine reports to is wired in: without it no engine is made, rather than one whose
// notices and tray calls vanish.
TEST_F(PublishFlows, AnEngineWithoutItsDesktopServicesIsNotMade) {
    // Both halves are tried: the tray without the upload notices, and the notices without a tray.
    // With either one missing, making the engine fails its assertion.
    for (const bool withTray : {false, true}) {
        TPixhoardEngine::TSetup setup;
        setup.Config = Config();
        setup.Desktop = FDesktop;
        setup.Forms = FDesktop;
        if (withTray)
            setup.Tray = FNotifications.get();
        else
            setup.Notices = FNotifications->UploadNotices();
        EXPECT_THROW(MakeInterfaced<TPixhoardEngine>(std::move(setup)), EAssertionFailed) << withTray;
    }
}

// A capture that throws still unlocks capturing and hides the drop zone, and nothing is queued.
// With the drop box turned off, the zone ends "off" rather than "show".
TEST_F(PublishFlows, AFailingCaptureStillEndsTheFlowAndReachesTheCaller) {
    Desktop().CaptureRaises = true;
    Config()->SetShowDropBox(false);
    EXPECT_THROW(Engine().PublishScreen(), EPixhoard);
    EXPECT_FALSE(Engine().CaptureLocked());
    EXPECT_EQ(Desktop().DropZone, (QStringList{"hide", "off"}));
    EXPECT_TRUE(Queued().empty());
}

// The video flow passes the web-page flag to the capture form as the area flow does, and then
// records the one area.
TEST_F(PublishFlows, AWebPagesVideoSaysWhoStartedItInTheCaptureForm) {
    Desktop().Captures.push_back(Captured(Flat(8, 8)));
    Engine().PublishVideoForWebPage();
    EXPECT_EQ(Desktop().CaptureForWebPage, std::vector<bool>{true});
    EXPECT_EQ(Desktop().RecordRects.size(), 1);
}

// Requests made from inside the open capture form are dropped: one capture is taken, the outer
// request reaches the editor, and the nested video records nothing. OnCapture clears itself first,
// so the hook fires only once.
TEST_F(PublishFlows, ACaptureRequestWhileTheFormIsOpenDoesNothing) {
    Desktop().Captures.push_back(Captured(Flat(8, 8)));
    Desktop().OnCapture = [this] {
        Desktop().OnCapture = nullptr;
        Engine().PublishScreen();
        Engine().PublishScreenImmediately();
        Engine().PublishEmptyScreen();
        Engine().PublishVideo();
    };
    Engine().PublishScreen();
    EXPECT_EQ(Desktop().CaptureCount, 1);
    EXPECT_EQ(Desktop().Editors.size(), 1u);
    EXPECT_TRUE(Desktop().RecordRects.isEmpty());
}

// The immediate flow uploads without consulting the editor. Upload format 2 gives a .jpg name,
// where the area cases give clip.png.
TEST_F(PublishFlows, TheImmediateCaptureUploadsWhateverInstantUploadSays) {
    Config()->SetUploadFormat(2);
    Desktop().Captures.push_back(Captured(Noise(64, 48)));
    Engine().PublishScreenImmediately();
    const auto uploads = QueuedOf<TUploadImageOperation>(Queued());
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]->File()->GetOrigName(), "clip.jpg");
    EXPECT_TRUE(Desktop().Editors.empty());
}

class BlankCanvas : public EngineTest, public ::testing::WithParamInterface<bool> {};

// The empty-screen flow takes only the capture's size, 33 by 17 here, and gives the editor a
// canvas. With Ctrl it is fully transparent and without Ctrl opaque white; the noise makes sure no
// pixel of the capture survives.
TEST_P(BlankCanvas, TheBlankCanvasIsTransparentWithCtrlAndWhiteWithout) {
    const bool ctrl = GetParam();
    Desktop().Captures.push_back(Captured(Noise(33, 17), false, ctrl));
    Engine().PublishEmptyScreen();
    ASSERT_EQ(Desktop().Editors.size(), 1u);
    const QImage canvas = Desktop().Editors[0].Picture.convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(canvas.size(), QSize(33, 17));
    const QRgb expected = ctrl ? 0x00000000u : 0xFFFFFFFFu;
    bool uniform = true;
    // One mismatch turns uniform false for the rest of the scan, so the test fails without naming
    // the pixel.
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            uniform = uniform && canvas.pixel(x, y) == expected;
    EXPECT_TRUE(uniform);
}

// Names the two instances "ctrl" and "plain" after the parameter.
INSTANTIATE_TEST_SUITE_P(Cases, BlankCanvas, ::testing::Bool(),
                         [](const auto& AInfo) { return std::string(AInfo.param ? "ctrl" : "plain"); });

// The recorded area keeps the capture picture's 100 by 50 size at the position the test desktop
// gives. A second request while the record form is open takes no capture, so CaptureCount stays at
// one.
TEST_F(PublishFlows, AVideoNeedsAnAreaAndNoOpenRecording) {
    Desktop().Captures.push_back(Captured(Flat(100, 50)));
    Engine().PublishVideo();
    ASSERT_EQ(Desktop().RecordRects.size(), 1);
    EXPECT_EQ(Desktop().RecordRects[0], QRect(10, 20, 100, 50));

    Desktop().RecordForm = true;
    Desktop().Captures.push_back(Captured(Flat(100, 50)));
    Engine().PublishVideo();
    EXPECT_EQ(Desktop().CaptureCount, 1);
}

// Without recording the user is told at once: no area is asked for that nothing could use.
TEST_F(PublishFlows, AVideoThatCannotBeRecordedSaysSoBeforeAskingForAnArea) {
    // With recording unavailable, the flow gives one notice with the localized text and never
    // opens the capture form.
    Desktop().Recording = false;
    Desktop().Captures.push_back(Captured(Flat(100, 50)));
    Engine().PublishVideo();
    EXPECT_EQ(Desktop().CaptureCount, 0);
    EXPECT_TRUE(Desktop().RecordRects.isEmpty());
    ASSERT_EQ(Notifications().Notices().size(), 1u);
    EXPECT_EQ(Notifications().Notices()[0].Text, LocalizedText(txtVideoRecordingIsNotAvailableYet));
}

// A second pick while one is pending repeats the notice but leaves a single pick. Calling it
// uploads once, named clip.png, with an empty caption rather than the temporary path. A window
// given directly, with instant upload off, opens the editor with the window's caption.
TEST_F(PublishFlows, AWindowPickCapturesOnceAndNeverSendsTheTemporaryPath) {
    Config()->SetInstantUpload(true);
    Desktop().WindowPicture = Flat(120, 80, 0xFF00FF00);
    Engine().PublishWindow();
    Engine().PublishWindow();
    ASSERT_TRUE(Desktop().PendingPick);
    EXPECT_EQ(Notifications().Notices().size(), 2u);
    EXPECT_EQ(Notifications().Notices()[1].Text, "Click window to capture");
    // std::exchange clears PendingPick before the call, so the fixture no longer holds a pick that
    // has been used.
    auto pick = std::exchange(Desktop().PendingPick, nullptr);
    pick(0x400001);
    const auto uploads = QueuedOf<TUploadImageOperation>(Queued());
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0]->File()->GetOrigName(), "clip.png");
    EXPECT_EQ(uploads[0]->File()->GetCaption(), "");

    Config()->SetInstantUpload(false);
    Engine().PublishWindow(0x400001);
    ASSERT_EQ(Desktop().Editors.size(), 1u);
    EXPECT_EQ(Desktop().Editors[0].Caption, "Picked window");
}

// Non-ASCII letters, a character outside the basic plane and a line break, so the text upload must
// keep multi-byte UTF-8 and both lines.
const char* const KClipText = "Привет, мир 🌍\nline two";

// A null Text gives empty clipboard text, since QString::fromUtf8 of a null pointer is an empty
// string.
struct TClipboardCase {
    const char* Name;
    bool Picture;
    const char* Text;
    bool Instant;
    bool Immediately;
    enum { Editor, ImageUpload, TextForm, TextUpload, Nothing } Expect;
};
using TCase = TClipboardCase;

// From the rows: a picture wins over text. Immediately uploads whatever Instant says. No picture
// and empty text does nothing, even with Instant.
const TClipboardCase KClipboardCases[] = {
    {"picture and text: the picture", true, KClipText, false, false, TCase::Editor},
    {"picture at once", true, KClipText, true, false, TCase::ImageUpload},
    {"text to the form", false, KClipText, false, false, TCase::TextForm},
    {"text at once", false, KClipText, true, false, TCase::TextUpload},
    {"immediately ignores instant upload", false, KClipText, false, true, TCase::TextUpload},
    {"immediately with a picture", true, nullptr, false, true, TCase::ImageUpload},
    {"empty text", false, nullptr, true, false, TCase::Nothing},
};

class ClipboardFlows : public EngineTest, public ::testing::WithParamInterface<TClipboardCase> {};

TEST_P(ClipboardFlows, TheClipboardPublishesItsPictureOrItsText) {
    const QString text = QString::fromUtf8(KClipText);
    const TClipboardCase& testCase = GetParam();
    Config()->SetInstantUpload(testCase.Instant);
    // No picture means a null QImage, which the engine must treat as no picture on the clipboard.
    Desktop().Clipboard.Picture = testCase.Picture ? Flat(20, 10) : QImage();
    Desktop().Clipboard.Text = QString::fromUtf8(testCase.Text);
    if (testCase.Immediately)
        Engine().PublishClipboardImmediately();
    else
        Engine().PublishClipboard();
    EXPECT_EQ(Desktop().Editors.size(), testCase.Expect == TCase::Editor ? 1u : 0u);
    EXPECT_EQ(QueuedOf<TUploadImageOperation>(Queued()).size(),
              testCase.Expect == TCase::ImageUpload ? 1u : 0u);
    EXPECT_EQ(Desktop().TextForms.size(), testCase.Expect == TCase::TextForm ? 1 : 0);
    const auto textUploads = QueuedOf<TUploadFileOperation>(Queued());
    // ASSERT rather than EXPECT, so textUploads[0] below is always in range.
    ASSERT_EQ(textUploads.size(), testCase.Expect == TCase::TextUpload ? 1u : 0u);
    if (testCase.Expect == TCase::TextUpload) {
        const IUploadFilePtr job = textUploads[0]->File();
        EXPECT_EQ(job->GetOrigName(), "htmlclip.txt");
        EXPECT_EQ(job->GetFileTypeStr(), "text/plain");
        EXPECT_EQ(job->GetExpire(), 30);
        // The temporary file's name is 32 upper-case hex digits plus .txt; the original name
        // travels separately as htmlclip.txt.
        EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}\\.txt$")
                        .match(QFileInfo(job->GetFilePath()).fileName())
                        .hasMatch());
        QFile file(job->GetFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text.toUtf8()); // UTF-8 without a byte-order mark
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClipboardFlows, ::testing::ValuesIn(KClipboardCases), CaseName());

// Without instant upload, the carriage-return-separated paths reach the list form in order. With
// it, one job carries all the paths still joined by '\r' and goes to the built-in server even when
// another index is chosen; GetNeedExtract is the opposite of the pack setting.
TEST_F(PublishFlows, FilesGoToTheListFormOrToTheServiceAsOneJob) {
    const QStringList paths = {GRoot->path() + "/a b.txt", GRoot->path() + "/ç.png"};
    Engine().PublishFiles(paths.join('\r'));
    ASSERT_EQ(Desktop().FileForms.size(), 1);
    EXPECT_EQ(Desktop().FileForms[0], paths);

    Config()->SetInstantUpload(true);
    Config()->SetLastServerIndex(1); // the files still go to the built-in service
    for (const bool pack : {true, false}) {
        // Cleared between rounds, so each round sees only its own job.
        Queued().clear();
        Config()->SetLastPackFiles(pack);
        Engine().PublishFiles(paths.join('\r'));
        const auto uploads = QueuedOf<TUploadFilesOperation>(Queued());
        ASSERT_EQ(uploads.size(), 1u);
        const IUploadFilePtr job = uploads[0]->File();
        EXPECT_EQ(job->GetServer().get(), Config()->GetUploadServers()->PixhoardHTTPServer().get());
        EXPECT_EQ(job->GetFilePath(), paths.join('\r'));
        EXPECT_EQ(job->GetNeedExtract(), !pack);
    }
}

// A '\n' inside a path is refused with one error notice and nothing queued, instead of being split
// into two paths.
TEST_F(PublishFlows, APathWithALineBreakIsRefusedNotSplit) {
    Config()->SetInstantUpload(true);
    Engine().PublishFiles(GRoot->path() + "/one\nsecond line.txt");
    EXPECT_TRUE(Queued().empty());
    ASSERT_EQ(Notifications().Notices().size(), 1u);
    EXPECT_TRUE(Notifications().Notices()[0].Error);
}

// Each refused address adds an error notice, and the newest one is checked. Only the https address
// is queued, as one download.
TEST_F(PublishFlows, OnlyWebAddressesAreDownloaded) {
    for (const char* refused :
         {"file:///etc/passwd", "ftp://127.0.0.1/a.png", "javascript:alert(1)", "", "http://"}) {
        SCOPED_TRACE(refused);
        Engine().PublishImageFromWeb(QString::fromLatin1(refused));
        EXPECT_TRUE(Queued().empty());
        ASSERT_FALSE(Notifications().Notices().empty());
        EXPECT_TRUE(Notifications().Notices().back().Error);
    }
    Engine().PublishImageFromWeb(QStringLiteral("https://127.0.0.1:9/picture"));
    EXPECT_EQ(QueuedOf<TDownloadImageOperation>(Queued()).size(), 1u);
}

// A file that is not a picture and a missing file both leave no editor and no notice. A real
// picture opens the editor at its own size, 9 by 7.
TEST_F(PublishFlows, APictureFileOpensTheEditorAndAnythingElseNothing) {
    const QString good = GRoot->path() + "/picture.png";
    ASSERT_TRUE(Flat(9, 7).save(good));
    const QString broken = GRoot->path() + "/broken.png";
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    Engine().PublishImageFile(broken);
    Engine().PublishImageFile(GRoot->path() + "/missing.png");
    EXPECT_TRUE(Desktop().Editors.empty());
    EXPECT_TRUE(Notifications().Notices().empty());
    Engine().PublishImageFile(good);
    ASSERT_EQ(Desktop().Editors.size(), 1u);
    EXPECT_EQ(Desktop().Editors[0].Picture.size(), QSize(9, 7));
}

} // namespace
} // namespace pxh::test
