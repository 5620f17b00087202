/*
 * Turns a shape written as a script value into a JSON Schema, and reads a model's JSON reply back
 * by that same shape. The constructor wraps what is not a plain record and lets build() walk the
 * shape recursively, throwing HostError for what the shape language lacks. read() later walks the
 * kept m_shape alongside the reply and relies on those checks. Both directions take their property
 * names from propertyNames(), so a change there affects the schema and the reading together.
 */
#include "script/runtime/ReplySchema.h"

#include "script/evaluation/Evaluator.h"
#include "script/evaluation/Experiment.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"

#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace Script::Bridge {

namespace {

// clang-format off
const QString fence = QStringLiteral("```");
const QString kindError = QStringLiteral("%1: видът е „текст“, „код“, „програма“, „число“, „цяло“ или „логическа“, а е „%2“");
const QString oneOfEmpty = QStringLiteral("%1: ЕДНО_ОТ иска поне един избор");
const QString recordEmpty = QStringLiteral("%1: записът в схема има поне едно поле");
const QString listShape = QStringLiteral("%1: списъкът в схема има един елемент - вида на елементите: [„текст“]");
const QString otherShape = QStringLiteral("%1: очаква се вид („текст“), списък ([вид]), запис или ЕДНО_ОТ, а е %2");
const QString wrongType = QStringLiteral("отговорът на модела не е по схемата: %1 трябва да е %2");
const QString missing = QStringLiteral("отговорът на модела не е по схемата: липсва „%1“");
const QString effortError = QStringLiteral("усилието е „ниско“, „средно“ или „високо“, а е „%1“");
const QString modelError = QStringLiteral("моделът е „силен“ или „бърз“, а е „%1“");
const QString answerField = QStringLiteral("отговор");
const QString oneOfField = QStringLiteral("ЕДНО_ОТ");
// clang-format on

struct Kind {
    const char* word;
    const char* jsonType;
};
// Words are in lower case because splitKind() lowers what it compares with them. „код“ and
// „програма“ share "string" with „текст“ and differ in their description and in how read() cleans
// the reply.
const Kind kinds[] = {{"текст", "string"}, {"код", "string"},   {"програма", "string"},
                      {"число", "number"}, {"цяло", "integer"}, {"логическа", "boolean"}};

// Cuts at the first colon, so a note may contain more of them: „Число: от 1 до 5“ gives the kind
// „число“ and the note „от 1 до 5“. Only the kind is lowered; without a colon the note is empty.
void splitKind(const QString& text, QString* kind, QString* note)
{
    const qsizetype colon = text.indexOf(u':');
    *kind = (colon < 0 ? text : text.left(colon)).trimmed().toLower();
    *note = colon < 0 ? QString() : text.mid(colon + 1).trimmed();
}

// A choice is itself a record with ЕДНО_ОТ as its single key, so this has to be asked before
// isRecord() wherever the two differ. With a second key it is an ordinary record.
bool isOneOf(const Value& shape)
{
    return shape.isRecord() && shape.record()->keys.size() == 1 && shape.record()->keys.at(0) == oneOfField;
}

QString location(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("схемата") : QStringLiteral("„%1“ в схемата").arg(path);
}

QString childPath(const QString& path, const QString& key)
{
    return path.isEmpty() ? key : path + u'.' + key;
}

// Property names of a record's fields in key order, made distinct with 2, 3, ….
QStringList propertyNames(const RecordData& record)
{
    QStringList names;
    QSet<QString> taken;
    for (const QString& key : record.keys) {
        const QString base = latinName(key);
        QString name = base;
        // Counts up until the name is free: for the keys „а“, „а2“, „А“ the bases are a, a2, a,
        // and the third finds a and a2 taken and becomes a3. The result depends on key order
        // alone, so build() and read() arrive at the same names.
        for (int n = 2; taken.contains(name); ++n)
            name = base + QString::number(n);
        taken.insert(name);
        names.append(name);
    }
    return names;
}

// Only makes the error; the caller throws it. An empty path means the whole reply.
HostError wrong(const QString& path, const QString& expected)
{
    const QString where = path.isEmpty() ? QStringLiteral("отговорът") : QStringLiteral("„%1“").arg(path);
    return HostError{wrongType.arg(where, expected), false};
}

} // namespace

ReplySchema::ReplySchema(const Value& shape)
{
    // The schema's top has to be an object. A choice is a record too, but build() makes a string
    // of it, so it is wrapped like a text or a list: „число“ becomes {отговор: „число“}, with the
    // property otgovor.
    if (shape.isRecord() && !isOneOf(shape)) {
        m_shape = shape;
    } else {
        auto wrapper = makeRecord(0);
        wrapper->set(answerField, shape);
        m_shape = Value(wrapper);
        m_wrapped = true;
    }
    // build() throws from here, so an object exists only for a shape it accepted. That is why
    // read() can take a list's front() and a shape's record() without checking.
    m_schema = build(m_shape, QString(), QString());
}

