#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>

#include <atomic>

// A document part as Qt's XML reader is given it. Qt expands the entities of
// a document type declaration into one token that no bound can reach, checks
// an element's attributes against each other and looks every prefix up among
// the namespaces in scope one by one, and reads a stop flag only between
// tokens. So the part reaches it without its document type declaration
// (office formats have none), it ends before an element with too many
// attributes or one that brings too many namespaces into scope, and it ends
// as soon as the stop flag is set. The bytes are scanned in the units of the
// encoding that Qt itself tells from their start; a part whose declaration
// names an encoding in other units (Qt would decode it so, "<" and all, past
// the scan) is refused whole.
class XmlPartGuard : public QIODevice
{
public:
    // Far above what office files use (a few dozen, on a root element).
    static constexpr int maxAttributes = 256;
    static constexpr int maxNamespacesInScope = 256;

    XmlPartGuard(QIODevice* source, const std::atomic<bool>* stop);

    // The part ended early, before an element past the bounds above.
    bool overBounds() const { return m_overBounds; }
    // The part was refused: its declaration names an encoding other than
    // UTF-8, UTF-16, UTF-32 (or Latin-1) in the units its bytes begin in.
    bool badEncoding() const { return m_badEncoding; }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    enum class State {
        Content,
        Open,        // after "<"
        Bang,        // after "<!": a comment, a section or a declaration
        Comment,     // up to "-->"
        Section,     // "<![" up to "]]>"
        Declaration, // any other "<!", passed on up to its ">"
        Doctype,     // "<!DOCTYPE" up to its ">", dropped
        Instruction, // "<?" up to "?>"
        StartTag,
        EndTag,
    };
    // What becomes of one unit.
    enum class Verdict { Pass, Hold, Drop, Refuse };

    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    void chooseUnits();
    // Looks at the declaration once enough of the part is read; false until then.
    bool declarationChecked();
    bool scannable(const QString& encoding) const;
    char32_t unitAt(qsizetype at) const;
    // Scans the units read so far, adding what passes to the output.
    void scan();
    Verdict take(char32_t unit);
    // Whether the unit ends a mark of two `repeated` and ">" ("-->", "]]>").
    bool endsDoubled(char32_t unit, char32_t repeated);
    Verdict startTag(char32_t unit);
    Verdict doctype(char32_t unit);
    Verdict closeStartTag();
    void endAttributeName();

    QIODevice* m_source;
    const std::atomic<bool>* m_stop;
    QByteArray m_input;     // read and not yet handed on: held, then unscanned bytes
    qsizetype m_scanAt = 0; // where scanning goes on in m_input
    bool m_holding = false; // m_input begins with a "<!D..." that may be a doctype
    QByteArray m_output;
    qsizetype m_delivered = 0;
    bool m_unitsKnown = false;
    bool m_sourceDone = false;
    bool m_ended = false;
    bool m_overBounds = false;
    bool m_badEncoding = false;
    bool m_declarationKnown = false;
    int m_unit = 1;
    bool m_bigEndian = false;
    bool m_byteOrderMark = false;

    State m_state = State::Content;
    bool m_prolog = true; // no element has begun yet
    int m_matched = 0;    // units of a keyword or closing mark matched so far
    char32_t m_quote = 0;
    int m_brackets = 0; // open "[" of a doctype's internal subset
    bool m_doctypeComment = false;

    // The start tag being read.
    bool m_inElementName = false;
    bool m_inAttributeName = false;
    bool m_slashLast = false;
    int m_nameLength = 0;
    bool m_namespaceName = false;
    int m_attributes = 0;
    int m_namespaces = 0;

    QList<int> m_openNamespaces; // the declarations of each open element
    int m_namespacesInScope = 0;
};
