#pragma once

#include <QJsonObject>
#include <QString>

// Reply text → object: a direct parse, then the outermost braces, then the
// braces with their string literals mended.
namespace ReplyJson {

struct Outcome {
    bool ok = false;
    QJsonObject object;
    // The last parse made: its error text and offset, for the dump file.
    QString error;
    int offset = 0;
};

Outcome parseObject(const QString& text);

// Mends raw tabs and line breaks inside string literals, control characters,
// and backslashes that do not start a JSON escape (TeX in a value).
QString repairStrings(const QString& text);

} // namespace ReplyJson
