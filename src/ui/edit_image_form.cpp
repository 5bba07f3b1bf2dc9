// The image edit form: tool bar, colour and resize callouts, send, copy, save, print and the close query.
#include "ui/edit_image_form.h"

#include "base/localizer.h"
#include "base/logger.h"
#include "base/system_utils.h"
#include "capture/bitmap_helper.h"
#include "core/ops/platform_services.h"
#include "core/ops/ui_bridge.h"
#include "model/upload_file.h"
#include "ui/edit_image_output.h"

#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionSlider>

namespace pxh {

namespace {

constexpr int CanCloseMs = 600'000;
constexpr int ToolBarWidth = 669;
constexpr QRgb PathOutline = 0x88333333;

QString HotKey(int AModifiers, int AKey) {
    return HotKeyToText((AModifiers << 8) | AKey);
}

struct TToolButtonSpec {
    int X;
    TGraphic Tool;
    const char* Name;
    const char* Glyph;
};

constexpr std::array<TToolButtonSpec, 12> ToolSpecs{{{94, gtNone, "btnMove", "toolMove"},
                                                     {142, gtArrow, "btnArrow", "toolArrow"},
                                                     {176, gtText, "btnSimpleText", "toolText"},
                                                     {210, gtTextBalloon, "btnText", "toolAnnotation"},
                                                     {244, gtNumber, "btnNumber", "toolCounter"},
                                                     {278, gtLine, "btnLine", "toolLine"},
                                                     {312, gtRectangle, "btnRectangle", "toolRect"},
                                                     {346, gtEllipse, "btnEllipse", "toolCircle"},
                                                     {380, gtMarker, "btnMarker", "toolMarker"},
                                                     {414, gtPen, "btnPen", "toolDraw"},
                                                     {448, gtBlur, "btnBlur", "toolBlur"},
                                                     {482, gtCrop, "btnCrop", "toolCrop"}}};

TSpeedBtn* ToolBarButton(const QString& AName, const QString& AGlyph, QWidget* AParent) {
    auto* button = new TSpeedBtn(AParent);
    button->setObjectName(AName);
    button->setProperty("editTool", true);
    button->SetGlyphStyle(AGlyph);
    button->SetRadius(4, 4);
    button->setFixedSize(34, 34);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// The shape a size button and the colour button show for a kind, in a box of ABox.
QPainterPath KindPath(TGraphic AKind, const QRectF& ABox, int ASize) {
    QPainterPath path;
    const qreal w = std::array<qreal, 3>{1.5, 3, 5}[std::size_t(std::clamp(ASize, 1, 3) - 1)];
    const QRectF box = ABox.adjusted(w / 2 + 1, w / 2 + 1, -w / 2 - 1, -w / 2 - 1);
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath line;
    switch (AKind) {
    case gtRectangle:
        line.addRect(box);
        return stroker.createStroke(line);
    case gtEllipse:
        line.addEllipse(box);
        return stroker.createStroke(line);
    case gtArrow: {
        line.moveTo(box.bottomLeft());
        line.lineTo(box.topRight() + QPointF(-w, w));
        path = stroker.createStroke(line);
        QPainterPath head;
        const qreal h = 3 + w * 1.2;
        head.moveTo(box.topRight());
        head.lineTo(box.topRight() + QPointF(-h * 1.4, 0));
        head.lineTo(box.topRight() + QPointF(0, h * 1.4));
        head.closeSubpath();
        return path.united(head);
    }
    case gtTextBalloon: {
        QPainterPath balloon;
        balloon.addRoundedRect(QRectF(ABox.left() + 1, ABox.top() + 2, ABox.width() - 2, ABox.height() * 0.6),
                               2, 2);
        QPainterPath tail;
        tail.moveTo(ABox.left() + ABox.width() * 0.3, ABox.top() + 2 + ABox.height() * 0.6 - 1);
        tail.lineTo(ABox.left() + ABox.width() * 0.25, ABox.bottom() - 1);
        tail.lineTo(ABox.left() + ABox.width() * 0.55, ABox.top() + 2 + ABox.height() * 0.6 - 1);
        tail.closeSubpath();
        return balloon.united(tail);
    }
    case gtText:
    case gtNumber: {
        QFont font;
        font.setPixelSize(int(8 + 3 * ASize));
        font.setBold(true);
        path.addText(0, 0, font, AKind == gtText ? QStringLiteral("A") : QStringLiteral("1"));
        const QRectF bounds = path.boundingRect();
        return path.translated(ABox.center() - bounds.center());
    }
    case gtLine:
    case gtMarker:
        line.moveTo(box.bottomLeft());
        line.lineTo(box.topRight());
        return stroker.createStroke(line);
    default:
        line.moveTo(box.left(), box.center().y() + box.height() * 0.2);
        line.cubicTo(box.left() + box.width() * 0.35, box.top(), box.left() + box.width() * 0.55,
                     box.bottom(), box.right(), box.center().y() - box.height() * 0.2);
        return stroker.createStroke(line);
    }
}

QPainterPath DropPath() {
    QPainterPath path;
    path.moveTo(16, 18.5);
    path.cubicTo(16, 21.5, 13.5, 24, 10, 24);
    path.cubicTo(6.5, 24, 4, 21.5, 4, 18.5);
    path.cubicTo(4, 16, 5.5, 14.5, 6.5, 13);
    path.cubicTo(7.5, 11.5, 10, 7, 10, 7);
    path.cubicTo(10, 7, 12.5, 11.5, 13.5, 13);
    path.cubicTo(14.5, 14.5, 16, 16, 16, 18.5);
    path.closeSubpath();
    return path;
}

} // namespace

// A palette or size button: a vector shape filled with a colour, pressed when chosen.
class TColorSizeButton : public QAbstractButton {
public:
    explicit TColorSizeButton(QWidget* AParent)
        : QAbstractButton(AParent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void SetShape(const QPainterPath& APath, QRgb AFill) {
        FPath = APath;
        FFill = AFill;
        update();
    }
    QRgb Fill() const { return FFill; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isChecked() || underMouse()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(isChecked() ? QColor(0xd5, 0xdd, 0xe7) : QColor(0xe6, 0xeb, 0xf1));
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        const QRectF bounds = FPath.boundingRect();
        painter.translate(QRectF(rect()).center() - bounds.center());
        painter.setPen(QPen(QColor::fromRgba(PathOutline), 1));
        painter.setBrush(QColor::fromRgba(FFill));
        painter.drawPath(FPath);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QPainterPath FPath;
    QRgb FFill = 0xFF000000;
};

TEditImageServices TEditImageServices::Desktop(IPixhoardPtr AEngine) {
    TEditImageServices services;
    services.Engine = std::move(AEngine);
    services.Copy = [](const QImage& APicture) { return CopyPictureOutput(APicture); };
    services.Save = [](const QImage& APicture, const QString& APath, int AFormat) {
        return SavePictureOutput(APicture, APath, AFormat);
    };
    if (PrintAvailable())
        services.Print = [](const QImage& APicture) { return PrintPictureOutput(APicture); };
    services.ChooseSaveFile = [](QWidget* AOwner, const QString& AProposed, int& APosition) {
        return ChooseSavePictureFile(AOwner, AProposed, APosition);
    };
    services.Confirm = [](QWidget* AOwner, const QString& AQuestion) {
        return ShowConfirmDialog(AQuestion, LocalizedText(41), LocalizedText(48), AOwner);
    };
    services.Message = [](QWidget* AOwner, const QString& AText) { ShowMessageDialog(AText, AOwner); };
    services.Notify = [](const QString& AText) {
        if (const auto notifications = TPlatformServices::Get<IPXHNotificationService>())
            notifications->Notify(AText, QString(), QString(), QString());
    };
    return services;
}

TEditImageForm::TEditImageForm(TEnvironment AEnvironment, TEditImageServices AServices, QWidget* AParent)
    : TCustomEditForm(std::move(AEnvironment), AParent)
    , FServices(std::move(AServices)) {
    setObjectName(QStringLiteral("TEditImageForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    FEditor = new TImageEditor(ClientArea());
    FEditor->setObjectName(QStringLiteral("Editor"));
    FEditor->setFocusPolicy(Qt::StrongFocus);
    auto* middle = new QVBoxLayout(ClientArea());
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(FEditor);
    FEditor->SetBitmapPointer(&FEditImage);
    FEditor->installEventFilter(this);
    FEditor->OnScale = [this] {
        btnScale->setText(QString::number(std::lround(FEditor->Zoom() * 100)) + '%');
    };
    FEditor->OnObjectListChange = [this] {
        UpdateTools();
        UpdateImageInfo();
    };
    BuildTools();
    BuildColorPicker();
    BuildResize();
    BuildOutputButtons();
    pnlTop->installEventFilter(this);
    pnlBottom->installEventFilter(this);

    // The information line follows edits a little later, so a burst of edits measures once.
    FInfoTimer.setSingleShot(true);
    FInfoTimer.setInterval(150);
    connect(&FInfoTimer, &QTimer::timeout, this, [this] { UpdateImageInfo(); });
    FCanCloseTimer.setSingleShot(true);
    FCanCloseTimer.setInterval(CanCloseMs);
    connect(&FCanCloseTimer, &QTimer::timeout, this, [this] { FCanClose = false; });
    FCanCloseTimer.start();

    const struct {
        QKeySequence Keys;
        void (TEditImageForm::*Action)();
    } keys[] = {{QKeySequence(Qt::CTRL | Qt::Key_C), &TEditImageForm::Copy},
                {QKeySequence(Qt::CTRL | Qt::Key_P), &TEditImageForm::Print},
                {QKeySequence(Qt::CTRL | Qt::Key_S), &TEditImageForm::Save},
                {QKeySequence(Qt::CTRL | Qt::Key_Z), &TEditImageForm::Undo},
                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TEditImageForm::Redo}};
    // Window-wide actions: a focused text box still keeps its own copy and undo through Qt's shortcut
    // override, so Ctrl+C in the caption copies the caption's text.
    for (const auto& key : keys) {
        auto* action = new QAction(this);
        action->setShortcut(key.Keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, key.Action);
        addAction(action);
    }
    auto* duplicate = new QAction(this);
    duplicate->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_D));
    duplicate->setShortcutContext(Qt::WindowShortcut);
    connect(duplicate, &QAction::triggered, this, [this] {
        if (TGraphicObj* copy = FEditor->DuplicateSelectedObject(true)) {
            (void)copy;
            UpdateTools();
        }
    });
    addAction(duplicate);

    if (FServices.MeasureSize)
        FSaveThread = std::make_unique<TOperationThread<TSaveImageOperation>>();
    LoadToolSettings();
    Localize();
}

TEditImageForm::~TEditImageForm() {
    // The measurement stops before the picture and the labels it reports to go.
    FSaveThread.reset();
    FEditor->OnScale = nullptr;
    FEditor->OnObjectListChange = nullptr;
    FEditor->SetBitmapPointer(nullptr);
}

void TEditImageForm::BuildTools() {
    loTools = new QWidget(pnlTop);
    loTools->setObjectName(QStringLiteral("loTools"));
    loTools->setFixedSize(ToolBarWidth, TopBarHeight);
    btnUndo = ToolBarButton(QStringLiteral("btnUndo"), QStringLiteral("toolUndo"), loTools);
    btnUndo->move(2, 10);
    connect(btnUndo, &QToolButton::clicked, this, &TEditImageForm::Undo);
    btnRedo = ToolBarButton(QStringLiteral("btnRedo"), QStringLiteral("toolRedo"), loTools);
    btnRedo->move(36, 10);
    connect(btnRedo, &QToolButton::clicked, this, &TEditImageForm::Redo);
    for (const TToolButtonSpec& spec : ToolSpecs) {
        auto* button = ToolBarButton(QLatin1String(spec.Name), QLatin1String(spec.Glyph), loTools);
        button->setCheckable(true);
        button->move(spec.X, 10);
        FToolButtons[spec.Tool] = button;
        connect(button, &QToolButton::clicked, this, [this, tool = spec.Tool] { ClickTool(tool); });
    }
    btnMove = FToolButtons[gtNone];
    btnResize = ToolBarButton(QStringLiteral("btnResize"), QStringLiteral("toolResize"), loTools);
    btnResize->setCheckable(true);
    btnResize->move(516, 10);
    connect(btnResize, &QToolButton::clicked, this, [this](bool AOn) { ShowResize(AOn); });
    btnColorPicker = ToolBarButton(QStringLiteral("btnColorPicker"), QString(), loTools);
    btnColorPicker->SetKind(TButtonKind::bkCustomGlyph);
    btnColorPicker->setCheckable(true);
    btnColorPicker->setFixedSize(49, 34);
    btnColorPicker->move(564, 10);
    connect(btnColorPicker, &QToolButton::clicked, this, [this](bool AOn) { ShowColorPicker(AOn); });
}

void TEditImageForm::BuildColorPicker() {
    pnlColorPicker = new TCalloutPanel(TCalloutPointer::cpUp, this);
    pnlColorPicker->setObjectName(QStringLiteral("pnlColorPicker"));
    pnlColorPicker->setFixedSize(243, 65 + TCalloutPanel::PointerSize);
    auto* sizes = new QButtonGroup(pnlColorPicker);
    for (int i = 0; i < 3; ++i) {
        auto* button = new TColorSizeButton(pnlColorPicker);
        button->setObjectName(QStringLiteral("btnCPSize%1").arg(i + 1));
        button->setGeometry(16 + 24 * i, 17 + TCalloutPanel::PointerSize, 24, 30);
        sizes->addButton(button);
        FSizeButtons[std::size_t(i)] = button;
        connect(button, &QAbstractButton::clicked, this, [this, i] { SetToolSize(i + 1); });
    }
    static const char* const names[] = {"btnCPBlack", "btnCPGray",   "btnCPBlue",
                                        "btnCPLime",  "btnCPYellow", "btnCPRed"};
    FPaletteGroup = new QButtonGroup(pnlColorPicker);
    for (std::size_t i = 0; i < PaletteColors.size(); ++i) {
        auto* button = new TColorSizeButton(pnlColorPicker);
        button->setObjectName(QLatin1String(names[i]));
        button->setGeometry(111 + 20 * int(i), 17 + TCalloutPanel::PointerSize, 21, 30);
        button->SetShape(DropPath(), PaletteColors[i]);
        FPaletteGroup->addButton(button);
        FPaletteButtons[i] = button;
        connect(button, &QAbstractButton::clicked, this, [this, i] { SetToolColor(PaletteColors[i]); });
    }
}

void TEditImageForm::BuildResize() {
    pnlResize = new TCalloutPanel(TCalloutPointer::cpUp, this);
    pnlResize->setObjectName(QStringLiteral("pnlResize"));
    pnlResize->setFixedSize(270, 178 + TCalloutPanel::PointerSize);
    const int top = TCalloutPanel::PointerSize;
    const auto sideEdit = [this](const QString& AName) {
        auto* edit = new QLineEdit(pnlResize);
        edit->setObjectName(AName);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedSize(58, 30);
        edit->setValidator(new TResizeSideValidator(edit));
        return edit;
    };
    const auto pxLabel = [this](int AX, int AY) {
        auto* label = new QLabel(QStringLiteral("px"), pnlResize);
        label->setObjectName(QStringLiteral("lblPx"));
        label->move(AX, AY);
        label->adjustSize();
    };
    edtWidth = sideEdit(QStringLiteral("edtWidth"));
    edtWidth->move(30, top + 16);
    pxLabel(92, top + 23);
    btnAspectRatio = ToolBarButton(QStringLiteral("btnAspectRatio"), QStringLiteral("toolAspect"), pnlResize);
    btnAspectRatio->setCheckable(true);
    btnAspectRatio->setChecked(true);
    btnAspectRatio->setFixedSize(30, 30);
    btnAspectRatio->move(120, top + 16);
    edtHeight = sideEdit(QStringLiteral("edtHeight"));
    edtHeight->move(160, top + 16);
    pxLabel(222, top + 23);
    connect(edtWidth, &QLineEdit::textEdited, this, [this] { ResizeTyped(true); });
    connect(edtHeight, &QLineEdit::textEdited, this, [this] { ResizeTyped(false); });
    connect(edtWidth, &QLineEdit::returnPressed, this, [this] { ApplyResize(); });
    connect(edtHeight, &QLineEdit::returnPressed, this, [this] { ApplyResize(); });
    connect(btnAspectRatio, &QToolButton::clicked, this, [this](bool AOn) {
        FKeepAspectRatio = AOn;
        loResizeTB->setEnabled(AOn);
        UpdateSizeLabels();
    });

    loResizeTB = new QWidget(pnlResize);
    loResizeTB->setObjectName(QStringLiteral("loResizeTB"));
    loResizeTB->setGeometry(8, top + 56, pnlResize->width() - 16, 62);
    tbResize = new QSlider(Qt::Horizontal, loResizeTB);
    tbResize->setObjectName(QStringLiteral("tbResize"));
    tbResize->setRange(0, 175);
    tbResize->setGeometry(0, 4, loResizeTB->width(), 24);
    connect(tbResize, &QSlider::valueChanged, this, [this](int AValue) { SliderMoved(AValue); });
    // Each label and its tick under the middle of the handle at its position.
    QStyleOptionSlider option;
    option.initFrom(tbResize);
    option.orientation = Qt::Horizontal;
    option.minimum = tbResize->minimum();
    option.maximum = tbResize->maximum();
    option.rect = QRect(QPoint(), tbResize->size());
    static const char* const scales[] = {"25%", "50%", "75%", "100%", "150%", "200%", "400%"};
    for (std::size_t i = 0; i < FScaleLabels.size(); ++i) {
        const int position = 25 * int(i + 1);
        option.sliderPosition = option.sliderValue = position;
        const QRect handle =
            tbResize->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, tbResize);
        const int x = tbResize->x() + handle.center().x();
        auto* tick = new QFrame(loResizeTB);
        tick->setObjectName(QStringLiteral("tickScale%1").arg(i));
        tick->setProperty("resizeTick", true);
        tick->setGeometry(x, 29, 1, 4);
        auto* label = new QLabel(QLatin1String(scales[i]), loResizeTB);
        label->setObjectName(QStringLiteral("lblScale%1").arg(i));
        label->setProperty("resizeScale", true);
        label->ensurePolished();
        label->adjustSize();
        label->move(std::clamp(x - label->width() / 2, 0, loResizeTB->width() - label->width()), 35);
        FScaleLabels[i] = label;
        FScaleTicks[i] = tick;
    }
    btnResizeOk = new TBitBtn(pnlResize);
    btnResizeOk->setObjectName(QStringLiteral("btnResizeOk"));
    btnResizeOk->setProperty("primary", true);
    btnResizeOk->setAutoDefault(false);
    connect(btnResizeOk, &QPushButton::clicked, this, [this] { ApplyResize(); });
}

void TEditImageForm::BuildOutputButtons() {
    const auto output = [this](const QString& AName, void (TEditImageForm::*AAction)()) {
        auto* button = new TSpeedBtn(pnlBottom);
        button->setObjectName(AName);
        button->SetGlyphStyle(AName);
        button->SetRadius(4, 4);
        button->setFixedSize(40, 40);
        connect(button, &QToolButton::clicked, this, AAction);
        BottomActions()->addWidget(button);
        return button;
    };
    btnPrint = output(QStringLiteral("btnPrint"), &TEditImageForm::Print);
    btnSave = output(QStringLiteral("btnSave"), &TEditImageForm::Save);
    btnCopy = output(QStringLiteral("btnCopy"), &TEditImageForm::Copy);
    btnPrint->setVisible(bool(FServices.Print));

    btnScale = new TSpeedBtn(pnlBottom);
    btnScale->setObjectName(QStringLiteral("btnScale"));
    btnScale->setText(QStringLiteral("100%"));
    btnScale->setFixedSize(48, 18);
    connect(btnScale, &QToolButton::clicked, this, [this] { FEditor->SetZoom(1); });
    lblImageFormat = new QLabel(pnlBottom);
    lblImageFormat->setObjectName(QStringLiteral("lblImageFormat"));
    lblImageInfo = new QLabel(pnlBottom);
    lblImageInfo->setObjectName(QStringLiteral("lblImageInfo"));
    lblImageInfo->setCursor(Qt::PointingHandCursor);
    lblImageInfo->installEventFilter(this);
    BottomInfo()->addWidget(btnScale);
    BottomInfo()->addWidget(lblImageFormat);
    BottomInfo()->addWidget(lblImageInfo);
    BottomInfo()->addStretch(1);

    lblQuality = new QLabel(pnlSettings);
    lblQuality->setObjectName(QStringLiteral("lblQuality"));
    cmbFormat = new QComboBox(pnlSettings);
    cmbFormat->setObjectName(QStringLiteral("cmbFormat"));
    cmbFormat->setFixedHeight(30);
    for (int i = 0; i < int(FormatNumberByPosition.size()); ++i)
        cmbFormat->addItem(FormatEntryText(i, LocalizedText(548)));
    SettingsLayout()->addSpacing(6);
    SettingsLayout()->addWidget(lblQuality);
    SettingsLayout()->addWidget(cmbFormat);
    connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateImageInfo(); });
    if (Environment().Config)
        cmbFormat->setCurrentIndex(FormatPositionOf(Environment().Config->GetUploadFormat()));
}

