// The send panel and the image edit form: their choices, the resize, close, save and print rules, and the
// form's send, copy and save on a fake engine, offscreen.
#include "base/image_codec.h"
#include "base/localizer.h"
#include "base/text_ids.h"
#include "editors/gaussian_blur.h"
#include "editors/picture_resize.h"
#include "form_gallery.h"
#include "model/pixhoard_config.h"
#include "support/case_name.h"
#include "support/idle_engine.h"
#include "support/temp_root.h"
#include "ui/edit_image_form.h"
#include "ui/edit_image_logic.h"
#include "ui/send_panel_state.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace pxh {
namespace {

using test::CaseName;

// A fresh configuration object, not yet loaded; the fixture's SetUp calls Load on it after the
// temporary root has been applied, while the plain TEST cases use it as constructed.
TIntrusivePtr<TPixhoardConfig> NewConfig() {
    auto config = MakeInterfaced<TPixhoardConfig>();
    return config;
}

// Adds an FTP destination with fixed host, path and credentials, then sets whether it is checked.
// Only checked destinations show up in the send panel's list. The server is returned so tests can
// compare entries by pointer identity rather than by name.
IUploadServerPtr AddDestination(const TIntrusivePtr<TPixhoardConfig>& AConfig, const QString& AName,
                                bool AChecked) {
    IUploadServerPtr server =
        AConfig->GetUploadServers()->Add(ustFTP, AName, "ftp://h/", "ftp://h/", "/", "u", "p", false);
    server->SetChecked(AChecked);
    return server;
}

// ---- Destinations, lifetimes, folders

TEST(SendPanelState, DestinationEntriesKeepTheirOwnDestination) {
    auto config = NewConfig();
    const auto a = AddDestination(config, "Pixhoard", true);
    AddDestination(config, "off", false);
    const auto b = AddDestination(config, "Pixhoard 2", true);
    // Renamed to the same name as the first: each entry still sends to its own.
    b->SetName("Pixhoard");
    const auto list = config->GetUploadServers();
    // The list starts with the service's own HTTP server, then the Yandex disk server under the
    // caption passed here, then checked custom destinations in the order they were added. The
    // unchecked "off" is left out, which is why three added destinations give four entries. Since
    // b now shares a's name, only the pointers tell the entries apart.
    const auto entries = DestinationEntries(list, "Yandex");
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].Server.get(), list->PixhoardHTTPServer().get());
    EXPECT_EQ(entries[1].Server.get(), list->YaDiskRESTServer().get());
    EXPECT_EQ(entries[1].Name, "Yandex");
    EXPECT_EQ(entries[2].Server.get(), a.get());
    EXPECT_EQ(entries[3].Server.get(), b.get());

    // DestinationStillOffered checks a server pointer against the list as it is now. Unchecking a
    // destination or deleting it withdraws it, null is never offered, and the built-in service
    // server stays offered.
    EXPECT_TRUE(DestinationStillOffered(list, a.get()));
    a->SetChecked(false);
    EXPECT_FALSE(DestinationStillOffered(list, a.get())) << "unchecked while the form was open";
    // The last entry in the list is b, because it was added last.
    list->Delete(list->GetCount() - 1);
    EXPECT_FALSE(DestinationStillOffered(list, b.get())) << "removed while the form was open";
    EXPECT_TRUE(DestinationStillOffered(list, list->PixhoardHTTPServer().get()));
    EXPECT_FALSE(DestinationStillOffered(list, nullptr));
}

TEST(SendPanelState, StoredChoicesOutsideTheListShowTheFirstEntry) {
    // Each pair is a stored LastServerIndex and the index shown for four entries: negative values
    // and values of 4 or more fall back to 0, and 3, the last valid index, is kept.
    const std::pair<int, int> destinations[] = {{-1, 0}, {0, 0}, {3, 3}, {4, 0}, {5, 0}};
    for (const auto& [stored, shown] : destinations)
        EXPECT_EQ(ValidDestinationIndex(stored, 4), shown) << "LastServerIndex " << stored << " of 4 entries";
    // Stored LastExpire goes through ValidExpireIndex and then KeepDaysOf. Index 3 keeps 30 days
    // and 4 keeps 90. Out-of-range values such as -1, 7 and 1000 fall back to the entry at 0,
    // which gives 0 days.
    const std::pair<int, int> lifetimes[] = {{-1, 0}, {0, 0}, {3, 30}, {4, 90}, {7, 0}, {1000, 0}};
    for (const auto& [stored, days] : lifetimes)
        EXPECT_EQ(KeepDaysOf(ValidExpireIndex(stored)), days) << "LastExpire " << stored;
}

TEST(SendPanelState, FolderListDropsEmptyPieces) {
    // FolderEntries splits on tabs, drops empty pieces wherever they sit, and puts the caption for
    // no folder first. For example, "a\tb\t\t" gives none, a, b. FolderIsNamed is false both for
    // an empty name and for that caption itself.
    EXPECT_EQ(FolderEntries("a\tb\t\t", "none"), QStringList({"none", "a", "b"}));
    EXPECT_EQ(FolderEntries("", "none"), QStringList({"none"}));
    EXPECT_EQ(FolderEntries("a\t\tb", "none"), QStringList({"none", "a", "b"}));
    EXPECT_FALSE(FolderIsNamed("", "none"));
    EXPECT_FALSE(FolderIsNamed("none", "none"));
    EXPECT_TRUE(FolderIsNamed("shots", "none"));
}

// ---- The keep-alive time

TEST(SendPanelState, KeepAliveTimeFitsItsFiveCharacters) {
    // Minutes are shown as hh:mm in five characters and clamped to 0..5999. So 90 gives 01:30,
    // 6000 is held at 99:59, and -5 shows 00:00.
    const std::pair<int, const char*> shown[] = {
        {0, "00:00"}, {90, "01:30"}, {5999, "99:59"}, {6000, "99:59"}, {-5, "00:00"}};
    for (const auto& [minutes, text] : shown)
        EXPECT_EQ(FormatKeepAlive(minutes), text) << minutes;
    // ParseKeepAlive accepts "01:30" and "0130" alike. It rejects a one-digit hour, anything that
    // is not a digit, minutes of 60 or more, and empty text, returning no value in each of those
    // cases.
    const std::pair<const char*, std::optional<int>> read[] = {{"01:30", 90}, {"0130", 90},  {"99:59", 5999},
                                                               {"1:30", {}},  {"ab:cd", {}}, {"00:60", {}},
                                                               {"", {}},      {"01:3x", {}}};
    for (const auto& [text, minutes] : read)
        EXPECT_EQ(ParseKeepAlive(text), minutes) << text;
}

TEST(SendPanelState, CountdownRunsDownAndEnds) {
    // Set(2) starts at two minutes. Each tick lowers the count by one and reports it, and the last
    // report carries expired=true. So exactly two calls are seen, 1 then 0, and the countdown then
    // stops by itself.
    TKeepAliveCountdown countdown(5);
    std::vector<std::pair<int, bool>> seen;
    countdown.OnChange = [&](int AMinutes, bool AExpired) { seen.emplace_back(AMinutes, AExpired); };
    countdown.Set(2);
    EXPECT_TRUE(countdown.Running());
    QTRY_VERIFY_WITH_TIMEOUT(!countdown.Running(), 2000);
    EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{{1, false}, {0, true}}));
    // Values above the cap are held at MaxKeepAliveMinutes, just as FormatKeepAlive holds the
    // displayed text at 99:59.
    countdown.Set(6000);
    EXPECT_EQ(countdown.Minutes(), MaxKeepAliveMinutes);
    // Zero minutes leaves nothing to count down, so Set(0) must leave the countdown stopped.
    countdown.Set(0);
    EXPECT_FALSE(countdown.Running()) << "no time, no countdown";
}

