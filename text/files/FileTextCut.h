#pragma once

#include "text/files/FileText.h"

// Tells a reader when the text it extracts has surely passed the character
// limit, so it can stop reading. The text is cleaned as extract() cleans it,
// now and then: cleaning may only shorten it, so a raw text at or below the
// limit never needs a look, and the looks grow apart as the text grows.
class FileTextCut
{
public:
    explicit FileTextCut(qint64 maxChars) : m_max(maxChars), m_next(maxChars) {}

    bool reached(const QString& raw)
    {
        if (m_max <= 0 || raw.size() <= m_next)
            return false;
        const qint64 cleaned = FileText::cleanUp(raw).size();
        if (cleaned > m_max)
            return true;
        m_next = raw.size() + qMax<qint64>(m_max - cleaned, raw.size() / 4);
        return false;
    }

private:
    qint64 m_max;
    qint64 m_next;
};
