#include "services/strings/TextCut.h"

#include <QtGlobal>

namespace TextCut {

qsizetype boundary(QStringView text, qsizetype n)
{
    if (n <= 0)
        return 0;
    if (n >= text.size())
        return text.size();
    return text.at(n - 1).isHighSurrogate() ? n - 1 : n;
}

QString left(const QString& text, qsizetype n)
{
    return text.left(boundary(text, n));
}

} // namespace TextCut