void TEditImageForm::Localize() {
    TCustomEditForm::Localize();
    if (!cmbFormat)
        return;
    lblQuality->setText(LocalizedText(363));
    cmbFormat->setItemText(0, LocalizedText(548));
    edtCaption->setPlaceholderText(LocalizedText(304));
    btnResizeOk->setText(LocalizedText(375));
    const int width = int(btnResizeOk->fontMetrics().horizontalAdvance(btnResizeOk->text()) * 1.5) + 20;
    btnResizeOk->setFixedSize(std::max(width, 90), 32);
    btnResizeOk->move((pnlResize->width() - btnResizeOk->width()) / 2, pnlResize->height() - 46);
    pnlSettings->adjustSize();
    SetupHints();
}

void TEditImageForm::SetupHints() {
    TCustomEditForm::SetupHints();
    if (!btnCopy)
        return;
    const auto fill = [](int AText, std::initializer_list<QString> AArgs) {
        QString text = LocalizedText(AText);
        for (const QString& arg : AArgs) {
            const int at = text.indexOf(QStringLiteral("%s"));
            if (at >= 0)
                text.replace(at, 2, arg);
        }
        return text;
    };
    const QString shift = QStringLiteral("Shift"), alt = QStringLiteral("Alt"), ctrl = QStringLiteral("Ctrl");
    HintManager().Add(edtCaption, LocalizedText(378));
    HintManager().Add(btnUndo, fill(337, {HotKey(2, 'Z')}));
    HintManager().Add(btnRedo, fill(338, {HotKey(6, 'Z')}));
    HintManager().Add(btnMove, fill(339, {alt, ctrl}));
    HintManager().Add(FToolButtons[gtArrow], fill(341, {shift}));
    HintManager().Add(FToolButtons[gtText], LocalizedText(372));
    HintManager().Add(FToolButtons[gtTextBalloon], LocalizedText(340));
    HintManager().Add(FToolButtons[gtNumber], LocalizedText(373));
    HintManager().Add(FToolButtons[gtLine], LocalizedText(374));
    HintManager().Add(FToolButtons[gtRectangle], fill(342, {shift, alt, ctrl}));
    HintManager().Add(FToolButtons[gtEllipse], fill(343, {shift, alt, ctrl}));
    HintManager().Add(FToolButtons[gtMarker], LocalizedText(344));
    HintManager().Add(FToolButtons[gtPen], LocalizedText(345));
    HintManager().Add(FToolButtons[gtBlur], LocalizedText(346));
    HintManager().Add(FToolButtons[gtCrop], LocalizedText(347));
    HintManager().Add(btnResize, LocalizedText(348));
    HintManager().Add(btnColorPicker, LocalizedText(370));
    HintManager().Add(btnPrint, fill(329, {HotKey(2, 'P')}));
    HintManager().Add(btnSave, fill(365, {HotKey(2, 'S')}));
    HintManager().Add(btnCopy, fill(366, {HotKey(2, 'C')}));
    HintManager().Add(btnScale, LocalizedText(367));
}

