// The literature, reasoning and program-search methods against awkward
// replies: every search of the index leads with a work from another field,
// the model's free texts cite a work of the prompt next to one no search
// returned, it points at the same work again when it should not, and the
// programs it writes for the scheduling task only reword the starting rule.
// Every method still ends in review, and its documents hold up: no invented
// id anywhere the run shows, no off-topic work in a document, every work the
// text cites in its reference list and every listed work one the model
// pointed at or cited; a program search that found nothing better says so
// and counts its programs by behaviour. Also the citation and reference
// helpers of the candidates library, worked through by hand.

#include "BuiltinRunKit.h"
#include "DocumentChecks.h"
#include "script/runtime/ReplySchema.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

using namespace BuiltinRunKit;

namespace {

// An id no search returns.
const QString inventedWork = QStringLiteral("W4999999999");

// The corpus or off-topic work a text names by id or title, or empty.
QString workIn(const QString& text, const QList<CorpusWork>& works)
{
    for (const CorpusWork& w : works)
        if (text.contains(QString::fromUtf8(w.id)) || text.contains(QString::fromUtf8(w.title)))
            return QString::fromUtf8(w.id);
    return QString();
}

// What a prompt shows of the literature: its numbered list of works, and the
// works it names.
struct PromptWorks {
    QMap<int, QString> numbered; // number of the line → the work's id
    QString firstOnTopic;        // the corpus work named first, or empty
    bool onlyOffTopic = false;   // names an off-topic work and no corpus work

    bool offTopicAt(int n) const { return isOffTopic(numbered.value(n)); }
    QList<int> onTopicNumbers() const
    {
        QList<int> out;
        for (auto it = numbered.cbegin(); it != numbered.cend(); ++it)
            if (!isOffTopic(it.value()))
                out.append(it.key());
        return out;
    }
};

PromptWorks readPrompt(const QString& prompt)
{
    PromptWorks out;
    // A listed work as the methods number it: „3. [W…] Title (year, …)“.
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+)\\. \\[(W\\d+)\\]"),
                                         QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(prompt); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!out.numbered.contains(m.captured(1).toInt()))
            out.numbered.insert(m.captured(1).toInt(), m.captured(2));
    }
    qsizetype first = -1;
    for (const CorpusWork& w : corpus()) {
        for (const char* text : {w.id, w.title}) {
            const qsizetype at = prompt.indexOf(QString::fromUtf8(text));
            if (at >= 0 && (first < 0 || at < first)) {
                first = at;
                out.firstOnTopic = QString::fromUtf8(w.id);
            }
        }
    }
    out.onlyOffTopic = out.firstOnTopic.isEmpty() && !workIn(prompt, offTopicWorks()).isEmpty();
    return out;
}

// The lower and upper bound of a description such as „оценка: от 1 до 10“.
std::optional<std::pair<int, int>> scoreRange(const QString& description)
{
    static const QRegularExpression range(QStringLiteral("от (\\d+) до (\\d+)"));
    const QRegularExpressionMatch m = range.match(description);
    if (!description.contains(u"оценка") || !m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1).toInt(), m.captured(2).toInt());
}

// Versions of the starting rule (latest finish first) that differ only in
// text: each orders the activities exactly as the rule does.
const QStringList& rewordedStart()
{
    static const QStringList rules = {
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  # Първо дейността с най-ранен краен срок.\n  ВЪРНИ -д.късно\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ 0 - д.късно\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  срок = д.късно\n  ВЪРНИ -срок\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ 1000 - д.късно\nКРАЙ"),
        QStringLiteral("ФУНКЦИЯ приоритет(д; задача)\n  ВЪРНИ -2 * д.късно\nКРАЙ"),
    };
    return rules;
}

