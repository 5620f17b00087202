#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonValue>
#include <QMutex>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>

// Every answer a built-in run receives from the model and from OpenAlex,
// kept as it arrives in one JSON-lines file per session, so that a phase cut
// short by a kill, a stop or a full disk goes on with the answers it had
// instead of paying for them again. The research memory holds what the
// finished phases made of their answers; this file holds the phase under
// way, and is emptied once the memory has taken that phase in.
//
// Lines: {"k","r","u"}: a call's key, its answer and the run's usage with it
// counted; {"u"}: the usage alone (a run's start, a call that failed). Each
// line is written and synced before its answer is used, so a kill loses at
// most the answers in flight. A torn last line is dropped at load, and the
// next line starts on a line of its own.
//
// Threads: every member locks; a Scope belongs to the thread that made it.
class AnswerJournal
{
public:
    // The run's usage as far as its answers are settled: a call still in
    // flight is in none of it.
    struct Usage {
        qint64 calls = 0;
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        qint64 searches = 0; // of OpenAlex

        Usage& operator+=(const Usage& other);
        // From a usage map's "calls", "inputTokens", "outputTokens" and
        // "openAlexSearches".
        static Usage of(const QVariantMap& counters);
        // Raises those counters of the map to these values where they are lower.
        void raise(QVariantMap* counters) const;
    };

    // One call to the outside, as a role makes it.
    struct Call {
        QString kind;       // "model", "search", ...
        QJsonArray request; // all that decides the answer: hashed into the key
        std::function<QJsonValue()> ask;
        std::function<Usage()> cost; // read once the call has ended, however it ended
    };

    // The calls of one task of a phase, on the thread that runs it. Its key
    // for a call is the prefix, the call's kind and digest, and how many such
    // calls the task made before: a phase run again finds the same keys.
    class Scope
    {
    public:
        // A null journal keeps nothing.
        Scope(AnswerJournal* journal, const QString& prefix);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        friend class AnswerJournal;
        QString key(const Call& call);

        AnswerJournal* m_journal;
        QString m_prefix;
        QHash<QString, int> m_occurrences;
        Scope* m_outer;
    };

    // An empty path keeps nothing.
    explicit AnswerJournal(const QString& path);

    const QString& path() const { return m_path; }

    // Reads the file's answers, and counts on from the usage of its last
    // line; a torn last line is dropped.
    void load();
    // The usage of the last line load read, when one held it.
    std::optional<Usage> keptUsage() const;
    // The run counts on from `usage`, written as the next line: false, with
    // the reason, when nothing can be kept.
    bool start(const Usage& usage, QString* error);
    // The answers so far are in the research memory: the file starts empty.
    void clear();

    // The answer kept for the call in the thread's scope, or the call's own
    // answer, kept before it is returned; without a scope, the call alone.
    // Throws what the call throws, and AnswerNotKept.
    static QJsonValue answer(const Call& call);

    // The usage of the last whole line of the file at `path`, read without
    // opening the journal; nothing when no line holds one.
    static std::optional<Usage> lastUsage(const QString& path);

private:
    std::optional<QJsonValue> find(const QString& key) const;
    // Counts the cost and writes the line: the answer's with `key`, or the
    // usage alone without one. False, with the reason, when it was not written.
    bool write(const QString& key, const QJsonValue& value, const Usage& cost, QString* error);

    QString m_path;
    mutable QMutex m_mutex;
    QHash<QString, QJsonValue> m_answers;
    Usage m_usage;
    std::optional<Usage> m_kept;
    // The file ends inside a line: the next line begins with a line feed.
    bool m_openLine = false;
};

// An answer arrived but could not be kept: the run must stop before it pays
// for more. what() names the file and the reason, in UTF-8.
class AnswerNotKept : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
