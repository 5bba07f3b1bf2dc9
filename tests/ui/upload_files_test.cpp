// The file-list and text send forms: the list's rules and publish choice without a window, then both forms
// offscreen on a fake engine (delete icon, drops, the jobs they hand over, the text file's bytes).
#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "form_gallery.h"
#include "model/pixhoard_config.h"
#include "support/case_name.h"
#include "support/idle_engine.h"
#include "support/temp_root.h"
#include "ui/edit_text_form.h"
#include "ui/upload_files_form.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using test::CaseName;

// A folder with a few files and a subfolder; names with blanks and Cyrillic letters.
class TFixtureFiles {
public:
    // The names cover a plain file, one with a blank, one with Cyrillic letters, and a 3000-byte
    // file two folders down, which the size test expects to be reported for the folder "sub".
    TFixtureFiles() {
        Write("a.txt", "alpha");
        Write("b c.txt", "beta");
        Write("отчёт.txt", "gamma");
        QDir(Dir.path()).mkpath("sub/inner");
        Write("sub/inner/d.bin", QByteArray(3000, 'd'));
    }
    // The path is built without checking that the file exists, so tests also use it for names
    // never written, such as "missing.txt".
    QString Path(const QString& AName) const { return Dir.path() + '/' + AName; }
    void Write(const QString& AName, const QByteArray& ABytes) const {
        QFile file(Path(AName));
        // A failed open ends only this Write call, because gtest's fatal assertions return from
        // the enclosing void function.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ABytes);
    }
    // The QTemporaryDir removes the folder and everything written into it when the fixture is
    // destroyed.
    QTemporaryDir Dir;
};

// ---- The list

struct TAddCase {
    std::string Name;
    // "%" stands for the fixture folder.
    QString Text;
    // Expected lists the paths Add should return and keep, in this order, with "%" expanded the
    // same way as Text.
    QStringList Expected;
    // HasFolder is whether the list should report a folder among its paths after the add.
    bool HasFolder = false;
};

class FileListAdd : public testing::TestWithParam<TAddCase> {};

TEST_P(FileListAdd, KeepsExistingPathsOnceInOrder) {
    const TFixtureFiles files;
    // The text is taken by value, so replace works on a copy and the case's own text stays as it
    // is.
    const auto expand = [&](QString AText) { return AText.replace('%', files.Dir.path()); };
    TFileList list;
    // Add reads one string of paths separated by '\r' and returns only the paths it actually took.
    const QStringList added = list.Add(expand(GetParam().Text));
    QStringList expected;
    for (const QString& path : GetParam().Expected)
        expected << expand(path);
    EXPECT_EQ(added, expected);
    EXPECT_EQ(list.Paths(), expected);
    EXPECT_EQ(list.HasFolder(), GetParam().HasFolder);
    // JoinedText joins with '\r', the separator Add splits on, so it gives back the input without
    // its dropped pieces.
    EXPECT_EQ(list.JoinedText(), expected.join('\r'));
}

// The cases show the rules: a missing file is dropped, a repeated path is kept once, an empty
// piece after a trailing '\r' adds nothing, and a folder is taken and sets HasFolder.
const TAddCase KAddCases[] = {
    {"ExistingThenMissing", "%/a.txt\r%/missing.txt", {"%/a.txt"}},
    {"SamePathTwice", "%/a.txt\r%/a.txt", {"%/a.txt"}},
    {"TrailingCR", "%/a.txt\r", {"%/a.txt"}},
    {"Empty", "", {}},
    {"BlanksAndCyrillic", "%/b c.txt\r%/отчёт.txt", {"%/b c.txt", "%/отчёт.txt"}},
    {"FolderAmongFiles", "%/sub\r%/a.txt", {"%/sub", "%/a.txt"}, true},
    // A piece holding a line feed is never split into other paths, nor taken whole.
    {"LineFeedInPiece", "%/a.txt\n%/b c.txt", {}},
};
INSTANTIATE_TEST_SUITE_P(Cases, FileListAdd, testing::ValuesIn(KAddCases), CaseName());