// The awkward model. It answers as the sample mode does, but as a model
// that reads the prompt: it never points at an off-topic work (it points at
// the first work on the topic instead, so the same number may come twice),
// rates the works it points at well and a prompt about an off-topic work
// only low, says such a work is not on the goal, cites in every free text
// the first work of the prompt together with an invented one, and writes
// programs that reword the starting rule. It notes which works it pointed
// at or cited: the works the method may list.
class AwkwardModel
{
public:
    QJsonObject reply(const ModelQuestion& question)
    {
        if (ModelServer::asksForCode(question.schema))
            return ModelServer::sampleWithCode(question, [this] {
                return rewordedStart().at(m_programs.fetch_add(1) % rewordedStart().size());
            });
        const PromptWorks works = readPrompt(question.prompt);
        const QString citation = works.firstOnTopic.isEmpty()
            ? QStringLiteral(" [%1].").arg(inventedWork)
            : QStringLiteral(" [%1; %2].").arg(works.firstOnTopic, inventedWork);
        if (!works.firstOnTopic.isEmpty())
            endorse(works.firstOnTopic);
        const QJsonValue sample = LlmClient::fakeValue(question.schema, 0, question.prompt);
        return change(question.schema, sample, works, citation).toObject();
    }

    QSet<QString> endorsed() const
    {
        QMutexLocker lock(&m_mutex);
        return m_endorsed;
    }

private:
    QJsonValue change(const QJsonObject& schema, const QJsonValue& value, const PromptWorks& works,
                      const QString& citation)
    {
        const QString type = schema.value(QStringLiteral("type")).toString();
        const QString description = schema.value(QStringLiteral("description")).toString();
        if (value.isArray()) {
            // An item that would point at an off-topic work is left out.
            QJsonArray out;
            const QJsonObject items = schema.value(QStringLiteral("items")).toObject();
            for (const QJsonValue& item : value.toArray()) {
                const QJsonValue changed = change(items, item, works, citation);
                if (!pointsOffTopic(items, changed, works))
                    out.append(changed);
            }
            return out;
        }
        if (value.isObject()) {
            QJsonObject out = value.toObject();
            const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
            for (auto it = properties.begin(); it != properties.end(); ++it)
                out.insert(it.key(), change(it.value().toObject(), out.value(it.key()), works, citation));
            return out;
        }
        if (isWorkNumber(schema) && works.numbered.contains(value.toInt())) {
            int n = value.toInt();
            if (works.offTopicAt(n))
                n = works.onTopicNumbers().value(0, 0);
            if (n > 0)
                endorse(works.numbered.value(n));
            return n;
        }
        if (const auto range = scoreRange(description); range && (type == u"integer" || type == u"number"))
            return works.onlyOffTopic ? range->first : qMax(range->first, range->second - 2);
        if (type == u"boolean" && (description.contains(u"по целта") || description.contains(u"по темата")))
            return !works.onlyOffTopic;
        if (isFreeText(schema, value))
            return value.toString() + citation;
        return value;
    }

    static bool isWorkNumber(const QJsonObject& schema)
    {
        return schema.value(QStringLiteral("type")).toString() == u"integer"
            && schema.value(QStringLiteral("description")).toString().contains(u"номер");
    }

    // Whether a list item is, or holds, the number of an off-topic work.
    static bool pointsOffTopic(const QJsonObject& schema, const QJsonValue& item, const PromptWorks& works)
    {
        // A number that had to become 0 had no work on the topic to go to.
        if (isWorkNumber(schema))
            return item.toInt() == 0 || works.offTopicAt(item.toInt());
        const QJsonObject properties = schema.value(QStringLiteral("properties")).toObject();
        for (auto it = properties.begin(); it != properties.end(); ++it) {
            const int n = item.toObject().value(it.key()).toInt();
            if (isWorkNumber(it.value().toObject()) && (n == 0 || works.offTopicAt(n)))
                return true;
        }
        return false;
    }

    void endorse(const QString& id)
    {
        QMutexLocker lock(&m_mutex);
        m_endorsed.insert(id);
    }

    mutable QMutex m_mutex;
    QSet<QString> m_endorsed;
    std::atomic<int> m_programs{0};
};

// A document split at its reference list: the section whose heading begins
// with „## Литература“, up to the next „## “ heading.
struct Sections {
    QString body;
    QString references;
    bool hasReferences = false;
};

