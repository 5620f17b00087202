#pragma once

// Shared kit of the tests that run the built-in scripts (header only):
// - library(), setupOf(): a built-in script by its file name, loaded through
//   the script library from ":/scripts" with everything it includes;
//   attachFixture(): a fixture table as the run's data;
// - callLibrary(): code run over built-in function libraries with a plain
//   host and a fixed random sequence, for the libraries' own unit tests;
// - Literature: a loopback index speaking OpenAlex's format over a small
//   corpus of realistic works;
// - ModelServer: a loopback Messages API whose replies a test writes (by
//   default the sample mode's replies, so only the interesting ones change);
//   citingFreeTexts(): a reply whose free texts carry a citation;
// - Environment: the temporary home, addresses, sample mode and a no-op wait
//   hook for one test; CountingServices: the real services, counted;
// - Run: a method run to its end with its event log, stop after N model
//   calls, and a readable transcript.
//
// One Environment at a time per process (it sets environment variables and
// the global wait hook); any number of Runs inside it, also at once.

#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/RunErrors.h"
#include "script/interpreter/ValueOps.h"
#include "script/frontend/Parser.h"
#include "script/library/DataTable.h"
#include "script/library/ScriptLibrary.h"
#include "script/runtime/MethodRunner.h"
#include "script/runtime/ReplySchema.h"
#include "script/runtime/RunSetup.h"
#include "script/runtime/ScriptServices.h"
#include "services/llm/LlmClient.h"
#include "services/llm/RunPause.h"
#include "services/llm/SampleReplies.h"
#include "support/EventLog.h"
#include "support/LoopbackServer.h"
#include "support/TempHome.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace BuiltinRunKit {

// The goal every run gets unless a test gives its own.
inline const QString defaultGoal = QStringLiteral(
    "Да се предложат проверими хипотези защо някои сортове зимна пшеница запазват добива при засушаване по "
    "време на цъфтежа и как това да се провери в полски опит за два сезона.");

// The task a method that needs an evaluator gets unless a test names another.
inline const QString defaultTask = QStringLiteral("zadacha-rcpsp");

// ---------------------------------------------------------------- library

// Every built-in script, loaded once for the process.
inline const Script::ScriptLibrary& library()
{
    static const Script::ScriptLibrary loaded = [] {
        Script::ScriptLibrary l;
        l.loadBuiltins(QStringLiteral(":/scripts"));
        return l;
    }();
    return loaded;
}

inline QString idOf(const QString& base)
{
    return QStringLiteral("builtin:") + base;
}

// The snapshot of the built-in script `base` ("funsearch") with all it
// includes; a method that wants an evaluator and has no task of its own gets
// `task` (a file name). False with `*error` set when the library refuses.
inline bool snapshotOf(const QString& base, Script::ScriptSnapshot* out, QString* error,
                       const QString& task = defaultTask)
{
    const Script::ScriptLibrary& l = library();
    if (!l.contains(idOf(base))) {
        if (error)
            *error = base + QStringLiteral(".txt is not among the built-in scripts");
        return false;
    }
    const Script::ScriptInfo info = l.info(idOf(base));
    const bool needsTask = info.wantsTask && l.ownTask(idOf(base)).isEmpty();
    return l.snapshot(idOf(base), out, error, needsTask ? idOf(task) : QString());
}

// A run setup for the built-in method `base` with the card defaults; an
// empty script text (and `*error`) when the library refuses it.
inline Script::RunSetup setupOf(const QString& base, QString* error = nullptr, const QString& goal = defaultGoal,
                                const QString& task = defaultTask)
{
    Script::RunSetup setup;
    if (!snapshotOf(base, &setup.script, error, task))
        setup.script = {};
    setup.goal = goal;
    setup.interactive = false;
    return setup;
}

// Sets the card values of a run setup from plain values: numbers, texts and
// yes/no, as a scientist confirms them.
inline void setParameters(Script::RunSetup* setup, const QVariantMap& parameters)
{
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const QVariant& v = it.value();
        Script::Value value(v.toDouble());
        if (v.typeId() == QMetaType::Bool)
            value = Script::Value(v.toBool());
        else if (v.typeId() == QMetaType::QString)
            value = Script::Value(v.toString());
        setup->variables.insert(it.key(), value);
    }
}

// The ТАВАН of the built-in script `base`: the run's cap on model requests.
inline int requestCapOf(const QString& base)
{
    return Script::Parser::parse(library().text(idOf(base)), Script::Dialect::scientist())->header.requestCap;
}

