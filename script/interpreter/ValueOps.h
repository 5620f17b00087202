#pragma once

#include "script/interpreter/Value.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVarLengthArray>

#include <optional>
#include <string>
#include <vector>

// What script values mean: type names, truth, text forms, number formatting
// and parsing, rounding, text patterns, equality, ordering, containment, the
// natural sort and the near-name suggestion. All are pure and never throw;
// text ordering uses a collator of the calling thread, so any thread may call
// them at the same time.
namespace Script::ValueOps {

// "нищо", "логическа", "число", "текст", "дата", "таблица", "списък", "запис", "стойност".
QString typeName(const Value& value);
bool isTruthy(const Value& value);

// Fixed notation with at most 10 decimals and a decimal comma; NaN and the
// infinities keep the readable words "NaN", "Infinity" and "-Infinity".
QString formatNumber(double x);
QString toText(const Value& value);
// Appends toText(value) to `out`.
void appendText(QString& out, const Value& value);
// UTF-16 code units gathered on the stack while a text is put together, so
// that the text is allocated once, at its final length.
using TextBuffer = QVarLengthArray<char16_t, 256>;
// Appends toText(value) of a value that is no list and no record (those
// append nothing).
void appendScalarText(TextBuffer& out, const Value& value);
// toText, stopped as soon as the text would pass maxLength code units: false
// then, with *out holding a prefix. A list that holds the same long text many
// times cannot make the program build a text of gigabytes before it is checked.
bool toTextWithin(const Value& value, qsizetype maxLength, QString* out);

bool tryParseNumber(const QString& text, double* out);
bool tryToNumber(const Value& value, double* out);

// Half away from zero at `decimals` places (negative: tens, hundreds, …).
// A number too large to scale comes back unchanged instead of as infinity.
double round(double x, int decimals);
double roundUp(double x, int decimals);
double roundDown(double x, int decimals);

// Whether a text holds a *, a ? or a backslash: one without any compares
// as it is, a pattern or not.
bool hasWildcardOrEscape(const QString& text);
bool isPattern(const QString& text);
bool matchesPattern(const QString& text, const QString& pattern);

bool areEqual(const Value& a, const Value& b, bool patterns);
bool tryCompare(const Value& a, const Value& b, int* result, QString* error);
int compareForSort(const Value& a, const Value& b);
// Appends to `out` the key that orders the trimmed text as tryCompare orders
// two texts: the keys of two texts compare byte by byte as unsigned bytes,
// a key that is the start of a longer one first. A key holds no zero byte.
// Comparing keys costs far less than comparing texts by the collator, and
// keys held in one buffer are read without chasing a pointer per key. False,
// with `out` unchanged, when the keys cannot be made on this thread (no
// collation data); texts are then compared with tryCompare.
bool appendTextSortKey(QStringView text, std::string& out);
bool contains(const Value& container, const Value& item);
bool startsWith(const Value& a, const Value& b);
std::optional<double> leadingNumber(const Value& value);
std::vector<Value> sortNatural(std::vector<Value> items);

// The near-name suggestion of the messages (NearestName::closest).
QString closest(const QString& name, const QStringList& candidates);

} // namespace Script::ValueOps