Sections split(const QString& document)
{
    Sections out;
    bool inReferences = false;
    for (const QString& line : document.split(u'\n')) {
        if (line.startsWith(QStringLiteral("## ")))
            inReferences = line.startsWith(QStringLiteral("## Литература"));
        if (line.startsWith(QStringLiteral("## Литература")))
            out.hasReferences = true;
        (inReferences ? out.references : out.body) += line + u'\n';
    }
    return out;
}

// A table cell the run shows as a raw truth value („ИСТИНА“, „ЛЪЖА“) where
// the texts say „да“ and „не“; empty when there is none.
QString rawTruthValue(const Run& run)
{
    for (const QVariantMap& detail : run.log.ofType(QStringLiteral("detail")))
        for (const QVariant& section : detail.value(QStringLiteral("sections")).toList())
            for (const QVariant& row : section.toMap().value(QStringLiteral("table")).toMap().value(QStringLiteral("rows")).toList())
                for (const QVariant& cell : row.toList())
                    if (cell.toString() == u"ИСТИНА" || cell.toString() == u"ЛЪЖА")
                        return detail.value(QStringLiteral("node")).toString() + QStringLiteral(": ")
                            + QStringList(row.toStringList()).join(QStringLiteral(" | "));
    return QString();
}

// A run of `base` with `parameters` against the awkward model, to its end.
std::unique_ptr<Run> runAgainst(Environment& env, AwkwardModel& model, const QString& base,
                                const QVariantMap& parameters)
{
    env.server->setResponder([&model](const ModelQuestion& q) { return model.reply(q); });
    Script::RunSetup setup = setupOf(base);
    setParameters(&setup, parameters);
    auto run = std::make_unique<Run>(setup, env.services());
    run->finish();
    return run;
}

// Empty when the run ended in review within its cap, with no error and
// with every detail table in words; otherwise what went wrong.
QString endedWell(const Run& run, const QString& base)
{
    if (!run.finished())
        return QStringLiteral("not finished: ") + run.errors() + u'\n' + run.transcript().right(3000);
    if (!run.errors().isEmpty())
        return run.errors();
    if (run.services->modelRequests() > requestCapOf(base))
        return QStringLiteral("%1 model requests").arg(run.services->modelRequests());
    return rawTruthValue(run);
}

} // namespace

class TestAwkwardRunsB : public QObject
{
    Q_OBJECT

private slots:
    void citationHelpers_data();
    void citationHelpers();
    void literatureMethodsListOnlyJudgedWorks_data();
    void literatureMethodsListOnlyJudgedWorks();
    void searchWithoutGainSaysSo_data();
    void searchWithoutGainSaysSo();
    void paperQaAnswerIsCompleteOnlyWithACitedWork_data();
    void paperQaAnswerIsCompleteOnlyWithACitedWork();
    void sciMonNamesEveryWorkItLists();
    void noveltyAgainstNothingIsUnchecked_data();
    void noveltyAgainstNothingIsUnchecked();
};