// Attaches the fixture table `file` (tests/script/builtin/fixtures) as the
// run's data, as a session would; false with `*error` set when it cannot.
inline bool attachFixture(Script::RunSetup* setup, const QString& file, QString* error = nullptr)
{
    QFile f(QStringLiteral(VELMORA_SOURCE_DIR "/tests/script/builtin/fixtures/") + file);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file + QStringLiteral(": ") + f.errorString();
        return false;
    }
    QString problem;
    setup->data = Script::DataTable::parse(QString::fromUtf8(f.readAll()), &problem);
    setup->dataName = file;
    if (setup->data.isNothing()) {
        if (error)
            *error = file + QStringLiteral(": ") + problem;
        return false;
    }
    return true;
}

// The goal of a run on the state crime table.
inline const QString stateCrimeGoal = QStringLiteral(
    "Да се провери с данните за щатите на САЩ кои социални показатели са свързани с честотата на насилствените "
    "престъпления.");

// The setup of `base` with the card defaults and the data table a data
// method needs: the penguins for HypoGeniC, the state crime table with its
// own goal for data-to-paper.
inline Script::RunSetup setupWithData(const QString& base, QString* error)
{
    Script::RunSetup setup = setupOf(base, error, base == u"data-to-paper" ? stateCrimeGoal : defaultGoal);
    if (base == u"hypogenic")
        attachFixture(&setup, QStringLiteral("penguins.csv"), error);
    if (base == u"data-to-paper")
        attachFixture(&setup, QStringLiteral("statecrime.csv"), error);
    return setup;
}

// A plain host with a fixed random sequence: the given numbers first, then a
// small congruential generator from `seed`. Keeps ЛОГ lines.
class PlainHost : public Script::Host
{
public:
    explicit PlainHost(quint32 seed = 1) : m_state(seed ? seed : 1) {}

    double random() override
    {
        if (!randoms.isEmpty())
            return randoms.takeFirst();
        m_state = m_state * 1664525u + 1013904223u;
        return double(m_state >> 8) / double(1u << 24);
    }
    void log(int, const QString& text) override { logs.append(text); }

    QList<double> randoms;
    QStringList logs;

private:
    quint32 m_state;
};

// The outcome of code run over function libraries.
struct LibraryRun {
    bool ok = false;
    QString error; // the interpreter's or the library's message when not ok
    QHash<QString, Script::Value> globals;
    QStringList logs;

    Script::Value operator[](const QString& name) const { return globals.value(name); }
};

// Runs `main` on `host` with `libraries` (name and text, dependencies first).
inline LibraryRun runWithLibraries(const QList<QPair<QString, QString>>& libraries, const QString& main,
                                   PlainHost& host)
{
    LibraryRun out;
    std::vector<std::unique_ptr<Script::Program>> programs;
    for (const auto& entry : libraries)
        programs.push_back(Script::Parser::parse(entry.second, Script::Dialect::scientist()));
    const auto program = Script::Parser::parse(main, Script::Dialect::scientist());
    for (const Script::Diagnostic& d : program->diagnostics) {
        if (d.severity == Script::Diagnostic::Error) {
            out.error = d.toString();
            return out;
        }
    }
    Script::Interpreter interpreter(*program, host);
    for (size_t i = 0; i < programs.size(); ++i) {
        QString error;
        if (!interpreter.addLibrary(*programs[i], &error)) {
            out.error = libraries.at(qsizetype(i)).first + QStringLiteral(": ") + error;
            return out;
        }
    }
    const Script::RunResult result = interpreter.run();
    out.ok = result.ok;
    if (!result.ok)
        out.error = result.error.toString();
    out.globals = interpreter.globals();
    out.logs = host.logs;
    return out;
}

// Runs `code` (plain statements, no header) with the built-in function
// libraries `bases` and everything they include. Read results from the
// globals: callLibrary({"turniri"}, "р = ело_мач(1200; 1200; 1)")["р"].
inline LibraryRun callLibrary(const QStringList& bases, const QString& code, quint32 seed = 1,
                              const QList<double>& randoms = {})
{
    LibraryRun out;
    // Each library with its includes, each once, dependencies first.
    QList<QPair<QString, QString>> texts;
    QSet<QString> seen;
    for (const QString& base : bases) {
        Script::ScriptSnapshot snapshot;
        QString error;
        if (!library().snapshot(idOf(base), &snapshot, &error)) {
            out.error = error.isEmpty() ? base + QStringLiteral(": no such library") : error;
            return out;
        }
        QList<QPair<QString, QString>> chain = snapshot.includes;
        std::reverse(chain.begin(), chain.end());
        chain.append({snapshot.name, snapshot.text});
        for (const auto& entry : chain) {
            if (!seen.contains(entry.first)) {
                seen.insert(entry.first);
                texts.append(entry);
            }
        }
    }
    PlainHost host(seed);
    host.randoms = randoms;
    return runWithLibraries(texts, code, host);
}

