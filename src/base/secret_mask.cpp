// Finds passwords, keys and tokens in log texts and masks them.
#include "base/secret_mask.h"

#include <QRegularExpression>

namespace pxh {

QString MaskSecrets(const QString& AText) {
    static const QRegularExpression secret(
        QStringLiteral("((?:^|[?&#/;])(?:key|token|access_token|refresh_token|password|passwd|pass|pwd|"
                       "secret|code))=([^&#\\s]*)"),
        QRegularExpression::CaseInsensitiveOption);
    // The password of a link's user information: scheme://user:password@host.
    static const QRegularExpression userInfo(
        QStringLiteral("([a-z][a-z0-9+.-]*://[^/?#@:\\s]*):[^/?#@\\s]*@"),
        QRegularExpression::CaseInsensitiveOption);
    QString masked = AText;
    masked.replace(secret, QStringLiteral("\\1=***"));
    masked.replace(userInfo, QStringLiteral("\\1:***@"));
    return masked;
}

} // namespace pxh