TEST(FileList, RemovingKeepsTheFolderCountAndAllowsAddingAgain) {
    const TFixtureFiles files;
    TFileList list;
    // The folder goes in first, so index 0 is the only folder and removing it must turn HasFolder
    // false.
    list.Add(files.Path("sub") + '\r' + files.Path("a.txt"));
    ASSERT_TRUE(list.RemoveAt(0));
    EXPECT_FALSE(list.HasFolder());
    // An index past the end, 5 with one item left, is refused with false and removes nothing.
    EXPECT_FALSE(list.RemoveAt(5));
    // The removed folder is returned as newly added, so removal also takes it out of what Add
    // treats as already present.
    EXPECT_EQ(list.Add(files.Path("sub")), QStringList{files.Path("sub")});
    EXPECT_TRUE(list.HasFolder());
    // Vanished names the kept paths whose files are gone when it is called; a.txt is deleted from
    // disk after it was added.
    QFile::remove(files.Path("a.txt"));
    EXPECT_EQ(list.Vanished(), QStringList{files.Path("a.txt")});
}

// Current is the list's width before the add, Widths the measured widths of the added paths,
// FormWidth the form's width and Expected the width FileListWidthAfterAdding should give.
struct TWidthCase {
    std::string Name;
    int Current;
    QList<double> Widths;
    int FormWidth;
    int Expected;
};

class FileListWidth : public testing::TestWithParam<TWidthCase> {};

TEST_P(FileListWidth, WidensForLongPathsWithinTheForm) {
    const TWidthCase& c = GetParam();
    EXPECT_EQ(FileListWidthAfterAdding(c.Current, c.Widths, c.FormWidth, 0), c.Expected);
}

// The expected values fit the widest path plus 120: with a 934 form, 469 + 120 = 589 keeps 590
// while 471 + 120 = 591 widens; the result stops at the form less 20 (934 − 20 = 914), never drops
// below the current width, and never goes under 590 even on a 500 form.
const TWidthCase KWidthCases[] = {
    {"ShortPathKeepsWidth", 590, {200, 469}, 934, 590},
    {"PathNearTheEdgeWidens", 590, {471}, 934, 591},
    {"LongPathStopsAtTheFormLess20", 590, {2000}, 934, 914},
    {"WiderListNeverNarrows", 800, {100}, 934, 800},
    {"WidestOfSeveralCounts", 590, {600, 700, 650}, 1400, 820},
    {"NarrowFormStillGivesTheMinimum", 590, {900}, 500, 590},
};
INSTANTIATE_TEST_SUITE_P(Cases, FileListWidth, testing::ValuesIn(KWidthCases), CaseName());

// After a resize a widened 800 list stays 800 on a 1200 form, shrinks to 700 − 20 = 680 on a 700
// form and stops at 590 on a 300 form; a 590 list on a 934 form is centred at (934 − 590) / 2 =
// 172.
TEST(FileListWidth, AResizeKeepsAWidenedListAndCentresIt) {
    EXPECT_EQ(FileListWidthAfterResize(800, 1200, 0), 800);
    EXPECT_EQ(FileListWidthAfterResize(800, 700, 0), 680);
    EXPECT_EQ(FileListWidthAfterResize(800, 300, 0), 590);
    EXPECT_EQ(FileListCentredX(934, 0, 590), 172);
}

// ---- The publish choice

struct TChoiceCase {
    std::string Name;
    int Destination; // 0 the service, 1 the cloud disk, 2 an FTP server
    int Items;
    bool HasFolder;
    // GalleryBefore is the option's checked state before the call; the last three fields are
    // whether it is shown, whether it is labelled as the original, and whether it ends up checked.
    bool GalleryBefore;
    bool GalleryShown;
    bool Original;
    bool GalleryChecked;
};

class PublishChoice : public testing::TestWithParam<TChoiceCase> {};