TEST(SendPanelState, CountdownDestroyedBeforeItsTickCallsNothing) {
    bool called = false;
    {
        // The countdown goes out of scope with a tick still pending. The 20 ms wait afterwards
        // lets any queued tick arrive, and OnChange must not run for an object that no longer
        // exists.
        TKeepAliveCountdown countdown(1);
        countdown.OnChange = [&](int, bool) { called = true; };
        countdown.Set(5);
    }
    QTest::qWait(20);
    EXPECT_FALSE(called);
}

// ---- Share links and geometry

TEST(SendPanelState, ShareLinksOnTheServiceRoot) {
    // SharePrefix gives nothing for the service itself and "<root>/share/?type=<code>&url=" for
    // each social target. The same prefix must come out with and without a trailing slash on the
    // root, so no double slash appears.
    const std::pair<TShareTarget, const char*> cases[] = {
        {TShareTarget::stPixhoard, ""},
        {TShareTarget::stFacebook, "http://s/share/?type=fb&url="},
        {TShareTarget::stVKontakte, "http://s/share/?type=vk&url="},
        {TShareTarget::stOdnoklassniki, "http://s/share/?type=ok&url="},
        {TShareTarget::stTwitter, "http://s/share/?type=tw&url="},
        {TShareTarget::stGoogle, "http://s/share/?type=goo&url="},
        {TShareTarget::stSurfingbird, "http://s/share/?type=sb&url="}};
    for (const auto& [target, prefix] : cases) {
        EXPECT_EQ(SharePrefix("http://s", target), prefix) << ShareCaption(target).toStdString();
        EXPECT_EQ(SharePrefix("http://s/", target), prefix);
    }
}

TEST(SendPanelState, FitToScreenKeepsTheMinimumAndCentres) {
    // FitToScreen keeps a 940-pixel minimum width and centres the window in the work area. Narrow
    // case: width 940, so x = (800 - 940) / 2 = -70, and the height is cut to the 600 of the area.
    // Full HD: x = (1920 - 1000) / 2 = 460 and y = (1080 - 700) / 2 = 190. Too small: the size
    // grows to 940 × 540, giving x = 100 + (1920 - 940) / 2 = 590 and y = (1080 - 540) / 2 = 270.
    // Too large: the result is the work area itself.
    const struct {
        const char* Name;
        QSize Current;
        QRect Work;
        QRect Expected;
    } cases[] = {
        {"a narrow work area: still 940 wide", {1200, 700}, {0, 0, 800, 600}, {-70, 0, 940, 600}},
        {"full HD", {1000, 700}, {0, 0, 1920, 1080}, {460, 190, 1000, 700}},
        {"larger than the area", {3000, 2000}, {0, 30, 1920, 1050}, {0, 30, 1920, 1050}},
        {"smaller than the minimum", {300, 200}, {100, 0, 1920, 1080}, {590, 270, 940, 540}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FitToScreen(c.Current, c.Work), c.Expected);
    }
}

