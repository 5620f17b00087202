// Reading a journaled result straight from its JSON text into a script value,
// without a JSON document in between: a resumed run decodes every result it
// replays, so this is the replay's main cost.
#include "script/runtime/Journal.h"

#include "script/library/JsonBytes.h"

#include <limits>

namespace Script {

namespace {

using JsonBytes::Reader;

bool readValue(Reader& reader, Value* out);

// Appends as it reads, so a failure leaves the items read so far; decode() keeps such a partial
// result away from its caller.
bool readItems(Reader& reader, std::vector<Value>* items)
{
    if (!reader.enterArray())
        return false;
    while (reader.nextElement()) {
        // The element is read in place. Nested arrays fill vectors of their own, so this one does
        // not grow, and the reference stays valid, until readValue returns.
        items->emplace_back();
        if (!readValue(reader, &items->back()))
            return false;
    }
    // The loop ends at the closing bracket and on malformed text alike; failed() tells the two
    // apart.
    return !reader.failed();
}

bool readTexts(Reader& reader, QStringList* texts)
{
    if (!reader.enterArray())
        return false;
    while (reader.nextElement()) {
        QString text;
        if (!reader.readString(&text))
            return false;
        texts->append(std::move(text));
    }
    return !reader.failed();
}

// Reads fields as an array of pairs: [["a",1],["b",2]] sets a to 1, then b to 2.
bool readFields(Reader& reader, RecordData* record)
{
    if (!reader.enterArray())
        return false;
    while (reader.nextElement()) {
        QString key;
        Value field;
        // The last nextElement() must find the pair closed: ["a",1,2] is refused here, while
        // Journal::fromJson ignores what follows the second element.
        if (!reader.enterArray() || !reader.nextElement() || !reader.readString(&key) || !reader.nextElement()
            || !readValue(reader, &field) || reader.nextElement() || reader.failed())
            return false;
        record->set(key, std::move(field));
    }
    return !reader.failed();
}

// A marked object as the journal writes it; an object without a known mark
// is an empty record, as the document route has always read it.
bool readObject(Reader& reader, Value* out)
{
    enum Mark { None, Date, Word, Number }; // a lower mark wins, as in Journal::fromJson
    Mark mark = None;
    QString marked;
    bool table = false;
    bool row = false;
    auto list = makeList(0);
    auto record = makeRecord(0);
    if (!reader.enterObject())
        return false;
    QString key;
    while (reader.nextKey(&key)) {
        bool ok = true;
        // Keys may come in any order, so the winner is settled by rank: in
        // {"$n":"NaN","$d":"2024-01-05"} Number (3) is noted first, then Date (1) replaces it.
        if (key == u"$d" || key == u"$w" || key == u"$n") {
            const Mark found = key == u"$d" ? Date : key == u"$w" ? Word : Number;
            QString text;
            // A mark whose value is not a string still counts, with an empty text, as toString()
            // gives it in Journal::fromJson.
            ok = reader.nextIs('"') ? reader.readString(&text) : reader.skipValue();
            if (mark == None || found < mark) {
                mark = found;
                marked = text;
            }
        } else if (key == u"$t") {
            table = true;
            ok = readTexts(reader, &list->columns);
        } else if (key == u"$i") {
            ok = readItems(reader, &list->items);
        } else if (key == u"$r") {
            ok = readFields(reader, record.get());
        } else if (key == u"$ro") {
            // Looked at before skipValue() moves past it; a value other than true leaves the
            // record an ordinary one.
            row = reader.nextIs('t');
            ok = reader.skipValue();
        } else {
            ok = reader.skipValue();
        }
        if (!ok)
            return false;
    }
    if (reader.failed())
        return false;
    // A marked text outranks a table, and a table outranks a record, whatever else the object
    // holds: the order in which Journal::fromJson tests its keys.
    switch (mark) {
    case Date:
        *out = Value(QDate::fromString(marked, Qt::ISODate));
        return true;
    case Word:
        *out = Value(KeywordValue{marked});
        return true;
    case Number:
        *out = Value(marked == u"Infinity"        ? std::numeric_limits<double>::infinity()
                         : marked == u"-Infinity" ? -std::numeric_limits<double>::infinity()
                                                  : std::numeric_limits<double>::quiet_NaN());
        return true;
    case None:
        break;
    }
    if (table) {
        list->isTable = true;
        *out = Value(list);
        return true;
    }
    record->isRow = row;
    *out = Value(record);
    return true;
}

// Chooses the kind of value from its first character, which nextIs() leaves in place for the read
// that follows.
bool readValue(Reader& reader, Value* out)
{
    if (reader.nextIs('"')) {
        QString text;
        if (!reader.readString(&text))
            return false;
        *out = Value(std::move(text));
        return true;
    }
    if (reader.nextIs('[')) {
        auto list = makeList(0);
        if (!readItems(reader, &list->items))
            return false;
        *out = Value(list);
        return true;
    }
    if (reader.nextIs('{'))
        return readObject(reader, out);
    // Both flags are taken before skipValue(), after which the reader stands past the word.
    if (reader.nextIs('t') || reader.nextIs('f') || reader.nextIs('n')) {
        const bool yes = reader.nextIs('t');
        const bool nothing = reader.nextIs('n');
        if (!reader.skipValue())
            return false;
        *out = nothing ? Value() : Value(yes);
        return true;
    }
    // Whatever starts with none of the characters above has to be a number, so stray text fails
    // here.
    double number = 0;
    if (!reader.readNumber(&number))
        return false;
    *out = Value(number);
    return true;
}

} // namespace

// Reads into a local value, so that `out` changes only on success, and refuses text left after the
// value, such as "1 2". On false, Journal::find turns to a full parse.
bool Journal::decode(QByteArrayView json, Value* out)
{
    Reader reader(json);
    Value value;
    if (!readValue(reader, &value) || !reader.atEnd())
        return false;
    *out = std::move(value);
    return true;
}

} // namespace Script
