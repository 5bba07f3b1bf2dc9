// The edit form's outputs through the program's one picture encoder and Qt's clipboard and file dialog.
#include "ui/edit_image_output.h"

#include "base/image_codec.h"
#include "ui/edit_image_form.h"

#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

namespace pxh {

namespace {

struct TSaveFilter {
    const char* Description;
    const char* Patterns;
    const char* Suffix;
};

// By format list position; position 0 (automatic) saves as PNG.
constexpr TSaveFilter SaveFilters[] = {{"Png", "*.png", "png"},
                                       {"Jpeg", "*.jpg *.jpeg", "jpg"},
                                       {"Bitmap", "*.bmp", "bmp"},
                                       {"GIF", "*.gif", "gif"},
                                       {"Tiff", "*.tif *.tiff", "tif"}};

// The format a file name's extension names, without regard to case; none: -1.
int FormatOfExtension(const QString& APath) {
    const QString suffix = QFileInfo(APath).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return pfPNG;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return pfJPEG;
    if (suffix == QLatin1String("bmp"))
        return pfBMP;
    if (suffix == QLatin1String("gif"))
        return pfGIF;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return pfTIFF;
    return -1;
}

} // namespace

TPictureOutcome CopyPictureOutput(const QImage& APicture) {
    auto* clipboard = QGuiApplication::clipboard();
    if (!clipboard || APicture.isNull())
        return {false, QString()};
    clipboard->setImage(APicture);
    return {true, QString()};
}

TPictureOutcome SavePictureOutput(const QImage& APicture, const QString& APath, int AFormat) {
    const int named = FormatOfExtension(APath);
    try {
        SaveImageFile(APath, APicture, named >= 0 ? named : (AFormat == pfAutomatic ? pfPNG : AFormat));
    } catch (const std::exception& E) {
        return {false, QString::fromUtf8(E.what())};
    }
    return {true, QString()};
}

bool PrintAvailable() {
    return false;
}

TPictureOutcome PrintPictureOutput(const QImage&) {
    return {false, QString()};
}

QString ChooseSavePictureFile(QWidget* AOwner, const QString& AProposed, int& AFormatPosition) {
    QStringList filters;
    for (const TSaveFilter& filter : SaveFilters)
        filters << QStringLiteral("%1 (%2)").arg(QLatin1String(filter.Description),
                                                 QLatin1String(filter.Patterns));
    QFileDialog dialog(AOwner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    const int index = std::clamp(AFormatPosition - 1, 0, int(std::size(SaveFilters)) - 1);
    dialog.selectNameFilter(filters[index]);
    dialog.setDefaultSuffix(QLatin1String(SaveFilters[index].Suffix));
    dialog.selectFile(AProposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    AFormatPosition = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return dialog.selectedFiles().front();
}

} // namespace pxh
