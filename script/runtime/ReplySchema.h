#pragma once

#include "script/interpreter/Value.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace Script::Bridge {

// The reply a method asks of a model with ПОПИТАЙ: a script value in the
// shape language („текст“, „число: note“, ЕДНО_ОТ(…), {field: shape}, [shape])
// made into a JSON Schema object, and the model's JSON read back into a
// script value of that shape. Shapes that are not a record are wrapped in
// {отговор: shape}, so the schema sent is always an object.
class ReplySchema
{
public:
    // Throws HostError for a shape the language does not have.
    explicit ReplySchema(const Value& shape);

    const QJsonObject& schema() const { return m_schema; }
    bool wrapped() const { return m_wrapped; }

    QJsonObject build(const Value& shape, const QString& description, const QString& path) const;
    // Throws HostError when the reply does not fit the shape.
    Value read(const QJsonObject& reply) const;
    Value read(const QJsonValue& value, const Value& shape, const QString& path) const;

private:
    Value m_shape;
    bool m_wrapped = false;
    QJsonObject m_schema;
};

QString codeMarker();
QString programMarker();
// "ниско", "средно", "високо" as "low", "medium", "high"; HostError otherwise.
QString effort(const QString& word);
// "бърз" true, "силен" or empty false; HostError otherwise.
bool fastModel(const QString& word);
// A script field name as a JSON property name: transliterated, at most 60 characters.
QString latinName(const QString& name);

} // namespace Script::Bridge
