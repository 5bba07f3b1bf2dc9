// Minute date-time texts.
#include "model/minute_text.h"

#include <QRegularExpression>

namespace pxh {

// The text is to the minute: seconds are dropped, and an invalid value gives an empty string.
QString DateTimeToMinuteText(const QDateTime& AValue) {
    return AValue.isValid() ? AValue.toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
}

// The pattern is not anchored, so the first such run anywhere in the text is taken. A day 30 in
// February or an hour 25 fails validity and gives an invalid QDateTime.
QDateTime MinuteTextToDateTime(const QString& AText) {
    static const QRegularExpression pattern(QStringLiteral("(\\d{4})-(\\d{2})-(\\d{2}) (\\d{2}):(\\d{2})"));
    const QRegularExpressionMatch match = pattern.match(AText);
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt());
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

} // namespace pxh