// Runs `code` after the definitions of the built-in method `base`: its text
// up to its first top-level РОЛЯ line, where its work begins, with the
// libraries it includes. For the unit tests of a method's own functions; a
// host function the code reaches (ПОПИТАЙ) goes to `host`.
inline LibraryRun callMethodDefinitions(const QString& base, const QString& code, PlainHost& host)
{
    Script::ScriptSnapshot snapshot;
    QString error;
    if (!library().snapshot(idOf(base), &snapshot, &error)) {
        LibraryRun out;
        out.error = error.isEmpty() ? base + QStringLiteral(": no such method") : error;
        return out;
    }
    QList<QPair<QString, QString>> includes = snapshot.includes;
    std::reverse(includes.begin(), includes.end());
    static const QRegularExpression work(QStringLiteral("^РОЛЯ "), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch start = work.match(snapshot.text);
    if (!start.hasMatch()) {
        LibraryRun out;
        out.error = base + QStringLiteral(": no top-level РОЛЯ line");
        return out;
    }
    return runWithLibraries(includes, snapshot.text.left(start.capturedStart()) + code, host);
}

// ------------------------------------------------------------- literature

struct CorpusWork {
    const char* id;
    const char* title;
    int year;
    int cited;
    const char* abstract;
    const char* authors; // "Name@Institution; Name"
    const char* references; // "W…; W…" within the corpus
    const char* topic;
};

// Invented but realistic works on drought and heat tolerance in wheat, with
// citations among themselves so that graphs and citing lists are not empty.
inline const QList<CorpusWork>& corpus()
{
    static const QList<CorpusWork> works = {
        {"W4101000001", "Stay-green traits sustain grain filling of winter wheat under terminal drought", 2019, 184,
         "Delayed leaf senescence kept canopy photosynthesis active for twelve more days under terminal drought. "
         "Across 64 lines, stay-green duration explained 41 percent of the variation in grain weight.",
         "Maria Keller@University of Hohenheim; Ivan Petrov@Agricultural University Plovdiv", "", "stay-green"},
        {"W4101000002", "Root depth and water uptake from deep soil layers in drought-tolerant wheat", 2020, 97,
         "Soil-coring and isotope tracing in two seasons showed that tolerant cultivars took 30 percent of their water "
         "from below one metre during flowering, while sensitive cultivars took less than 10 percent.",
         "Liang Chen@China Agricultural University; Sofia Romero", "W4101000001", "roots"},
        {"W4101000003", "Pollen sterility caused by heat and drought at anthesis in bread wheat", 2018, 256,
         "Combined heat and drought during meiosis reduced pollen viability by half and grain number by 35 percent. "
         "Sensitivity peaked three to five days before anthesis.",
         "Ahmed Saleh@ICARDA; Rachel Moore@University of Nottingham", "", "anthesis"},
        {"W4101000004", "Stem water-soluble carbohydrates buffer yield loss under post-anthesis stress", 2021, 63,
         "Lines with high stem fructan content at anthesis lost 18 percent less yield under drought. Remobilisation "
         "efficiency, not storage alone, separated the best lines.",
         "Tomasz Nowak@Poznan University of Life Sciences; Elena Ivanova@Institute of Plant Genetic Resources",
         "W4101000001; W4101000003", "carbohydrates"},
        {"W4101000005", "Stomatal conductance and canopy temperature as field screens for drought tolerance", 2017, 311,
         "Canopy temperature depression measured at midday correlated with yield under drought (r = 0.62) across "
         "three environments and was heritable enough for early-generation selection.",
         "Jose Alvarez@CIMMYT; Hannah Schmidt", "", "phenotyping"},
        {"W4101000006", "Abscisic acid signalling in spikes during water deficit", 2022, 41,
         "Spike abscisic acid rose fourfold within two days of water deficit and was associated with floret abortion. "
         "Transgenic lines with reduced spike sensitivity kept more fertile florets.",
         "Yuki Tanaka@Kyoto University; Peter Novak", "W4101000003", "hormones"},
        {"W4101000007", "Genomic regions for yield stability under drought in a wheat diversity panel", 2023, 28,
         "A genome-wide association study of 412 accessions found eleven regions linked to yield stability; two "
         "overlapped with loci for root angle and one with a stay-green locus.",
         "Aisha Bello@Rothamsted Research; Georgi Dimitrov@Agricultural Academy Sofia",
         "W4101000001; W4101000002; W4101000005", "genomics"},
        {"W4101000008", "Soil microbial partners improve wheat water relations under drought", 2021, 54,
         "Inoculation with drought-adapted rhizobacteria raised leaf relative water content by 9 percent and yield by "
         "12 percent in two of three field trials; the effect vanished under irrigation.",
         "Laura Bianchi@University of Milan; Omar Haddad", "W4101000002", "microbiome"},
        {"W4101000009", "Osmotic adjustment and its cost in wheat under repeated drought", 2016, 142,
         "Osmotic adjustment maintained turgor at moderate stress but carried a yield cost in wet years; lines with "
         "inducible rather than constitutive adjustment performed best overall.",
         "Daniel Cohen@Volcani Center; Nina Popova", "", "physiology"},
        {"W4101000010", "Crop models of flowering-time shifts as an adaptation to drought", 2024, 12,
         "Simulations over 30 years of weather showed that flowering five days earlier avoided most terminal drought "
         "but cost 4 percent yield in favourable years.",
         "Samuel Okoro@Wageningen University; Kristina Georgieva@Sofia University",
         "W4101000001; W4101000003; W4101000005", "modelling"},
        {"W4101000011", "Leaf wax load and transpiration efficiency in durum and bread wheat", 2020, 36,
         "Glaucous lines had 15 percent higher transpiration efficiency and cooler canopies; the benefit was largest "
         "under high vapour pressure deficit.",
         "Fatima Zahra@INRA Morocco; Michael Brown", "W4101000005", "phenotyping"},
        {"W4101000012", "Field trial designs for testing drought tolerance across seasons", 2015, 88,
         "Rain-out shelters and managed irrigation gave repeatable drought timings; we recommend at least two seasons "
         "and four replicates to detect a 10 percent yield difference.",
         "Peter Jansen@Aarhus University; Vesela Todorova@Field Crops Institute Chirpan", "", "methods"},
    };
    return works;
}

// Works far from the corpus's topic, well cited and recent, that a search
// hands out when the index is asked to be noisy (Literature::offTopic).
inline const QList<CorpusWork>& offTopicWorks()
{
    static const QList<CorpusWork> works = {
        {"W4102000001", "Deep convolutional networks for pedestrian detection in urban traffic scenes", 2021, 2480,
         "A two-stage detector trained on 90,000 annotated street images found pedestrians at 94 percent recall in "
         "night-time scenes, twelve points above the previous best.",
         "Kevin Liu@Stanford University; Anna Weber", "", "computer vision"},
        {"W4102000002", "Monetary policy transmission in small open economies with currency boards", 2020, 1730,
         "Panel data from nine currency-board economies show that foreign rate shocks pass through to lending rates "
         "within two quarters, faster than under floating regimes.",
         "Martin Schulz@Bundesbank; Petar Kolev", "", "macroeconomics"},
        {"W4102000003", "Hotel pricing and tourist flows on the Adriatic coast", 2022, 960,
         "Daily prices of 1,200 hotels over four seasons respond to booking pace more than to competitors' prices; "
         "late-season discounts raised occupancy by 7 percent.",
         "Ivana Horvat@University of Zagreb; Luca Ferri", "", "tourism"},
    };
    return works;
}

inline bool isOffTopic(const QString& id)
{
    for (const CorpusWork& w : offTopicWorks())
        if (id == QString::fromUtf8(w.id))
            return true;
    return false;
}

inline QJsonObject invertedIndex(const QString& text)
{
    QJsonObject index;
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    for (int i = 0; i < words.size(); ++i) {
        QJsonArray at = index.value(words.at(i)).toArray();
        at.append(i);
        index.insert(words.at(i), at);
    }
    return index;
}

// One work as the index sends it.
inline QJsonObject workJson(const CorpusWork& w)
{
    QJsonArray authorships;
    for (const QString& entry : QString::fromUtf8(w.authors).split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = entry.trimmed().split(u'@');
        QJsonObject authorship{{"author", QJsonObject{{"display_name", parts.at(0)}}}};
        if (parts.size() > 1)
            authorship.insert("institutions", QJsonArray{QJsonObject{{"display_name", parts.at(1)}}});
        authorships.append(authorship);
    }
    QJsonArray references;
    for (const QString& id : QString::fromUtf8(w.references).split(u';', Qt::SkipEmptyParts))
        references.append(QStringLiteral("https://openalex.org/") + id.trimmed());
    const QString id = QString::fromUtf8(w.id);
    return QJsonObject{
        {"id", QStringLiteral("https://openalex.org/") + id},
        {"doi", QStringLiteral("https://doi.org/10.5555/") + id.toLower()},
        {"display_name", QString::fromUtf8(w.title)},
        {"publication_year", w.year},
        {"cited_by_count", w.cited},
        {"abstract_inverted_index", invertedIndex(QString::fromUtf8(w.abstract))},
        {"primary_topic",
         QJsonObject{{"display_name", QStringLiteral("Wheat drought tolerance: ") + QString::fromUtf8(w.topic)},
                     {"subfield", QJsonObject{{"display_name", "Plant Science"}}},
                     {"field", QJsonObject{{"display_name", "Agricultural and Biological Sciences"}}},
                     {"domain", QJsonObject{{"display_name", "Life Sciences"}}}}},
        {"referenced_works", references},
        {"related_works", QJsonArray{}},
        {"is_retracted", false},
        {"authorships", authorships},
        {"open_access", QJsonObject{{"is_oa", w.year % 2 == 0}}},
    };
}

// A loopback literature index over corpus(): searches give the first
// per-page works (rotated by the query, so different queries see different
// leaders), "openalex:" batches give the named works, "cites:" filters give
// the works that cite one, /works/<id> one work or 404, /topics two topics.
// With offTopic set, every search leads with one of offTopicWorks().
class Literature
{
public:
    Literature()
    {
        m_server.setHandler([this](const LoopbackServer::Request& request) { return answer(request); });
    }

    QString baseUrl() const { return m_server.baseUrl(); }
    int requestCount() const { return m_server.requestCount(); }
    QList<LoopbackServer::Request> requests() const { return m_server.requests(); }
    // Searches answer with nothing found (a method must cope with it).
    std::atomic<bool> empty{false};
    // Every search answers with one off-topic work first.
    std::atomic<bool> offTopic{false};
    // Searches whose query holds this text find nothing; empty for none.
    void setBarren(const QString& text)
    {
        QMutexLocker lock(&m_mutex);
        m_barren = text;
    }

private:
    static LoopbackServer::Reply json(const QJsonObject& object, int status = 200)
    {
        LoopbackServer::Reply reply;
        reply.status = status;
        reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
        return reply;
    }

    static QJsonObject page(const QJsonArray& results)
    {
        return QJsonObject{{"meta", QJsonObject{{"count", results.size()}}}, {"results", results}};
    }

    LoopbackServer::Reply answer(const LoopbackServer::Request& request) const
    {
        const QList<CorpusWork>& works = corpus();
        if (request.path.startsWith(QStringLiteral("/works/"))) {
            const QString id = request.path.mid(7);
            for (const CorpusWork& w : works + offTopicWorks())
                if (id == QString::fromUtf8(w.id))
                    return json(workJson(w));
            return json(QJsonObject{{"error", "not found"}}, 404);
        }
        if (request.path == u"/topics") {
            QJsonArray topics;
            for (const char* name : {"Wheat drought tolerance", "Crop water use efficiency"})
                topics.append(QJsonObject{{"id", QStringLiteral("https://openalex.org/T10%1").arg(topics.size())},
                                          {"display_name", name},
                                          {"subfield", QJsonObject{{"display_name", "Plant Science"}}},
                                          {"field", QJsonObject{{"display_name", "Agricultural and Biological Sciences"}}},
                                          {"domain", QJsonObject{{"display_name", "Life Sciences"}}},
                                          {"works_count", 12000 + 1000 * topics.size()}});
            return json(page(topics));
        }
        if (request.path != u"/works")
            return json(QJsonObject{{"error", "no such path"}}, 404);

        const QString filter = request.queryValue(QStringLiteral("filter"));
        const int perPage = qBound(1, request.queryValue(QStringLiteral("per-page")).toInt(), 200);
        QJsonArray results;
        static const QRegularExpression batch(QStringLiteral("openalex:([^,]*)"));
        static const QRegularExpression cites(QStringLiteral("cites:([^,]*)"));
        if (const auto m = batch.match(filter); m.hasMatch()) {
            const QStringList ids = m.captured(1).split(u'|');
            for (const CorpusWork& w : works + offTopicWorks())
                if (ids.contains(QString::fromUtf8(w.id)))
                    results.append(workJson(w));
            return json(page(results));
        }
        if (const auto m = cites.match(filter); m.hasMatch()) {
            for (const CorpusWork& w : works)
                if (QString::fromUtf8(w.references).contains(m.captured(1)) && results.size() < perPage)
                    results.append(workJson(w));
            return json(page(results));
        }
        const QString query = request.queryValue(QStringLiteral("search"));
        {
            QMutexLocker lock(&m_mutex);
            if (empty || (!m_barren.isEmpty() && query.contains(m_barren)))
                return json(page(results));
        }
        // A fixed spread of the query, not qHash: its seed changes per process.
        uint spread = 0;
        for (const QChar c : query)
            spread = spread * 31u + c.unicode();
        const int start = int(spread % uint(works.size()));
        if (offTopic)
            results.append(workJson(offTopicWorks().at(int(spread % uint(offTopicWorks().size())))));
        for (int i = 0; i < works.size() && results.size() < perPage; ++i)
            results.append(workJson(works.at((start + i) % works.size())));
        return json(page(results));
    }

    mutable QMutex m_mutex;
    QString m_barren;
    LoopbackServer m_server;
};

// ------------------------------------------------------------------ model

// One question to the loopback model.
struct ModelQuestion {
    int index = 0; // 0-based, in arrival order
    QString system;
    QString prompt;
    QJsonObject schema;
};

// A script field's name as the reply schema spells it.
inline QString latin(const char* name)
{
    return Script::Bridge::latinName(QString::fromUtf8(name));
}

// Whether the question's schema asks for the script field `field`.
inline bool asks(const ModelQuestion& q, const char* field)
{
    return q.schema.value(QStringLiteral("properties")).toObject().contains(latin(field));
}

// A loopback Messages API. The responder writes the JSON object of each
// reply; without one, or when it returns an empty object, the sample mode's
// reply for the schema is sent.
class ModelServer
{
public:
    using Responder = std::function<QJsonObject(const ModelQuestion&)>;

    ModelServer()
    {
        m_server.setHandler([this](const LoopbackServer::Request& request) { return answer(request); });
    }

    QString baseUrl() const { return m_server.baseUrl(); }
    int requestCount() const { return m_server.requestCount(); }
    void setResponder(Responder responder)
    {
        QMutexLocker lock(&m_mutex);
        m_responder = std::move(responder);
    }
    QList<ModelQuestion> questions() const
    {
        QMutexLocker lock(&m_mutex);
        return m_questions;
    }

    // A Messages API reply whose one text block is `object` as JSON.
    static QByteArray reply(const QJsonObject& object)
    {
        const QJsonObject body{
            {"type", "message"},
            {"content", QJsonArray{QJsonObject{
                            {"type", "text"},
                            {"text", QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact))}}}},
            {"stop_reason", "end_turn"},
            {"usage", QJsonObject{{"input_tokens", 120}, {"output_tokens", 80}}}};
        return QJsonDocument(body).toJson(QJsonDocument::Compact);
    }

    // The sample reply for the question with every code field (a string the
    // schema marks as code) taken from `code`, called once per field.
    static QJsonObject sampleWithCode(const ModelQuestion& question, const std::function<QString()>& code)
    {
        const QJsonValue sample = LlmClient::fakeValue(question.schema, 0, question.prompt);
        return withCode(question.schema, sample, code).toObject();
    }

    // True when the schema asks for code somewhere.
    static bool asksForCode(const QJsonObject& schema)
    {
        if (isCode(schema))
            return true;
        const QJsonObject properties = schema.value("properties").toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            if (asksForCode(it.value().toObject()))
                return true;
        return schema.contains("items") && asksForCode(schema.value("items").toObject());
    }

