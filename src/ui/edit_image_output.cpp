// The save dialog of the edit form, on the save filters of the picture output.
#include "ui/edit_image_output.h"

#include "ui/print_layout.h"

#include <QFileDialog>

namespace pxh {

QString ChooseSavePictureFile(QWidget* AOwner, const QString& AProposed, int& AFormat) {
    const QList<QString> filters = PictureSaveFilters();
    const TSaveDialogStart start = SaveDialogStart(AFormat);
    QFileDialog dialog(AOwner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(start.NameFilter);
    dialog.setDefaultSuffix(start.DefaultSuffix);
    dialog.selectFile(AProposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().front();
    int format = PictureFormatForPath(path);
    if (format < 0) {
        // The filter chosen: the first format number whose dialog start selects it.
        for (int number = 1; number <= 5 && format < 0; ++number)
            if (SaveDialogStart(number).NameFilter == dialog.selectedNameFilter())
                format = number;
    }
    AFormat = format;
    return path;
}

} // namespace pxh
