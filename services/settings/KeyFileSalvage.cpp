#include "services/settings/KeyFileSalvage.h"

#include <QList>

namespace KeyFileSalvage {

namespace {

// Shorter runs are pieces of names or of the file's frame, never of a record
// (the shortest record is 44 characters of base64).
constexpr qsizetype recordPieceChars = 16;

bool isBase64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
        || c == '=';
}

QList<QByteArrayView> runsOf(QByteArrayView bytes)
{
    QList<QByteArrayView> runs;
    qsizetype begin = -1;
    for (qsizetype i = 0; i <= bytes.size(); ++i) {
        const bool inRun = i < bytes.size() && isBase64(bytes[i]);
        if (inRun && begin < 0) {
            begin = i;
        } else if (!inRun && begin >= 0) {
            runs.append(bytes.sliced(begin, i - begin));
            begin = -1;
        }
    }
    return runs;
}

// Whether `text` is `name` with at most one byte changed, added or lost.
bool nearly(QByteArrayView text, QByteArrayView name)
{
    if (text.size() == name.size()) {
        qsizetype changed = 0;
        for (qsizetype i = 0; i < text.size(); ++i)
            changed += text[i] != name[i] ? 1 : 0;
        return changed <= 1;
    }
    const QByteArrayView longer = text.size() > name.size() ? text : name;
    const QByteArrayView shorter = text.size() > name.size() ? name : text;
    if (longer.size() != shorter.size() + 1)
        return false;
    qsizetype i = 0;
    while (i < shorter.size() && shorter[i] == longer[i])
        ++i;
    return shorter.sliced(i) == longer.sliced(i + 1);
}

// A name in the file: one run, or two that one byte put over a letter or
// pushed in split apart.
struct Anchor {
    qsizetype run;   // its first run
    qsizetype after; // the run after it
    qsizetype name;  // in names
    bool exact;      // spelt as the name
};

QList<Anchor> anchorsIn(const QList<QByteArrayView>& runs, const QStringList& names)
{
    QList<Anchor> anchors;
    QList<bool> spelt(names.size(), false);
    for (qsizetype i = 0; i < runs.size(); ++i) {
        if (const qsizetype name = names.indexOf(QString::fromLatin1(runs[i])); name >= 0) {
            anchors.append({i, i + 1, name, true});
            spelt[name] = true;
            continue;
        }
        // A split name first: one of its pieces alone may be near another name.
        if (i + 1 < runs.size() && runs[i + 1].data() == runs[i].data() + runs[i].size() + 1) {
            const QByteArray joined = runs[i].toByteArray() + runs[i + 1].toByteArray();
            if (const qsizetype name = nameOf(joined, names); name >= 0) {
                anchors.append({i, i + 2, name, false});
                ++i;
                continue;
            }
        }
        if (const qsizetype name = nameOf(runs[i], names); name >= 0)
            anchors.append({i, i + 1, name, false});
    }
    // The records do not carry their names: where a name is spelt whole, a
    // damaged text near it is no name at all, lest it take another's key.
    anchors.removeIf([&spelt](const Anchor& a) { return !a.exact && spelt[a.name]; });
    return anchors;
}

struct Found {
    QByteArray text;       // empty when nothing authenticates
    QList<qsizetype> used; // the runs it took
};

// The record after a name: its first run of a record's length (with a
// letter that was a quote trimmed off either end), or all the runs up to the
// next name joined, for a byte pushed into the text. Only the first: a later
// run may be another key's, whose own name was damaged away.
Found recordIn(const QList<QByteArrayView>& runs, qsizetype from, qsizetype to,
               const std::function<bool(const QByteArray&)>& authenticates)
{
    for (qsizetype i = from; i < to; ++i) {
        const QByteArrayView run = runs[i];
        if (run.size() < recordPieceChars)
            continue;
        QList<QByteArrayView> tries{run};
        if (const qsizetype extra = run.size() % 4; extra != 0) {
            tries.append(run.sliced(extra));
            tries.append(run.chopped(extra));
        }
        for (const QByteArrayView text : tries) {
            if (authenticates(text.toByteArray()))
                return {text.toByteArray(), {i}};
        }
        break;
    }
    QByteArray joined;
    QList<qsizetype> all;
    for (qsizetype i = from; i < to; ++i) {
        joined += runs[i];
        all.append(i);
    }
    if (all.size() > 1 && authenticates(joined))
        return {joined, all};
    return {};
}

} // namespace

qsizetype nameOf(QByteArrayView text, const QStringList& names)
{
    qsizetype found = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (!nearly(text, names[i].toLatin1()))
            continue;
        if (found >= 0)
            return -1; // near two names: neither can be told
        found = i;
    }
    return found;
}

Salvaged salvage(QByteArrayView bytes, const QStringList& names,
                 const std::function<bool(const QByteArray& text)>& authenticates)
{
    const QList<QByteArrayView> runs = runsOf(bytes);
    const QList<Anchor> anchors = anchorsIn(runs, names);

    Salvaged salvaged;
    QList<bool> used(runs.size(), false);
    QList<bool> found(names.size(), false);
    QList<bool> read(names.size(), false);
    QList<bool> readAfter(anchors.size(), false);
    for (qsizetype a = 0; a < anchors.size(); ++a) {
        const Anchor& anchor = anchors[a];
        const qsizetype next = a + 1 < anchors.size() ? anchors[a + 1].run : runs.size();
        found[anchor.name] = true;
        for (qsizetype i = anchor.run; i < anchor.after; ++i)
            used[i] = true;
        const Found record = recordIn(runs, anchor.after, next, authenticates);
        if (record.text.isEmpty())
            continue;
        read[anchor.name] = true;
        readAfter[a] = true;
        for (const qsizetype i : record.used)
            used[i] = true;
        salvaged.records.insert(names[anchor.name], QString::fromLatin1(record.text));
    }
    for (qsizetype n = 0; n < names.size(); ++n) {
        if (found[n] && !read[n])
            salvaged.lost.append(names[n]);
    }
    // Text left over where no lost name can claim it: before the first name,
    // or after a record that was read, whose own name was damaged away.
    for (qsizetype i = 0, a = -1; i < runs.size(); ++i) {
        while (a + 1 < anchors.size() && anchors[a + 1].run <= i)
            ++a;
        const bool claimed = a >= 0 && !readAfter[a];
        if (!used[i] && !claimed && runs[i].size() >= recordPieceChars)
            salvaged.unnamed = true;
    }
    return salvaged;
}

} // namespace KeyFileSalvage