TEST_P(PublishChoice, OffersWhatTheDestinationCanTake) {
    const TChoiceCase& c = GetParam();
    const TPublishChoice choice = PublishChoiceFor(c.Destination, c.Items, c.HasFolder, c.GalleryBefore);
    // Send is enabled exactly when there is at least one item, whatever the destination.
    EXPECT_EQ(choice.SendEnabled, c.Items > 0);
    EXPECT_EQ(choice.GalleryShown, c.GalleryShown);
    // Labelling and positions are checked only for a shown option, while the checked state is
    // checked in every case and a hidden option is expected unchecked.
    if (c.GalleryShown) {
        EXPECT_EQ(choice.GalleryIsOriginal, c.Original);
        EXPECT_EQ(choice.GalleryX, 0);
        EXPECT_EQ(choice.ZipX, PublishChoiceSecondX);
    }
    EXPECT_EQ(choice.GalleryChecked, c.GalleryChecked);
}

// Reading the table: one file offers the original on every destination, several files offer a
// gallery only on the service, and any folder hides the option; the service keeps the previous
// check, while FTP and disk check the original for one file whatever came before.
const TChoiceCase KChoiceCases[] = {
    {"ServiceOneFileKeepsZip", 0, 1, false, false, true, true, false},
    {"ServiceOneFileKeepsOriginal", 0, 1, false, true, true, true, true},
    {"ServiceThreeFilesGallery", 0, 3, false, true, true, false, true},
    {"ServiceThreeFilesZip", 0, 3, false, false, true, false, false},
    {"ServiceFolderOnlyZip", 0, 1, true, true, false, false, false},
    {"ServiceFileAndFolderOnlyZip", 0, 2, true, true, false, false, false},
    {"FtpOneFileOriginal", 2, 1, false, false, true, true, true},
    {"FtpThreeFilesOneArchive", 2, 3, false, true, false, false, false},
    // Sent "as it is", a folder would reach the server as an archive named without ".zip".
    {"FtpFolderOnlyZip", 2, 1, true, true, false, false, false},
    {"DiskOneFileOriginal", 1, 1, false, false, true, true, true},
    {"DiskFolderOnlyZip", 1, 1, true, true, false, false, false},
    {"DiskFileAndFolderOnlyZip", 1, 2, true, false, false, false, false},
};
INSTANTIATE_TEST_SUITE_P(Cases, PublishChoice, testing::ValuesIn(KChoiceCases), CaseName());

// ---- The forms on a fake engine

class TFakeEngine : public test::TIdleEngine {
public:
    using TIdleEngine::UploadFile;
    using TIdleEngine::UploadFiles;
    // Both overrides record the job and keep its callbacks, so a test plays the upload's steps and
    // end itself by calling Progress and Outcome; a later upload replaces the stored callbacks,
    // and the using declarations keep the base class's other overloads of these names visible.
    void UploadFiles(const IUploadFilePtr& AJob, TUploadOutcome AOutcome,
                     TUploadProgress AProgress) override {
        Jobs.push_back(AJob);
        Outcome = std::move(AOutcome);
        Progress = std::move(AProgress);
    }
    void UploadFile(const IUploadFilePtr& AJob, TUploadOutcome AOutcome, TUploadProgress AProgress) override {
        Jobs.push_back(AJob);
        Outcome = std::move(AOutcome);
        Progress = std::move(AProgress);
    }
    // Every temporary name is the same path in Folder whatever is asked, so the text test can
    // check that the written file starts with it followed by '{'.
    QString GetTempFileName(const QString&, const QString&) override { return Folder.path() + "/0123abcd"; }

    QTemporaryDir Folder;
    std::vector<IUploadFilePtr> Jobs;
    TUploadOutcome Outcome;
    TUploadProgress Progress;
};