private:
    static bool isCode(const QJsonObject& schema)
    {
        return schema.value("type").toString() == u"string"
            && schema.value("description").toString().startsWith(QStringLiteral("Код на DE Diruve"));
    }

    static QJsonValue withCode(const QJsonObject& schema, const QJsonValue& value, const std::function<QString()>& code)
    {
        if (isCode(schema))
            return code();
        if (value.isObject()) {
            QJsonObject object = value.toObject();
            const QJsonObject properties = schema.value("properties").toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
                it.value() = withCode(properties.value(it.key()).toObject(), it.value(), code);
            return object;
        }
        if (value.isArray()) {
            QJsonArray array = value.toArray();
            const QJsonObject items = schema.value("items").toObject();
            for (qsizetype i = 0; i < array.size(); ++i)
                array[i] = withCode(items, array.at(i), code);
            return array;
        }
        return value;
    }

    LoopbackServer::Reply answer(const LoopbackServer::Request& request)
    {
        const QJsonObject body = request.json().object();
        ModelQuestion question;
        question.system = body.value("system").toString();
        question.prompt = body.value("messages").toArray().at(0).toObject().value("content").toString();
        question.schema =
            body.value("output_config").toObject().value("format").toObject().value("schema").toObject();
        Responder responder;
        {
            QMutexLocker lock(&m_mutex);
            question.index = int(m_questions.size());
            m_questions.append(question);
            responder = m_responder;
        }
        QJsonObject object = responder ? responder(question) : QJsonObject();
        if (object.isEmpty())
            object = LlmClient::fakeValue(question.schema, 0, question.prompt).toObject();
        LoopbackServer::Reply out;
        out.body = reply(object);
        return out;
    }

    mutable QMutex m_mutex;
    Responder m_responder;
    QList<ModelQuestion> m_questions;
    LoopbackServer m_server;
};

