// Test entry for the annotation and editor tests: a widget application, offscreen, one font for all.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <gtest/gtest.h>

// Google Test takes its own flags out of argc and argv first, so QApplication is built from the
// arguments that remain.
int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    // Offscreen is used only when the variable is unset or empty, so a caller may choose another
    // platform; it must be set before QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    const int id =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    // Exits with 2 before any test runs, so no picture is ever drawn with a system font.
    if (id < 0) {
        fprintf(stderr, "DejaVuSans.ttf (fonts-dejavu-core) is missing\n");
        return 2;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    // Old substitutions are removed first, so text asking for either family draws with the loaded
    // one alone.
    for (const char* name : {"Arial", "Calibri"}) {
        QFont::removeSubstitutions(QString::fromLatin1(name));
        QFont::insertSubstitution(QString::fromLatin1(name), family);
    }
    return RUN_ALL_TESTS();
}