// Each row runs a few statements over the candidates library and compares
// the text of р with a value worked out by hand: citations, references,
// sentences and titles.
void TestAwkwardRunsB::citationHelpers_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expected");

    const QString works = QStringLiteral("т = [{ИД: „W11“; ЗАГЛАВИЕ: „Корени“; ГОДИНА: 2020; АВТОРИ: [„A. Petrov (Plovdiv)“]; "
                                         "ВРЪЗКА: „https://doi.org/1“}; {ИД: „W22“; ЗАГЛАВИЕ: „Листа?“}]\n");
    QTest::newRow("unknown id leaves a bracket that has a known one")
        << works + "р = само_намерени(„Расте [W11; W99] бързо.“; т)" << "Расте [W11] бързо.";
    QTest::newRow("bracket of unknown ids goes with its space")
        << works + "р = само_намерени(„Расте [W98, W99].“; т)" << "Расте.";
    QTest::newRow("bracket of unknown ids becomes a note when asked")
        << works + "р = само_намерени(„Расте [W99].“; т; „[без източник]“)" << "Расте [без източник].";
    QTest::newRow("brackets without ids stay")
        << works + "р = само_намерени(„Интервал [0; 1] и [бележка] и [W22, стр. 3].“; т)"
        << "Интервал [0; 1] и [бележка] и [W22, стр. 3].";
    QTest::newRow("allowed works as ids, repeated id once")
        << "р = само_намерени(„А [W5; W5; W6].“; [„W5“])" << "А [W5].";
    QTest::newRow("a whole reply: lists and records")
        << works + "р = само_намерени({а: „x [W99]“; б: [„y [W11]“; 3]; в: ИСТИНА}; т)"
        << "{а: x; б: [y [W11]; 3]; в: ИСТИНА}";
    QTest::newRow("cited works in order of first citation, each once")
        << works + "с = цитирани_трудове(„[W22] и [W99; W11], пак [W22]“; т)\nр = с[1].ИД & с[2].ИД & ДЪЛЖИНА(с)"
        << "W22W112";
    QTest::newRow("reference lines")
        << works + "р = литература_текст(т)"
        << "- [W11] A. Petrov (2020). Корени. https://doi.org/1\n- [W22] Листа?";
    QTest::newRow("more than three authors")
        << "р = литература_текст([{ИД: „W1“; ЗАГЛАВИЕ: „Т“; АВТОРИ: [„A“; „B“; „C“; „D“]}])"
        << "- [W1] A, B, C и др. Т.";
    QTest::newRow("no references") << "р = литература_текст([])" << "(няма)";
    QTest::newRow("a sentence gets one full stop")
        << "р = [изречение(„Идва от корените“); изречение(„Идва от корените.  “); изречение(„Защо?“); изречение(„“)]"
        << "[Идва от корените.; Идва от корените.; Защо?; ]";
    QTest::newRow("a heading loses its full stops")
        << "р = [без_точка(„Корени и вода.“); без_точка(„Корени и вода. “ & НОВ_РЕД); без_точка(„Защо?“); без_точка(„Т. нар. ефект“)]"
        << "[Корени и вода; Корени и вода; Защо?; Т. нар. ефект]";
    QTest::newRow("a short title is the first sentence, without bold")
        << "р = кратко_заглавие(„**Дълбоките корени** пазят добива.“ & НОВ_РЕД & „Второто изречение е обосновката.“)"
        << "Дълбоките корени пазят добива";
    // A long first sentence keeps its leading whole parts that fit in 90
    // characters, or stays whole: a cut mid-phrase would say something else.
    QTest::newRow("a long sentence without a boundary in reach stays whole")
        << "р = кратко_заглавие(„" + QString(QStringLiteral("дума ")).repeated(29) + "край, а после.“)"
        << QString(QStringLiteral("дума ")).repeated(29) + "край, а после";
    QTest::newRow("a long sentence ends at its comma, without an ellipsis")
        << "р = кратко_заглавие(„" + QString(QStringLiteral("дума ")).repeated(16) + "дума, " + QString(QStringLiteral("дума ")).repeated(10) + "“)"
        << QString(QStringLiteral("дума ")).repeated(17).trimmed();
    QTest::newRow("the parts before a dash and a comma that fit")
        << QStringLiteral("р = кратко_заглавие(„Ранното цъфтене избягва засушаването при сортовете от юга – но цената е "
                          "по-нисък добив в благоприятни години, когато водата стига.“)")
        << "Ранното цъфтене избягва засушаването при сортовете от юга";
    QTest::newRow("parts up to a comma after a dash")
        << QStringLiteral("р = кратко_заглавие(„Ранното цъфтене избягва засушаването – но цената е по-нисък добив в "
                          "благоприятните години, когато водата стига до края на наливането.“)")
        << "Ранното цъфтене избягва засушаването – но цената е по-нисък добив в благоприятните години";
    QTest::newRow("a part in parentheses is left out")
        << QStringLiteral("р = кратко_заглавие(„Дълбоките корени черпят вода под един метър по време на цъфтежа "
                          "(по изотопни проби от два сезона в полето край Пловдив и Садово).“)")
        << "Дълбоките корени черпят вода под един метър по време на цъфтежа";
    QTest::newRow("an error without the script's line")
        << "р = [текст_на_грешка(„Ред 12: ТЪРСИ: няма връзка“); текст_на_грешка(„Ред без номер: х“)]"
        << "[ТЪРСИ: няма връзка; Ред без номер: х]";
    QTest::newRow("the note of a search that failed")
        << "р = без_литература(„Идеите са само от знанието на модела“; „Ред 7: ТЪРСИ: няма връзка с OpenAlex“)"
        << "> **Без литература.** Търсенето в OpenAlex не стана: ТЪРСИ: няма връзка с OpenAlex. Идеите са само от "
           "знанието на модела.";
    QTest::newRow("the note of a search that found nothing")
        << "р = без_литература(„Идеите са само от знанието на модела“)"
        << "> **Без литература.** Търсенето в OpenAlex не намери нито един труд. Идеите са само от знанието на модела.";
}