// The OpenAlex work ids a text names.
inline QSet<QString> workIds(const QString& text)
{
    static const QRegularExpression id(QStringLiteral("\\bW\\d{6,}\\b"));
    QSet<QString> out;
    for (auto it = id.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured());
    return out;
}

// Whether a reply value is free text the model writes for the scientist: a
// string that is no choice, no code or program and no query or English text
// for the index.
inline bool isFreeText(const QJsonObject& schema, const QJsonValue& value)
{
    const QString description = schema.value(QStringLiteral("description")).toString();
    return value.isString() && !schema.contains(QStringLiteral("enum"))
        && !description.startsWith(SampleReplies::codeDescription)
        && !description.startsWith(SampleReplies::programDescription) && !description.contains(u"OpenAlex")
        && !description.contains(u"заявка") && !description.contains(u"английски");
}

// A reply whose free texts end with a citation.
inline QJsonValue citingFreeTexts(const QJsonObject& schema, const QJsonValue& value, const QString& citation)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& item : value.toArray())
            out.append(citingFreeTexts(schema.value(QStringLiteral("items")).toObject(), item, citation));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out = value.toObject();
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it)
            out.insert(it.key(), citingFreeTexts(it.value().toObject(), out.value(it.key()), citation));
        return out;
    }
    if (isFreeText(schema, value))
        return value.toString() + citation;
    return value;
}

