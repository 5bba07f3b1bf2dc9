// Versions, sizes, free space, the date-time and URL texts, hot-key texts and key state on Linux.
#include "base/system_utils.h"

#include "base/language_file.h"
#include "base/localizer.h"
#include "base/text_ids.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#ifndef PIXHOARD_VERSION
#define PIXHOARD_VERSION "0.0.0.0"
#endif

namespace pxh {

// ---- Executable and version

// Without an application object (tools, tests) the kernel's link to the executable answers.
QString AppPath() {
    if (QCoreApplication::instance())
        return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString AppFolder() {
    return IncludeTrailingChar(QFileInfo(AppPath()).absolutePath());
}

TVersion GetFileVersion(const QString& APath) {
    const QString own = AppPath();
    if (!own.isEmpty() && QFileInfo(APath).canonicalFilePath() == QFileInfo(own).canonicalFilePath())
        return AppVersion();
    return {};
}

TVersion AppVersion() {
    return TextToVersion(QStringLiteral(PIXHOARD_VERSION));
}

QString VersionToText(const TVersion& AVersion, int AParts) {
    switch (AParts) {
    case 1:
        return QString::number(AVersion.Major);
    case 2:
        return QStringLiteral("%1.%2").arg(AVersion.Major).arg(AVersion.Minor);
    case 3:
        return QStringLiteral("%1.%2.%3").arg(AVersion.Major).arg(AVersion.Minor).arg(AVersion.Release);
    default:
        return QStringLiteral("%1.%2.%3.%4")
            .arg(AVersion.Major)
            .arg(AVersion.Minor)
            .arg(AVersion.Release)
            .arg(AVersion.Build);
    }
}

TVersion TextToVersion(const QString& AText) {
    QStringView rest = QStringView(AText).trimmed();
    while (!rest.isEmpty() && !(rest[0] >= QLatin1Char('0') && rest[0] <= QLatin1Char('9')))
        rest = rest.mid(1);
    std::uint16_t parts[4] = {};
    for (std::uint16_t& part : parts) {
        if (rest.isEmpty())
            break;
        const qsizetype dot = rest.indexOf(QLatin1Char('.'));
        const QStringView text = dot < 0 ? rest : rest.left(dot);
        rest = dot < 0 ? QStringView() : rest.mid(dot + 1);
        bool digits = !text.isEmpty() && text.size() <= 5;
        for (const QChar c : text)
            digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const uint value = digits ? text.toUInt() : 0;
        part = value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

bool VersionAtLeast(const TVersion& AVersion, int AMajor, int AMinor, int ARelease, int ABuild) {
    const auto given = std::array<int, 4>{AMajor, AMinor, ARelease, ABuild};
    const auto own = std::array<int, 4>{AVersion.Major, AVersion.Minor, AVersion.Release, AVersion.Build};
    return own >= given;
}

// ---- Files and disks

qint64 GetFileSize(const QString& APath) {
    struct stat info {};
    if (APath.isEmpty() || ::stat(QFile::encodeName(APath).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    return static_cast<qint64>(info.st_size);
}

qint64 GetFolderSize(const QString& AFolder) {
    namespace fs = std::filesystem;
    std::error_code error;
    qint64 total = 0;
    fs::recursive_directory_iterator it(fs::path(QFile::encodeName(AFolder).toStdString()),
                                        fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        if (it->is_symlink(entryError) && it->is_directory(entryError))
            continue;
        if (it->is_regular_file(entryError))
            total += std::max<qint64>(0, GetFileSize(QFile::decodeName(it->path().c_str())));
    }
    return total;
}

TSizeTexts LocalizedSizeTexts() {
    TSizeTexts texts;
    const auto take = [](QString& ATarget, int AId) {
        const QString text = LocalizedText(AId);
        if (!text.isEmpty())
            ATarget = text;
    };
    take(texts.Bytes, txtB);
    take(texts.KiloBytes, txt000Kb);
    take(texts.MegaBytes, txt000Mb);
    take(texts.GigaBytes, txt000Gb);
    return texts;
}

QString SizeToText(qint64 ABytes) {
    return SizeToText(ABytes, LocalizedSizeTexts());
}

QString SizeToText(qint64 ABytes, const TSizeTexts& ATexts, const QLocale& ALocale) {
    const auto scaled = [&](double AUnit, const QString& APattern) {
        return FormatNumberPattern(static_cast<double>(ABytes) / AUnit, APattern, ALocale);
    };
    if (ABytes <= 0)
        return QStringLiteral("-");
    if (ABytes < 1000)
        return QString::number(ABytes) + ATexts.Bytes;
    if (ABytes <= 1023999)
        return scaled(1024.0, ATexts.KiloBytes);
    if (ABytes > 1073741823)
        return scaled(1073741824.0, ATexts.GigaBytes);
    return scaled(1048576.0, ATexts.MegaBytes);
}

QString FileSizeText(const QString& APath) {
    return SizeToText(GetFileSize(APath));
}
QString FolderSizeText(const QString& AFolder) {
    return SizeToText(GetFolderSize(AFolder));
}

QString FormatNumberPattern(double AValue, const QString& APattern, const QLocale& ALocale) {
    // Split into literal text and the digit region between the first and the last placeholder.
    QString prefix, suffix;
    int intZeros = 0, decZeros = 0, decHashes = 0;
    bool grouping = false, inDecimals = false, seenDigit = false;
    QChar quote;
    qsizetype last = -1;
    for (qsizetype i = 0; i < APattern.size(); ++i)
        if (APattern[i] == QLatin1Char('0') || APattern[i] == QLatin1Char('#'))
            last = i;
    for (qsizetype i = 0; i < APattern.size(); ++i) {
        const QChar c = APattern[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (seenDigit ? suffix : prefix) += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char(';'))
            break;
        const bool inRegion = seenDigit ? i <= last : (c == QLatin1Char('0') || c == QLatin1Char('#'));
        if (!inRegion || last < 0) {
            (seenDigit ? suffix : prefix) += c;
            continue;
        }
        seenDigit = true;
        if (c == QLatin1Char('.'))
            inDecimals = true;
        else if (c == QLatin1Char(','))
            grouping = grouping || !inDecimals;
        else if (c == QLatin1Char('0'))
            (inDecimals ? decZeros : intZeros) += 1;
        else if (c == QLatin1Char('#') && inDecimals)
            decHashes += 1;
    }
    if (!seenDigit) {
        decZeros = 2;
        intZeros = 1;
        suffix = prefix;
        prefix.clear();
    }

    QString digits = QString::number(std::fabs(AValue), 'f', decZeros + decHashes);
    QString intPart = digits.section(QLatin1Char('.'), 0, 0);
    QString decimals = digits.section(QLatin1Char('.'), 1);
    while (decimals.size() > decZeros && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);
    if (intPart == QLatin1String("0") && intZeros == 0)
        intPart.clear();
    while (intPart.size() < intZeros)
        intPart.prepend(QLatin1Char('0'));
    if (grouping)
        for (qsizetype at = intPart.size() - 3; at > 0; at -= 3)
            intPart.insert(at, ALocale.groupSeparator());
    QString number = intPart;
    if (!decimals.isEmpty())
        number += ALocale.decimalPoint() + decimals;
    const bool allZero = std::all_of(digits.cbegin(), digits.cend(), [](QChar AC) {
        return AC == QLatin1Char('0') || AC == QLatin1Char('.');
    });
    if (AValue < 0 && !allZero)
        number.prepend(QLatin1Char('-'));
    return prefix + number + suffix;
}

std::optional<qint64> FreeSpace(const QString& APath) {
    if (APath.isEmpty())
        return std::nullopt;
    QFileInfo info(QDir::cleanPath(QFileInfo(APath).absoluteFilePath()));
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return std::nullopt;
        info = QFileInfo(parent);
    }
    struct statvfs stat {};
    if (::statvfs(QFile::encodeName(info.absoluteFilePath()).constData(), &stat) != 0)
        return std::nullopt;
    return static_cast<qint64>(stat.f_bavail) * static_cast<qint64>(stat.f_frsize);
}

bool HasFreeSpaceFor(const QString& APath, qint64 ABytes) {
    const auto free = FreeSpace(APath);
    return free && *free > ABytes;
}

bool HasFreeSpace(const QString& APath) {
    return HasFreeSpaceFor(APath, FreeSpaceLimit);
}

// ---- Texts

const QDateTime& DateTimeZero() {
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

namespace {

struct TCodeDeleter {
    void operator()(pcre2_code* ACode) const { pcre2_code_free(ACode); }
};
struct TMatchDeleter {
    void operator()(pcre2_match_data* AData) const { pcre2_match_data_free(AData); }
};

// Compiled once; a compiled pattern may be shared by threads, match data is per call.
const pcre2_code* DateTimePattern() {
    static const std::unique_ptr<pcre2_code, TCodeDeleter> code([] {
        static const char16_t pattern[] = u"(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})";
        int error = 0;
        PCRE2_SIZE offset = 0;
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, 0, &error, &offset,
                             nullptr);
    }());
    return code.get();
}

} // namespace

QString DateTimeToXMLText(const QDateTime& AValue) {
    return (AValue.isValid() ? AValue : DateTimeZero()).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QDateTime XMLTextToDateTime(const QString& AText) {
    if (AText.isEmpty())
        return {};
    std::unique_ptr<pcre2_match_data, TMatchDeleter> match(
        pcre2_match_data_create_from_pattern(DateTimePattern(), nullptr));
    const int count = pcre2_match(DateTimePattern(), reinterpret_cast<PCRE2_SPTR>(AText.utf16()),
                                  static_cast<PCRE2_SIZE>(AText.size()), 0, 0, match.get(), nullptr);
    if (count < 6)
        throw EConvertError(QStringLiteral("\"%1\" is not valid XML-DateTime string").arg(AText));
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(match.get());
    const auto group = [&](int AIndex) {
        const auto start = static_cast<qsizetype>(offsets[2 * AIndex]);
        return QStringView(AText).mid(start, static_cast<qsizetype>(offsets[2 * AIndex + 1]) - start).toInt();
    };
    const QDate date(group(1), group(2), group(3));
    const QTime time(group(4), group(5));
    if (!date.isValid() || !time.isValid())
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    const QDateTime value(date, time);
    return value == DateTimeZero() ? QDateTime() : value;
}

QString EncodeURLPath(const QString& AText) {
    QString text = AText;
    text.replace(QLatin1Char('/'), QLatin1String("%2F"));
    text.replace(QLatin1Char(':'), QLatin1String("%3A"));
    return text;
}

QString URLEncode(const QString& AText) {
    return QString::fromLatin1(QUrl::toPercentEncoding(AText));
}

QString IncludeTrailingChar(const QString& AText, std::optional<QChar> AChar) {
    const QChar separator = AChar.value_or(QLatin1Char('/'));
    QString text = AText.trimmed();
    if (!text.endsWith(separator))
        text += separator;
    return text;
}

QString HotKeyToText(int AValue) {
    const int modifiers = (AValue >> 8) & 0xFF;
    const int key = AValue & 0xFF;
    QString text;
    if (modifiers & 2)
        text += QStringLiteral("Ctrl + ");
    if (modifiers & 1)
        text += QStringLiteral("Alt + ");
    if (modifiers & 4)
        text += QStringLiteral("Shift + ");
    if (modifiers & 8)
        text += QStringLiteral("Win + ");
    if (key >= 0x70 && key <= 0x87)
        text += QStringLiteral("F%1").arg(key - 0x6F);
    else if (key == 0x0D)
        text += QStringLiteral("ENTER");
    else if (key == 0x2C)
        text += QStringLiteral("PrtScr");
    else if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        text += QChar(key);
    else if (key == 0xC0)
        text += QLatin1Char('~');
    else if (key == 0xDF)
        text += QChar(0x00A7);
    return text;
}

// ---- System

namespace {
bool ModifierDown(Qt::KeyboardModifier AModifier) {
    return qGuiApp && QGuiApplication::keyboardModifiers().testFlag(AModifier);
}
} // namespace

bool IsCtrlDown() {
    return ModifierDown(Qt::ControlModifier);
}
bool IsShiftDown() {
    return ModifierDown(Qt::ShiftModifier);
}
bool IsAltDown() {
    return ModifierDown(Qt::AltModifier);
}
bool IsWinDown() {
    return ModifierDown(Qt::MetaModifier);
}

double GetPointScale(const QPoint& APoint) {
    if (!qGuiApp)
        return 1.0;
    QScreen* screen = QGuiApplication::screenAt(APoint);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace pxh
