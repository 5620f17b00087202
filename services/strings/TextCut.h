#pragma once

#include <QString>
#include <QStringView>

// Cutting text to a length in UTF-16 units without splitting a surrogate
// pair: a lone half would reach prompts and request bodies as invalid text.
namespace TextCut {

// The largest length of at most n units that ends on a character boundary.
qsizetype boundary(QStringView text, qsizetype n);

// The first n units of text, one fewer when the n-th starts a surrogate pair;
// the whole text when it is no longer than n.
QString left(const QString& text, qsizetype n);

} // namespace TextCut