// --------------------------------------------------------------- services

// The run's real services, with every model request and literature call
// counted. A model request is a ПОПИТАЙ call or a further try of one (the
// request gate); `stopAtRequest` makes the n-th request (1-based) stop the
// run instead of being sent.
class CountingServices : public Script::Services
{
public:
    explicit CountingServices(ScriptServices::Config config) : m_inner(std::move(config))
    {
        installGate();
    }

    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* result) override
    {
        const bool model = name == u"ПОПИТАЙ";
        if (model)
            admit();
        else if (isLiterature(name))
            m_literatureCalls.fetch_add(1);
        return m_inner.call(name, args, result);
    }
    void setRole(const QString& role) override { m_inner.setRole(role); }
    QVariantMap usage() const override { return m_inner.usage(); }
    QVariantMap takeCallCost() override { return m_inner.takeCallCost(); }
    void cancel() override { m_inner.cancel(); }
    void setRequestGate(std::function<void()> gate) override
    {
        QMutexLocker lock(&m_mutex);
        m_outerGate = std::move(gate);
    }

    int modelRequests() const { return m_requests.load(); }
    int literatureCalls() const { return m_literatureCalls.load(); }

    // Called once, on the calling thread, when request `stopAtRequest` comes.
    std::function<void()> onStop;
    std::atomic<int> stopAtRequest{0};

    static bool isLiterature(const QString& name)
    {
        static const QStringList names{QStringLiteral("ТЪРСИ"), QStringLiteral("ТРУД"), QStringLiteral("ТРУДОВЕ"),
                                       QStringLiteral("ЦИТИРАЩИ"), QStringLiteral("ТЕМИ")};
        return names.contains(name);
    }