class SendForms : public testing::Test {
public:
    // The temporary root is applied before the configuration is created and loaded, and the
    // language is set before any form is made.
    void SetUp() override {
        FRoot.applyToThisProcess();
        test::UseLanguage(1033);
        Config = MakeInterfaced<TPixhoardConfig>();
        Config->Load();
        Engine = MakeInterfaced<TFakeEngine>();
    }
    void TearDown() override {
        // QPointer turns null once a form has deleted itself, as one may after a finished upload,
        // and deleting a null pointer does nothing.
        for (QWidget* form : {static_cast<QWidget*>(Files.data()), static_cast<QWidget*>(Text.data())})
            delete form;
    }

    TSendFormServices Services() {
        TSendFormServices services;
        // The services refer to the same engine object, so whatever a form hands over lands in
        // Engine->Jobs.
        services.Engine = IPixhoardPtr(Engine.get());
        // Messages are collected instead of shown, so tests can count them and read their text.
        services.Message = [this](QWidget*, const QString& AText) { Messages << AText; };
        return services;
    }
    TCustomEditForm::TEnvironment Environment() {
        TCustomEditForm::TEnvironment env;
        env.Config = Config;
        env.ServiceRoot = "http://s/";
        return env;
    }
    TUploadFilesForm* OpenFiles(const QStringList& APaths) {
        Files = new TUploadFilesForm(Environment(), Services());
        // SetFiles takes the paths joined with '\r', the format TFileList::Add reads.
        Files->SetFiles(APaths.join('\r'));
        Show(Files);
        return Files;
    }
    TEditTextForm* OpenText(const QString& AText) {
        Text = new TEditTextForm(Environment(), Services());
        Text->SetText(AText);
        Show(Text);
        return Text;
    }
    // Activation is awaited for up to 2000 ms with a timeout ignored, then pending events run so
    // layout and queued work finish before geometry is read.
    static void Show(QWidget* AForm) {
        AForm->show();
        AForm->activateWindow();
        (void)QTest::qWaitForWindowActive(AForm, 2000);
        QApplication::processEvents();
    }
    // Ctrl+Return sends; the events that follow let queued work from the send run before the test
    // checks.
    static void Send(QWidget* AForm) {
        QTest::keyClick(AForm, Qt::Key_Return, Qt::ControlModifier);
        QApplication::processEvents();
    }
    // The delete icon is taken as 18 px in from the row's right edge at its vertical centre, for
    // example x 551 for a row ending at 569; this has to match where the list draws the icon.
    QPoint IconOfRow(int ARow) const {
        const QRect row = Files->lbFiles->visualRect(Files->lbFiles->model()->index(ARow, 0));
        return {row.right() - 10 - 8, row.center().y()};
    }

    test::TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> Config;
    TIntrusivePtr<TFakeEngine> Engine;
    QPointer<TUploadFilesForm> Files;
    QPointer<TEditTextForm> Text;
    QStringList Messages;
    // Being a member, the fixture's files exist before SetUp and any form is opened.
    TFixtureFiles Fixture;
};

TEST_F(SendForms, TheDeleteIconRemovesThePressedRowNotTheSelectedOne) {
    OpenFiles({Fixture.Path("a.txt"), Fixture.Path("b c.txt"), Fixture.Path("отчёт.txt")});
    ASSERT_EQ(Files->lbFiles->count(), 3);
    EXPECT_FALSE(Files->rbLinksGroup->isHidden());
    EXPECT_EQ(Files->rbLinksGroup->text(), LocalizedText(txtGallery));
    // Row 0 stays selected, as after a wheel scroll with the pointer standing still.
    Files->lbFiles->setCurrentRow(0);
    QWidget* viewport = Files->lbFiles->viewport();
    // A full click 60 px left of the icon lands on row 2's text and must leave all three rows.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, IconOfRow(2) - QPoint(60, 0));
    EXPECT_EQ(Files->lbFiles->count(), 3) << "a press beside the icon removes nothing";
    Files->lbFiles->setCurrentRow(0);
    // A lone press with no release goes straight to the viewport: removal happens on press and
    // takes the row under the point, row 2, though row 0 is current.
    QMouseEvent press(QEvent::MouseButtonPress, IconOfRow(2), viewport->mapToGlobal(IconOfRow(2)),
                      Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &press);
    EXPECT_EQ(Files->List().Paths(), (QStringList{Fixture.Path("a.txt"), Fixture.Path("b c.txt")}));
    ASSERT_EQ(Files->lbFiles->count(), 2);
    EXPECT_EQ(Files->lbFiles->item(1)->text(), Fixture.Path("b c.txt"));
}

