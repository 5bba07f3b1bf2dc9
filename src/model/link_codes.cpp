// Parsing the service's code templates into the four link codes.
#include "model/link_codes.h"

namespace pxh {

// Only these three entities are decoded, and "&amp;" stays as it is. Each code is cut at the next
// tab after skipping past a remaining "||". The last field takes the rest and repeats when fields
// run out, so "a||b\tc\td\te" gives "b", "c", "d", "e", and "x" gives "x" four times.
TLinkCodes ParseLinkCodes(const QString& ACodeTemplates) {
    QString work = ACodeTemplates;
    work.replace(QLatin1String("&gt;"), QLatin1String(">"), Qt::CaseInsensitive);
    work.replace(QLatin1String("&lt;"), QLatin1String("<"), Qt::CaseInsensitive);
    work.replace(QLatin1String("&quot;"), QLatin1String("\""), Qt::CaseInsensitive);

    auto takeCode = [&work] {
        const qsizetype bars = work.indexOf(QLatin1String("||"));
        if (bars >= 0)
            work.remove(0, bars + 2);
        const qsizetype tab = work.indexOf('\t');
        if (tab < 0)
            return work;
        QString code = work.left(tab);
        work.remove(0, tab + 1);
        return code;
    };
    TLinkCodes codes;
    codes.Blog = takeCode();
    codes.Forum = takeCode();
    codes.IM = takeCode();
    codes.Wiki = takeCode();
    return codes;
}

} // namespace pxh