QJsonObject ReplySchema::build(const Value& shape, const QString& description, const QString& path) const
{
    QJsonObject schema;
    if (shape.isText()) {
        QString kind;
        QString note;
        splitKind(shape.text(), &kind, &note);
        const Kind* found = nullptr;
        for (const Kind& k : kinds) {
            if (kind == QString::fromUtf8(k.word))
                found = &k;
        }
        if (!found)
            throw HostError{kindError.arg(location(path), shape.text()), false};
        schema.insert(QStringLiteral("type"), QString::fromLatin1(found->jsonType));
        QString text;
        // For code the marker takes the place of the field's key in the description, and the note
        // follows it.
        if (kind == u"код" || kind == u"програма") {
            text = kind == u"код" ? codeMarker() : programMarker();
            if (!note.isEmpty())
                text += u' ' + note;
        } else if (!description.isEmpty() && !note.isEmpty()) {
            // A field „оценка“ with the shape „число: от 1 до 5“ is described as „оценка: от 1 до
            // 5“; with only one of the two, that one stands alone.
            text = description + QStringLiteral(": ") + note;
        } else {
            text = description.isEmpty() ? note : description;
        }
        if (!text.isEmpty())
            schema.insert(QStringLiteral("description"), text);
        return schema;
    }
    if (isOneOf(shape)) {
        const Value& choices = shape.record()->values.front();
        QJsonArray names;
        if (choices.isList()) {
            // Choices are sent as text, so a choice written as a number also comes back to the
            // script as text.
            for (const Value& choice : choices.list()->items)
                names.append(ValueOps::toText(choice));
        }
        // Reached by an empty list and also by a value that is not a list.
        if (names.isEmpty())
            throw HostError{oneOfEmpty.arg(location(path)), false};
        schema.insert(QStringLiteral("type"), QStringLiteral("string"));
        schema.insert(QStringLiteral("enum"), names);
    } else if (shape.isRecord()) {
        const RecordData& record = *shape.record();
        if (record.keys.isEmpty())
            throw HostError{recordEmpty.arg(location(path)), false};
        const QStringList names = propertyNames(record);
        QJsonObject properties;
        for (qsizetype i = 0; i < record.keys.size(); ++i) {
            const QString& key = record.keys.at(i);
            // The key goes along as the description, since the property name carries it only in
            // transliterated form.
            properties.insert(names.at(i), build(record.values[size_t(i)], key, childPath(path, key)));
        }
        schema.insert(QStringLiteral("type"), QStringLiteral("object"));
        schema.insert(QStringLiteral("properties"), properties);
        // Every field is required, which matches read(): it refuses a reply that lacks one.
        schema.insert(QStringLiteral("required"), QJsonArray::fromStringList(names));
        schema.insert(QStringLiteral("additionalProperties"), false);
    } else if (shape.isList()) {
        const ListData& list = *shape.list();
        if (list.items.size() != 1)
            throw HostError{listShape.arg(location(path)), false};
        schema.insert(QStringLiteral("type"), QStringLiteral("array"));
        // Elements have no key and so no description of their own; "[]" in the path marks an error
        // as lying inside the list.
        schema.insert(QStringLiteral("items"),
                      build(list.items.front(), QString(), path + QStringLiteral("[]")));
    } else {
        throw HostError{otherShape.arg(location(path), ValueOps::typeName(shape)), false};
    }
    // Shared by choices, records and lists; text shapes have returned above with a description of
    // their own.
    if (!description.isEmpty())
        schema.insert(QStringLiteral("description"), description);
    return schema;
}

Value ReplySchema::read(const QJsonObject& reply) const
{
    const Value value = read(QJsonValue(reply), m_shape, QString());
    if (!m_wrapped)
        return value;
    // The field is there: reading the wrapper record either set it or threw.
    return *value.record()->find(answerField);
}

