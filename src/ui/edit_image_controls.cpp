// The image edit form's controls: the tool bar, the colour and size callout, the resize callout, the
// bottom-bar additions, their texts and hints, and how the colour button and the resize scale are drawn.
#include "base/localizer.h"
#include "base/system_utils.h"
#include "base/text_ids.h"
#include "editors/kind_registry.h"
#include "ui/edit_image_form.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

namespace pxh {

namespace {

// The outline colour shared by the size buttons, the palette buttons and the colour button's
// glyph. It is a QRgb with its own alpha byte, so every use reads it through QColor::fromRgba.
constexpr QRgb PathOutline = 0x88333333;

// Puts the modifier flags above the key's low byte before formatting. For example, modifiers 2
// with key 'Z' (90) give (2 << 8) | 90 = 602. The key has to fit in eight bits, or it runs into
// the modifier bits.
QString HotKey(int AModifiers, int AKey) {
    return HotKeyToText((AModifiers << 8) | AKey);
}

// The selection button comes first; each kind's button follows in the kinds' order, a button's width apart.
constexpr int MoveButtonX = 94;
// The move button sits at 94 and is 34 wide, so the first kind's button at 142 leaves a gap of 14
// between the selection button and the kinds.
constexpr int FirstKindButtonX = 142;
// The step equals the 34-pixel width that ToolBarButton gives each button, so the kind buttons
// touch edge to edge. With 12 kinds shown, the resize button would land at 142 + 12 * 34 = 550.
constexpr int ToolButtonStep = 34;
// After the kinds: the resize button, the colour button a little apart, and the bar's end.
constexpr int ColorPickerAfterResize = 48;
// The colour button starts 48 past the resize button and is 49 wide, so it ends 97 past it. The
// bar's width runs on to 153 past the resize button.
constexpr int ToolBarTailAfterResize = 153;

// Every tool bar button gets the same form: 34 by 34, corners of radius 4, tagged with the
// editTool property and never given keyboard focus. Callers that need another size, such as the
// aspect button and the colour button, resize it afterwards.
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
    // A kind that the registry does not know falls back to the curve swatch.
    const TKindInfo* info = KindInfo(AKind);
    const TKindSwatch swatch = info != nullptr ? info->Swatch : TKindSwatch::Curve;
    QPainterPath path;
    // The stroke width by size is 1 → 1.5, 2 → 3 and 3 → 5. ASize is clamped to 1..3 before it
    // indexes the array, so 0 draws like 1 and 7 draws like 3.
    const qreal w = std::array<qreal, 3>{1.5, 3, 5}[std::size_t(std::clamp(ASize, 1, 3) - 1)];
    // Insets the box by half the stroke plus one, so the stroked outline stays inside ABox. For
    // size 3 (w = 5), a 20 by 20 box shrinks by 3.5 on each side, to 13 by 13.
    const QRectF box = ABox.adjusted(w / 2 + 1, w / 2 + 1, -w / 2 - 1, -w / 2 - 1);
    QPainterPathStroker stroker;
    stroker.setWidth(w);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath line;
    switch (swatch) {
    case TKindSwatch::Rectangle:
        line.addRect(box);
        return stroker.createStroke(line);
    case TKindSwatch::Ellipse:
        line.addEllipse(box);
        return stroker.createStroke(line);
    case TKindSwatch::Arrow: {
        line.moveTo(box.bottomLeft());
        // The shaft stops w short of the corner on both axes, so its round cap ends under the head
        // that is united with it below.
        line.lineTo(box.topRight() + QPointF(-w, w));
        path = stroker.createStroke(line);
        QPainterPath head;
        // The head grows with the stroke. At w = 3, h is 6.6 and each leg runs 9.24 from the
        // corner, one along the top edge and one down the right edge.
        const qreal h = 3 + w * 1.2;
        head.moveTo(box.topRight());
        head.lineTo(box.topRight() + QPointF(-h * 1.4, 0));
        head.lineTo(box.topRight() + QPointF(0, h * 1.4));
        head.closeSubpath();
        return path.united(head);
    }
    // The balloon ignores the stroke width and the inset, so all three sizes show the same filled
    // shape. Its body takes 60% of the box's height, and the tail spans 30% to 55% across, with
    // its tip at 25% near the bottom.
    case TKindSwatch::Balloon: {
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
    case TKindSwatch::Letter:
    case TKindSwatch::Digit: {
        QFont font;
        // The glyph's pixel size grows by 3 per step: 11, 14 and 17 for sizes 1 to 3.
        font.setPixelSize(int(8 + 3 * ASize));
        font.setBold(true);
        path.addText(0, 0, font, swatch == TKindSwatch::Letter ? QStringLiteral("A") : QStringLiteral("1"));
        const QRectF bounds = path.boundingRect();
        // addText puts the baseline at y = 0, so the text is centred by moving its bounding
        // rectangle's centre onto the box's centre.
        return path.translated(ABox.center() - bounds.center());
    }
    case TKindSwatch::Line:
        line.moveTo(box.bottomLeft());
        line.lineTo(box.topRight());
        return stroker.createStroke(line);
    case TKindSwatch::Curve:
        break;
    }
    // This is the curve swatch and also the fallback. It is an S-shaped cubic from 20% below the
    // centre at the left to 20% above it at the right.
    line.moveTo(box.left(), box.center().y() + box.height() * 0.2);
    line.cubicTo(box.left() + box.width() * 0.35, box.top(), box.left() + box.width() * 0.55, box.bottom(),
                 box.right(), box.center().y() - box.height() * 0.2);
    return stroker.createStroke(line);
}

// A fixed drop outline, 12 wide (x 4 to 16) and 17 high (y 7 to 24). It is the shape of every
// palette button, and only the fill changes.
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
        // Checkable, so a QButtonGroup can keep exactly one of its buttons pressed.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    // The path stays in its own coordinates; paintEvent centres it, so any path size fits any
    // button size.
    void SetShape(const QPainterPath& APath, QRgb AFill) {
        FPath = APath;
        FFill = AFill;
        update();
    }
    QRgb Fill() const { return FFill; }

protected:
    // A pressed button gets a darker backdrop than a hovered one, and a button that is neither
    // gets none. The painter is then moved so the path's bounding-box centre falls on the widget's
    // centre.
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
    // The hover backdrop depends on underMouse, so entering or leaving has to trigger a repaint.
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QPainterPath FPath;
    // Opaque black until SetShape gives a fill.
    QRgb FFill = 0xFF000000;
};

// Undo and redo sit at 2 and 36, 34 apart. FToolButtons is indexed by kind, and its gtNone slot
// holds the move button. A kind without a ToolButton name gets no slot and no button. Each lambda
// captures its kind by value, so every button reports its own kind after the loop ends.
void TEditImageForm::BuildTools() {
    loTools = new QWidget(pnlTop);
    loTools->setObjectName(QStringLiteral("loTools"));
    btnUndo = ToolBarButton(QStringLiteral("btnUndo"), QStringLiteral("toolUndo"), loTools);
    btnUndo->move(2, 10);
    connect(btnUndo, &QToolButton::clicked, this, &TEditImageForm::Undo);
    btnRedo = ToolBarButton(QStringLiteral("btnRedo"), QStringLiteral("toolRedo"), loTools);
    btnRedo->move(36, 10);
    connect(btnRedo, &QToolButton::clicked, this, &TEditImageForm::Redo);
    btnMove = ToolBarButton(QStringLiteral("btnMove"), QStringLiteral("toolMove"), loTools);
    btnMove->setCheckable(true);
    btnMove->move(MoveButtonX, 10);
    FToolButtons[gtNone] = btnMove;
    connect(btnMove, &QToolButton::clicked, this, [this] { ClickTool(gtNone); });
    // x moves along one step per shown kind. After the loop it is the resize button's position,
    // from which the colour button and the bar's width are derived.
    int x = FirstKindButtonX;
    for (const TKindInfo& kind : AnnotationKinds()) {
        if (kind.ToolButton == nullptr) {
            continue;
        }
        auto* button = ToolBarButton(QLatin1String(kind.ToolButton), QLatin1String(kind.ToolGlyph), loTools);
        button->setCheckable(true);
        button->move(x, 10);
        x += ToolButtonStep;
        FToolButtons[kind.Kind] = button;
        connect(button, &QToolButton::clicked, this, [this, tool = kind.Kind] { ClickTool(tool); });
    }
    btnResize = ToolBarButton(QStringLiteral("btnResize"), QStringLiteral("toolResize"), loTools);
    btnResize->setCheckable(true);
    btnResize->move(x, 10);
    connect(btnResize, &QToolButton::clicked, this, [this](bool AOn) { ShowResize(AOn); });
    // The colour button has no glyph style. UpdateColorButton paints its picture and hands it over
    // as a custom glyph, and the 49 width holds that 45 by 30 picture.
    btnColorPicker = ToolBarButton(QStringLiteral("btnColorPicker"), QString(), loTools);
    btnColorPicker->SetKind(TButtonKind::bkCustomGlyph);
    btnColorPicker->setCheckable(true);
    btnColorPicker->setFixedSize(49, 34);
    btnColorPicker->move(x + ColorPickerAfterResize, 10);
    // The bar's width follows the number of kinds shown, which lets PlaceCallouts centre it in the
    // top panel.
    loTools->setFixedSize(x + ToolBarTailAfterResize, TopBarHeight);
    connect(btnColorPicker, &QToolButton::clicked, this, [this](bool AOn) { ShowColorPicker(AOn); });
}

void TEditImageForm::BuildColorPicker() {
    pnlColorPicker = new TCalloutPanel(TCalloutPointer::cpUp, this);
    pnlColorPicker->setObjectName(QStringLiteral("pnlColorPicker"));
    // The callout is 65 high plus its pointer, and every button's top is pushed down by the
    // pointer size so the pointer area stays clear.
    pnlColorPicker->setFixedSize(243, 65 + TCalloutPanel::PointerSize);
    auto* sizes = new QButtonGroup(pnlColorPicker);
    for (int i = 0; i < 3; ++i) {
        auto* button = new TColorSizeButton(pnlColorPicker);
        button->setObjectName(QStringLiteral("btnCPSize%1").arg(i + 1));
        // The size buttons sit at 16, 40 and 64, each 24 wide. UpdateColorButton gives them their
        // shapes later, since those depend on the kind shown.
        button->setGeometry(16 + 24 * i, 17 + TCalloutPanel::PointerSize, 24, 30);
        sizes->addButton(button);
        FSizeButtons[std::size_t(i)] = button;
        // The button's index plus one is the size, so the buttons map to sizes 1, 2 and 3.
        connect(button, &QAbstractButton::clicked, this, [this, i] { SetToolSize(i + 1); });
    }
    // Indexed in step with PaletteColors, so the names must follow the colours' order and hold one
    // entry for each colour.
    static const char* const names[] = {"btnCPBlack", "btnCPGray",   "btnCPBlue",
                                        "btnCPLime",  "btnCPYellow", "btnCPRed"};
    FPaletteGroup = new QButtonGroup(pnlColorPicker);
    for (std::size_t i = 0; i < PaletteColors.size(); ++i) {
        auto* button = new TColorSizeButton(pnlColorPicker);
        button->setObjectName(QLatin1String(names[i]));
        // Palette buttons start at 111 and step 20 but are 21 wide, so neighbours overlap by one
        // pixel.
        button->setGeometry(111 + 20 * int(i), 17 + TCalloutPanel::PointerSize, 21, 30);
        button->SetShape(DropPath(), PaletteColors[i]);
        FPaletteGroup->addButton(button);
        FPaletteButtons[i] = button;
        // i is captured by value, and the colour is looked up in PaletteColors when the button is
        // clicked.
        connect(button, &QAbstractButton::clicked, this, [this, i] { SetToolColor(PaletteColors[i]); });
    }
}

void TEditImageForm::BuildResize() {
    pnlResize = new TCalloutPanel(TCalloutPointer::cpUp, this);
    pnlResize->setObjectName(QStringLiteral("pnlResize"));
    // The callout is 178 high plus its pointer. top offsets every control below the pointer.
    pnlResize->setFixedSize(270, 178 + TCalloutPanel::PointerSize);
    const int top = TCalloutPanel::PointerSize;
    const auto sideEdit = [this](const QString& AName) {
        auto* edit = new QLineEdit(pnlResize);
        edit->setObjectName(AName);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedSize(58, 30);
        // Each side's edit carries its own validator, owned by that edit.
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
    // Starts locked, in step with LoadToolSettings, which also sets FKeepAspectRatio to true.
    btnAspectRatio->setChecked(true);
    btnAspectRatio->setFixedSize(30, 30);
    btnAspectRatio->move(120, top + 16);
    edtHeight = sideEdit(QStringLiteral("edtHeight"));
    edtHeight->move(160, top + 16);
    pxLabel(222, top + 23);
    // textEdited fires only for the user's typing and not for setText. The texts that SliderMoved
    // and ResizeTyped write therefore do not call ResizeTyped again.
    connect(edtWidth, &QLineEdit::textEdited, this, [this] { ResizeTyped(true); });
    connect(edtHeight, &QLineEdit::textEdited, this, [this] { ResizeTyped(false); });
    connect(edtWidth, &QLineEdit::returnPressed, this, [this] { ApplyResize(); });
    connect(edtHeight, &QLineEdit::returnPressed, this, [this] { ApplyResize(); });
    // Unlocking disables the whole scale strip, and UpdateSizeLabels then drops the current-scale
    // highlight, which shows only while the sides are locked.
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
    // The seven labels sit at 25, 50, …, 175, that is 25 × (index + 1). SliderMoved keeps 0 from
    // ever being chosen.
    tbResize->setRange(0, 175);
    tbResize->setGeometry(0, 4, loResizeTB->width(), 24);
    connect(tbResize, &QSlider::valueChanged, this, [this](int AValue) { SliderMoved(AValue); });
    // Each label and its tick under the middle of the handle at its position.
    QStyleOptionSlider option;
    // A style option describing the slider, used to ask the style where the handle would sit at
    // each label's value. This way the labels line up with the handle under any style.
    option.initFrom(tbResize);
    option.orientation = Qt::Horizontal;
    option.minimum = tbResize->minimum();
    option.maximum = tbResize->maximum();
    option.rect = QRect(QPoint(), tbResize->size());
    static const char* const scales[] = {"25%", "50%", "75%", "100%", "150%", "200%", "400%"};
    for (std::size_t i = 0; i < FScaleLabels.size(); ++i) {
        // Label 0 sits at 25 ("25%"), label 3 at 100 ("100%") and label 6 at 175 ("400%").
        const int position = 25 * int(i + 1);
        option.sliderPosition = option.sliderValue = position;
        const QRect handle =
            tbResize->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, tbResize);
        const int x = tbResize->x() + handle.center().x();
        auto* tick = new QFrame(loResizeTB);
        tick->setObjectName(QStringLiteral("tickScale%1").arg(i));
        tick->setProperty("resizeTick", true);
        // The tick hangs just below the slider, which spans y 4 to 28.
        tick->setGeometry(x, 29, 1, 4);
        auto* label = new QLabel(QLatin1String(scales[i]), loResizeTB);
        label->setObjectName(QStringLiteral("lblScale%1").arg(i));
        label->setProperty("resizeScale", true);
        // Polished before adjustSize, so the width is measured with the font that styling gives
        // the resizeScale label.
        label->ensurePolished();
        label->adjustSize();
        // Centred on its tick but kept inside the strip: a 30-wide label at x = 10 moves to 0
        // instead of -5.
        label->move(std::clamp(x - label->width() / 2, 0, loResizeTB->width() - label->width()), 35);
        FScaleLabels[i] = label;
        FScaleTicks[i] = tick;
    }
    // Its text, size and position are set in Localize, since the width depends on the translated
    // text.
    btnResizeOk = new TBitBtn(pnlResize);
    btnResizeOk->setObjectName(QStringLiteral("btnResizeOk"));
    btnResizeOk->setProperty("primary", true);
    btnResizeOk->setAutoDefault(false);
    connect(btnResizeOk, &QPushButton::clicked, this, [this] { ApplyResize(); });
}

void TEditImageForm::BuildOutputButtons() {
    // Each output button takes its glyph style from its object name, is 40 by 40, and joins the
    // bottom actions in the order print, save, copy.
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
    // Print shows only when the services offer printing. SetServices repeats this check.
    btnPrint->setVisible(bool(FServices.Print));

    btnScale = new TSpeedBtn(pnlBottom);
    btnScale->setObjectName(QStringLiteral("btnScale"));
    btnScale->setText(QStringLiteral("100%"));
    btnScale->setFixedSize(48, 18);
    // Sets the zoom back to 1; the editor's OnScale then writes "100%" again.
    connect(btnScale, &QToolButton::clicked, this, [this] { FEditor->SetZoom(1); });
    lblImageFormat = new QLabel(pnlBottom);
    lblImageFormat->setObjectName(QStringLiteral("lblImageFormat"));
    lblImageInfo = new QLabel(pnlBottom);
    lblImageInfo->setObjectName(QStringLiteral("lblImageInfo"));
    lblImageInfo->setCursor(Qt::PointingHandCursor);
    // A click on the info line is handled in eventFilter, where a release there measures again.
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
        cmbFormat->addItem(FormatEntryText(i, LocalizedText(txtAuto)));
    SettingsLayout()->addSpacing(6);
    SettingsLayout()->addWidget(lblQuality);
    SettingsLayout()->addWidget(cmbFormat);
    // Any change of format starts a new size measurement.
    connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateImageInfo(); });
    if (Environment().Config)
        cmbFormat->setCurrentIndex(FormatPositionOf(Environment().Config->GetUploadFormat()));
}