TEST_F(SendForms, SendingFilesHandsOverOneJobAndStoresThePacking) {
    // Stored as true first, so the false read later shows that sending with the gallery chosen
    // stored the choice.
    Config->SetLastPackFiles(true);
    OpenFiles({Fixture.Path("a.txt"), Fixture.Path("b c.txt")});
    Files->edtCaption->setText("Holiday");
    Files->rbLinksGroup->setChecked(true);
    Send(Files);
    ASSERT_EQ(Engine->Jobs.size(), 1u);
    const IUploadFilePtr& job = Engine->Jobs[0];
    // Both files travel in one job whose path is the '\r'-joined list.
    EXPECT_EQ(job->GetFilePath(), Fixture.Path("a.txt") + '\r' + Fixture.Path("b c.txt"));
    EXPECT_EQ(job->GetCaption(), "Holiday");
    EXPECT_EQ(job->GetFileTypeStr(), "image/jpeg");
    EXPECT_TRUE(job->GetOrigName().isEmpty());
    // With the gallery chosen the job asks for extraction; the archive choice gives false in the
    // tests below.
    EXPECT_TRUE(job->GetNeedExtract());
    EXPECT_EQ(job->GetServer().get(), Config->GetUploadServers()->PixhoardHTTPServer().get());
    EXPECT_FALSE(Config->GetLastPackFiles());
    // The form waits for the upload, shows its steps, and closes when it is through.
    ASSERT_TRUE(Files);
    EXPECT_TRUE(Files->Busy());
    // childAt returns the button itself, so nothing covering the busy form lies over its centre.
    const QPoint close = Files->btnClose->mapTo(Files, Files->btnClose->rect().center());
    EXPECT_EQ(Files->childAt(close), Files->btnClose) << "the close button stays usable while sending";
    // Percent 0 shows the step text alone; 42 appends two blanks and "42%".
    Engine->Progress(LocalizedText(txtPackingFiles), 0);
    EXPECT_EQ(Files->UploadStepText(), LocalizedText(txtPackingFiles));
    Engine->Progress(LocalizedText(txtUploadingFileS), 42);
    EXPECT_EQ(Files->UploadStepText(), LocalizedText(txtUploadingFileS) + "  42%");
    Engine->Outcome(IPixhoard::TUploadEnd::ueSent, {});
    QApplication::processEvents();
    // After a sent outcome the form may have deleted itself or only be hidden; either passes.
    EXPECT_TRUE(!Files || !Files->isVisible());
}

TEST_F(SendForms, AFailedUploadKeepsTheListAndASingleFileLeavesThePackingAlone) {
    Config->SetLastPackFiles(false);
    OpenFiles({Fixture.Path("a.txt")});
    // With a single file the first option reads as the original and starts checked.
    EXPECT_EQ(Files->rbLinksGroup->text(), LocalizedText(txtOriginal));
    EXPECT_TRUE(Files->rbLinksGroup->isChecked());
    Files->rbZipArchive->setChecked(true);
    Send(Files);
    ASSERT_EQ(Engine->Jobs.size(), 1u);
    EXPECT_FALSE(Engine->Jobs[0]->GetNeedExtract());
    EXPECT_FALSE(Config->GetLastPackFiles()) << "stored only for more than one item";
    Engine->Progress(LocalizedText(txtUploadingFileS), 10);
    // A failed outcome with its reason leaves the form open, no longer busy, with its step cleared
    // and its list whole.
    Engine->Outcome(IPixhoard::TUploadEnd::ueFailed, "refused");
    QApplication::processEvents();
    ASSERT_TRUE(Files);
    EXPECT_TRUE(Files->isVisible());
    EXPECT_FALSE(Files->Busy());
    EXPECT_TRUE(Files->UploadStepText().isEmpty()) << "no step once the wait is over";
    EXPECT_EQ(Files->List().Count(), 1);
}

