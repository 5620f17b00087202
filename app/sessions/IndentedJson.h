#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QLatin1StringView>
#include <QStringView>
#include <QVariant>

// JSON text written straight from values, byte for byte as
// QJsonDocument::toJson(Indented) lays it out (four spaces a level, "key":
// value, keys in QString order, an empty list or object still on two
// lines, numbers and escapes as Qt writes them), without building a
// QJsonObject first. Values of other types than the common ones go through
// QJsonValue::fromVariant, so they come out as Qt would write them too.
class IndentedJson
{
public:
    explicit IndentedJson(QByteArray& out) : m_out(out) {}

    // An object or a list whose brackets stand at `depth` levels; its
    // members at depth + 1. Members are written by key() or item() followed
    // by their value; close() ends it.
    class Container
    {
    public:
        Container(IndentedJson& json, char open, int depth);
        Container(const Container&) = delete;
        Container& operator=(const Container&) = delete;

        // Keys must come in QString order, each once.
        void key(QLatin1StringView key);
        void key(QStringView key);
        void item();
        // The depth for the value of the member just begun.
        int inner() const { return m_depth + 1; }
        void close();

    private:
        void next();

        IndentedJson& m_json;
        char m_close;
        int m_depth;
        bool m_empty = true;
    };

    void text(QStringView text);
    void integer(qint64 number);
    void number(double number);
    void boolean(bool value);
    void null();
    // A value of QJsonValue::fromVariant, at `depth`.
    void variant(const QVariant& value, int depth);
    void json(const QJsonValue& value, int depth);

    void indent(int depth);
    void raw(QLatin1StringView bytes) { m_out.append(bytes.data(), bytes.size()); }

private:
    QByteArray& m_out;
};