void TEditImageForm::SetEditImage(const QImage& APicture) {
    try {
        // A capture is already 32-bit: taken as it is, shared rather than copied.
        const QImage::Format format = APicture.format();
        FEditImage = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
                             format == QImage::Format_ARGB32_Premultiplied
                         ? APicture
                         : APicture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        FEditor->SetBitmapPointer(&FEditImage);
        FEditor->update();
        lblImageInfo->setText(
            QStringLiteral(" \u00B7  %1x%2 px").arg(FEditImage.width()).arg(FEditImage.height()));
        // Measured once the form is on the screen: the encoding never delays the first frame.
        FInfoTimer.start();
    } catch (...) {
        ZRLogException(std::current_exception(), " TEditImageForm.SetEditImage ");
    }
}

void TEditImageForm::SetServices(TEditImageServices AServices) {
    FServices = std::move(AServices);
    if (FServices.MeasureSize && !FSaveThread)
        FSaveThread = std::make_unique<TOperationThread<TSaveImageOperation>>();
    btnPrint->setVisible(bool(FServices.Print));
}

void TEditImageForm::Present(const QImage& APicture, const QString& ACaption) {
    // A form made ahead of time: the choices are read again, as another form may have changed them.
    LoadSettings();
    FCanClose = true;
    FCanCloseTimer.start();
    edtCaption->setText(ACaption);
    SetEditImage(APicture);
    show();
}

