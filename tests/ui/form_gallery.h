// Every window and control of the forms library in a typical state, for the screenshots and the
// clipped-text check.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

namespace pxh::test {

struct TGalleryItem {
    QString Name;
    QPointer<QWidget> Window;
};

// The locale IDs the pictures are taken in, with their folder names.
struct TGalleryLanguage {
    QString Name;
    int LocaleID;
};
const std::vector<TGalleryLanguage>& GalleryLanguages();

// Installs a localizer on the shipped language files in that language.
void UseLanguage(int ALocaleID);

// Creates the windows in the current language, shown and laid out; the caller closes them.
std::vector<TGalleryItem> BuildGallery();
void CloseGallery(std::vector<TGalleryItem>& AItems);

// The texts in AWindow that are cut off: "objectName: text" for each label, button, check box or
// radio button whose text does not fit its control.
QStringList ClippedTexts(QWidget& AWindow);

} // namespace pxh::test