void TEditImageForm::Localize() {
    TCustomEditForm::Localize();
    // Returns early until BuildOutputButtons has made the combo box, because everything below uses
    // controls from the Build steps.
    if (!cmbFormat)
        return;
    lblQuality->setText(LocalizedText(txtScreenshotQuality));
    cmbFormat->setItemText(0, LocalizedText(txtAuto));
    edtCaption->setPlaceholderText(LocalizedText(txtEnterTitle));
    btnResizeOk->setText(LocalizedText(txtResize_0177));
    // The button is 1.5 times the text's advance plus 20, but at least 90. A 40-pixel text gives
    // 80, so 90 is used; a 60-pixel text gives 110.
    const int width = int(btnResizeOk->fontMetrics().horizontalAdvance(btnResizeOk->text()) * 1.5) + 20;
    btnResizeOk->setFixedSize(std::max(width, 90), 32);
    // Centred across the callout, 46 up from its bottom edge.
    btnResizeOk->move((pnlResize->width() - btnResizeOk->width()) / 2, pnlResize->height() - 46);
    pnlSettings->adjustSize();
    SetupHints();
}

void TEditImageForm::SetupHints() {
    TCustomEditForm::SetupHints();
    // Stops here until the output buttons exist, since the hints below refer to them.
    if (!btnCopy)
        return;
    // Replaces each "%s" in turn with the next argument. An argument with no placeholder left is
    // dropped, and any placeholder without an argument stays as it is.
    const auto fill = [](int AText, std::initializer_list<QString> AArgs) {
        QString text = LocalizedText(AText);
        for (const QString& arg : AArgs) {
            const int at = text.indexOf(QStringLiteral("%s"));
            if (at >= 0)
                text.replace(at, 2, arg);
        }
        return text;
    };
    // The modifier names are used as they are, untranslated.
    const QString shift = QStringLiteral("Shift"), alt = QStringLiteral("Alt"), ctrl = QStringLiteral("Ctrl");
    HintManager().Add(edtCaption, LocalizedText(txtTitle));
    HintManager().Add(btnUndo, fill(txtUndo, {HotKey(2, 'Z')}));
    HintManager().Add(btnRedo, fill(txtRedo, {HotKey(6, 'Z')}));
    HintManager().Add(btnMove, fill(txtSelectAndMove, {alt, ctrl}));
    HintManager().Add(FToolButtons[gtArrow], fill(txtArrow, {shift}));
    HintManager().Add(FToolButtons[gtText], LocalizedText(txtText));
    HintManager().Add(FToolButtons[gtTextBalloon], LocalizedText(txtCallout));
    HintManager().Add(FToolButtons[gtNumber], LocalizedText(txtCounter));
    HintManager().Add(FToolButtons[gtLine], LocalizedText(txtLine));
    HintManager().Add(FToolButtons[gtRectangle], fill(txtRectangle, {shift, alt, ctrl}));
    HintManager().Add(FToolButtons[gtEllipse], fill(txtEllipse, {shift, alt, ctrl}));
    HintManager().Add(FToolButtons[gtMarker], LocalizedText(txtMarker));
    HintManager().Add(FToolButtons[gtPen], LocalizedText(txtPen));
    HintManager().Add(FToolButtons[gtBlur], LocalizedText(txtBlur));
    HintManager().Add(FToolButtons[gtCrop], LocalizedText(txtCrop));
    HintManager().Add(btnResize, LocalizedText(txtResize));
    HintManager().Add(btnColorPicker, LocalizedText(txtColourAndSize));
    HintManager().Add(btnPrint, fill(txtPrint, {HotKey(2, 'P')}));
    HintManager().Add(btnSave, fill(txtSave_016D, {HotKey(2, 'S')}));
    HintManager().Add(btnCopy, fill(txtCopyToTheClipboard, {HotKey(2, 'C')}));
    HintManager().Add(btnScale, LocalizedText(txtZoom));
}