void TestAwkwardRunsB::citationHelpers()
{
    QFETCH(QString, code);
    QFETCH(QString, expected);
    const LibraryRun run = callLibrary({QStringLiteral("kandidati")}, code);
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    QCOMPARE(Script::ValueOps::toText(run[QStringLiteral("р")]), expected);
}

void TestAwkwardRunsB::literatureMethodsListOnlyJudgedWorks_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QVariantMap>("parameters");
    for (const char* base : {"agent-za-idei", "chain-of-ideas", "moose-chem", "paperqa2", "researchagent", "scimon",
                             "sciagents", "tree-of-thoughts"})
        QTest::newRow(base) << base << QVariantMap();
    QTest::newRow("ai-co-scientist") << "ai-co-scientist" << QVariantMap{{"цикли", 2}};
    QTest::newRow("scimon, citation neighbours alone, no rewriting")
        << "scimon" << QVariantMap{{"семантични_съседи", false}, {"съседи_по_теми", false}, {"кръгове", 0}};
    QTest::newRow("ai-co-scientist, depth first without trees")
        << "ai-co-scientist"
        << QVariantMap{{"търсене", "DFS"}, {"цикли", 1}, {"дърво_рефлексия", false}, {"дърво_посоки", false}};
}

void TestAwkwardRunsB::literatureMethodsListOnlyJudgedWorks()
{
    QFETCH(QString, base);
    QFETCH(QVariantMap, parameters);
    Environment env(Environment::Model::Loopback);
    env.literature.offTopic = true;
    AwkwardModel model;
    const std::unique_ptr<Run> run = runAgainst(env, model, base, parameters);
    const QString problem = endedWell(*run, base);
    QVERIFY2(problem.isEmpty(), qUtf8Printable(problem));

    // Nothing the run shows, progress included, names the invented work.
    const QString shown = run->transcript();
    QVERIFY2(!shown.contains(inventedWork),
             qUtf8Printable(shown.mid(qMax(0, int(shown.indexOf(inventedWork)) - 400), 800)));

    const QStringList documents = run->texts(QStringLiteral("document"));
    QVERIFY(!documents.isEmpty());
    // For reading the documents by eye: VELMORA_SHOW_RUN=<base>.
    if (qEnvironmentVariable("VELMORA_SHOW_RUN") == base)
        qInfo("%s", qUtf8Printable(documents.join(QStringLiteral("\n\n=====\n\n"))));
    const QSet<QString> endorsed = model.endorsed();
    for (const QString& document : documents) {
        for (const CorpusWork& w : offTopicWorks()) {
            QVERIFY2(!document.contains(QString::fromUtf8(w.id)) && !document.contains(QString::fromUtf8(w.title)),
                     qUtf8Printable(document));
        }
        const Sections sections = split(document);
        if (base == u"tree-of-thoughts") {
            QVERIFY(workIds(document).isEmpty());
            continue;
        }
        QVERIFY2(sections.hasReferences, qUtf8Printable(document.left(3000)));
        const QSet<QString> listed = workIds(sections.references);
        const QSet<QString> cited = workIds(sections.body);
        QVERIFY2(!listed.isEmpty(), qUtf8Printable(sections.references));
        // Every citation of the text has its entry; every entry is a work
        // the model pointed at, rated or cited, or one the text cites.
        for (const QString& id : cited)
            QVERIFY2(listed.contains(id), qUtf8Printable(id + u'\n' + sections.references));
        for (const QString& id : listed)
            QVERIFY2(cited.contains(id) || endorsed.contains(id), qUtf8Printable(id + u'\n' + sections.references));
    }
}