TSpeedBtn* TEditImageForm::ToolButton(TGraphic ATool) const {
    return ATool == gtNone ? nullptr : FToolButtons[ATool];
}

void TEditImageForm::ClickTool(TGraphic ATool) {
    btnResize->setChecked(false);
    pnlResize->hide();
    TSpeedBtn* button = FToolButtons[ATool];
    if (ATool == gtNone) {
        FEditor->SetGraphic(gtNone);
    } else if (button->isChecked()) {
        for (TSpeedBtn* other : FToolButtons)
            if (other && other != button)
                other->setChecked(false);
        FEditor->SetGraphic(ATool);
        if (ATool == gtArrow && Environment().Config) {
            std::int32_t width = 1, colour = 0;
            Environment().Config->GetToolState(ATool, width, colour);
            FEditor->SetToolSize(RestoredToolSize(width));
            FEditor->SetToolColor(QRgb(colour));
        }
    } else if (FEditor->Graphic() == ATool) {
        FEditor->SetGraphic(gtNone);
    }
    UpdateTools();
}

void TEditImageForm::SetToolColor(QRgb AColor) {
    FEditor->SetToolColor(AColor);
    UpdateColorButton();
    StoreToolState();
}

void TEditImageForm::SetToolSize(int ASize) {
    FEditor->SetToolSize(RestoredToolSize(ASize));
    UpdateColorButton();
    StoreToolState();
}