void TEditImageForm::UpdateColorButton() {
    // The shown kind is the active tool's kind or, in selection mode, the selected object's kind.
    const TGraphic kind = ShownKind();
    // In selection mode with an object selected, the buttons show that object's colour and size;
    // otherwise they show the tool's.
    const TGraphicObj* selected = FEditor->Graphic() == gtNone ? FEditor->SelectedObject() : nullptr;
    const QRgb colour = selected ? selected->Color() : FEditor->ToolColor();
    const int size = std::clamp(selected ? selected->Size() : FEditor->ToolSize(), 1, 3);
    for (int i = 0; i < 3; ++i) {
        TColorSizeButton* button = FSizeButtons[std::size_t(i)];
        // The OR forces the alpha byte to opaque, so the size swatches always look solid. For
        // example, 0x00FF0000 becomes 0xFFFF0000.
        button->SetShape(KindPath(kind, QRectF(0, 0, 20, 20), i + 1), colour | 0xFF000000);
        button->setChecked(i + 1 == size);
    }
    // A colour outside the palette presses none of its buttons.
    const int palette = PaletteIndexOf(colour);
    // An exclusive group will not let its checked button be unchecked. The group is made
    // non-exclusive while the states are set, so all buttons can be left up.
    FPaletteGroup->setExclusive(false);
    for (std::size_t i = 0; i < FPaletteButtons.size(); ++i)
        FPaletteButtons[i]->setChecked(int(i) == palette);
    FPaletteGroup->setExclusive(true);
    // The glyph is skipped while the button is hidden. UpdateTools sets its visibility before it
    // calls this method.
    if (!btnColorPicker->isVisible())
        return;
    // The colour button: the tool's shape in its colour beside a small opening mark.
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels, so at a ratio of 2 the 45 by 30 glyph is drawn on 90 by 60 pixels
    // and stays sharp.
    QPixmap glyph(QSize(45, 30) * ratio);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = KindPath(kind, QRectF(5, 5, 20, 20), size);
    painter.setPen(QPen(QColor::fromRgba(PathOutline), 1));
    // fromRgb drops the alpha, so the glyph's shape is drawn opaque.
    painter.setBrush(QColor::fromRgb(colour));
    painter.drawPath(shape);
    painter.setPen(QPen(QColor(0x59, 0x63, 0x6e), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The chevron points down while the callout is closed (13 → 16 → 13) and up while it is open
    // (17 → 14 → 17).
    const qreal y = btnColorPicker->isChecked() ? 17 : 13;
    const qreal dy = btnColorPicker->isChecked() ? -3 : 3;
    painter.drawPolyline(QPolygonF({QPointF(31, y), QPointF(34.5, y + dy), QPointF(38, y)}));
    painter.end();
    btnColorPicker->SetGlyph(glyph);
    btnColorPicker->update();
}

void TEditImageForm::UpdateSizeLabels() {
    // A label and its tick count as current only while the sides are locked and the slider sits
    // exactly on 25 × (index + 1).
    const int position = tbResize->value();
    for (std::size_t i = 0; i < FScaleLabels.size(); ++i) {
        const bool current = FKeepAspectRatio && position == 25 * int(i + 1);
        for (QWidget* part :
             {static_cast<QWidget*>(FScaleLabels[i]), static_cast<QWidget*>(FScaleTicks[i])}) {
            // Re-polishing is needed for styling keyed on the "current" property to take effect.
            // It is skipped when the value has not changed.
            if (part->property("current").toBool() == current)
                continue;
            part->setProperty("current", current);
            part->style()->unpolish(part);
            part->style()->polish(part);
        }
    }
}

} // namespace pxh
