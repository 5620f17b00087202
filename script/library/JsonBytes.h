#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace Script::JsonBytes {

// A pull reader over the bytes of a JSON text that checks its structure and
// hands out where values lie instead of building them, so that a large file
// is read in one pass and only what is used gets decoded. Any fault of
// structure makes it fail for good; strings are decoded leniently (invalid
// UTF-8 and unknown escapes come through as they can).
class Reader
{
public:
    // A byte order mark before the text is passed over, as Qt's parser does.
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes), m_pos(bytes.startsWith("\xef\xbb\xbf") ? 3 : 0) {}

    bool enterObject() { return enter('{'); }
    // The key of the object's next member, ready for its value; false at the end.
    bool nextKey(QString* key);
    bool enterArray() { return enter('['); }
    // Whether the array has a next element, ready to be read; false at the end.
    bool nextElement();

    // `notUtf8`, when given, is set when the string held bytes that are not UTF-8.
    bool readString(QString* out, bool* notUtf8 = nullptr);
    bool readNumber(double* out);
    bool skipValue();
    // Skips a value and tells where it lay.
    bool skipValue(qsizetype* begin, qsizetype* end);
    // Whether the next value is of this kind ('"', '{', '[' ...), without reading it.
    bool nextIs(char first);
    // Only white space is left.
    bool atEnd();

    bool failed() const { return m_failed; }

private:
    // As deep as Qt's own parser goes; the recursion stays far from the stack's end.
    static constexpr int MaxDepth = 1024;

    void skipSpace();
    bool enter(char open);
    bool next(char close);
    bool skipString(qsizetype* begin, qsizetype* end);
    bool skipNumber();
    bool skipLiteral(QByteArrayView word);
    bool skipValueAt(int depth);
    bool fail();

    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
    std::vector<bool> m_first;
    bool m_failed = false;
};

// The text of a JSON string, its bytes between the quotes; a U+FEFF in it is
// a character like any other, at its start too.
QString decodeString(QByteArrayView raw, bool* notUtf8 = nullptr);
// Appends `text` as a quoted JSON string in UTF-8.
void appendString(QByteArray& out, const QString& text);

} // namespace Script::JsonBytes
