#include "text/rich/MathDelimiters.h"

namespace MathDelimiters {

qsizetype inlineCloser(QStringView text, qsizetype open, qsizetype limit, qsizetype* stop)
{
    qsizetype j = open + 1;
    while (j < limit) {
        const QChar c = text.at(j);
        if (c == u'\\') {
            j += 2;
            continue;
        }
        if (c == u'$' && !text.at(j - 1).isSpace()
            && !(j + 1 < text.size() && text.at(j + 1) >= u'0' && text.at(j + 1) <= u'9'))
            return j;
        if (c == u'\n' && j + 1 < limit && text.at(j + 1) == u'\n') {
            *stop = j;
            return -1;
        }
        ++j;
    }
    *stop = limit;
    return -1;
}

} // namespace MathDelimiters
