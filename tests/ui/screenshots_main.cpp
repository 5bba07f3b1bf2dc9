// Writes a picture of every window of the gallery in each language: <out>/<language>/<name>@<scale>.png.
#include "form_gallery.h"

#include <QApplication>
#include <QDir>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    // The program's own name counts as the first argument, so exactly two arguments must be given;
    // any other count prints the usage and exits with status 2, apart from the status 1 used for a
    // picture that cannot be written.
    if (args.size() != 3) {
        std::fputs("usage: pixhoard_screenshots OUTPUT-FOLDER SCALE\n", stderr);
        return 2;
    }
    const QString out = args[1];
    const QString scale = args[2];
    int written = 0;
    for (const auto& language : pxh::test::GalleryLanguages()) {
        // The language is set before BuildGallery is called, so each language gets windows built
        // after the switch.
        pxh::test::UseLanguage(language.LocaleID);
        QDir().mkpath(out + '/' + language.Name);
        auto items = pxh::test::BuildGallery();
        for (const auto& item : items) {
            if (!item.Window)
                continue;
            const QString file = QStringLiteral("%1/%2/%3@%4.png").arg(out, language.Name, item.Name, scale);
            if (!item.Window->grab().save(file)) {
                std::fprintf(stderr, "pixhoard_screenshots: cannot write %s\n", qPrintable(file));
                return 1;
            }
            // Clipped texts are only reported on stderr and still count the picture as written;
            // they never change the exit status.
            const QStringList clipped = pxh::test::ClippedTexts(*item.Window);
            for (const QString& text : clipped)
                std::fprintf(stderr, "%s/%s: clipped %s\n", qPrintable(language.Name), qPrintable(item.Name),
                             qPrintable(text));
            ++written;
        }
        pxh::test::CloseGallery(items);
    }
    std::printf("%d pictures in %s\n", written, qPrintable(out));
    return 0;
}
