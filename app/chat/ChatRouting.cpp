/*
 * Finds the hypothesis in a message and words the fixed replies to what a message brought. The
 * replies come back as chat entries tied to a node, files first and text second, and an empty list
 * means there is nothing to say.
 */
#include "app/chat/ChatRouting.h"

#include "app/chat/ChatMessages.h"

namespace ChatRouting {

namespace {

Sessions::ChatEntry reply(const QString& node, const QString& text, const QString& time)
{
    Sessions::ChatEntry entry;
    entry.node = node;
    entry.text = text;
    entry.time = time;
    return entry;
}

} // namespace

QString hypothesisIn(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QString lower = trimmed.toLower();
    // The first match wins, so the form with a colon has to come before the same words without
    // one; otherwise the colon would stay in the hypothesis.
    for (const QString& prefix : ChatMessages::hypothesisPrefixes) {
        if (!lower.startsWith(prefix))
            continue;
        // Without a colon the prefix must end a word: "добави хипотезата…" proposes nothing.
        const QChar after = lower.size() > prefix.size() ? lower.at(prefix.size()) : QChar(u' ');
        if (!prefix.endsWith(QLatin1Char(':')) && !after.isSpace())
            continue;
        // Matching used the lower-case copy, but the cut is made in the original to keep its
        // capitals. A message that is only a prefix gives an empty string, the same as no
        // proposal.
        return trimmed.mid(prefix.size()).trimmed();
    }
    return {};
}

QString sentence(const QString& text)
{
    static const QString ends = QStringLiteral(".!?…");
    // The empty check comes first because back() needs a character.
    return text.isEmpty() || ends.contains(text.back()) ? text : text + QLatin1Char('.');
}

QString articles(int count)
{
    return count == 1 ? ChatMessages::oneArticle : ChatMessages::manyArticles.arg(count);
}

QList<Sessions::ChatEntry> demoReplies(int files, bool hasText, const QString& time)
{
    QList<Sessions::ChatEntry> out;
    if (files > 0) {
        const QString pronoun = files == 1 ? ChatMessages::demoFilesOne : ChatMessages::demoFilesMany;
        out << reply(QStringLiteral("goal"), ChatMessages::demoFiles.arg(articles(files), pronoun), time);
    }
    if (hasText)
        out << reply(QStringLiteral("loop"), ChatMessages::demoText, time);
    return out;
}

QList<Sessions::ChatEntry> builtInReplies(int files, bool hypothesis, bool guidance, bool running,
                                          const QString& time)
{
    const QString when = running ? ChatMessages::whenRunning : ChatMessages::whenStopped;
    QList<Sessions::ChatEntry> out;
    if (files > 0)
        out << reply(QStringLiteral("goal"), ChatMessages::filesTaken.arg(articles(files), when), time);
    // A hypothesis takes the place of the guidance reply, while files are answered separately: two
    // files with both flags set give two entries, not three.
    if (hypothesis)
        out << reply(QStringLiteral("loop"), ChatMessages::hypothesisTaken.arg(when), time);
    else if (guidance)
        out << reply(QStringLiteral("loop"), ChatMessages::guidanceTaken.arg(when), time);
    return out;
}

} // namespace ChatRouting