void TestAwkwardRunsB::searchWithoutGainSaysSo_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QVariantMap>("parameters");
    QTest::addColumn<bool>("reworded"); // else the model writes its prompt's program back
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("basis"); // what the report says of the base
    const QString same = QStringLiteral("Всички програми в базата се държат като началната версия");
    QTest::newRow("funsearch") << "funsearch" << QVariantMap{{"заявки", 16}} << true << "P0"
                               << "Никоя програма не надмина началната версия" << same;
    QTest::newRow("funsearch, the start written back")
        << "funsearch" << QVariantMap{{"заявки", 16}} << false << "P0" << "Никоя програма не надмина началната версия"
        << same;
    QTest::newRow("alphaevolve") << "alphaevolve" << QVariantMap{{"заявки", 16}} << true << "A0"
                                 << "Никоя програма не надмина началната версия" << same;
    // A copy of the start is no better than the start in its cell: nothing
    // new enters the base, and the report does not speak of programs in it.
    QTest::newRow("alphaevolve, the start written back")
        << "alphaevolve" << QVariantMap{{"заявки", 16}} << false << "A0"
        << "нито една не зае клетка в базата" << QStringLiteral("В базата остана само началната версия.");
    QTest::newRow("proba-kod") << "proba-kod" << QVariantMap{{"брой_заявки", 4}} << true << "начална"
                               << "Нито една версия не надмина началната" << QString();
}

