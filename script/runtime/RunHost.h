#pragma once

#include "script/frontend/Program.h"
#include "script/interpreter/Host.h"
#include "script/runtime/Journal.h"
#include "script/runtime/MethodRunner.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace Script {

// The host of one method run: keys, replays and records every outside call in
// the run journal, caps the model requests, asks the scientist, gives each
// ПАРАЛЕЛНО branch its own call context, and turns presentation statements
// into events. Lock order: the table lock before the journal's; the branch-end
// lock before the runner's mutex. No event leaves while the runner's mutex is
// held.
class MethodRunner::RunHost : public Host
{
public:
    // One call context: the run's top level or one ПАРАЛЕЛНО branch. Journal
    // keys and random draws depend only on it, never on the thread.
    struct BranchState {
        QString prefix; // "" at top level, "<block>.<branch>|" in a branch
        QHash<QString, int> occurrences;
        quint64 rngState = 0;
        // Requests admitted for the call under way in this context: counted
        // in the usage once the call has ended, kept or failed.
        int pendingRequests = 0;
    };

    struct DetailSection {
        QString heading;
        QString note;
        QVariantList items;
        QVariantMap table;
    };

    // An open РАБОТИ block; the innermost is last on the work stack.
    struct WorkBlock {
        QString node;
        QVariantList metrics;
        QList<DetailSection> sections;
        int openSections = 0;
        QString closingText;
        QString badge;
        int calls = 0;
        int evaluations = 0;
        int runs = 0;
        int done = 0;
        int total = 0;
        QElapsedTimer timer;
    };

    RunHost(MethodRunner* runner, const Program& program);
    ~RunHost() override;

    // Host
    void checkpoint() override;
    void log(int line, const QString& text) override;
    QDate today() override;
    double random() override;
    bool table(const QString& name, Value* out) override;
    bool call(const QString& name, const std::vector<Value>& args, Value* out) override;
    void beginWork(const QString& node, const QString& text) override;
    void endWork(const QString& node, bool failed) override;
    void report(const QString& text, const QString& badge) override;
    void metric(const QString& label, const Value& value, const QString& unit) override;
    void beginSection(const QString& title, const QString& note) override;
    void endSection() override;
    void item(const QString& text, const Value& properties) override;
    void showTable(const Value& table) override;
    void say(const QString& text) override;
    void update(const QString& node, const Value& value, const QString& badge) override;
    void ranking(const Value& list, const QString& field, const QString& unit) override;
    void document(const QString& name, const QString& text) override;
    void round(int number, int total) override;
    void view(ViewKind kind) override;
    void role(const QString& text) override;
    void progress(double percent, const QString& text) override;
    Value wait(const QString& node, const QString& question, const Value& choices) override;
    int parallelism() override;
    void beginParallel(int count) override;
    void endParallel() override;
    void beginBranch(int index, int count) override;
    void endBranch(int index, const QString& error) override;

    void setEvaluation(RunEvaluation evaluation) { m_evaluation = std::move(evaluation); }
    bool resumed() const { return m_resumed; }
    // The run has made a call its journal lacked: its replay is over.
    bool pastJournal() const { return m_pastJournal.load(); }
    Journal& journal() { return m_journal; }
    QStringList documentNames() const { return m_documentNames; }
    // Model requests of calls that have ended (kept or failed), replayed ones included.
    int calls();

    QVariantMap usage();
    // Reports the usage and keeps it in the journal; not while a resumed run
    // still replays, whose counters are still catching up with the journal's.
    void emitUsage();
    // A view request held back during a replay, sent at the first miss (or
    // by the runner when the replay ends with the run); 0 when none.
    void sendHeldView();
    // The script ended: a view still held goes out, and the replay is over.
    void finishReplay()
    {
        m_pastJournal = true;
        sendHeldView();
    }

    // The table of attached files, each read once per journal.
    Value attachmentsTable(const QStringList& paths);

private:
    using Computation = std::function<bool(Value*)>;

    void send(const QVariantMap& event);
    BranchState& context();
    QString callKey(const QString& name, const QByteArray& hash);
    // Replays the recorded result of the call or computes and records it;
    // false when the computation did not serve the call. `counted`, when
    // given, is the counter the call adds to, replayed or live; a live
    // result is recorded together with the usage that includes it, so that
    // a journal cut short never holds an answer its usage does not count.
    bool journaledCall(const QString& name, const QByteArray& hash, const Computation& compute, Value* out,
                       bool* live = nullptr, int WorkBlock::*counted = nullptr);
    void emitView(ViewKind kind);
    void emitDetail(const QString& node, const QVariantList& metrics, const QVariantList& sections);
    static QVariantMap tableOf(const Value& value);
    static QString toneOf(const QString& text);
    static QVariantMap defaultItem(const QString& text);
    // The section of the innermost block that items and tables go to.
    DetailSection& targetSection();
    QString innermostNode();

    // Admits one live model request (also each further try the services
    // make of one question) or raises the cap error; may wait for the scientist.
    void checkLimit();
    bool callEvaluator(const QString& name, const std::vector<Value>& args, Value* out);
    bool callServices(const QString& name, const std::vector<Value>& args, Value* out);
    // Adds one to the run's evaluations or runs and to the innermost work block's.
    void countInWork(int WorkBlock::*counter);
    void requireTask(const QString& name) const;
    Value costRecord();
    Value takeInbox();
    Value awaitAnswer(const QVariantMap& askEvent);
    QVariantMap stepEvent(const QString& node, const QString& text, bool working, const QString& badge,
                          const QVariantList& metrics) const;
    void failOnJournalWrite();
    // Counts what the ended call of this context cost: its admitted requests
    // and its tokens. The caller holds m_usageMutex when a record follows.
    void settleCall();
    std::function<void()> checkpointer();

    QStringList m_documentNames;
    QMutex m_branchMutex;
    MethodRunner* const m_runner;
    Journal m_journal;
    BranchState m_mainState;
    std::vector<BranchState> m_branches;
    int m_parallelBlocks = 0;
    QVariantMap m_baseUsage;
    bool m_resumed = false;
    std::atomic<bool> m_pastJournal{false};
    std::atomic<int> m_pendingView{0};
    QString m_role;
    QList<WorkBlock> m_work;
    Value m_goalRecord;
    QMutex m_tableMutex;
    RunEvaluation m_evaluation;
    Value m_dataSummary;
    int m_calls = 0;           // requests of ended calls: what the usage counts
    int m_admitted = 0;        // requests admitted, also those still in flight: what the cap counts
    qint64 m_inputTokens = 0;  // of ended calls
    qint64 m_outputTokens = 0; // of ended calls
    int m_evaluations = 0;
    int m_runs = 0;
    int m_queriesLimit = 300;
    int m_currentRound = 0;
    bool m_limitAsked = false;
    bool m_limitFinal = false;
    // Usage maps leave in the order they are made, also from branches.
    QMutex m_usageMutex;
};

} // namespace Script