void TEditImageForm::StoreToolState() {
    const IConfigPtr& config = Environment().Config;
    if (!config)
        return;
    config->SetLastColor(std::int32_t(FEditor->ToolColor()));
    config->SetLastSize(FEditor->ToolSize());
    const TGraphic tool = FEditor->Graphic();
    if (tool != gtCrop && tool != gtNone)
        config->SetToolState(tool, FEditor->ToolSize(), std::int32_t(FEditor->ToolColor()));
}

void TEditImageForm::LoadToolSettings() {
    const IConfigPtr& config = Environment().Config;
    if (!config)
        return;
    const QRgb colour = QRgb(config->GetLastColor());
    FEditor->SetToolColor(colour);
    FEditor->SetToolSize(RestoredToolSize(config->GetLastSize()));
    FKeepAspectRatio = true;
    const TGraphic tool = RestoredTool(config->GetLastTool());
    if (tool != gtNone)
        FToolButtons[tool]->setChecked(true);
    ClickTool(tool);
}

void TEditImageForm::LoadSettings() {
    TCustomEditForm::LoadSettings();
    if (cmbFormat && Environment().Config)
        cmbFormat->setCurrentIndex(FormatPositionOf(Environment().Config->GetUploadFormat()));
    LoadToolSettings();
}