// Every program the model writes behaves as the starting rule: the report
// says that nothing beat the start, names no other program as the best,
// and counts the programs by their behaviour, not by their text.
void TestAwkwardRunsB::searchWithoutGainSaysSo()
{
    QFETCH(QString, base);
    QFETCH(QVariantMap, parameters);
    QFETCH(bool, reworded);
    QFETCH(QString, start);
    QFETCH(QString, verdict);
    QFETCH(QString, basis);
    // The sample mode writes the program of its prompt back (or a faulty one).
    Environment env(reworded ? Environment::Model::Loopback : Environment::Model::Sample);
    AwkwardModel model;
    std::unique_ptr<Run> run;
    if (reworded) {
        run = runAgainst(env, model, base, parameters);
    } else {
        Script::RunSetup setup = setupOf(base);
        setParameters(&setup, parameters);
        run = std::make_unique<Run>(setup, env.services());
        run->finish();
    }
    const QString problem = endedWell(*run, base);
    QVERIFY2(problem.isEmpty(), qUtf8Printable(problem));

    const QString document = run->texts(QStringLiteral("document")).value(0);
    const QString answer = run->texts(QStringLiteral("answer")).join(u'\n');
    if (qEnvironmentVariable("VELMORA_SHOW_RUN") == base)
        qInfo("%s\n\n%s", qUtf8Printable(document), qUtf8Printable(answer));
    QVERIFY2(document.contains(verdict), qUtf8Printable(document));
    QVERIFY2(answer.contains(verdict), qUtf8Printable(answer));
    QVERIFY2(!document.contains(QStringLiteral("## Най-добрата")), qUtf8Printable(document));
    QVERIFY2(!document.contains(QStringLiteral("нови програми влязоха")), qUtf8Printable(document));

    if (base == u"proba-kod") {
        // The trial counts valid versions by text, and says how many of them
        // only repeat the start.
        static const QRegularExpression valid(QStringLiteral("\\*\\*годни общо\\*\\* \\| \\*\\*(\\d+) от"));
        const QRegularExpressionMatch m = valid.match(document);
        QVERIFY2(m.hasMatch() && m.captured(1).toInt() > 0, qUtf8Printable(document));
        QVERIFY2(document.contains(QStringLiteral("със същото като началната – %1; други поведения – 0")
                                       .arg(m.captured(1))),
                 qUtf8Printable(document));
        return;
    }
    // The searches count behaviours: none but the start's, so the last
    // ranking holds the start alone and nothing went to the test inputs.
    QVERIFY2(document.contains(basis), qUtf8Printable(document));
    QVERIFY2(reworded || !document.contains(QStringLiteral("различен текст")), qUtf8Printable(document));
    QVERIFY2(!document.contains(QStringLiteral("## Тест")), qUtf8Printable(document));
    const QList<QVariantMap> rankings = run->log.ofType(QStringLiteral("live"));
    QVERIFY(!rankings.isEmpty());
    const QVariantList last = rankings.last().value(QStringLiteral("hyps")).toList();
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.first().toMap().value(QStringLiteral("ид")).toString(), start);

    // The report's counts add up, and the badges count as the report does:
    // the new programs that entered the base, how many beat the start (none)
    // and a test that was not run.
    static const QRegularExpression funSearchCounts(QStringLiteral(
        "Моделът написа (\\d+) верси\\S+: (\\d+) минаха входовете за обучение и влязоха в базата, а (\\d+) отпаднаха"));
    static const QRegularExpression alphaEvolveCounts(QStringLiteral(
        "От (\\d+) оценен\\S+ промен\\S+ (\\d+) спряха на първата стъпка на \\d+ входа, (\\d+) отпаднаха с грешка, а (\\d+) "
        "минаха и двете стъпки: (\\d+) от тях заеха клетка в базата, а (\\d+) не изместиха"));
    const QRegularExpressionMatch m = (base == u"funsearch" ? funSearchCounts : alphaEvolveCounts).match(document);
    QVERIFY2(m.hasMatch(), qUtf8Printable(document.left(1500)));
    const auto n = [&m](int i) { return m.captured(i).toInt(); };
    int entered = 0;
    if (base == u"funsearch") {
        QCOMPARE(n(1), n(2) + n(3));
        entered = n(2);
    } else {
        QCOMPARE(n(1), n(2) + n(3) + n(4));
        QCOMPARE(n(4), n(5) + n(6));
        entered = n(5);
    }
    QHash<QString, QString> badges;
    for (const QVariantMap& e : run->log.all()) {
        const QString type = e.value(QStringLiteral("type")).toString();
        const QString badge = e.value(QStringLiteral("badge")).toString();
        if (type == u"badge" || (type == u"step" && !e.value(QStringLiteral("working")).toBool() && !badge.isEmpty()))
            badges.insert(e.value(QStringLiteral("node")).toString(), badge);
    }
    QCOMPARE(badges.value(QStringLiteral("база")),
             entered == 1 ? QStringLiteral("1 нова програма") : QStringLiteral("%1 нови програми").arg(entered));
    QCOMPARE(badges.value(QStringLiteral("програми")), QStringLiteral("0 по-добри от началната"));
    QCOMPARE(badges.value(QStringLiteral("тест")), QStringLiteral("не е пускан"));
}

void TestAwkwardRunsB::paperQaAnswerIsCompleteOnlyWithACitedWork_data()
{
    QTest::addColumn<bool>("cites");
    QTest::newRow("the answer cites a work") << true;
    QTest::newRow("the answer cites nothing") << false;
}