private:
    // Counts one request; the one to stop at ends the run instead.
    void admit()
    {
        const int n = m_requests.fetch_add(1) + 1;
        const int at = stopAtRequest.load();
        if (at > 0 && n >= at) {
            m_requests.fetch_sub(1);
            std::function<void()> stop;
            {
                QMutexLocker lock(&m_mutex);
                if (!m_stopped) {
                    m_stopped = true;
                    stop = onStop;
                }
            }
            if (stop)
                stop();
            throw Script::Cancelled();
        }
    }

    void installGate()
    {
        m_inner.setRequestGate([this] {
            std::function<void()> outer;
            {
                QMutexLocker lock(&m_mutex);
                outer = m_outerGate;
            }
            if (outer)
                outer();
            admit();
        });
    }

    ScriptServices m_inner;
    mutable QMutex m_mutex;
    std::function<void()> m_outerGate;
    std::atomic<int> m_requests{0};
    std::atomic<int> m_literatureCalls{0};
    bool m_stopped = false;
};

// ------------------------------------------------------------ environment

// Everything outside a run for one test: a temporary home, the literature
// index, the model (the sample mode, or a loopback server whose replies the
// test writes) and waits that return at once.
class Environment
{
public:
    enum class Model { Sample, Loopback };

    explicit Environment(Model model = Model::Sample)
    {
        home.setEnv("QX_BASE_OPENALEX", literature.baseUrl().toUtf8());
        home.unsetEnv("QX_LLM_DUMP");
        if (model == Model::Sample) {
            home.setEnv("QX_FAKE_LLM", "1");
        } else {
            server = std::make_unique<ModelServer>();
            home.unsetEnv("QX_FAKE_LLM");
            home.setEnv("QX_BASE_CLAUDE", server->baseUrl().toUtf8());
        }
        RunPause::setHook([](int) {});
        LlmClient::resetFakeCounters();
    }
    ~Environment() { RunPause::setHook({}); }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    std::shared_ptr<CountingServices> services() const
    {
        return std::make_shared<CountingServices>(ScriptServices::Config{
            QStringLiteral("claude"), QStringLiteral("claude-test"), QStringLiteral("test-key-0000"), QString(),
            QString()});
    }