void TEditImageForm::SaveSettings() {
    TCustomEditForm::SaveSettings();
    if (Environment().Config)
        Environment().Config->SetUploadFormat(FormatNumber());
}

TGraphic TEditImageForm::ShownKind() const {
    if (FEditor->Graphic() != gtNone)
        return FEditor->Graphic();
    const TGraphicObj* selected = FEditor->SelectedObject();
    return selected ? selected->GraphicType() : gtNone;
}

void TEditImageForm::UpdateTools() {
    const bool resizing = btnResize->isChecked();
    btnMove->setChecked(FEditor->Graphic() == gtNone && !resizing);
    for (const TToolButtonSpec& spec : ToolSpecs)
        if (spec.Tool != gtNone)
            FToolButtons[spec.Tool]->setChecked(!resizing && FEditor->Graphic() == spec.Tool);
    if (btnColorPicker->isChecked())
        btnResize->setChecked(false);
    btnColorPicker->setVisible(HasColorAndSize(ShownKind()));
    pnlResize->setVisible(btnResize->isChecked());
    pnlColorPicker->setVisible(btnColorPicker->isChecked() && btnColorPicker->isVisible());
    PlaceCallouts();
    btnUndo->setEnabled(FEditor->CanUndo());
    btnRedo->setEnabled(FEditor->CanRedo());
    if (Environment().Config)
        Environment().Config->SetLastTool(FEditor->Graphic());
    UpdateColorButton();
}