// The model calls its answer complete either way; only an answer that cites
// a work the agent read is, and an incomplete one is not written again from
// the same evidence.
void TestAwkwardRunsB::paperQaAnswerIsCompleteOnlyWithACitedWork()
{
    QFETCH(bool, cites);
    const QString enough = Script::Bridge::latinName(QStringLiteral("достатъчно"));
    const QString cited = QString::fromUtf8(corpus().first().id);
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&](const ModelQuestion& q) {
        if (!q.schema.value(QStringLiteral("properties")).toObject().contains(enough))
            return QJsonObject();
        QJsonObject object = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        object.insert(Script::Bridge::latinName(QStringLiteral("отговор")),
                      cites ? QStringLiteral("Задържането на зеления лист удължава наливането на зърното [%1].").arg(cited)
                            : QStringLiteral("Задържането на зеления лист удължава наливането на зърното."));
        object.insert(enough, true);
        object.insert(Script::Bridge::latinName(QStringLiteral("липсва")), QString());
        return object;
    });
    QString error;
    Run run(setupOf(QStringLiteral("paperqa2"), &error), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString document = run.texts(QStringLiteral("document")).value(0);
    QCOMPARE(document.contains(QStringLiteral("Агентът смята доказателствата за достатъчни")), cites);
    QCOMPARE(document.contains(QStringLiteral("Отговорът е непълен: не цитира нито един труд")), !cites);
    QCOMPARE(document.contains(QStringLiteral("доказателства: пълен")), cites);
    int answers = 0;
    for (const ModelQuestion& q : env.server->questions())
        answers += q.schema.value(QStringLiteral("properties")).toObject().contains(enough) ? 1 : 0;
    QCOMPARE(answers, 1);
}

// A model that finds every work on the problem, and a single idea: many
// inspirations, few works close to the idea. The text names every work its
// reference list holds.
void TestAwkwardRunsB::sciMonNamesEveryWorkItLists()
{
    const QString related = Script::Bridge::latinName(QStringLiteral("свързани"));
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&](const ModelQuestion& q) {
        if (!q.schema.value(QStringLiteral("properties")).toObject().contains(related))
            return QJsonObject();
        QJsonArray all;
        for (int n = 1; n <= 20; ++n)
            all.append(n);
        return QJsonObject{{related, all}};
    });
    Script::RunSetup setup = setupOf(QStringLiteral("scimon"));
    setParameters(&setup, {{"брой_идеи", 1}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString document = run.texts(QStringLiteral("document")).value(0);
    QVERIFY(workIds(split(document).references).size() > 3);
    const QStringList unnamed = DocumentChecks::unjudgedReferences(document);
    QVERIFY2(unnamed.isEmpty(), qUtf8Printable(unnamed.join(u' ') + u'\n' + document));
}

void TestAwkwardRunsB::noveltyAgainstNothingIsUnchecked_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("field");   // the field of a ranked record that tells the novelty
    QTest::addColumn<QString>("unknown"); // how it reads when nothing was there to compare with
    QTest::newRow("chain-of-ideas") << "chain-of-ideas" << "нова" << "не е проверена";
    QTest::newRow("ai-scientist") << "ai-scientist" << "обосновка_новост" << "непроверена";
}

// The searches for the ideas' own queries find nothing, while the rest of
// the literature is there: no idea passes for new, its novelty is unchecked.
void TestAwkwardRunsB::noveltyAgainstNothingIsUnchecked()
{
    QFETCH(QString, base);
    QFETCH(QString, field);
    QFETCH(QString, unknown);
    const QString barren = QStringLiteral("nothing published on this");
    const QString query = Script::Bridge::latinName(QStringLiteral("заявка"));
    Environment env(Environment::Model::Loopback);
    env.literature.setBarren(barren);
    env.server->setResponder([&](const ModelQuestion& q) {
        QJsonObject object = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        if (object.contains(query))
            object.insert(query, barren);
        return object;
    });
    Run run(setupOf(base), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors() + u'\n' + run.transcript().right(3000)));
    const QList<QVariantMap> rankings = run.log.ofType(QStringLiteral("live"));
    QVERIFY(!rankings.isEmpty());
    const QVariantList records = rankings.last().value(QStringLiteral("hyps")).toList();
    QVERIFY(!records.isEmpty());
    for (const QVariant& record : records)
        QVERIFY2(record.toMap().value(field).toString().startsWith(unknown),
                 qUtf8Printable(QJsonDocument::fromVariant(record).toJson()));
    const QString document = run.texts(QStringLiteral("document")).value(0);
    QVERIFY2(!document.contains(QStringLiteral(": нова.")), qUtf8Printable(document));
}

QTEST_GUILESS_MAIN(TestAwkwardRunsB)
#include "tst_awkwardruns_b.moc"