TEST_F(SendForms, NothingIsSentForAnEmptyListOrAVanishedFile) {
    OpenFiles({});
    EXPECT_FALSE(Files->btnSend->isEnabled());
    // The shortcut is tried too, not only the disabled button, and still sends nothing.
    Send(Files);
    EXPECT_TRUE(Engine->Jobs.empty());
    Files->AddFiles(Fixture.Path("a.txt") + '\r' + Fixture.Path("b c.txt"));
    // b c.txt vanishes after being added, so the send is refused with one message naming only that
    // path, and both entries stay in the list.
    QFile::remove(Fixture.Path("b c.txt"));
    Send(Files);
    EXPECT_TRUE(Engine->Jobs.empty());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains(Fixture.Path("b c.txt"))) << Messages[0].toStdString();
    EXPECT_FALSE(Messages[0].contains(Fixture.Path("a.txt")));
    ASSERT_TRUE(Files);
    EXPECT_EQ(Files->List().Count(), 2);
}

TEST_F(SendForms, AFolderOrAnFtpDestinationForcesTheArchive) {
    // The FTP server is added and checked; the test takes it as index 2 of cmbServer.
    Config->GetUploadServers()
        ->Add(ustFTP, "mine", "ftp://h/", "ftp://h/", "/", "u", "p", false)
        ->SetChecked(true);
    Config->SetLastPackFiles(false);
    OpenFiles({Fixture.Path("a.txt"), Fixture.Path("b c.txt")});
    EXPECT_TRUE(Files->rbLinksGroup->isChecked());
    Files->cmbServer->setCurrentIndex(2);
    QApplication::processEvents();
    // An FTP destination with two files hides the gallery and checks the archive, as in the
    // FtpThreeFilesOneArchive case.
    EXPECT_TRUE(Files->rbLinksGroup->isHidden());
    EXPECT_TRUE(Files->rbZipArchive->isChecked());
    Files->cmbServer->setCurrentIndex(0);
    QApplication::processEvents();
    // Back on the service, adding a folder hides the option again, so the job goes without
    // extraction.
    Files->AddFiles(Fixture.Path("sub"));
    EXPECT_TRUE(Files->rbLinksGroup->isHidden());
    Send(Files);
    ASSERT_EQ(Engine->Jobs.size(), 1u);
    EXPECT_FALSE(Engine->Jobs[0]->GetNeedExtract());
}

