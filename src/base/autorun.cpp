// The autostart entry and desktop-entry Exec quoting.
#include "base/autorun.h"

#include "base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace pxh {

// The entry sits in an autostart folder under the generic configuration location, beside other
// programs' entries.
QString AutorunFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/pixhoard.desktop");
}

// Disabling throws only when an entry exists and cannot be removed; enabling writes the entry,
// creating the autostart folder if needed, and throws EOSError when that fails.
void SetAutorun(const QString& APath, bool AEnabled) {
    const QString fileName = AutorunFileName();
    if (!AEnabled) {
        if (QFileInfo::exists(fileName) && !QFile::remove(fileName))
            throw EOSError(QStringLiteral("Can't remove \"%1\"").arg(fileName));
        return;
    }
    const QByteArray entry = QStringLiteral("[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Pixhoard\n"
                                            "Exec=%1\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n")
                                 .arg(DesktopExecValue({APath}))
                                 .toUtf8();
    QFile existing(fileName);
    // An entry already identical byte for byte is left alone, so each start does not rewrite the
    // file.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == entry)
        return;
    QString error;
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()) || !WriteFileAtomic(fileName, entry, &error))
        throw EOSError(QStringLiteral("Can't write \"%1\": %2").arg(fileName, error));
}

// Each argument is wrapped in double quotes; a double quote, backquote, dollar or backslash gets a
// backslash before it, and a percent sign is doubled to stay literal, so the path /a b/x%y becomes
// "/a b/x%%y".
QString DesktopExecValue(const QStringList& AArguments) {
    QStringList quoted;
    for (const QString& argument : AArguments) {
        QString text = QStringLiteral("\"");
        for (const QChar c : argument) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                text += QLatin1Char('\\');
            else if (c == QLatin1Char('%'))
                text += QLatin1Char('%');
            text += c;
        }
        quoted << text + QLatin1Char('"');
    }
    // The string-level escapes apply first when the entry is read, so they are added last.
    QString value;
    // The quoting backslash is doubled here: the argument a"b is quoted as "a\"b" and written as
    // "a\\"b".
    for (const QChar c : quoted.join(QLatin1Char(' '))) {
        if (c == QLatin1Char('\\'))
            value += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            value += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            value += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            value += QLatin1String("\\t");
        else
            value += c;
    }
    return value;
}

// Undoes DesktopExecValue in two passes: the first resolves the string escapes, where \s also
// means a space and any other escaped character stands for itself, and the second splits on spaces
// outside quotes.
QStringList SplitDesktopExecValue(const QString& AValue) {
    QString text;
    for (qsizetype i = 0; i < AValue.size(); ++i) {
        QChar c = AValue[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c == QLatin1Char('\\') && i + 1 < AValue.size()) {
            const QChar n = AValue[++i];
            c = n == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                : n == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
                : n == QLatin1Char('t') ? QChar(QLatin1Char('\t'))
                : n == QLatin1Char('s') ? QChar(QLatin1Char(' '))
                                        : n;
        }
        text += c;
    }
    QStringList arguments;
    QString current;
    bool inQuotes = false, hasArgument = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('"'))
                inQuotes = false;
            else if (c == QLatin1Char('\\') && i + 1 < text.size())
                current += text[++i];
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            // Setting hasArgument at the opening quote makes "" yield an empty argument instead of
            // being dropped.
            inQuotes = hasArgument = true;
        } else if (c == QLatin1Char(' ')) {
            // Several spaces in a row outside quotes produce no empty arguments.
            if (hasArgument)
                arguments << current;
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (hasArgument)
        arguments << current;
    // Only %% becomes %; a single percent followed by another character is kept unchanged.
    for (QString& argument : arguments)
        argument.replace(QLatin1String("%%"), QLatin1String("%"));
    return arguments;
}

} // namespace pxh
