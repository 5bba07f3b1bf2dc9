// The image edit form: a captured picture is annotated here, then sent, copied, saved or printed.
#pragma once

#include "editors/image_editor.h"
#include "engine/pixhoard.h"
#include "ops/operation_thread.h"
#include "ops/platform_services.h"
#include "ops/save_image_operation.h"
#include "ui/custom_edit_form.h"
#include "ui/edit_image_logic.h"
#include "ui/picture_output.h"

#include <QButtonGroup>
#include <QSlider>
#include <QTimer>
#include <array>
#include <optional>

namespace pxh {

// What copying, saving or printing the picture came to.
using TPictureOutcome = TOutputResult;

// Where the form's picture goes and how it asks the user; tests answer in place of the desktop.
struct TEditImageServices {
    IPixhoardPtr Engine;
    std::function<TPictureOutcome(const QImage& APicture)> Copy;
    // AFormat: a format number; the file's extension decides when it names a format.
    std::function<TPictureOutcome(const QImage& APicture, const QString& APath, int AFormat)> Save;
    std::function<TPictureOutcome(const QImage& APicture)> Print;
    // The file to save to, starting at AProposed with the filter of format number AFormat; empty when
    // cancelled. AFormat comes back as the format the chosen name or filter asks for.
    std::function<QString(QWidget* AOwner, const QString& AProposed, int& AFormat)> ChooseSaveFile;
    // The picture file to open and paste; empty when cancelled.
    std::function<QString(QWidget* AOwner)> ChooseOpenFile;
    std::function<bool(QWidget* AOwner, const QString& AQuestion)> Confirm;
    std::function<void(QWidget* AOwner, const QString& AText)> Message;
    std::function<void(const QString& AText)> Notify;
    // The measurement of the encoded size; none measures nothing.
    bool MeasureSize = true;

    // The desktop's own: clipboard, file dialog, printer, message boxes, notifications.
    static TEditImageServices Desktop(IPixhoardPtr AEngine, IPXHNotificationService& ANotifications);
};

class TColorSizeButton;

class TEditImageForm : public TCustomEditForm {
    Q_OBJECT
public:
    TEditImageForm(TEnvironment AEnvironment, TEditImageServices AServices, QWidget* AParent = nullptr);
    ~TEditImageForm() override;

    // The picture being edited: the form owns it, the editor edits it in place.
    const QImage& EditImage() const { return FEditImage; }
    void SetEditImage(const QImage& APicture);
    TImageEditor* Editor() const { return FEditor; }
    void SetServices(TEditImageServices AServices);
    // Shows the form with a picture and its caption; a form made ahead of time reads its choices again.
    void Present(const QImage& APicture, const QString& ACaption);

    QWidget* loTools = nullptr;
    TSpeedBtn* btnUndo = nullptr;
    TSpeedBtn* btnRedo = nullptr;
    TSpeedBtn* btnMove = nullptr;
    TSpeedBtn* btnResize = nullptr;
    TSpeedBtn* btnColorPicker = nullptr;
    TSpeedBtn* btnPrint = nullptr;
    TSpeedBtn* btnSave = nullptr;
    TSpeedBtn* btnCopy = nullptr;
    TSpeedBtn* btnScale = nullptr;
    QLabel* lblImageFormat = nullptr;
    QLabel* lblImageInfo = nullptr;
    QLabel* lblQuality = nullptr;
    QComboBox* cmbFormat = nullptr;
    TCalloutPanel* pnlColorPicker = nullptr;
    TCalloutPanel* pnlResize = nullptr;
    QLineEdit* edtWidth = nullptr;
    QLineEdit* edtHeight = nullptr;
    TSpeedBtn* btnAspectRatio = nullptr;
    QSlider* tbResize = nullptr;
    TBitBtn* btnResizeOk = nullptr;

    // The tool bar button of a tool (none for selection mode).
    TSpeedBtn* ToolButton(TGraphic ATool) const;
    // Releasing the pressed tool returns to selection mode, as the tool bar does.
    void ClickTool(TGraphic ATool);
    void SetToolColor(QRgb AColor);
    void SetToolSize(int ASize);
    void ShowColorPicker(bool AShow);
    void ShowResize(bool AShow);
    // The resize callout's OK: refused input leaves the picture as it is.
    bool ApplyResize();
    void Copy();
    void Save();
    void Print();
    // Pastes a picture file into the editor, asking to enlarge the canvas for a larger one.
    void OpenPicture();
    void Undo();
    void Redo();
    void UpdateTools();
    void UpdateImageInfo();
    int FormatNumber() const { return FormatNumberAt(cmbFormat->currentIndex()); }
    bool CanCloseTimerRunning() const { return FCanClose; }
    // The quiet period after which Escape asks before closing.
    void EndQuietPeriod() { FCanClose = false; }
    void Localize() override;

protected:
    void Send(TSendDone ADone) override;
    void LoadSettings() override;
    void SaveSettings() override;
    void DestinationChanged() override;
    void SetupHints() override;
    void DoFirstShow() override;
    void PlaceCallouts() override;
    bool CanCloseNow() override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void BuildTools();
    void BuildColorPicker();
    void BuildResize();
    void BuildOutputButtons();
    void LoadToolSettings();
    void StoreToolState();
    void UpdateColorButton();
    void UpdateSizeLabels();
    void ResizeTyped(bool AWidth);
    void SliderMoved(int AValue);
    TGraphic ShownKind() const;
    // Selection mode for copying or sending, without changing the tool the next form starts with.
    void LeaveToolForOutput();
    // The picture for copy, save, print and send; none, after saying why, when it could not be rendered
    // whole.
    std::optional<QImage> RenderedPicture();
    void ShowOutcome(const TPictureOutcome& AOutcome);
    // A failure of this form's own: the error title, and the reason when there is one.
    void ShowFailure(const QString& AReason);
    void MeasurementDone(unsigned ASequence, const QString& AExtension, const QString& ASize);

    TEditImageServices FServices;
    QImage FEditImage;
    TImageEditor* FEditor = nullptr;
    std::array<TSpeedBtn*, GraphicCount> FToolButtons{};
    std::array<TColorSizeButton*, 3> FSizeButtons{};
    std::array<TColorSizeButton*, PaletteColors.size()> FPaletteButtons{};
    std::array<QLabel*, 7> FScaleLabels{};
    std::array<QFrame*, 7> FScaleTicks{};
    QWidget* loResizeTB = nullptr;
    QButtonGroup* FPaletteGroup = nullptr;
    TGraphic FToolBeforeResize = gtNone;
    // The form left the user's tool on its own (copy, send, resize); the stored tool stays until a pick.
    bool FToolHeld = false;
    bool FKeepAspectRatio = true;
    bool FCanClose = true;
    bool FSliderDetached = false;
    int FObjectsCount = 0;
    QTimer FCanCloseTimer;
    QTimer FInfoTimer;
    unsigned FMeasureSequence = 0;
    // Last member: stopped and joined first, before anything its completions could reach.
    std::unique_ptr<TOperationThread<TSaveImageOperation>> FSaveThread;
};

} // namespace pxh