void TEditImageForm::UpdateColorButton() {
    const TGraphic kind = ShownKind();
    const TGraphicObj* selected = FEditor->Graphic() == gtNone ? FEditor->SelectedObject() : nullptr;
    const QRgb colour = selected ? selected->Color() : FEditor->ToolColor();
    const int size = std::clamp(selected ? selected->Size() : FEditor->ToolSize(), 1, 3);
    for (int i = 0; i < 3; ++i) {
        TColorSizeButton* button = FSizeButtons[std::size_t(i)];
        button->SetShape(KindPath(kind, QRectF(0, 0, 20, 20), i + 1), colour | 0xFF000000);
        button->setChecked(i + 1 == size);
    }
    // A colour outside the palette presses none of its buttons.
    const int palette = PaletteIndexOf(colour);
    FPaletteGroup->setExclusive(false);
    for (std::size_t i = 0; i < FPaletteButtons.size(); ++i)
        FPaletteButtons[i]->setChecked(int(i) == palette);
    FPaletteGroup->setExclusive(true);
    if (!btnColorPicker->isVisible())
        return;
    // The colour button: the tool's shape in its colour beside a small opening mark.
    const qreal ratio = devicePixelRatioF();
    QPixmap glyph(QSize(45, 30) * ratio);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = KindPath(kind, QRectF(5, 5, 20, 20), size);
    painter.setPen(QPen(QColor::fromRgba(PathOutline), 1));
    painter.setBrush(QColor::fromRgb(colour));
    painter.drawPath(shape);
    painter.setPen(QPen(QColor(0x59, 0x63, 0x6e), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    const qreal y = btnColorPicker->isChecked() ? 17 : 13;
    const qreal dy = btnColorPicker->isChecked() ? -3 : 3;
    painter.drawPolyline(QPolygonF({QPointF(31, y), QPointF(34.5, y + dy), QPointF(38, y)}));
    painter.end();
    btnColorPicker->SetGlyph(glyph);
    btnColorPicker->update();
}

void TEditImageForm::ShowColorPicker(bool AShow) {
    btnResize->setChecked(false);
    btnColorPicker->setChecked(AShow);
    UpdateTools();
    if (AShow)
        pnlColorPicker->raise();
}

void TEditImageForm::ShowResize(bool AShow) {
    btnColorPicker->setChecked(false);
    btnResize->setChecked(AShow);
    if (AShow) {
        if (FEditor->Graphic() != gtNone)
            FToolBeforeResize = FEditor->Graphic();
        FEditor->SetGraphic(gtNone);
        FSliderDetached = true;
        tbResize->setValue(100);
        FSliderDetached = false;
        edtWidth->setText(QString::number(FEditImage.width()));
        edtHeight->setText(QString::number(FEditImage.height()));
        btnResizeOk->setEnabled(true);
    }
    UpdateTools();
    if (AShow) {
        pnlResize->raise();
        UpdateSizeLabels();
        edtWidth->setFocus();
        edtWidth->selectAll();
    } else {
        if (FToolBeforeResize != gtNone)
            ToolButton(FToolBeforeResize)->setChecked(true);
        ClickTool(FToolBeforeResize);
    }
}

void TEditImageForm::UpdateSizeLabels() {
    const int position = tbResize->value();
    for (std::size_t i = 0; i < FScaleLabels.size(); ++i) {
        const bool current = FKeepAspectRatio && position == 25 * int(i + 1);
        for (QWidget* part :
             {static_cast<QWidget*>(FScaleLabels[i]), static_cast<QWidget*>(FScaleTicks[i])}) {
            if (part->property("current").toBool() == current)
                continue;
            part->setProperty("current", current);
            part->style()->unpolish(part);
            part->style()->polish(part);
        }
    }
}

void TEditImageForm::SliderMoved(int AValue) {
    if (FSliderDetached)
        return;
    int position = AValue;
    if (tbResize->hasFocus() || tbResize->isSliderDown())
        position = (position + 12) / 25 * 25;
    if (position == 0)
        position = 25;
    if (position != AValue) {
        FSliderDetached = true;
        tbResize->setValue(position);
        FSliderDetached = false;
    }
    const int percent = SliderPercent(position);
    UpdateSizeLabels();
    edtHeight->setText(QString::number(std::int64_t(percent) * FEditImage.height() / 100));
    edtWidth->setText(QString::number(std::int64_t(percent) * FEditImage.width() / 100));
    btnResizeOk->setEnabled(true);
}

void TEditImageForm::ResizeTyped(bool AWidth) {
    QLineEdit* typed = AWidth ? edtWidth : edtHeight;
    QLineEdit* other = AWidth ? edtHeight : edtWidth;
    const QSize picture = FEditImage.size();
    const auto value = ParseResizeSide(typed->text(), AWidth ? picture.width() : picture.height());
    if (FKeepAspectRatio && value) {
        const double percent = 100.0 * *value / (AWidth ? picture.width() : picture.height());
        FSliderDetached = true;
        tbResize->setValue(SliderPositionOf(percent));
        FSliderDetached = false;
        UpdateSizeLabels();
        other->setText(QString::number(AWidth ? ProportionalHeight(*value, picture)
                                              : ProportionalWidth(*value, picture)));
    }
    const bool ok = ParseResizeSide(edtWidth->text(), picture.width()) &&
                    ParseResizeSide(edtHeight->text(), picture.height());
    btnResizeOk->setEnabled(ok);
}

bool TEditImageForm::ApplyResize() {
    const QSize picture = FEditImage.size();
    const auto width = ParseResizeSide(edtWidth->text(), picture.width());
    const auto height = ParseResizeSide(edtHeight->text(), picture.height());
    if (!width || !height || !btnResizeOk->isEnabled())
        return false;
    const QSize target = LimitResize(QSize(*width, *height), FKeepAspectRatio);
    edtWidth->setText(QString::number(target.width()));
    edtHeight->setText(QString::number(target.height()));
    if (!target.isValid())
        return false;
    bool resized = false;
    try {
        resized = FEditor->ResizeImage(target);
    } catch (const std::bad_alloc&) {
        resized = false;
    }
    if (!resized) {
        ShowOutcome({false, QString()});
        return false;
    }
    FCanClose = false;
    btnResize->setChecked(false);
    UpdateTools();
    UpdateImageInfo();
    return true;
}

void TEditImageForm::Undo() {
    btnColorPicker->setChecked(false);
    btnResize->setChecked(false);
    FEditor->Undo();
    UpdateTools();
    FInfoTimer.start();
}

void TEditImageForm::Redo() {
    btnColorPicker->setChecked(false);
    btnResize->setChecked(false);
    FEditor->Redo();
    UpdateTools();
    FInfoTimer.start();
}

QImage TEditImageForm::RenderedPicture() {
    return FEditor->GetAsBitmap();
}

void TEditImageForm::ShowOutcome(const TPictureOutcome& AOutcome) {
    if (AOutcome.Ok || !FServices.Message)
        return;
    QString text = LocalizedText(1027);
    if (!AOutcome.Error.isEmpty())
        text += QStringLiteral("\n\n") + AOutcome.Error;
    FServices.Message(this, text);
}

void TEditImageForm::Copy() {
    FEditor->SetGraphic(gtNone);
    const TPictureOutcome outcome = FServices.Copy ? FServices.Copy(RenderedPicture()) : TPictureOutcome{};
    if (outcome.Ok) {
        if (FServices.Notify)
            FServices.Notify(LocalizedText(369));
        FWasSend = true;
    }
    ShowOutcome(outcome);
    UpdateTools();
}

void TEditImageForm::Save() {
    if (!FServices.ChooseSaveFile)
        return;
    SetDarkened(true);
    const IConfigPtr& config = Environment().Config;
    const QString folder = config ? config->GetLastSavePath() : QString();
    const QString proposed = folder + ProposedSaveName(edtCaption->text(), QDateTime::currentDateTime());
    int position = std::max(1, cmbFormat->currentIndex());
    const QString path = FServices.ChooseSaveFile(this, proposed, position);
    SetDarkened(false);
    if (path.isEmpty()) {
        UpdateTools();
        return;
    }
    QImage picture = RenderedPicture();
    if (config && !config->GetPXHUserActive())
        TBitmapFHelper::DrawWatermark(picture);
    const TPictureOutcome outcome =
        FServices.Save ? FServices.Save(picture, path, FormatNumberAt(position)) : TPictureOutcome{};
    if (outcome.Ok) {
        if (config)
            config->SetLastSavePath(QFileInfo(path).absolutePath() + '/');
        FWasSend = true;
    }
    ShowOutcome(outcome);
    UpdateTools();
}

void TEditImageForm::Print() {
    if (!FServices.Print)
        return;
    SetBusy(true);
    repaint();
    const TPictureOutcome outcome = FServices.Print ? FServices.Print(RenderedPicture()) : TPictureOutcome{};
    SetBusy(false);
    if (outcome.Ok)
        FWasSend = true;
    ShowOutcome(outcome);
    UpdateTools();
}

void TEditImageForm::Send(TSendDone ADone) {
    FEditor->SetGraphic(gtNone);
    UpdateTools();
    const auto fail = [this, &ADone](const QString& AReason) {
        ZRLog(QStringLiteral("TEditImageForm.Send: ") + AReason);
        ShowOutcome({false, AReason});
        ADone(false);
    };
    const IUploadServerPtr server = GetServer();
    if (!server)
        return fail(LocalizedText(2368));
    if (!FServices.Engine)
        return fail(QString());
    QString path;
    try {
        path = FServices.Engine->SaveBitmap(RenderedPicture(), FormatNumber());
    } catch (const std::exception& E) {
        ZRLogException(std::current_exception(), "TEditImageForm.Send");
        return fail(QString::fromUtf8(E.what()));
    }
    auto job = MakeInterfaced<TUploadFile>(server, edtCaption->text(), path, QStringLiteral("image/jpeg"),
                                           QStringLiteral("clip.") + QFileInfo(path).suffix(), GetKeepDays(),
                                           GetFolder(), GetPassword(), PublishURL());
    SetBusy(true);
    FServices.Engine->UploadImage(IUploadFilePtr(job.get()), [self = QPointer<TEditImageForm>(this),
                                                              ADone](bool AOk, const QString& AReason) {
        if (!self)
            return;
        self->SetBusy(false);
        if (AOk) {
            if (self->Environment().Config)
                self->Environment().Config->SetLastFolderTimeLeft(self->KeepAliveMinutes());
        } else {
            ZRLog(QStringLiteral("TEditImageForm.Send: ") + AReason);
            self->ShowOutcome({false, AReason});
        }
        ADone(AOk);
    });
}

bool TEditImageForm::CanCloseNow() {
    TCloseState state;
    state.WorkKept = FWasSend;
    state.EscPressed = FEscPressed;
    state.CanClose = FCanClose;
    state.HasHistory = FEditor->CanUndo();
    if (!CloseNeedsConfirmation(state))
        return true;
    SetDarkened(true);
    const bool yes = FServices.Confirm && FServices.Confirm(this, LocalizedText(1041));
    SetDarkened(false);
    FEscPressed = false;
    return yes;
}

void TEditImageForm::UpdateImageInfo() {
    FInfoTimer.stop();
    if (FEditImage.isNull())
        return;
    lblImageInfo->setText(
        QStringLiteral(" \u00B7  %1x%2 px").arg(FEditImage.width()).arg(FEditImage.height()));
    if (!FSaveThread)
        return;
    auto operation = std::make_unique<TSaveImageOperation>(RenderedPicture(), FormatNumber());
    const unsigned sequence = ++FMeasureSequence;
    operation->OnComplete = [self = QPointer<TEditImageForm>(this), sequence](TOperation& AOperation,
                                                                              int ACode) {
        if (ACode != 0)
            return;
        const auto& measured = static_cast<TSaveImageOperation&>(AOperation);
        PostToUi([self, sequence, extension = measured.Extension(), size = measured.FileSize()] {
            if (self)
                self->MeasurementDone(sequence, extension, size);
        });
    };
    // A measurement not yet running is replaced: after a burst of edits only the newest is encoded.
    FSaveThread->SendExclusiveCommand(std::move(operation));
}

void TEditImageForm::MeasurementDone(unsigned ASequence, const QString& AExtension, const QString& ASize) {
    if (ASequence != FMeasureSequence)
        return;
    lblImageFormat->setText(AExtension);
    lblImageInfo->setText(QStringLiteral(" \u00B7  %1x%2 px  \u00B7  %3")
                              .arg(FEditImage.width())
                              .arg(FEditImage.height())
                              .arg(ASize));
}

void TEditImageForm::DestinationChanged() {
    TCustomEditForm::DestinationChanged();
    const bool service = cmbServer->currentIndex() == 0;
    chkPasswordProtection->setVisible(service);
    edtPassword->setVisible(service);
    pnlSettings->adjustSize();
    PlaceCallouts();
}

void TEditImageForm::PlaceCallouts() {
    TCustomEditForm::PlaceCallouts();
    if (!pnlResize)
        return;
    loTools->move((pnlTop->width() - loTools->width()) / 2, 0);
    const auto under = [this](QWidget* AButton) {
        return QRect(AButton->mapTo(this, QPoint()), AButton->size());
    };
    pnlColorPicker->PointAt(under(btnColorPicker));
    pnlResize->PointAt(under(btnResize));
}

void TEditImageForm::DoFirstShow() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect work = screen->availableGeometry();
        const int chrome = TopBarHeight + BottomBarHeight + 2 * NormalPadding;
        resize(std::min(work.width(), FEditImage.width() + 60),
               std::min(work.height(), chrome + FEditImage.height() + 60));
    }
    TCustomEditForm::DoFirstShow();
    FEditor->SetZoom(1);
    UpdateTools();
    FEditor->setFocus();
}