TEST(SendPanelState, BorderBandsFollowThePadding) {
    const QSize size(1000, 600);
    // BorderEdges names the resize edges a point falls on, using the padding as the band width.
    // For example, y = 19 lies in a 20-pixel top band and y = 20 does not, and x = 985 in a
    // 1000-wide window is 15 from the right, so it is in the right band. Corners combine two
    // edges. A padding of 0 still leaves a 3-pixel band, a maximised window has no bands, and
    // points outside the window give no edges.
    const struct {
        const char* Name;
        QPoint Point;
        int Padding;
        bool Maximized;
        Qt::Edges Expected;
    } cases[] = {
        {"top left corner", {0, 0}, 20, false, Qt::TopEdge | Qt::LeftEdge},
        {"top band", {500, 19}, 20, false, Qt::TopEdge},
        {"below the top band", {500, 20}, 20, false, {}},
        {"bottom right", {999, 599}, 20, false, Qt::BottomEdge | Qt::RightEdge},
        {"left band", {5, 300}, 20, false, Qt::LeftEdge},
        {"right band", {985, 300}, 20, false, Qt::RightEdge},
        {"padding 3: the band is 3", {2, 300}, 3, false, Qt::LeftEdge},
        {"padding 3: pixel 3 is inside", {3, 300}, 3, false, {}},
        {"padding 0 still gives a band of 3", {1, 300}, 0, false, Qt::LeftEdge},
        {"maximised: client everywhere", {0, 0}, 0, true, {}},
        {"outside the window", {-1, 300}, 20, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(
            BorderEdges(c.Point, size, QMargins(c.Padding, c.Padding, c.Padding, c.Padding), c.Maximized),
            c.Expected);
    }
}

// ---- The edit form's rules

TEST(EditImageLogic, FormatPositionsAreNotFormatNumbers) {
    // List positions and stored format numbers differ only for BMP and GIF: position 3 holds
    // number 4 (BMP) and position 4 holds number 3 (GIF). Only number 0, the automatic entry, has
    // no file extension.
    const struct {
        int Position;
        int Number;
        const char* Text;
    } cases[] = {{0, 0, "Auto"}, {1, 1, "PNG"}, {2, 2, "JPEG"}, {3, 4, "BMP"}, {4, 3, "GIF"}, {5, 5, "TIFF"}};
    for (const auto& c : cases) {
        EXPECT_EQ(FormatNumberAt(c.Position), c.Number) << c.Position;
        EXPECT_EQ(FormatPositionOf(c.Number), c.Position) << c.Number;
        EXPECT_EQ(FormatEntryText(c.Position, "Auto"), c.Text);
        EXPECT_EQ(PictureFormatExtension(c.Number).isEmpty(), c.Number == 0);
    }
    // A stored format number with no entry in the list, here 9 or -1, selects position 0.
    EXPECT_EQ(FormatPositionOf(9), 0) << "a stored number with no entry shows automatic";
    EXPECT_EQ(FormatPositionOf(-1), 0);
}

// One typed value for a resize side: the text, the pixel side ParseSideText should give for a full
// side of 1000, and the validator state a line edit would get.
struct TSideCase {
    std::string Name;
    QString Text;
    std::optional<int> Side;
    QValidator::State Validity;
};

class ResizeSide : public testing::TestWithParam<TSideCase> {};

TEST_P(ResizeSide, ReadsWithoutEverThrowing) {
    const TSideCase& c = GetParam();
    // Percentages are taken of the full side, so "50%" gives 500 and "9999%" gives 99990, while
    // plain digits are pixels. Zero, an empty box and a lone "%" give no side without throwing.
    EXPECT_EQ(ParseSideText(c.Text, 1000), c.Side);
    TResizeSideValidator validator;
    QString text = c.Text;
    // The cursor is placed at the end of the text, as it sits after typing.
    int position = int(text.size());
    EXPECT_EQ(validator.validate(text, position), c.Validity);
}

// CaseName turns each case's Name into the test's name, so the names must be valid test
// identifiers.
INSTANTIATE_TEST_SUITE_P(Typed, ResizeSide,
                         testing::Values(TSideCase{"half", "50%", 500, QValidator::Acceptable},
                                         TSideCase{"pixels", "500", 500, QValidator::Acceptable},
                                         TSideCase{"zero", "0", {}, QValidator::Intermediate},
                                         TSideCase{"zero_percent", "0%", {}, QValidator::Intermediate},
                                         TSideCase{"lone_percent", "%", {}, QValidator::Intermediate},
                                         TSideCase{"empty", "", {}, QValidator::Intermediate},
                                         TSideCase{"digit_after_percent", "12%5", {}, QValidator::Invalid},
                                         TSideCase{"pasted_letters", "12ab", {}, QValidator::Invalid},
                                         TSideCase{"five_digits", "12345", {}, QValidator::Invalid},
                                         TSideCase{"largest_percent", "9999%", 99990, QValidator::Acceptable},
                                         TSideCase{"below_one_pixel", "0%", {}, QValidator::Intermediate},
                                         TSideCase{"minus", "-5", {}, QValidator::Invalid}),
                         CaseName());

TEST(EditImageLogic, TheUserClosingAsksOnlyAboutUnkeptWork) {
    const struct {
        const char* Name;
        TCloseState State;
        bool Asks;
    } cases[] = {
        {"fresh, Escape", {false, true, true, false}, false},
        {"drawn, Escape", {false, true, true, true}, true},
        {"quiet period over, Escape", {false, true, false, false}, true},
        {"drawn, closed by the program", {false, false, true, true}, false},
        {"drawn, close button", {false, true, true, true}, true},
        {"drawn and copied, Escape", {true, true, true, true}, false},
        {"resized and saved, Escape", {true, true, false, true}, false},
    };
    // Across these cases, the form asks only when the user closes it, nothing was copied or saved,
    // and either something was drawn or the quiet period is over. A close made by the program
    // itself never asks.
    for (const auto& c : cases)
        EXPECT_EQ(CloseNeedsConfirmation(c.State), c.Asks) << c.Name;
}

TEST(EditImageLogic, RestoredToolsAndSizes) {
    const std::pair<int, TGraphic> tools[] = {{0, gtLine},  {1, gtArrow}, {5, gtTextBalloon}, {6, gtNone},
                                              {8, gtNone},  {9, gtText},  {10, gtNumber},     {11, gtNone},
                                              {12, gtNone}, {-1, gtNone}, {7, gtMarker}};
    // RestoredTool maps stored tool indices. Indices 6, 8, 11, 12 and -1 start in selection mode
    // (gtNone), 7 gives the marker, and 9 and 10 give text and number.
    for (const auto& [stored, tool] : tools)
        EXPECT_EQ(RestoredTool(stored), tool) << stored;
    // RestoredToolSize keeps sizes 1 to 3 and turns 0 and 4 into 1.
    for (const auto& [stored, size] :
         std::vector<std::pair<int, int>>{{0, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 1}})
        EXPECT_EQ(RestoredToolSize(stored), size) << stored;
    // PaletteIndexOf finds a colour's position in the palette: white is 1, this red is 5, and a
    // colour outside the palette gives -1.
    EXPECT_EQ(PaletteIndexOf(0xFFFFFFFF), 1);
    EXPECT_EQ(PaletteIndexOf(0xFFD60808), 5);
    EXPECT_EQ(PaletteIndexOf(0xFF123456), -1);
}

TEST(EditImageLogic, ColourButtonPictureAndOfferByKind) {
    const struct {
        TGraphic Kind;
        bool Pressed;
        int Size;
        QRgb Colour;
        const char* Picture;
        bool Offered;
    } cases[] = {
        {gtLine, false, 1, 0xFF000000, "CP_BTN_LINE1", true},
        {gtMarker, true, 2, 0xFF000000, "CP_BTN_LINEDOWN2", true},
        {gtArrow, false, 3, 0xFF000000, "CP_BTN_ARROW3", true},
        {gtRectangle, false, 0, 0xFF000000, "CP_BTN_RECT1", true},
        {gtEllipse, false, 5, 0xFF000000, "CP_BTN_ELLIPSE3", true},
        // The balloon's picture changes on light colours, where the dark one would not show.
        {gtTextBalloon, false, 1, 0xFFFF7800, "CP_BTN_COMMENT1", true},
        {gtTextBalloon, true, 1, 0xFFFFFFFF, "CP_BTN_COMMENTWHITEDOWN1", true},
        {gtText, false, 2, 0xFFFFFFFF, "CP_BTN_TEXT2", true},
        {gtPen, false, 1, 0xFF000000, "CP_BTN_PEN1", true},
        {gtNumber, false, 1, 0xFFFFFFFF, "CP_BTN_PEN1", true},
        {gtBlur, false, 1, 0xFF000000, "CP_BTN_PEN1", false},
        {gtCrop, false, 1, 0xFF000000, "CP_BTN_PEN1", false},
        {gtImage, false, 1, 0xFF000000, "CP_BTN_PEN1", false},
        {gtNone, false, 1, 0xFF000000, "CP_BTN_PEN1", false},
    };
    for (const auto& c : cases) {
        // The glyph name is made of the kind, "DOWN" when the button is pressed, and the size held
        // within 1..3, so 0 shows size 1 and 5 shows size 3. Kinds with no colour or size (blur,
        // crop, image, none) fall back to CP_BTN_PEN1 and are not offered. Numbers use the same
        // PEN1 glyph but are offered.
        EXPECT_EQ(ColorGlyphName(c.Kind, c.Pressed, c.Size, c.Colour), QLatin1String(c.Picture))
            << int(c.Kind);
        EXPECT_EQ(HasColorAndSize(c.Kind), c.Offered) << int(c.Kind);
    }
}

// ---- The form on a fake engine

class TFakeEngine : public test::TIdleEngine {
public:
    using TIdleEngine::UploadImage;
    // Writes each picture into the temporary folder as clip1, clip2 and so on, with the extension
    // EncodeImage chose for AFormat. When FailSave is set it throws, as a real codec error would.
    QString SaveBitmap(const QImage& APicture, int AFormat) override {
        if (FailSave)
            throw EImageCodec("disk full");
        const QString stem = Folder.path() + QStringLiteral("/clip%1").arg(++Saved);
        const TEncodedImage written = EncodeImage(APicture, AFormat);
        SaveImageFile(stem + written.Extension, written.Data);
        return stem + written.Extension;
    }
    // Queues nothing: the job is recorded and its outcome callback is kept, so each test decides
    // when and how the upload ends by calling Outcome.
    void UploadImage(const IUploadFilePtr& AJob, TUploadOutcome AOutcome) override {
        Jobs.push_back(AJob);
        Outcome = std::move(AOutcome);
    }

    QTemporaryDir Folder;
    // Numbers the saved files; it is incremented before use, so the first file is clip1.
    int Saved = 0;
    bool FailSave = false;
    std::vector<IUploadFilePtr> Jobs;
    TUploadOutcome Outcome;
};

class EditImageForm : public testing::Test {
public:
    void SetUp() override {
        // The temporary root is applied before the configuration loads, so settings and
        // application data stay in the test's own folder.
        FRoot.applyToThisProcess();
        // Fixes the interface language, so the texts LocalizedText returns match what the form
        // shows.
        test::UseLanguage(1033);
        Config = NewConfig();
        Config->Load();
        Engine = MakeInterfaced<TFakeEngine>();
    }

    // Builds the form on services that record into fixture fields instead of the clipboard, the
    // disk, the printer and dialogs. QueryFolders only keeps the reply callback, so a test answers
    // the folder query whenever it chooses. The form is shown and given time to become active,
    // since the key tests need it focused.
    TEditImageForm* Open(const QImage& APicture = TestPicture()) {
        TEditImageServices services;
        services.Engine = IPixhoardPtr(Engine.get());
        services.MeasureSize = false;
        services.Copy = [this](const QImage& APicture) {
            Copied = APicture;
            return TPictureOutcome{true, {}};
        };
        services.Save = [this](const QImage& APicture, const QString&, int AFormat) {
            SavedPicture = APicture;
            SavedFormat = AFormat;
            return SaveResult;
        };
        services.Print = [this](const QImage&) { return PrintResult; };
        // Records the proposed file name, hands back SaveFormat through the format argument, and
        // returns SavePath. The save_cancelled case clears SavePath to play a dialog the user
        // dismissed.
        services.ChooseSaveFile = [this](QWidget*, const QString& AProposed, int& AFormat) {
            Proposed = AProposed;
            AFormat = SaveFormat;
            return SavePath;
        };
        services.ChooseOpenFile = [this](QWidget*) { return OpenPath; };
        // ConfirmAnswer defaults to false, so any question the form asks keeps it open unless a
        // test says yes.
        services.Confirm = [this](QWidget*, const QString& AQuestion) {
            Questions << AQuestion;
            return ConfirmAnswer;
        };
        services.Message = [this](QWidget*, const QString& AText) { Messages << AText; };
        services.Notify = [this](const QString& AText) { Notices << AText; };
        TCustomEditForm::TEnvironment env;
        env.Config = Config;
        env.ServiceRoot = "http://s/";
        env.QueryFolders = [this](std::function<void(const QString&)> AReply) {
            FolderReply = std::move(AReply);
        };
        Form = new TEditImageForm(env, services);
        Form->SetEditImage(APicture);
        Form->show();
        Form->activateWindow();
        (void)QTest::qWaitForWindowActive(Form, 2000);
        QApplication::processEvents();
        return Form;
    }

    static QImage TestPicture() {
        QImage picture(100, 60, QImage::Format_ARGB32_Premultiplied);
        picture.fill(QColor(20, 120, 200));
        return picture;
    }

    // The centre of a picture pixel in the editor's coordinates.
    QPoint At(float AX, float AY) const {
        // Converts picture coordinates into the editor's client coordinates, so drags land on the
        // same picture pixels whatever the view's zoom or offset.
        const QPointF c = Form->Editor()->View().BitmapToClient({AX, AY}, true);
        return c.toPoint();
    }
    // A rectangle drawn with the pointer: the history then holds a step.
    void DrawRectangle() { DrawWith(gtRectangle, {10, 10}, {50, 40}); }
    // A drag of tool ATool from one picture point to another, through a point between.
    void DrawWith(TGraphic ATool, QPointF AFrom, QPointF ATo) {
        // The tool button is checked and ClickTool is called before the drag, so the editor has
        // that tool when the press arrives.
        Form->ToolButton(ATool)->setChecked(true);
        Form->ClickTool(ATool);
        TImageEditor* editor = Form->Editor();
        const QPointF middle = (AFrom + ATo) / 2;
        // Press, a move to the midpoint, a move to the end point, then release, so the editor sees
        // a real drag rather than a click.
        QTest::mousePress(editor, Qt::LeftButton, {}, At(float(AFrom.x()), float(AFrom.y())));
        QTest::mouseMove(editor, At(float(middle.x()), float(middle.y())));
        QTest::mouseMove(editor, At(float(ATo.x()), float(ATo.y())));
        QTest::mouseRelease(editor, Qt::LeftButton, {}, At(float(ATo.x()), float(ATo.y())));
        QApplication::processEvents();
    }
    void Key(QWidget* ATarget, int AKey, Qt::KeyboardModifiers AModifiers = {}) {
        QTest::keyClick(ATarget, Qt::Key(AKey), AModifiers);
        QApplication::processEvents();
    }

    void TearDown() override {
        // The QPointer is null when the form has already deleted itself, for example after a
        // successful send, so only a form that is still alive is deleted here.
        if (Form)
            delete Form.data();
        test::CloseGallery(Gallery);
    }

    test::TempRoot FRoot;
    TIntrusivePtr<TPixhoardConfig> Config;
    TIntrusivePtr<TFakeEngine> Engine;
    // A guarded pointer, so tests can check whether the form freed itself.
    QPointer<TEditImageForm> Form;
    std::vector<test::TGalleryItem> Gallery;
    QImage Copied, SavedPicture;
    int SavedFormat = -1;
    // Save and print succeed by default; tests replace these values with failures.
    TPictureOutcome SaveResult{true, {}};
    TPictureOutcome PrintResult{true, {}};
    QString SavePath, Proposed;
    // The format the save dialog hands back through its out-parameter.
    int SaveFormat = pfPNG;
    QString OpenPath;
    bool ConfirmAnswer = false;
    QStringList Questions, Messages, Notices;
    // The pending answer to the form's folder query, kept until a test calls it.
    std::function<void(const QString&)> FolderReply;
};

// A password typed for a link is out of sight unless the user asks to see it.
TEST_F(EditImageForm, TheUploadPasswordIsMaskedUntilShown) {
    Open();
    // The password box is filled with the check box on; GetPassword returns the text only in that
    // state.
    Form->chkPasswordProtection->setChecked(true);
    Form->edtPassword->setText("secret");
    EXPECT_EQ(Form->edtPassword->echoMode(), QLineEdit::Password);
    ASSERT_NE(Form->actShowPassword, nullptr);
    // Each trigger toggles the echo mode, and the text itself is kept throughout.
    Form->actShowPassword->trigger();
    EXPECT_EQ(Form->edtPassword->echoMode(), QLineEdit::Normal);
    Form->actShowPassword->trigger();
    EXPECT_EQ(Form->edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Form->GetPassword(), "secret");
}

TEST_F(EditImageForm, CtrlEnterSendsTheRenderedPictureAndClosesOnSuccess) {
    // Format and lifetime are set before Open so the panel starts with them. The last lines check
    // that sending leaves these stored values as they were.
    Config->SetUploadFormat(pfBMP);
    Config->SetLastExpire(2);
    Open();
    Form->edtCaption->setText("shot");
    Form->chkPasswordProtection->setChecked(true);
    Form->edtPassword->setText("secret");
    DrawRectangle();
    // The expected file is the editor's rendered bitmap, rectangle included, taken before the
    // send.
    const QImage expected = Form->Editor()->GetAsBitmap();
    Key(Form->Editor(), Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(Engine->Jobs.size(), 1u);
    const IUploadFilePtr& job = Engine->Jobs.front();
    EXPECT_EQ(job->GetCaption(), "shot");
    EXPECT_EQ(job->GetOrigName(), "clip.bmp");
    EXPECT_EQ(job->GetFileTypeStr(), "image/jpeg");
    // LastExpire 2 becomes 7 keep days on the job.
    EXPECT_EQ(job->GetExpire(), 7);
    EXPECT_EQ(job->GetPassword(), "secret");
    EXPECT_EQ(job->GetServer().get(), Config->GetUploadServers()->PixhoardHTTPServer().get());
    EXPECT_EQ(QImage(job->GetFilePath()).convertToFormat(QImage::Format_RGB32),
              expected.convertToFormat(QImage::Format_RGB32));
    // The job is only recorded, so the form stays open and busy until Outcome is called.
    EXPECT_TRUE(Form) << "the form waits for the upload";
    EXPECT_TRUE(Form->Busy());
    // Reporting ueSent makes the form close and delete itself, which the QPointer shows as null
    // after the event loop runs.
    Engine->Outcome(IPixhoard::TUploadEnd::ueSent, {});
    QApplication::processEvents();
    EXPECT_FALSE(Form) << "sent: the form closed and freed itself";
    EXPECT_EQ(Config->GetUploadFormat(), pfBMP);
    EXPECT_EQ(Config->GetLastExpire(), 2);
}

// However an upload ends short of the link, the form keeps the drawing; only a failure is reported, with
// its title once, and a cancel the user chose is not an error.
TEST_F(EditImageForm, AnUploadThatFailsOrIsCancelledKeepsTheFormAndThePicture) {
    const struct {
        const char* Name;
        IPixhoard::TUploadEnd End;
        QStringList Messages;
    } cases[] = {
        {"failed", IPixhoard::TUploadEnd::ueFailed, {LocalizedText(txtError) + "\n\nconnection refused"}},
        {"cancelled", IPixhoard::TUploadEnd::ueCancelled, {}},
    };
    // Each case opens a new form and deletes it at the end, so the two cases do not share drawing,
    // messages or questions.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Messages.clear();
        Questions.clear();
        Open();
        DrawRectangle();
        // Ctrl with the keypad Enter key sends just as Ctrl+Return does.
        Key(Form->Editor(), Qt::Key_Enter, Qt::ControlModifier);
        ASSERT_TRUE(Engine->Outcome);
        Engine->Outcome(c.End, c.End == IPixhoard::TUploadEnd::ueFailed ? "connection refused" : "");
        QApplication::processEvents();
        ASSERT_TRUE(Form);
        EXPECT_FALSE(Form->WasSend());
        EXPECT_FALSE(Form->Busy());
        // A failure is reported as the error title, a blank line and the reason. A cancel reports
        // nothing.
        EXPECT_EQ(Messages, c.Messages);
        EXPECT_EQ(Form->Editor()->GraphicObjectList().Count(), 1) << "the drawing is still there";
        // Not kept: Escape asks.
        Key(Form, Qt::Key_Escape);
        EXPECT_EQ(Questions.size(), 1);
        EXPECT_TRUE(Form);
        delete Form.data();
    }
}

// The upload reports to the form, which keeps the picture when it fails: the user cannot close the form
// under it, by key or button, and is told why.
TEST_F(EditImageForm, TheFormStaysWhileItsUploadRuns) {
    Open();
    DrawRectangle();
    Key(Form->Editor(), Qt::Key_Enter, Qt::ControlModifier);
    ASSERT_TRUE(Engine->Outcome);
    // While the upload runs, Escape and the close button each give the "being sent" message
    // instead of a question, so the form cannot go away under its upload.
    Key(Form, Qt::Key_Escape);
    Form->btnClose->click();
    QApplication::processEvents();
    ASSERT_TRUE(Form);
    EXPECT_TRUE(Form->isVisible());
    EXPECT_EQ(Messages, QStringList({LocalizedText(txtThePictureIsBeingSentTheWindowCan),
                                     LocalizedText(txtThePictureIsBeingSentTheWindowCan)}));
    EXPECT_TRUE(Questions.isEmpty());
    // Ending the upload with a failure afterwards must still reach this same form with its
    // drawing.
    Engine->Outcome(IPixhoard::TUploadEnd::ueFailed, "connection refused");
    QApplication::processEvents();
    ASSERT_TRUE(Form) << "a failed upload still finds its form and the picture";
    EXPECT_EQ(Form->Editor()->GraphicObjectList().Count(), 1);
}

TEST_F(EditImageForm, CtrlOPastesAPictureFileAndRefusesADamagedOne) {
    Open();
    QImage small(40, 30, QImage::Format_RGB32);
    small.fill(Qt::red);
    OpenPath = Engine->Folder.path() + "/small.png";
    ASSERT_TRUE(small.save(OpenPath));
    // Ctrl+O takes the file from ChooseOpenFile and adds it as one graphic object over the
    // picture.
    Key(Form->Editor(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Form->Editor()->GraphicObjectList().Count(), 1) << "pasted as an object";
    EXPECT_TRUE(Messages.isEmpty());

    // A file whose name ends in .png but whose content is no readable picture: the form reports
    // txtCantPasteImage and adds no object.
    OpenPath = Engine->Folder.path() + "/damaged.png";
    QFile damaged(OpenPath);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("\x89PNG\r\n\x1a\nnot a picture");
    damaged.close();
    Key(Form->Editor(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Messages, QStringList({LocalizedText(txtCantPasteImage)}));
    EXPECT_EQ(Form->Editor()->GraphicObjectList().Count(), 1);
}

// Alt+Return in the caption sends and keeps the form open. After a successful send WasSend is
// true, so Escape closes without a question.
TEST_F(EditImageForm, AltEnterSendsAndStaysOpen) {
    Open();
    Key(Form->edtCaption, Qt::Key_Return, Qt::AltModifier);
    ASSERT_EQ(Engine->Jobs.size(), 1u);
    Engine->Outcome(IPixhoard::TUploadEnd::ueSent, {});
    QApplication::processEvents();
    ASSERT_TRUE(Form);
    EXPECT_TRUE(Form->WasSend());
    Key(Form, Qt::Key_Escape);
    EXPECT_FALSE(Form) << "sent work closes without a question";
    EXPECT_TRUE(Questions.isEmpty());
}

TEST_F(EditImageForm, PlainEnterInTheCaptionSendsNothing) {
    Open();
    // A plain Return in the caption box must not trigger the send.
    Key(Form->edtCaption, Qt::Key_Return);
    EXPECT_TRUE(Engine->Jobs.empty());
}

TEST_F(EditImageForm, SendRefusesADestinationThatIsGone) {
    const IUploadServerPtr server = AddDestination(Config, "mine", true);
    // Index 2 is the first custom destination, after the service's server and the Yandex entry.
    Config->SetLastServerIndex(2);
    Open();
    ASSERT_EQ(Form->cmbServer->currentIndex(), 2);
    // Unchecked after the form was shown, so the send must refuse it with one message rather than
    // fall back to another entry.
    server->SetChecked(false);
    Key(Form->Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(Engine->Jobs.empty()) << "never sent to another destination than the one shown";
    ASSERT_TRUE(Form);
    EXPECT_EQ(Messages.size(), 1);
}

TEST_F(EditImageForm, UnwritablePictureIsReportedAndNothingQueued) {
    Open();
    // The save inside the send throws; the form must report the codec's message and queue no
    // upload.
    Engine->FailSave = true;
    Key(Form->Editor(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(Engine->Jobs.empty());
    ASSERT_TRUE(Form);
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("disk full"));
}

TEST_F(EditImageForm, ShareMenuPrefixesTheJob) {
    Open();
    // A share choice sends at once, with the target's prefix stored on the job as its social URL.
    Form->ChooseShare(TShareTarget::stFacebook);
    ASSERT_EQ(Engine->Jobs.size(), 1u);
    EXPECT_EQ(Engine->Jobs[0]->GetSocialURL(), "http://s/share/?type=fb&url=");
    // The failed end frees the form for the next send; choosing the service itself then gives an
    // empty prefix.
    Engine->Outcome(IPixhoard::TUploadEnd::ueFailed, {});
    QApplication::processEvents();
    Form->ChooseShare(TShareTarget::stPixhoard);
    ASSERT_EQ(Engine->Jobs.size(), 2u);
    EXPECT_EQ(Engine->Jobs[1]->GetSocialURL(), "");
}

// One way of closing the form: the work done beforehand, whether the close comes from Escape or
// the close button, and whether a question is expected.
struct TCloseCase {
    std::string Name;
    std::function<void(EditImageForm&)> Work;
    bool Escape;
    bool Asks;
};

class EditImageFormClose : public EditImageForm, public testing::WithParamInterface<TCloseCase> {};

TEST_P(EditImageFormClose, AsksOnlyAboutUnkeptWork) {
    const TCloseCase& c = GetParam();
    Open();
    c.Work(*this);
    // Every question is answered no, so the form survives exactly when it asked.
    ConfirmAnswer = false;
    if (c.Escape)
        Key(Form, Qt::Key_Escape);
    else
        Form->btnClose->click();
    QApplication::processEvents();
    EXPECT_EQ(Questions.size(), c.Asks ? 1 : 0);
    EXPECT_EQ(bool(Form), c.Asks) << "a question answered no keeps the form";
}

INSTANTIATE_TEST_SUITE_P(
    Work, EditImageFormClose,
    testing::Values(
        TCloseCase{"fresh_escape", [](EditImageForm&) {}, true, false},
        TCloseCase{"drawn_escape", [](EditImageForm& T) { T.DrawRectangle(); }, true, true},
        TCloseCase{"drawn_close_button", [](EditImageForm& T) { T.DrawRectangle(); }, false, true},
        TCloseCase{"fresh_close_button", [](EditImageForm&) {}, false, false},
        TCloseCase{"quiet_period_over", [](EditImageForm& T) { T.Form->EndQuietPeriod(); }, true, true},
        TCloseCase{"drawn_and_copied",
                   [](EditImageForm& T) {
                       T.DrawRectangle();
                       T.Form->Copy();
                   },
                   true, false},
        TCloseCase{"drawn_and_saved",
                   [](EditImageForm& T) {
                       T.DrawRectangle();
                       T.SavePath = T.Engine->Folder.path() + "/a.png";
                       T.Form->Save();
                   },
                   true, false},
        TCloseCase{"save_cancelled",
                   [](EditImageForm& T) {
                       T.DrawRectangle();
                       // An empty path plays a save dialog the user cancelled: nothing was kept,
                       // so closing still asks.
                       T.SavePath.clear();
                       T.Form->Save();
                   },
                   true, true},
        TCloseCase{"save_failed",
                   [](EditImageForm& T) {
                       T.DrawRectangle();
                       T.SavePath = "/nonexistent/a.png";
                       // A failed save keeps nothing either, so closing still asks.
                       T.SaveResult = {false, "cannot write"};
                       T.Form->Save();
                   },
                   true, true},
        TCloseCase{"print_failed",
                   [](EditImageForm& T) {
                       T.DrawRectangle();
                       T.PrintResult = {false, "no printer"};
                       T.Form->Print();
                   },
                   true, true},
        TCloseCase{"printed",
                   [](EditImageForm& T) {
                       T.DrawRectangle();
                       T.Form->Print();
                   },
                   true, false}),
    CaseName());

TEST_F(EditImageForm, CopySaveAndPrintHandOverTheRenderedPicture) {
    Open();
    DrawRectangle();
    const QImage expected = Form->Editor()->GetAsBitmap();
    // Copy hands the rendered picture to the copy service and posts a notice.
    Form->Copy();
    EXPECT_EQ(Copied, expected);
    EXPECT_EQ(Notices, QStringList({LocalizedText(txtImageCopiedToTheClipboard)}));

    Config->SetPXHUserActive(true);
    // A caption with a character file names cannot hold. The proposed name starts with "Pixhoard_"
    // regardless.
    Form->edtCaption->setText("a?b");
    SavePath = Engine->Folder.path() + "/out.gif";
    SaveFormat = pfGIF;
    Form->Save();
    EXPECT_EQ(SavedPicture, expected) << "with an account, no watermark";
    EXPECT_EQ(SavedFormat, pfGIF);
    EXPECT_TRUE(QFileInfo(Proposed).fileName().startsWith("Pixhoard_")) << Proposed.toStdString();
    // The folder of the chosen path is stored with a trailing slash for the next save dialog.
    EXPECT_EQ(Config->GetLastSavePath(), Engine->Folder.path() + '/');

    // When the save service fails, its reason reaches the user in a single message.
    SaveResult = {false, "disk full"};
    Form->Save();
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].contains("disk full"));
}

TEST_F(EditImageForm, SaveWithoutAccountCarriesTheWatermark) {
    QImage white(400, 300, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    Open(white);
    SavePath = Engine->Folder.path() + "/out.png";
    Form->Save();
    ASSERT_FALSE(SavedPicture.isNull());
    // On a 400 × 300 white picture saved without an account, the bottom-right 120 × 40 block, from
    // (280, 260) to the corner, must differ from white. The top-left block of the same size must
    // stay white.
    QImage corner(120, 40, QImage::Format_ARGB32_Premultiplied);
    corner.fill(Qt::white);
    EXPECT_NE(SavedPicture.copy(280, 260, 120, 40).convertToFormat(corner.format()), corner)
        << "the watermark in the bottom-right corner";
    EXPECT_EQ(SavedPicture.copy(0, 0, 120, 40).convertToFormat(corner.format()), corner);
    // With an account the saved picture equals the original exactly.
    Config->SetPXHUserActive(true);
    Form->Save();
    EXPECT_EQ(SavedPicture.convertToFormat(white.format()), white) << "an account saves without it";
}

TEST_F(EditImageForm, ResizeCalloutTypedValues) {
    Open(QImage(1000, 600, QImage::Format_ARGB32_Premultiplied));
    Form->ShowResize(true);
    EXPECT_TRUE(Form->pnlResize->isVisible());
    EXPECT_EQ(Form->edtWidth->text(), "1000");
    Form->edtWidth->clear();
    // "50%" of a width of 1000 sets the height to 300, half of 600, and moves the slider to 50.
    QTest::keyClicks(Form->edtWidth, "50%");
    EXPECT_EQ(Form->edtHeight->text(), "300");
    EXPECT_EQ(Form->tbResize->value(), 50);
    EXPECT_TRUE(Form->btnResizeOk->isEnabled());

    // Typing what can never be a size: refused by the box, OK not enabled, nothing thrown.
    Form->edtWidth->clear();
    // A lone "%" is no size: OK stays disabled, ApplyResize refuses, and the picture keeps its
    // 1000 × 600.
    QTest::keyClicks(Form->edtWidth, "%");
    EXPECT_FALSE(Form->btnResizeOk->isEnabled());
    EXPECT_FALSE(Form->ApplyResize());
    EXPECT_EQ(Form->EditImage().size(), QSize(1000, 600));

    // Sets the boxes directly and enables OK, so ApplyResize runs on 500 × 300. Applying hides the
    // callout and stops the timer that lets Escape close without asking.
    Form->edtWidth->setText("500");
    Form->edtHeight->setText("300");
    Form->btnResizeOk->setEnabled(true);
    EXPECT_TRUE(Form->ApplyResize());
    EXPECT_EQ(Form->Editor()->Bitmap().size(), QSize(500, 300));
    EXPECT_FALSE(Form->pnlResize->isVisible());
    EXPECT_FALSE(Form->CanCloseTimerRunning()) << "a resized picture asks before Escape closes";
}

TEST_F(EditImageForm, SliderSnapsToTheQuarter) {
    Open(QImage(1000, 600, QImage::Format_ARGB32_Premultiplied));
    Form->ShowResize(true);
    // Position 0 is held at 25, so the width shows 250, which is 25% of 1000.
    Form->tbResize->setValue(0);
    EXPECT_EQ(Form->tbResize->value(), 25);
    EXPECT_EQ(Form->edtWidth->text(), "250");
    // Slider positions are not read as percentages: 175 gives 4000 × 2400, four times the picture.
    Form->tbResize->setValue(175);
    EXPECT_EQ(Form->edtWidth->text(), "4000");
    EXPECT_EQ(Form->edtHeight->text(), "2400");
}

TEST_F(EditImageForm, RestoresToolColourAndSize) {
    // Each case stores a tool, a colour and a size, then opens a new form. The colour is stored
    // with its alpha byte and must come back unchanged, even when it is not in the palette. Sizes
    // 0 and -1 become 1, and the crop (6) and blur (8) indices open in selection mode with the
    // Move button pressed.
    const struct {
        const char* Name;
        int Tool;
        std::int32_t Color;
        int Size;
        TGraphic ExpectedTool;
        int ExpectedPalette;
        int ExpectedSize;
    } cases[] = {
        {"palette red, size 2, pen", 2, std::int32_t(0xFFD60808), 2, gtPen, 5, 2},
        {"colour outside the palette", 3, 0x7F123456, 3, gtRectangle, -1, 3},
        {"crop starts in selection mode", 6, std::int32_t(0xFF000000), 0, gtNone, 0, 1},
        {"blur starts in selection mode", 8, std::int32_t(0xFF000000), -1, gtNone, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Config->SetLastTool(c.Tool);
        Config->SetLastColor(c.Color);
        Config->SetLastSize(c.Size);
        Open();
        EXPECT_EQ(Form->Editor()->Graphic(), c.ExpectedTool);
        EXPECT_EQ(Form->btnMove->isChecked(), c.ExpectedTool == gtNone);
        EXPECT_EQ(Form->Editor()->ToolColor(), QRgb(c.Color));
        EXPECT_EQ(PaletteIndexOf(Form->Editor()->ToolColor()), c.ExpectedPalette);
        EXPECT_EQ(Form->Editor()->ToolSize(), c.ExpectedSize);
        delete Form.data();
    }
}

TEST_F(EditImageForm, ReleasingThePressedToolReturnsToSelection) {
    Open();
    TSpeedBtn* line = Form->ToolButton(gtLine);
    // Clicking a pressed tool button a second time releases it and returns the editor to selection
    // mode.
    line->click();

    EXPECT_EQ(Form->Editor()->Graphic(), gtLine);
    EXPECT_FALSE(Form->btnMove->isChecked());
    line->click();
    EXPECT_EQ(Form->Editor()->Graphic(), gtNone);
    EXPECT_TRUE(Form->btnMove->isChecked());
    EXPECT_FALSE(line->isChecked());
}

// The form switches to selection mode itself to copy or send; the next form still starts with the tool the
// user drew with.
TEST_F(EditImageForm, TheNextFormStartsWithTheToolInUseWhenThePictureWasSentOrCopied) {
    // Sending and copying switch the form to selection mode internally. The stored LastTool must
    // still be the arrow the user drew with, so the next form opens with the arrow checked rather
    // than the Move button.
    const struct {
        const char* Name;
        std::function<void(EditImageForm&)> Output;
    } cases[] = {
        {"sent with Ctrl+Enter",
         [](EditImageForm& AFixture) {
             AFixture.Key(AFixture.Form->Editor(), Qt::Key_Return, Qt::ControlModifier);
             ASSERT_TRUE(AFixture.Engine->Outcome);
             AFixture.Engine->Outcome(IPixhoard::TUploadEnd::ueSent, {});
         }},
        {"copied with Ctrl+C",
         [](EditImageForm& AFixture) {
             AFixture.Key(AFixture.Form->Editor(), Qt::Key_C, Qt::ControlModifier);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The stored line tool is overridden by the arrow chosen in this form, so the later check
        // shows the choice made here.
        Config->SetLastTool(gtLine);
        Open();
        Form->ToolButton(gtArrow)->click();
        QTest::mousePress(Form->Editor(), Qt::LeftButton, {}, At(10, 10));
        QTest::mouseMove(Form->Editor(), At(30, 30));
        QTest::mouseRelease(Form->Editor(), Qt::LeftButton, {}, At(40, 40));
        c.Output(*this);
        QApplication::processEvents();
        EXPECT_EQ(Config->GetLastTool(), gtArrow);
        delete Form.data();
        Open();
        EXPECT_EQ(Form->Editor()->Graphic(), gtArrow);
        EXPECT_TRUE(Form->ToolButton(gtArrow)->isChecked());
        EXPECT_FALSE(Form->btnMove->isChecked());
        delete Form.data();
    }
}

// Closing the resize callout returns to the tool of this opening, selection mode included.
TEST_F(EditImageForm, ClosingTheResizeCalloutReturnsToTheToolChosenBeforeIt) {
    Config->SetLastTool(gtLine);
    Open();
    Form->ToolButton(gtArrow)->click();
    ASSERT_EQ(Form->Editor()->Graphic(), gtArrow);
    // Opening the resize callout switches to selection mode but does not store that as a tool
    // choice. Closing it restores the arrow.
    Form->btnResize->click();
    EXPECT_EQ(Form->Editor()->Graphic(), gtNone);
    EXPECT_EQ(Config->GetLastTool(), gtArrow) << "the callout is no choice of tool";
    Form->btnResize->click();
    EXPECT_EQ(Form->Editor()->Graphic(), gtArrow);
    // After Move is chosen, opening and closing the callout returns to selection mode, and gtNone
    // is stored.
    Form->btnMove->click();
    Form->btnResize->click();
    Form->btnResize->click();
    EXPECT_EQ(Form->Editor()->Graphic(), gtNone) << "not the arrow of the earlier opening";
    EXPECT_TRUE(Form->btnMove->isChecked());
    EXPECT_EQ(Config->GetLastTool(), gtNone);
}

// The exit sequence frees open forms without closing them; the picture format chosen in one is kept.
TEST_F(EditImageForm, AFormFreedAtExitStoresItsPictureFormat) {
    Config->SetUploadFormat(pfPNG);
    Open();
    // The combo index comes from FormatPositionOf, because positions and format numbers differ for
    // GIF.
    Form->cmbFormat->setCurrentIndex(FormatPositionOf(pfGIF));
    // Deleted without a close event; the format must be stored anyway.
    delete Form.data();
    EXPECT_EQ(Config->GetUploadFormat(), pfGIF);
}

// What the picture output reports already carries the error title: the box shows it once.
TEST_F(EditImageForm, SaveAndPrintFailuresShowTheErrorTitleOnce) {
    const QString title = LocalizedText(txtError);
    // The real SavePicture and PrintPicture are given a missing folder and a printer seam with no
    // printer, so their own failure results are what the services return. Each message must start
    // with the title and a blank line, with the title appearing only once.
    SaveResult = SavePicture(TestPicture(), "/nonexistent/folder/out.png", pfPNG);
    TPdfPrinterSeam noPrinter{QString()};
    PrintResult = PrintPicture(TestPicture(), &noPrinter);
    ASSERT_FALSE(SaveResult.Ok);
    ASSERT_FALSE(PrintResult.Ok);
    Open();
    SavePath = "/nonexistent/folder/out.png";
    Form->Save();
    Form->Print();
    ASSERT_EQ(Messages.size(), 2);
    for (const QString& message : Messages) {
        EXPECT_TRUE(message.startsWith(title + "\n\n")) << message.toStdString();
        EXPECT_EQ(message.count(title), 1) << message.toStdString();
    }
    EXPECT_TRUE(Messages[1].endsWith(LocalizedText(txtNoPrinterIsInstalled)));
}

TEST_F(EditImageForm, TextBoxesKeepTheirOwnCopyAndUndo) {
    Open();
    DrawRectangle();
    Form->edtCaption->setText("title");
    Form->edtCaption->setFocus();
    Form->edtCaption->selectAll();
    // Ctrl+C with the caption focused copies its selected text, so the copy service gets no
    // picture.
    Key(Form->edtCaption, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(Copied.isNull()) << "Ctrl+C in the caption copies its text, not the picture";
    // Ctrl+Z in the caption undoes the typing only, so the rectangle stays. With the editor
    // focused, Ctrl+Z removes it.
    Key(Form->edtCaption, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Editor()->GraphicObjectList().Count(), 1) << "Ctrl+Z in the caption undoes its typing";
    Form->Editor()->setFocus();
    Key(Form->Editor(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Form->Editor()->GraphicObjectList().Count(), 0);
    Key(Form->Editor(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(Copied.isNull());
}

// While a text annotation is edited, Ctrl+C copies its selected text; with nothing selected in it, the
// picture.
TEST_F(EditImageForm, CtrlCWhileEditingTextCopiesTheSelectedText) {
    Open(QImage(400, 300, QImage::Format_ARGB32_Premultiplied));
    TImageEditor* editor = Form->Editor();
    editor->setFocus();
    // A drag with the text tool opens a text annotation, and the typed keys go into it.
    DrawWith(gtText, {20, 20}, {120, 50});
    QTest::keyClicks(editor, QStringLiteral("hello"));
    ASSERT_NE(editor->EditedText(), nullptr);
    QApplication::clipboard()->clear();
    // Shift+Home selects the whole word, so Ctrl+C puts "hello" on the system clipboard and does
    // not call the copy service.
    Key(editor, Qt::Key_Home, Qt::ShiftModifier);
    Key(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("hello"));
    EXPECT_TRUE(Copied.isNull()) << "not the picture";
    // End clears the selection; with nothing selected in the text, Ctrl+C copies the picture.
    Key(editor, Qt::Key_End);
    Key(editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(Copied.isNull()) << "nothing selected in the text: the picture";
}

// Escape reaches the form from the picture, which has the focus from the start.
TEST_F(EditImageForm, EscapeOnThePictureAsksBeforeClosing) {
    Open();
    DrawRectangle();
    Form->Editor()->setFocus();
    ASSERT_TRUE(Form->Editor()->hasFocus());
    // The editor has focus and still passes Escape to the form, which asks because a rectangle was
    // drawn.
    Key(Form->Editor(), Qt::Key_Escape);
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_TRUE(Form) << "the answer was no";
    ConfirmAnswer = true;
    Key(Form->Editor(), Qt::Key_Escape);
    EXPECT_EQ(Questions.size(), 2);
    QApplication::processEvents();
    // Once the question is answered yes, the form is either deleted or hidden.
    EXPECT_TRUE(!Form || !Form->isVisible());
}

// A blur that cannot be painted stops copy, save, print and send with a message: nothing goes out with the
// area left unblurred.
TEST_F(EditImageForm, AnUnpaintedBlurIsNeitherCopiedNorSent) {
    Open(QImage(400, 300, QImage::Format_ARGB32_Premultiplied));
    TImageEditor* editor = Form->Editor();
    DrawWith(gtBlur, {20, 20}, {120, 50});
    ASSERT_EQ(editor->GraphicObjectList().Count(), 1);
    const std::size_t limit = BlurBufferLimit();
    // With the blur buffer limited to 64 the blurred area cannot be painted. Copy, save and send
    // each stop with one message, three in all. The old limit is restored before any assertion can
    // fail and leave it shrunk.
    SetBlurBufferLimit(64);
    Form->Copy();
    SavePath = Engine->Folder.path() + "/out.png";
    Form->Save();
    Key(editor, Qt::Key_Return, Qt::ControlModifier);
    SetBlurBufferLimit(limit);
    EXPECT_TRUE(Copied.isNull());
    EXPECT_TRUE(SavedPicture.isNull());
    EXPECT_TRUE(Engine->Jobs.empty());
    EXPECT_EQ(Messages, QStringList(3, LocalizedText(txtABlurredAreaCouldNotBeDrawnThere)));
    ASSERT_TRUE(Form);
    // With the limit restored, the blur paints and the copy goes through.
    Form->Copy();
    EXPECT_FALSE(Copied.isNull());
}

TEST_F(EditImageForm, ChoicesWithoutAnAccount) {
    Config->SetPXHUserActive(false);
    Config->SetLastFolder("shots");
    Config->SetLastExpire(7);
    Open();
    // Without an account the folder list is disabled and the keep-alive time hidden. The folder is
    // empty and the lifetime shows index 0, whatever was stored.
    EXPECT_FALSE(Form->cmbFolder->isEnabled());
    EXPECT_FALSE(Form->edtLastFolderTimeLeft->isVisible());
    EXPECT_EQ(Form->GetFolder(), "");
    EXPECT_EQ(Form->cmbKeepOnServer->currentIndex(), 0);
    EXPECT_EQ(Form->GetPassword(), "");
    // Typed text in the password box counts only while the protection box is checked.
    Form->edtPassword->setText("x");
    EXPECT_EQ(Form->GetPassword(), "") << "only with the box checked";
}

TEST_F(EditImageForm, AFormMadeAheadReadsTheChoicesWhenShownAndStoresNoneUnshown) {
    TCustomEditForm::TEnvironment env;
    env.Config = Config;
    // Built with empty services and kept unshown, as a form made ahead of time would be.
    auto* spare = new TEditImageForm(env, TEditImageServices{});
    // Meanwhile another form or the settings change the choices.
    const IUploadServerPtr added = AddDestination(Config, "mine", true);
    Config->SetLastServerIndex(2);
    Config->SetLastExpire(4);
    Config->SetLastTool(gtEllipse);
    // Present reads the choices at that moment. LastServerIndex 2 is the destination added
    // meanwhile, LastExpire 4 is 90 days, and the stored ellipse becomes the tool.
    spare->Present(TestPicture(), "caption");
    EXPECT_EQ(spare->GetServer().get(), added.get());
    EXPECT_EQ(spare->GetKeepDays(), 90);
    EXPECT_EQ(spare->Editor()->Graphic(), gtEllipse);
    EXPECT_EQ(spare->edtCaption->text(), "caption");
    delete spare;

    auto* unshown = new TEditImageForm(env, TEditImageServices{});
    // The value set after construction must survive the deletion, because an unshown form writes
    // nothing back.
    Config->SetLastExpire(1);
    delete unshown;
    EXPECT_EQ(Config->GetLastExpire(), 1) << "a form never shown stores nothing";
}

TEST_F(EditImageForm, FolderListFromTheServiceAndAfterTheFormIsGone) {
    Config->SetPXHUserActive(true);
    Config->SetLastFolder("b");
    Open();
    ASSERT_TRUE(FolderReply) << "asked when shown";
    // The reply is split on tabs and gets the entry for no folder first, giving 4 entries. The
    // chosen "b" stays selected, and the list is stored.
    FolderReply("a\tb\tc");
    EXPECT_EQ(Form->cmbFolder->count(), 4);
    EXPECT_EQ(Form->GetFolder(), "b") << "the chosen folder stays";
    EXPECT_EQ(Config->GetUploadFolders(), "a\tb\tc");
    // An empty reply counts as a failed query and leaves both the list and the stored folders
    // alone.
    FolderReply("");
    EXPECT_EQ(Form->cmbFolder->count(), 4) << "a failed query keeps the list";
    delete Form.data();
    // The form is gone, so its reply callback must not touch the configuration.
    FolderReply("late");
    EXPECT_EQ(Config->GetUploadFolders(), "a\tb\tc") << "a reply after the form is gone changes nothing";
}

TEST_F(EditImageForm, FolderKeepAliveWithAnAccount) {
    Config->SetPXHUserActive(true);
    Config->SetUploadFolders("a\tb\t\t");
    Config->SetLastFolder("b");
    Config->SetLastFolderTimeLeft(90);
    Open();
    // The empty pieces are dropped, so "a\tb\t\t" gives none, a, b. The stored 90 minutes show as
    // 01:30 and the countdown starts.
    EXPECT_EQ(Form->cmbFolder->count(), 3);
    EXPECT_EQ(Form->GetFolder(), "b");
    EXPECT_TRUE(Form->edtLastFolderTimeLeft->isVisible());
    EXPECT_EQ(Form->edtLastFolderTimeLeft->text(), "01:30");
    EXPECT_TRUE(Form->Countdown().Running());
    Form->cmbFolder->setCurrentIndex(1);
    // Choosing another folder resets the keep-alive time to DefaultKeepAliveMinutes.
    emit Form->cmbFolder->textActivated("a");
    EXPECT_EQ(Form->KeepAliveMinutes(), DefaultKeepAliveMinutes) << "another folder: ten minutes";
    Form->cmbFolder->setCurrentIndex(0);
    EXPECT_FALSE(Form->edtLastFolderTimeLeft->isVisible()) << "no folder: no time";
    // A typed folder name counts as the folder even though it is not in the list yet, and it shows
    // the time again.
    Form->cmbFolder->setEditText("new one");
    EXPECT_EQ(Form->GetFolder(), "new one") << "a typed folder that is not in the list yet";
    EXPECT_TRUE(Form->edtLastFolderTimeLeft->isVisible());
    // Position 2 is "b", so closing stores b as the last folder.
    Form->cmbFolder->setCurrentIndex(2);
    Form->close();
    EXPECT_EQ(Config->GetLastFolder(), "b");
}

} // namespace
} // namespace pxh
