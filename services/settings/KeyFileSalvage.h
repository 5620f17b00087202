#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QStringList>

#include <functional>

// The records of a keys.dat that is no longer a JSON object, read one by one.
// Each record is the base64 text after its key name; base64 never holds a
// quote, a colon or a comma, so the file falls apart into runs of base64
// characters, the names among them. A damaged byte costs at most the record
// it lies in: a record whose text is whole is found whatever happened to the
// quotes, colons, commas and brackets around it, or to one byte of its name.
namespace KeyFileSalvage {

struct Salvaged {
    QJsonObject records;  // name -> record text, only records that authenticate
    QStringList lost;     // names found whose record does not authenticate
    bool unnamed = false; // a record's worth of text under no name it can be told by
};

// The index of the one name in `names` that `text` is, or was before one
// byte of it was changed, added or lost; -1 for none, or when two names are
// that near.
qsizetype nameOf(QByteArrayView text, const QStringList& names);

// `names` are the key names to look for; `authenticates` says whether a
// record text (base64) is one of the store's.
Salvaged salvage(QByteArrayView bytes, const QStringList& names,
                 const std::function<bool(const QByteArray& text)>& authenticates);

} // namespace KeyFileSalvage