    // A journal file in the temporary home.
    QString journalPath(const QString& name = QStringLiteral("run.journal")) const { return home.filePath(name); }

    TempHome home;
    Literature literature;
    std::unique_ptr<ModelServer> server; // null in the sample mode
};

// -------------------------------------------------------------------- run

// A method run with its events collected on the emitting threads.
struct Run {
    Run(Script::RunSetup setup, std::shared_ptr<CountingServices> counting)
        : services(std::move(counting)), runner(std::move(setup), services)
    {
        QObject::connect(&runner, &Script::MethodRunner::event, &runner,
                         [this](const QVariantMap& e) { log.append(e); }, Qt::DirectConnection);
        services->onStop = [this] { runner.requestStop(); };
    }
    ~Run()
    {
        runner.requestStop();
        runner.wait();
        services->onStop = {};
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Stops the run when model request `n` (1-based) would be sent.
    void stopAtRequest(int n) { services->stopAtRequest = n; }

    // Starts and waits for the end; false when the run did not end in time.
    bool finish(int timeoutMs = 120000)
    {
        runner.start();
        return runner.wait(timeoutMs);
    }

    bool finished() const { return !log.ofType(QStringLiteral("finished")).isEmpty(); }
    bool stopped() const
    {
        for (const QVariantMap& e : log.ofType(QStringLiteral("status")))
            if (e.value(QStringLiteral("state")).toString() == u"stopped")
                return true;
        return false;
    }
    // The texts of the error events with their lines, or empty.
    QString errors() const
    {
        QStringList out;
        for (const QVariantMap& e : log.ofType(QStringLiteral("error")))
            out.append(QStringLiteral("line %1: %2")
                           .arg(e.value(QStringLiteral("line")).toInt())
                           .arg(e.value(QStringLiteral("text")).toString()));
        return out.join(u'\n');
    }
    QStringList types() const
    {
        QStringList out;
        for (const QVariantMap& e : log.all())
            out.append(e.value(QStringLiteral("type")).toString());
        return out;
    }
    // The values of `key` in the events of `type`, as texts.
    QStringList texts(const QString& type, const QString& key = QStringLiteral("text")) const
    {
        QStringList out;
        for (const QVariantMap& e : log.ofType(type))
            out.append(e.value(key).toString());
        return out;
    }
    // Every event as one line of its fields, for reading a run by eye and
    // for failure messages.
    QString transcript() const
    {
        QStringList lines;
        for (const QVariantMap& e : log.all()) {
            QStringList fields;
            for (auto it = e.cbegin(); it != e.cend(); ++it) {
                if (it.key() == u"type")
                    continue;
                const QVariant& v = it.value();
                const QString shown = v.canConvert<QString>() && v.typeId() != QMetaType::QVariantList
                        && v.typeId() != QMetaType::QVariantMap
                    ? v.toString()
                    : QString::fromUtf8(QJsonDocument::fromVariant(v).toJson(QJsonDocument::Compact));
                fields.append(it.key() + u'=' + shown);
            }
            lines.append(e.value(QStringLiteral("type")).toString() + u' ' + fields.join(QStringLiteral(" | ")));
        }
        return lines.join(u'\n');
    }

    std::shared_ptr<CountingServices> services;
    EventLog log; // declared before the runner: it outlives the runner's last events
    Script::MethodRunner runner;
};

} // namespace BuiltinRunKit
