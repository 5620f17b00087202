#pragma once

#include "text/files/FileText.h"

// Bounds the text a reader produces for one file. The reader stops once the
// text, cleaned as extract() cleans it, has passed the character limit; the
// cleaning runs now and then: it may only shorten the text, so a text at or
// below the limit never needs a look, and the looks grow apart as the text
// grows. The text as produced, blanks and all, has a bound of its own, which
// appending never passes: blanks that the cleaning takes away are memory
// until then, and a few bytes of a document can ask for millions of them.
class FileTextCut
{
public:
    explicit FileTextCut(qint64 maxChars)
        : m_max(maxChars), m_next(maxChars),
          m_rawMax(maxChars > 0 ? qMin(FileText::maxTextChars, rawPerChar * maxChars + rawSlack)
                                : FileText::maxTextChars)
    {}

    // Appends what fits within the bound on produced text.
    void append(QString& raw, QStringView chars)
    {
        const qint64 room = m_rawMax - raw.size();
        if (chars.size() > room)
            m_bounded = true;
        raw.append(chars.first(qsizetype(qBound<qint64>(0, room, chars.size()))));
    }
    void append(QString& raw, QChar c, qsizetype count = 1)
    {
        const qint64 room = m_rawMax - raw.size();
        if (count > room)
            m_bounded = true;
        raw.append(QString(qsizetype(qBound<qint64>(0, room, count)), c));
    }

    // Whether the reader should stop: the text has passed the limit.
    bool reached(const QString& raw)
    {
        if (m_bounded || raw.size() >= m_rawMax)
            return m_bounded = true;
        if (m_max <= 0 || raw.size() <= m_next)
            return false;
        const qint64 cleaned = FileText::cleanUp(raw).size();
        if (cleaned > m_max)
            return m_bounded = true;
        m_next = raw.size() + qMax<qint64>(m_max - cleaned, raw.size() / 4);
        return false;
    }

    // Text was left out, or the reader was told to stop.
    bool bounded() const { return m_bounded; }

private:
    // Room for blanks and line ends that the cleaning takes away: ordinary
    // documents never come near it.
    static constexpr qint64 rawPerChar = 4;
    static constexpr qint64 rawSlack = 65536;

    qint64 m_max;
    qint64 m_next;
    qint64 m_rawMax;
    bool m_bounded = false;
};