Value ReplySchema::read(const QJsonValue& value, const Value& shape, const QString& path) const
{
    if (shape.isText()) {
        QString kind;
        QString note;
        splitKind(shape.text(), &kind, &note);
        if (kind == u"код" || kind == u"програма") {
            if (!value.isString())
                throw wrong(path, kind);
            return kind == u"код" ? Evaluator::cleanCode(value.toString())
                                  : Experiment::cleanProgram(value.toString());
        }
        if (kind == u"текст") {
            if (value.isString())
                return value.toString();
            // A bare number is accepted where text was asked for and is written out as text.
            if (value.isDouble())
                return ValueOps::formatNumber(value.toDouble());
            throw wrong(path, QStringLiteral("текст"));
        }
        if (kind == u"логическа") {
            if (!value.isBool())
                throw wrong(path, QStringLiteral("логическа стойност"));
            return value.toBool();
        }
        double number = 0;
        // A number may also arrive as a string that parses as one; null, a boolean or any other
        // text is refused.
        if (value.isDouble())
            number = value.toDouble();
        else if (!value.isString() || !ValueOps::tryParseNumber(value.toString(), &number))
            throw wrong(path, QStringLiteral("число"));
        // A fraction given for „цяло“ is rounded, not refused.
        return kind == u"цяло" ? ValueOps::round(number, 0) : number;
    }
    if (isOneOf(shape)) {
        if (!value.isString())
            throw wrong(path, QStringLiteral("един от изборите"));
        return value.toString();
    }
    if (shape.isList()) {
        if (!value.isArray())
            throw wrong(path, QStringLiteral("списък"));
        const Value& element = shape.list()->items.front();
        auto list = makeList(0);
        const QJsonArray array = value.toArray();
        // Error paths count elements from 1, so the first one of „идеи“ is „идеи[1]“. An empty
        // array gives an empty list.
        for (qsizetype i = 0; i < array.size(); ++i)
            list->items.push_back(read(array.at(i), element, QStringLiteral("%1[%2]").arg(path).arg(i + 1)));
        return Value(list);
    }
    // Only a record shape gets this far, since build() refused everything outside the shape
    // language.
    if (!value.isObject())
        throw wrong(path, QStringLiteral("запис"));
    const QJsonObject object = value.toObject();
    const RecordData& fields = *shape.record();
    const QStringList names = propertyNames(fields);
    auto record = makeRecord(0);
    for (qsizetype i = 0; i < fields.keys.size(); ++i) {
        const QString& key = fields.keys.at(i);
        const QString fieldPath = childPath(path, key);
        // The transliterated name wins; the script's own key is accepted when the model used that
        // instead.
        const QJsonValue member =
            object.contains(names.at(i)) ? object.value(names.at(i)) : object.value(key);
        // Undefined means neither name was present. A JSON null is not undefined: it goes on to
        // read() and fails there as a wrong type.
        if (member.isUndefined())
            throw HostError{missing.arg(fieldPath), false};
        // Stored under the script's key, so the method never sees the transliterated names.
        record->set(key, read(member, fields.values[size_t(i)], fieldPath));
    }
    return Value(record);
}

QString codeMarker()
{
    return QStringLiteral("Код на DE Diruve: само определенията на функциите (ФУНКЦИЯ … КРАЙ), без обяснения "
                          "и без ограда от ")
        + fence + u'.';
}

QString programMarker()
{
    return QStringLiteral("Програма на DE Diruve: целият текст на програмата (команди и функции), без "
                          "обяснения и без ограда от ")
        + fence + u'.';
}

QString effort(const QString& word)
{
    // Compared without outer spaces or case, while the error quotes the word as it was written. An
    // empty word counts as „средно“.
    const QString w = word.trimmed().toLower();
    if (w.isEmpty() || w == u"средно")
        return QStringLiteral("medium");
    if (w == u"ниско")
        return QStringLiteral("low");
    if (w == u"високо")
        return QStringLiteral("high");
    throw HostError{effortError.arg(word), false};
}

bool fastModel(const QString& word)
{
    const QString w = word.trimmed().toLower();
    if (w.isEmpty() || w == u"силен")
        return false;
    if (w == u"бърз")
        return true;
    throw HostError{modelError.arg(word), false};
}

QString latinName(const QString& name)
{
    // Built once, on the first call; the language makes that initialisation thread-safe. The two
    // strings are matched by position, so a letter added to one needs its counterpart at the same
    // place in the other.
    static const QHash<QChar, QString> letters = [] {
        const QString from = QStringLiteral("абвгдежзийклмнопрстуфхцчшщъьюя");
        const QStringList to =
            QStringLiteral("a b v g d e zh z i y k l m n o p r s t u f h ts ch sh sht a y yu ya").split(u' ');
        QHash<QChar, QString> table;
        for (qsizetype i = 0; i < from.size(); ++i)
            table.insert(from.at(i), to.at(i));
        return table;
    }();
    QString out;
    // Whatever is neither an ASCII letter, digit or underscore nor in the table becomes an
    // underscore: „Брой думи“ gives broy_dumi.
    for (const QChar ch : name.toLower()) {
        const ushort u = ch.unicode();
        if ((u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || u == '_')
            out.append(ch);
        else if (const auto it = letters.constFind(ch); it != letters.cend())
            out.append(it.value());
        else
            out.append(u'_');
    }
    // Keeps a name from being empty or starting with a digit: „2 опита“ gives 2_opita and then
    // f_2_opita.
    if (out.isEmpty() || out.at(0).isDigit())
        out.prepend(QStringLiteral("f_"));
    // Cut last, because the prefix and letters such as „щ“ (sht) make the name longer than the
    // key.
    return out.left(60);
}

} // namespace Script::Bridge