bool TEditImageForm::eventFilter(QObject* AWatched, QEvent* AEvent) {
    if (AWatched == FEditor) {
        switch (AEvent->type()) {
        case QEvent::MouseButtonPress:
            if (btnResize->isChecked()) {
                btnResize->setChecked(false);
                FEditor->SetGraphic(gtNone);
            }
            pnlSend->hide();
            FObjectsCount = FEditor->GraphicObjectList().Count();
            if (!FEditor->SelectedObject())
                btnColorPicker->setChecked(false);
            UpdateTools();
            break;
        case QEvent::MouseMove:
            if (static_cast<QMouseEvent*>(AEvent)->buttons() == Qt::LeftButton &&
                btnColorPicker->isChecked()) {
                btnColorPicker->setChecked(false);
                pnlColorPicker->hide();
            }
            break;
        case QEvent::MouseButtonRelease:
            // After the editor's own handling: the object just drawn is in the list then.
            QTimer::singleShot(0, this, [this] {
                if (FEditor->GraphicObjectList().Count() == FObjectsCount + 1)
                    btnColorPicker->setChecked(false);
                UpdateTools();
                FInfoTimer.start();
            });
            break;
        case QEvent::KeyRelease:
            FInfoTimer.start();
            QTimer::singleShot(0, this, [this] { UpdateTools(); });
            break;
        default:
            break;
        }
    } else if (AWatched == pnlBottom && AEvent->type() == QEvent::MouseButtonPress) {
        btnColorPicker->setChecked(false);
        if (btnResize->isChecked()) {
            btnResize->setChecked(false);
            FEditor->SetGraphic(gtNone);
        }
        UpdateTools();
    } else if (AWatched == lblImageInfo && AEvent->type() == QEvent::MouseButtonRelease) {
        UpdateImageInfo();
    } else if (AWatched == pnlTop && AEvent->type() == QEvent::Resize) {
        PlaceCallouts();
    }
    return TCustomEditForm::eventFilter(AWatched, AEvent);
}

} // namespace pxh
