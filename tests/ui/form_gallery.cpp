// The gallery of forms and controls shared by the screenshot program and the clipped-text test.
#include "form_gallery.h"

#include "base/localizer.h"
#include "base/text_ids.h"
#include "model/pixhoard_config.h"
#include "model/upload_history.h"
#include "model/upload_response.h"
#include "platform/notice_window.h"
#include "support/temp_root.h"
#include "ui/config_form.h"
#include "ui/drop_zone_form.h"
#include "ui/edit_image_form.h"
#include "ui/edit_text_form.h"
#include "ui/menu_form.h"
#include "ui/upload_files_form.h"
#include "ui/record_video_form.h"
#include "widgets/dialog_forms.h"
#include "widgets/glyph_buttons.h"
#include "widgets/links_form.h"
#include "widgets/qr_code.h"
#include "widgets/time_edit.h"
#include "widgets/track_bar_min_max.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace pxh::test {
namespace {

QString Resource(const QString& APath) {
    QFile file(APath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// A reply as the service sends it: link, codes and a small QR picture of its own.
IUploadResponsePtr ServiceResponse() {
    auto response = TUploadResponse::FromReply(
        "<xml><url>http://127.0.0.1:47800/i/Yx3kQ9</url>"
        "<codeTemplates>blog||&lt;a href=&quot;http://127.0.0.1:47800/i/Yx3kQ9&quot;&gt;&lt;img "
        "src=&quot;http://127.0.0.1:47800/t/Yx3kQ9.png&quot;&gt;&lt;/a&gt;\t"
        "forum||[url=http://127.0.0.1:47800/i/Yx3kQ9][img]http://127.0.0.1:47800/t/Yx3kQ9.png[/img][/url]\t"
        "im||http://127.0.0.1:47800/i/Yx3kQ9\t"
        "wiki||[http://127.0.0.1:47800/i/Yx3kQ9 http://127.0.0.1:47800/t/Yx3kQ9.png]</codeTemplates>"
        "<socialurl>http://127.0.0.1:47800/i/Yx3kQ9</socialurl></xml>");
    response->SetQRCodeImg(MakeQRCode(response->GetURL(), 2));
    return IUploadResponsePtr(response.get());
}

// A dialog that lays out the custom buttons, a segmented tool group, a range track bar, a time
// edit and a check box in one grid. It lets the screenshots and the clipped-text check see these
// controls side by side.
class TControlsForm : public TCustomDlgForm2 {
public:
    TControlsForm() {
        auto* grid = new QGridLayout;
        grid->setSpacing(10);
        // The three buttons in row 0 differ in one way each: plain, SVG glyph and default, or
        // separator on the left.
        auto* plain = new TBitBtn(LocalizedText(txtSave), this);
        plain->setObjectName(QStringLiteral("btnPlain"));
        auto* svg = new TBitBtn(LocalizedText(txtCopyLink), this);
        svg->setObjectName(QStringLiteral("btnSvg"));
        svg->setDefault(true);
        svg->SetKind(TButtonKind::bkSimleSVG);
        // Resource returns an empty string when the file can't be opened, so a missing glyph
        // leaves the button without a picture rather than failing.
        svg->SetGlyphSVG(Resource(QStringLiteral(":/forms/glyphs/copy.svg")));
        auto* separated = new TBitBtn(LocalizedText(txtCancel), this);
        separated->setObjectName(QStringLiteral("btnSeparated"));
        separated->SetSeparatorKind(TSeparatorKind::skLeft);
        grid->addWidget(plain, 0, 0);
        grid->addWidget(svg, 0, 1);
        grid->addWidget(separated, 0, 2);
        auto* tools = new QHBoxLayout;
        tools->setSpacing(0);
        // Builds three checkable segments of one tool group. Only segment 1 starts checked, so
        // both the checked and unchecked looks appear in the picture.
        for (int i = 0; i < 3; ++i) {
            auto* tool = new TSpeedBtn(this);
            tool->setObjectName(QStringLiteral("btnTool%1").arg(i));
            tool->setProperty("segment", true);
            tool->setCheckable(true);
            tool->setChecked(i == 1);
            tool->SetKind(TButtonKind::bkSimleSVG);
            // The glyph name is picked by the loop index, so the loop count must not exceed the
            // three names here.
            const char* glyphs[] = {"arrow", "pen", "text"};
            const QString glyph =
                Resource(QStringLiteral(":/forms/glyphs/%1.svg").arg(QLatin1String(glyphs[i])));
            tool->SetGlyphSVG(glyph);
            // The pressed glyph is the same SVG with that one colour string swapped for white. If
            // the file uses another colour, the pressed glyph looks the same as the normal one.
            tool->SetGlyphSVGPressed(
                QString(glyph).replace(QStringLiteral("#59636e"), QStringLiteral("#ffffff")));
            // Segment 0 draws all four sides and the others leave out their left side, so
            // neighbouring segments do not draw two border lines where they meet.
            tool->SetSides(i == 0 ? AllSides : TSides(TSide::Top) | TSide::Bottom | TSide::Right);
            tool->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            tool->setText(LocalizedText(i == 0 ? 41 : i == 1 ? 48 : 57));
            // Only the outer ends are rounded: segment 0 on its left corners, segment 2 on its
            // right corners, and the middle segment on none.
            tool->SetCorners(i == 0   ? TCorners(TCorner::TopLeft) | TCorner::BottomLeft
                             : i == 2 ? TCorners(TCorner::TopRight) | TCorner::BottomRight
                                      : TCorners());
            tool->SetRadius(4, 4);
            // Fixing the minimum at the size hint stops the layout from squeezing a segment below
            // the room its text needs.
            tool->setMinimumSize(tool->sizeHint());
            tools->addWidget(tool);
        }
        // Row 1 of the grid, spanning all three columns, so the segments share the full width.
        grid->addLayout(tools, 1, 0, 1, 3);
        auto* track = new TTrackBarMinMax(this);
        track->setObjectName(QStringLiteral("trackRange"));
        // The bounds and the value are set in this order so that 20 ≤ 45 ≤ 80 all lie inside the
        // 0..100 range when each setter runs.
        track->SetRange(0, 100);
        track->SetValueMin(20);
        track->SetValueMax(80);
        track->SetValue(45);
        grid->addWidget(track, 2, 0, 1, 3);
        auto* time = new TStyledTimeComboEdit(this);
        time->setObjectName(QStringLiteral("edtTime"));
        time->setText(QStringLiteral("00:10"));
        time->setFixedWidth(80);
        grid->addWidget(time, 3, 0);
        auto* check = new QCheckBox(LocalizedText(txtDontShowThisWindow), this);
        check->setObjectName(QStringLiteral("chkSample"));
        check->setChecked(true);
        grid->addWidget(check, 3, 1, 1, 2);
        ClientLayout()->addLayout(grid);
        ClientLayout()->addStretch(1);
        resize(420, 250);
        // Runs after every child exists, so each localized caption reaches its widget.
        Localize();
    }
};

// A dialog with one centred button, whose hint BuildGallery opens on purpose so that the hint
// window can be captured.
class THintForm : public TCustomDlgForm2 {
public:
    TBitBtn* Target = nullptr;
    THintForm() {
        Target = new TBitBtn(LocalizedText(txtSave), this);
        Target->setObjectName(QStringLiteral("btnSend"));
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        row->addWidget(Target);
        row->addStretch(1);
        ClientLayout()->addLayout(row);
        ClientLayout()->addStretch(1);
        resize(420, 220);
        Localize();
    }

protected:
    // Calls the base first, so the form's own hints stay registered, then adds the hint for the
    // target button.
    void SetupHints() override {
        TCustomDlgForm2::SetupHints();
        QString text = LocalizedText(txtSendToTheServer);
        // The localized text holds a %s placeholder, which is filled with the shortcut name.
        text = text.replace(QStringLiteral("%s"), QStringLiteral("Ctrl+Enter"));
        HintManager().Add(Target, text);
    }
};

// A picture as a capture gives one: a window with a title bar, a side list and some text.
QImage SampleCapture() {
    // Builds a 900×520 picture. The dark title bar takes rows 0–35 and the side panel fills x
    // 0–179 below it, since 36 + 484 = 520.
    QImage picture(900, 520, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(0xF4, 0xF6, 0xF9));
    QPainter painter(&picture);
    painter.fillRect(0, 0, 900, 36, QColor(0x2B, 0x30, 0x38));
    painter.setPen(Qt::white);
    painter.drawText(QRect(12, 0, 400, 36), Qt::AlignVCenter, QStringLiteral("Quarterly report.ods"));
    painter.fillRect(0, 36, 180, 484, QColor(0xE6, 0xEA, 0xF0));
    painter.setPen(QColor(0x3B, 0x44, 0x50));
    // Eight list rows, 32 px apart, starting at y 56; the last one starts at 56 + 7·32 = 280.
    for (int i = 0; i < 8; ++i)
        painter.drawText(QRect(16, 56 + 32 * i, 150, 24), Qt::AlignVCenter,
                         QStringLiteral("Sheet %1").arg(i + 1));
    const QColor bars[] = {QColor(0x3D, 0xAA, 0xE3), QColor(0xE3, 0x8B, 0x3D), QColor(0x5B, 0xB5, 0x5B)};
    // Draws nine bars 70 px apart from x 230, each 30·(i%5+2) tall and standing on y 460. For
    // example, i = 4 gives a bar 180 tall from y 280. The last bar spans x 790–835, inside the
    // baseline that ends at 880.
    for (int i = 0; i < 9; ++i)
        painter.fillRect(230 + 70 * i, 460 - 30 * (i % 5 + 2), 46, 30 * (i % 5 + 2), bars[i % 3]);
    painter.setPen(QColor(0xC9, 0xCE, 0xD6));
    painter.drawLine(220, 460, 880, 460);
    // Ends painting before the image is returned.
    painter.end();
    return picture;
}

// Each call builds its own config and edit form over the sample capture. Only a signed-in form
// gets a last folder; the signed-out one gets an empty string. The two upload folders are passed
// as one tab-separated string.
TEditImageForm* EditForm(bool ASignedIn) {
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPXHUserActive(ASignedIn);
    config->SetUploadFolders(QStringLiteral("Screenshots\tWork"));
    config->SetLastFolder(ASignedIn ? QStringLiteral("Screenshots") : QString());
    config->SetLastTool(gtRectangle);
    config->SetLastColor(std::int32_t(PaletteColors[5]));
    config->SetLastSize(2);
    TCustomEditForm::TEnvironment env;
    env.Config = config;
    env.ServiceRoot = QStringLiteral("http://127.0.0.1:47800/");
    TEditImageServices services;
    services.MeasureSize = false;
    auto* form = new TEditImageForm(env, services);
    form->SetEditImage(SampleCapture());
    form->edtCaption->setText(QStringLiteral("Quarterly report"));
    return form;
}

// Returns a new signed-in config on each call, so the send forms built from it don't share
// settings.
TCustomEditForm::TEnvironment SendFormEnvironment() {
    auto config = MakeInterfaced<TPixhoardConfig>();
    config->SetPXHUserActive(true);
    config->SetUploadFolders(QStringLiteral("Screenshots\tWork"));
    config->SetLastFolder(QStringLiteral("Work"));
    config->SetLastPackFiles(false);
    TCustomEditForm::TEnvironment env;
    env.Config = config;
    env.ServiceRoot = QStringLiteral("http://127.0.0.1:47800/");
    return env;
}

// A few files of a typical hand-over, with sizes, and a folder.
QStringList SampleFiles() {
    // Static, so the folder and the returned paths stay valid until the program exits. Each call
    // rewrites the same files.
    static QTemporaryDir root;
    const QString base = root.path() + QStringLiteral("/Projects/Quarterly report 2026");
    QDir().mkpath(base + QStringLiteral("/Photos/Raw"));
    // Sizes are in bytes. The names include non-ASCII characters and are read as UTF-8 when the
    // paths are built.
    const std::pair<const char*, int> files[] = {{"/Summary.pdf", 184320},
                                                 {"/Figures – final.xlsx", 52100},
                                                 {"/Отчёт для совета.docx", 1350000},
                                                 {"/Photos/Raw/IMG_0412.jpg", 2400000}};
    for (const auto& [name, size] : files) {
        QFile file(base + QString::fromUtf8(name));
        // A file that can't be opened is skipped without notice. Otherwise QFile::resize extends
        // the file to the given size, filled with zero bytes.
        if (file.open(QIODevice::WriteOnly))
            file.resize(size);
    }
    // Returns three files and the Photos folder rather than the image inside it, so the list holds
    // a folder entry that contains a file two levels down.
    return {base + QStringLiteral("/Summary.pdf"), base + QString::fromUtf8("/Figures – final.xlsx"),
            base + QString::fromUtf8("/Отчёт для совета.docx"), base + QStringLiteral("/Photos")};
}

// One object of every kind, drawn with the pointer and the keyboard as a user would.
void DrawScene(TEditImageForm& AForm) {
    TImageEditor* editor = AForm.Editor();
    // Maps picture pixels to editor widget coordinates, so every point below is given in pixels of
    // the 900×520 capture.
    const auto at = [editor](int AX, int AY) {
        return editor->View().BitmapToClient({float(AX), float(AY)}, true).toPoint();
    };
    // Chooses the tool both by checking its button and by ClickTool, sets the colour and the size,
    // then drags with the left button and lets pending events run.
    const auto drag = [&](TGraphic ATool, QPoint AFrom, QPoint ATo, QRgb AColor, int ASize) {
        AForm.ToolButton(ATool)->setChecked(true);
        AForm.ClickTool(ATool);
        AForm.SetToolColor(AColor);
        AForm.SetToolSize(ASize);
        QTest::mousePress(editor, Qt::LeftButton, {}, at(AFrom.x(), AFrom.y()));
        // The middle point takes the x midpoint and y = (from.y+to.y)/3 + to.y/3 in integer
        // division. For the rectangle, 222,150 → 520,466 gives 371 and 205 + 155 = 360.
        QTest::mouseMove(editor, at((AFrom.x() + ATo.x()) / 2, (AFrom.y() + ATo.y()) / 3 + ATo.y() / 3));
        QTest::mouseMove(editor, at(ATo.x(), ATo.y()));
        QTest::mouseRelease(editor, Qt::LeftButton, {}, at(ATo.x(), ATo.y()));
        QApplication::processEvents();
    };
    drag(gtBlur, {16, 150}, {170, 214}, 0xFF000000, 1);
    drag(gtRectangle, {222, 150}, {520, 466}, PaletteColors[5], 2);
    drag(gtEllipse, {570, 230}, {760, 330}, PaletteColors[2], 2);
    drag(gtArrow, {820, 120}, {700, 250}, PaletteColors[5], 2);
    drag(gtLine, {230, 490}, {880, 490}, PaletteColors[3], 1);
    drag(gtMarker, {10, 50}, {150, 50}, PaletteColors[4], 3);
    drag(gtPen, {560, 470}, {690, 500}, PaletteColors[0], 1);
    // With the start equal to the end, the drag is a click at one point, which places the object
    // there.
    drag(gtNumber, {300, 100}, {300, 100}, PaletteColors[5], 2);
    drag(gtText, {560, 80}, {560, 80}, PaletteColors[2], 2);
    // The keys go to the editor while the text object just placed is being edited.
    QTest::keyClicks(editor, QStringLiteral("Q3 results"));
    drag(gtTextBalloon, {600, 360}, {800, 420}, PaletteColors[4], 1);
    QTest::keyClicks(editor, QStringLiteral("Check this"));
    // Leaves the drawing tools, so the following click selects nothing new.
    AForm.ClickTool(gtNone);
    // A click on a bare spot ends the text and the selection.
    QTest::mouseClick(editor, Qt::LeftButton, {}, at(880, 40));
    QApplication::processEvents();
}

// Shows the window and waits up to 2000 ms for it to be exposed. The result is ignored, so a
// window that is never exposed is still used.
void Settle(QWidget& AWindow) {
    AWindow.show();
    QApplication::processEvents();
    (void)QTest::qWaitForWindowExposed(&AWindow, 2000);
    QApplication::processEvents();
}

// A history of a few uploads with their pictures, as the tray menu lists it.
struct TMenuFixture {
    // Holds the thumbnails. The records name them by file name only, and the menus get this folder
    // as their history folder.
    QTemporaryDir Folder;
    TIntrusivePtr<TUploadHistory> History = MakeInterfaced<TUploadHistory>();
    // A fixed clock, also given to the menus, so each entry's age is the same on every run.
    QDateTime Now{QDate(2026, 12, 13), QTime(12, 0)};
    // Shared by the menus, as the program's forms share one.
    TPendingSignIn PendingSignIn;

    // Five records, 4 minutes, 3 hours, 2 days, 5 days and 9 days older than Now.
    TMenuFixture() {
        const QColor colours[] = {QColor(0x3D, 0xAA, 0xE3), QColor(0xE3, 0x8B, 0x3D),
                                  QColor(0x5B, 0xB5, 0x5B)};
        const struct {
            const char* Thumb;
            const char* Name;
            qint64 Size;
            qint64 Age;
        } entries[] = {{"shot1.png", "Pixhoard_2026-12-13.png", 184320, 4 * 60},
                       {"shot2.png", "diagram.png", 52300, 3 * 3600},
                       {"_Arch.png", "photos.zip", 8400000, 2 * 86400},
                       {"shot3.png", "screen.jpg", 320000, 5 * 86400},
                       {"_Video.png", "demo.mp4", 12800000, 9 * 86400}};
        int colour = 0;
        for (const auto& e : entries) {
            QImage picture(56, 40, QImage::Format_RGB32);
            // Thumbnails whose names start with '_' are grey and don't advance the colour counter.
            // shot1, shot2 and shot3 therefore get the three colours in order.
            picture.fill(QString::fromLatin1(e.Thumb).startsWith('_') ? QColor(0xDD, 0xDD, 0xDD)
                                                                      : colours[colour++ % 3]);
            // The temporary painter is destroyed at the end of this statement, so painting is
            // finished before the save.
            QPainter(&picture).fillRect(8, 8, 20, 12, Qt::white);
            picture.save(Folder.path() + '/' + e.Thumb);
            auto rec =
                MakeInterfaced<TUploadHistoryRec>(Now.addSecs(-e.Age), "http://127.0.0.1:47800/i/Yx3kQ9", "",
                                                  "", "", "", "", e.Thumb, "", e.Name, e.Size);
            // Inserting at GetCount() appends, so the records keep the order of the table. The
            // cast reaches the list's own Insert.
            static_cast<TInterfacedObjectList<TUploadHistoryRec>&>(*History).Insert(History->GetCount(), rec);
        }
    }

    // A banner as the service draws one: an offer on the left, the storage figures on the right.
    TIntrusivePtr<TPromoData> Banner() {
        // Builds a 413×64 banner with a blue box and a grey figure text beside it.
        auto banner = MakeInterfaced<TPromoData>();
        QImage picture(413, 64, QImage::Format_RGB32);
        picture.fill(QColor(0xF0, 0xF6, 0xFC));
        QPainter painter(&picture);
        painter.fillRect(8, 8, 190, 48, QColor(0x3D, 0xAA, 0xE3));
        painter.setPen(Qt::white);
        painter.drawText(QRect(8, 8, 190, 48), Qt::AlignCenter, QStringLiteral("Pixhoard Pro"));
        painter.setPen(QColor(0x59, 0x63, 0x6E));
        painter.drawText(QRect(210, 8, 195, 48), Qt::AlignCenter, QStringLiteral("1.2 GB / 10 GB"));
        painter.end();
        banner->SetImage(picture);
        // The clickable area ends at 198,56, which is 8 + 190 and 8 + 48, so it covers exactly the
        // blue box drawn above.
        banner->GetMap()->AddArea(QStringLiteral("http://127.0.0.1:47800/pro.html"), 8, 8, 198, 56);
        return banner;
    }

    // Each call has its own config, but all menus share the fixture's history and PendingSignIn.
    // The fixture therefore must outlive the menus.
    TMenuForm* Menu(bool ASignedIn) {
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->SetPXHUserActive(ASignedIn);
        config->SetMenuHeight(520);
        TMenuForm::TEnvironment env;
        env.Config = config;
        env.PendingSignIn = &PendingSignIn;
        // Captures this, so the history handed out is always the fixture's current one.
        env.History = [this]() -> IUploadHistoryPtr { return IUploadHistoryPtr(History.get()); };
        env.HistoryFolder = Folder.path();
        env.ServiceRoot = QStringLiteral("http://127.0.0.1:47800/");
        env.Version = QStringLiteral("1.0.0");
        env.Now = [this] { return Now; };
        env.WatchOutsideClicks = false;
        auto* menu = new TMenuForm(env);
        menu->ShowMenu({40, 40});
        return menu;
    }
};

// Hot keys for the settings pictures: every key is free but Win + A, which "another program" holds.
class TGalleryHotKeys : public IPXHHotKeysService {
public:
    bool RegisterHotKeys(bool, bool) override { return true; }
    bool RegisterHotKeyById(int, bool, bool, bool) override { return true; }
    // Refuses only the value 2113 and accepts every other value. Nothing is recorded, so
    // unregistering does nothing.
    bool RegisterHotKeyValue(int, int AValue) override { return AValue != 2113; }
    void UnregisterHotKeys() override {}
    void UnregisterHotKey(int) override {}
};

// The settings window on one page, in a state of its own.
void AddSettings(const std::function<void(const QString&, QWidget*)>& AAdd, const QString& AName, int APage,
                 const std::function<void(IConfig&)>& AConfig,
                 const std::function<void(TConfigForm&)>& AState) {
    // Static, so the service stays alive as long as the settings forms built with it.
    static TGalleryHotKeys hotKeys;
    auto config = MakeInterfaced<TPixhoardConfig>();
    // The loaded values come first and AConfig's changes after them, so each page's chosen state
    // wins over what is on disk.
    config->Load();
    AConfig(*config);
    TConfigForm::TEnvironment env;
    env.Config = config;
    env.OpenURL = [](const QString&) {};
    env.ServiceRoot = QStringLiteral("http://127.0.0.1:47800/");
    // The same locale IDs as GalleryLanguages.
    env.Languages = {{1033, QStringLiteral("English")},
                     {1036, QStringLiteral("Français")},
                     {1049, QStringLiteral("Русский")}};
    auto* form = new TConfigForm(std::move(env), hotKeys);
    // The page is chosen before AAdd shows the form, and AState runs on the form after it is
    // shown.
    form->ShowPage(APage);
    AAdd(AName, form);
    AState(*form);
}

} // namespace

const std::vector<TGalleryLanguage>& GalleryLanguages() {
    // A static list, built once and returned by reference.
    static const std::vector<TGalleryLanguage> languages = {{"en", 1033}, {"fr", 1036}, {"ru", 1049}};
    return languages;
}

void UseLanguage(int ALocaleID) {
    // Makes a new localizer over the language files under the source folder and makes it global.
    // Forms built afterwards take their captions from it.
    auto localizer = std::make_shared<TLocalizer>(QStringList{SourceDir() + "/resources/Lngs"});
    localizer->SetLocaleID(ALocaleID);
    SetGlobalLocalizer(localizer);
}

std::vector<TGalleryItem> BuildGallery() {
    std::vector<TGalleryItem> items;
    // Each window is shown and settled before it is stored. Items keep the order of the add calls,
    // and state set after add is applied to a window that is already visible.
    const auto add = [&items](const QString& AName, QWidget* AWindow) {
        Settle(*AWindow);
        items.push_back({AName, AWindow});
    };
    add(QStringLiteral("message"),
        CreateMessageDialog(LocalizedText(txtPixhoardIsInstalledAndReadyToWorkIt), nullptr));
    add(QStringLiteral("confirm"),
        CreateConfirmDialog(LocalizedText(txtChangesTakesEffectAfterRestartPixhoard), LocalizedText(txtYes),
                            LocalizedText(txtNo), nullptr));
    add(QStringLiteral("confirm_big_image"), new TConfirmBigImageForm);

    TLinksForm::TEnvironment env{nullptr, QStringLiteral("http://127.0.0.1:47800/"), {}};
    auto* links = new TLinksForm(env);
    links->SetUploadResponse(ServiceResponse());
    add(QStringLiteral("links"), links);
    auto* ftp = new TLinksForm(env);
    // A response built from a bare URL, with none of the code templates or the QR picture of the
    // reply above.
    auto plain = MakeInterfaced<TUploadResponse>(
        QStringLiteral("ftp://files.example.org/shots/Pixhoard_2026-12-13.png"));
    ftp->SetUploadResponse(IUploadResponsePtr(plain.get()));
    add(QStringLiteral("links_ftp"), ftp);

    // The drop zone's configuration lives in a folder of its own: a moved zone saves it.
    static TempRoot dropZoneRoot;
    // Applied before any drop zone form is built, so every zone's config uses the separate folder.
    dropZoneRoot.applyToThisProcess();
    const auto dropZone = [&add](const QString& AName, const std::function<void(TDropZoneForm&)>& AState) {
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        config->SetShowDropBox(true);
        // Each zone has its own freshly loaded config with the drop box switched on.
        auto* form = new TDropZoneForm(config, {});
        add(AName, form);
        AState(*form);
        // Repaints after the state change, so the new state is drawn.
        form->repaint();
    };
    dropZone(QStringLiteral("drop_zone"), [](TDropZoneForm&) {});
    dropZone(QStringLiteral("drop_zone_transfer"),
             [](TDropZoneForm& AForm) { AForm.SetProgress(true, "42%"); });
    dropZone(QStringLiteral("drop_zone_drag"), [](TDropZoneForm& AForm) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/picture.png"))});
        // A drag-enter at 20,20 carrying one local file. sendEvent delivers it at once, while the
        // mime data on the stack still exists.
        QDragEnterEvent enter({20, 20}, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(&AForm, &enter);
    });
    // The recording form around a small area: before the recording, recording for 3 s, and paused. The
    // recordings are held, never run.
    static std::vector<std::unique_ptr<TOperation>> heldRecordings;
    const auto recordForm = [&add](const QString& AName, bool AStart, bool APause) {
        auto config = MakeInterfaced<TPixhoardConfig>();
        config->Load();
        TRecordVideoForm::TEnvironment env;
        env.Config = config;
        // The operation is stored in the static vector instead of being run, and it stays there
        // until the program exits.
        env.SendRecord = [](std::unique_ptr<TOperation> AOperation) {
            heldRecordings.push_back(std::move(AOperation));
        };
        auto* form = new TRecordVideoForm(std::move(env));
        form->SetRect(QRect(60, 140, 420, 180));
        add(AName, form);
        if (AStart) {
            // The first call starts recording, followed by seven timer ticks.
            form->RecordOrPause();
            for (int tick = 0; tick < 7; ++tick)
                form->Tick();
        }
        if (APause)
            form->RecordOrPause();
        form->repaint();
    };
    recordForm(QStringLiteral("record_video"), false, false);
    recordForm(QStringLiteral("record_video_recording"), true, false);
    recordForm(QStringLiteral("record_video_paused"), true, true);

    // Static, so the history, thumbnails and PendingSignIn outlive every menu built from it.
    static TMenuFixture menus;
    add(QStringLiteral("menu"), menus.Menu(true));
    add(QStringLiteral("menu_signed_out"), menus.Menu(false));
    auto* uploading = menus.Menu(true);
    uploading->UploadStarted();
    // Progress of 42 with 3,400,000 of 8,100,000 bytes sent.
    uploading->UploadProgress(42, 3400000, 8100000, QString());
    add(QStringLiteral("menu_uploading"), uploading);
    auto* withBanner = menus.Menu(true);
    withBanner->SetBanner(menus.Banner());
    add(QStringLiteral("menu_banner"), withBanner);
    auto* pending = menus.Menu(false);
    pending->SocialSignIn().Start();
    add(QStringLiteral("menu_sign_in_pending"), pending);
    auto* empty = menus.Menu(false);
    // Opens the sign-in fields with nothing entered yet.
    empty->btnRegisteredUser->click();
    add(QStringLiteral("menu_sign_in_empty"), empty);
    auto* missing = menus.Menu(false);
    missing->SocialSignIn().Start();
    // Reports the missing page for the attempt just started, with two values formatted into the
    // message.
    missing->SocialSignIn().PageMissing(
        missing->SocialSignIn().Attempt(),
        LocalizedFormat(txtTheServiceDoesNotOfferSignInWith, {"Facebook", "404"}));
    add(QStringLiteral("menu_sign_in_missing"), missing);
    // The longest notice the drop zone gives.
    add(QStringLiteral("notice_drop_zone_stays"),
        new TNoticeWindow({LocalizedText(txtPixhoard),
                           LocalizedText(txtWithoutATrayIconTheDropZoneIs),
                           {},
                           TNoticeKind::nkWarning},
                          {}, 600000));

    add(QStringLiteral("edit_image"), EditForm(false));
    auto* scene = EditForm(true);
    add(QStringLiteral("edit_image_scene"), scene);
    // Drawn after add, so the editor is shown and its view mapping is set before points are
    // converted.
    DrawScene(*scene);
    auto* settings = EditForm(true);
    add(QStringLiteral("edit_image_settings"), settings);
    // The panel is opened after the form is shown.
    settings->ShowSettings(true);
    auto* resize = EditForm(false);
    add(QStringLiteral("edit_image_resize"), resize);
    resize->ShowResize(true);
    auto* colour = EditForm(false);
    add(QStringLiteral("edit_image_colour"), colour);
    colour->ShowColorPicker(true);
    // Lets the opened panels finish their layout before the settings forms are built.
    QApplication::processEvents();

    const auto signedIn = [](IConfig& AConfig) {
        AConfig.SetPXHUser(QStringLiteral("anna.k"));
        AConfig.SetPXHUserActive(true);
    };
    const auto signedOut = [](IConfig& AConfig) { AConfig.SetPXHUserActive(false); };
    const auto noState = [](TConfigForm&) {};
    AddSettings(add, QStringLiteral("settings_profile"), 0, signedOut, noState);
    AddSettings(add, QStringLiteral("settings_profile_signed_in"), 0, signedIn,
                [](TConfigForm& AForm) { AForm.SetBanner(menus.Banner()); });
    AddSettings(add, QStringLiteral("settings_main"), 1, signedIn, noState);
    AddSettings(add, QStringLiteral("settings_hot_keys"), 2, signedIn, [](TConfigForm& AForm) {
        // Enters hot key box 1 and presses 2113, the one value TGalleryHotKeys refuses, so the
        // page shows a key that is taken.
        AForm.HotKeyBoxEntered(1);
        AForm.HotKeyPressed(1, 2113);
    });
    AddSettings(
        add, QStringLiteral("settings_proxy"), 3,
        [](IConfig& AConfig) {
            AConfig.SetProxyActive(true);
            AConfig.SetProxyHost(QStringLiteral("proxy.example.org"));
            AConfig.SetProxyPort(3128);
        },
        noState);
    AddSettings(
        add, QStringLiteral("settings_servers"), 4,
        [](IConfig& AConfig) {
            AConfig.SetUploadYandexToken(QStringLiteral("token"));
            AConfig.SetUploadYandexLogin(QStringLiteral("anna.k"));
            // Shifting a qint64 gives 3·2^30 = 3,221,225,472, which is more than an int can hold.
            AConfig.SetUploadYandexUsed(qint64(3) << 30);
            AConfig.SetUploadYandexFree(qint64(7) << 30);
        },
        [](TConfigForm& AForm) {
            // Adds a server entry first, then fills its address and folder fields.
            AForm.btnSrvAdd->click();
            AForm.edtSrvAddress->setText(QStringLiteral("ftp.example.org:2121"));
            AForm.edtSrvFolder->setText(QStringLiteral("shots"));
        });
    const QStringList sample = SampleFiles();
    const auto filesForm = [&](const QString& AName, const QStringList& APaths) {
        auto* form = new TUploadFilesForm(SendFormEnvironment(), TSendFormServices{});
        // The paths are passed as one string joined by '\r'; an empty list gives an empty string.
        form->SetFiles(APaths.join(QLatin1Char('\r')));
        (void)QTest::qWaitFor([form] { return !form->MeasuringSizes(); }, 5000);
        add(AName, form);
        return form;
    };
    // mid(0, 3) is the three files without the folder, and mid(0, 1) below is the first file
    // alone.
    filesForm(QStringLiteral("upload_files"), sample.mid(0, 3));
    filesForm(QStringLiteral("upload_files_folder"), sample);
    filesForm(QStringLiteral("upload_files_one"), sample.mid(0, 1))->ShowSettings(true);
    filesForm(QStringLiteral("upload_files_empty"), {});
    auto* sending = filesForm(QStringLiteral("upload_files_sending"), sample);
    sending->SetBusy(true);
    sending->ShowUploadStep(LocalizedText(txtUploadingFileS), 42);
    auto* text = new TEditTextForm(SendFormEnvironment(), TSendFormServices{});
    text->SetText(
        QStringLiteral("Meeting notes\n\n- send the figures by Friday\n- book the room for Monday"));
    add(QStringLiteral("edit_text"), text);
    auto* link = new TEditTextForm(SendFormEnvironment(), TSendFormServices{});
    link->SetText(QStringLiteral("https://example.org/reports/2026/quarterly"));
    add(QStringLiteral("edit_text_link"), link);

    add(QStringLiteral("controls"), new TControlsForm);
    auto* hint = new THintForm;
    add(QStringLiteral("hint"), hint);
    // Moves the pointer over the button and sends Enter, then fires the hint timer directly, so
    // the hint opens without waiting for the delay.
    QTest::mouseMove(hint->Target);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(hint->Target, &enter);
    hint->HintManager().TimerFired();
    QApplication::processEvents();
    return items;
}

// Windows are closed with delete-on-close set, null entries are skipped, and the list is emptied.
void CloseGallery(std::vector<TGalleryItem>& AItems) {
    for (auto& item : AItems)
        if (item.Window) {
            item.Window->setAttribute(Qt::WA_DeleteOnClose);
            item.Window->close();
        }
    AItems.clear();
    QApplication::processEvents();
}

// Lists each visible text that does not fit its widget, as name (class): "text" in width×height.
QStringList ClippedTexts(QWidget& AWindow) {
    QStringList clipped;
    const auto report = [&clipped](const QWidget* AWidget, const QString& AText) {
        clipped << QStringLiteral("%1 (%2): \"%3\" in %4x%5")
                       .arg(AWidget->objectName(), QString::fromLatin1(AWidget->metaObject()->className()),
                            AText)
                       .arg(AWidget->width())
                       .arg(AWidget->height());
    };
    for (QWidget* widget : AWindow.findChildren<QWidget*>()) {
        // Visibility is judged relative to the window, so hidden pages and panels are left out.
        if (!widget->isVisibleTo(&AWindow))
            continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (label->text().isEmpty())
                continue;
            const QRect room = label->contentsRect();
            const QFontMetrics metrics = label->fontMetrics();
            // With word wrap, the text is measured at the label's width with an almost unlimited
            // height. Without it, the text is measured in an unlimited box, so line breaks in the
            // text still count.
            const QRect needed = label->wordWrap()
                                     ? metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                            Qt::TextWordWrap, label->text())
                                     : metrics.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), 0, label->text());
            if (needed.width() > room.width() || needed.height() > room.height())
                report(label, label->text());
        } else if (auto* bit = qobject_cast<TBitBtn*>(widget)) {
            // The custom buttons are checked before the generic button branch, so they are judged
            // by their own TextFits.
            if (!bit->TextFits())
                report(bit, bit->text());
        } else if (auto* speed = qobject_cast<TSpeedBtn*>(widget)) {
            if (!speed->TextFits())
                report(speed, speed->text());
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Other buttons with text count as clipped when their size hint is wider or taller
            // than the button.
            if (!button->text().isEmpty() && (button->sizeHint().width() > button->width() ||
                                              button->sizeHint().height() > button->height()))
                report(button, button->text());
        }
    }
    return clipped;
}

} // namespace pxh::test