TEST_F(SendForms, DropsAddLocalFilesAndSayWhichNamesCannotBePassedOn) {
    OpenFiles({Fixture.Path("a.txt")});
    QMimeData mime;
    // The drop offers a new local file, a web address, a local name with a line feed, a path
    // already listed and a folder.
    mime.setUrls({QUrl::fromLocalFile(Fixture.Path("b c.txt")), QUrl("https://example.org/x.png"),
                  QUrl::fromLocalFile(Fixture.Path("bad\nname.txt")),
                  QUrl::fromLocalFile(Fixture.Path("a.txt")), QUrl::fromLocalFile(Fixture.Path("sub"))});
    QDragEnterEvent enter({100, 100}, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(Files, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop({100, 100}, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(Files, &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    // Only the new file and the folder are added; the web address and the duplicate are left out
    // without a message, and the single message names the line-feed name, which Add would not
    // take.
    EXPECT_EQ(Files->List().Paths(),
              (QStringList{Fixture.Path("a.txt"), Fixture.Path("b c.txt"), Fixture.Path("sub")}));
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("bad\nname.txt"));
}

TEST_F(SendForms, SizesFollowAndALongPathWidensTheCentredList) {
    // A 154-character name makes the path wide enough to push the list past its minimum.
    const QString longName = QString(150, 'x') + ".txt";
    Fixture.Write(longName, "1234567");
    OpenFiles({Fixture.Path("sub")});
    const QRect before = Files->ListFrame();
    // A list holding only a short folder path starts at FileListMinWidth.
    EXPECT_EQ(before.width(), FileListMinWidth);
    Files->AddFiles(Fixture.Path(longName));
    const QRect after = Files->ListFrame();
    EXPECT_GT(after.width(), before.width());
    EXPECT_LE(after.right(), Files->lbFiles->window()->width());
    // The widened list must stay inside the window and centred on its parent to within 1 px.
    EXPECT_NEAR(after.center().x(), Files->loFiles->parentWidget()->width() / 2, 1);
    // Sizes are measured after the list is shown, so the wait of up to 5 s comes first; the folder
    // shows the 3000 bytes of its inner file and the new file its 7 bytes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Files->MeasuringSizes(); }, 5000));
    EXPECT_EQ(Files->lbFiles->item(0)->data(TUploadFilesForm::SizeTextRole).toString(), SizeToText(3000));
    EXPECT_EQ(Files->lbFiles->item(1)->data(TUploadFilesForm::SizeTextRole).toString(), SizeToText(7));
}

struct TTitleCase {
    std::string Name;
    QString Text;
    bool LinkTitle;
};

class TextTitle : public testing::TestWithParam<TTitleCase> {};

TEST_P(TextTitle, ASingleWebAddressOffersAShortLink) {
    // The cases show that surrounding blanks and a trailing CRLF are ignored, the scheme's letter
    // case does not matter, only http and https count, and a line break or leading text makes it
    // false.
    EXPECT_EQ(TextIsSingleWebLink(GetParam().Text), GetParam().LinkTitle);
}

const TTitleCase KTitleCases[] = {
    {"Https", "https://x", true},
    {"HttpWithBlanks", "  http://example.org/a \r\n", true},
    {"UpperCaseScheme", "HTTPS://x", true},
    {"TwoLinesCRLF", "https://x\r\ny", false},
    {"TwoLinesLF", "https://x\ny", false},
    {"PlainText", "see https://x", false},
    {"Ftp", "ftp://x", false},
};
INSTANTIATE_TEST_SUITE_P(Cases, TextTitle, testing::ValuesIn(KTitleCases), CaseName());

TEST_F(SendForms, TheTextGoesAsUtf8WithoutAByteOrderMark) {
    // The surrounding blanks are dropped, so the text is one link: the caption offers a short link
    // and Text() gives it trimmed.
    OpenText("  https://example.org/страница  ");
    EXPECT_EQ(Text->lblCaption->text(), LocalizedText(txtCreateShortLink));
    EXPECT_EQ(Text->Text(), "https://example.org/страница");
    // Cyrillic letters make the byte check meaningful: the file must equal the UTF-8 bytes
    // exactly, with nothing in front.
    Text->memText->setPlainText("Привет\nsecond line");
    Send(Text);
    ASSERT_EQ(Engine->Jobs.size(), 1u);
    const IUploadFilePtr& job = Engine->Jobs[0];
    EXPECT_EQ(job->GetOrigName(), "htmlclip.txt");
    EXPECT_EQ(job->GetFileTypeStr(), "text/plain");
    EXPECT_TRUE(job->GetFilePath().startsWith(Engine->Folder.path() + "/0123abcd{"));
    QFile file(job->GetFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QString("Привет\nsecond line").toUtf8());
}

TEST_F(SendForms, AnEmptyTextIsNotSentAndTwoLinesKeepTheTextTitle) {
    // Two lines keep the publish-text caption although the first line is a link.
    OpenText("https://x\r\ny");
    EXPECT_EQ(Text->lblCaption->text(), LocalizedText(txtPublishText));
    // Only blanks and a line feed count as empty: nothing is sent and the form stays open.
    Text->memText->setPlainText("  \n ");
    Send(Text);
    EXPECT_TRUE(Engine->Jobs.empty());
    EXPECT_TRUE(Text->isVisible());
}

} // namespace
} // namespace pxh
