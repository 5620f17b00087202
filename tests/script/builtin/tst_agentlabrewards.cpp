// Agent Laboratory under reward replies that name programs as the scientist
// sees them (P4), leave programs unscored or name programs outside the step:
// the chat, the programs' table and the ranking show „—“ and why, unscored
// programs follow the scored ones, ties and the unscored go by the plan's
// direction of the metric, and the paper stands on the program its rule
// picks and says which rule that was. Every program runs and gives a metric
// of its own, P3 the largest (12,006) and P6 the smallest (8), or in one case
// all the same.

#include "BuiltinRunKit.h"

#include "script/runtime/ReplySchema.h"

#include <QtTest>

using namespace BuiltinRunKit;

namespace {

// Seven programs by default: P1, then two variants on each of three steps.
const QMap<QString, QString>& metrics()
{
    static const QMap<QString, QString> m{{"P1", "10"},  {"P2", "11"}, {"P3", "12,006"}, {"P4", "9"},
                                          {"P5", "11,5"}, {"P6", "8"},  {"P7", "10,5"}};
    return m;
}

// The program a question asks for, told by its prompt: the reward replies
// name the next step in their reflection, and each variant says its number.
QString programAskedFor(const ModelQuestion& q)
{
    const QRegularExpressionMatch step = QRegularExpression(QStringLiteral("Следва стъпка (\\d+)\\.")).match(q.prompt);
    const QRegularExpressionMatch variant = QRegularExpression(QStringLiteral("вариант (\\d+) пробва")).match(q.prompt);
    if (!step.hasMatch() || !variant.hasMatch())
        return QStringLiteral("P1");
    return QStringLiteral("P%1").arg(1 + (step.captured(1).toInt() - 1) * 2 + variant.captured(1).toInt());
}

// The programs a reward question shows, by the names they have there.
QStringList programsShown(const QString& prompt)
{
    QStringList out;
    const QRegularExpression shown(QStringLiteral("^Програма (P\\d+):$"), QRegularExpression::MultilineOption);
    for (auto it = shown.globalMatch(prompt); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

// The names a reward question's schema lets the model choose from.
QStringList programsOffered(const ModelQuestion& q)
{
    const QJsonObject scores = q.schema.value(QStringLiteral("properties")).toObject().value(latin("оценки")).toObject();
    const QJsonObject program = scores.value(QStringLiteral("items"))
                                    .toObject()
                                    .value(QStringLiteral("properties"))
                                    .toObject()
                                    .value(latin("програма"))
                                    .toObject();
    QStringList out;
    for (const QJsonValue& v : program.value(QStringLiteral("enum")).toArray())
        out.append(v.toString());
    return out;
}

// The reward reply: `rewards` for the programs it shows, each named by
// `naming` with # for its number („P#“, „#“), and on every step after the
// first a high reward for each of `strays`, which no program of the step has.
QJsonObject rewardReply(const ModelQuestion& q, const QVariantMap& rewards, const QString& naming,
                        const QStringList& strays)
{
    const QStringList shown = programsShown(q.prompt);
    QJsonArray scores;
    for (const QString& id : shown)
        if (rewards.contains(id))
            scores.append(QJsonObject{{latin("програма"), QString(naming).replace(u'#', id.mid(1))},
                                      {latin("награда"), rewards.value(id).toDouble()},
                                      {latin("защо"), QStringLiteral("Следва плана.")}});
    const int first = shown.isEmpty() ? 1 : shown.first().mid(1).toInt();
    if (first > 1)
        for (const QString& stray : strays)
            scores.append(QJsonObject{{latin("програма"), stray},
                                      {latin("награда"), 0.99},
                                      {latin("защо"), QStringLiteral("Най-добрата досега.")}});
    const int next = first == 1 ? 1 : (first - 2) / 2 + 2;
    return QJsonObject{{latin("оценки"), scores}, {latin("отражение"), QStringLiteral("Следва стъпка %1.").arg(next)}};
}

// The programs a chat line of the reward model gives a figure: „P4: 0,60“
// or „P4: —“.
QStringList programsWithFigures(const QString& line)
{
    static const QRegularExpression figure(QStringLiteral("\\b(P\\d+): (—|\\d)"));
    QStringList out;
    for (auto it = figure.globalMatch(line); it.hasNext();)
        out.append(it.next().captured(1));
    return out;
}

QString bulgarian(double value, const char* format = "%.2f")
{
    return QString::asprintf(format, value).replace(u'.', u',');
}

// The plan's reply: the sample plan with the metric and its direction as
// the test gives them.
QJsonObject planReply(const ModelQuestion& q, const QString& metric, const QString& direction)
{
    QJsonObject reply = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
    reply.insert(latin("показател"), metric);
    reply.insert(latin("посока"), direction);
    return reply;
}

const QString higher = QStringLiteral("по-голямото е по-добро");
const QString lower = QStringLiteral("по-малкото е по-добро");

// The short question the method asks when the plan's direction is none of
// the two choices: the direction alone, as a choice.
bool asksForDirection(const ModelQuestion& q)
{
    return asks(q, "посока") && !asks(q, "база");
}

// The reply to the short question: `answer` as the direction, or, when it is
// undefined, a reply without the direction.
QJsonObject directionReply(const QJsonValue& answer)
{
    if (answer.isUndefined())
        return QJsonObject{{latin("бележка"), QStringLiteral("Зависи от данните.")}};
    return QJsonObject{{latin("посока"), answer}};
}

// ---------------------------------------------------------------- short runs

// A short run: no literature, one step of two variants, so the programs are
// P1 and its variants P2 and P3, each giving the metric the test names. The
// plan's metric and direction (left out when undefined) and the scores of
// the reward replies, in the order given („P2=0.6“), are the test's, and so
// is the model's answer when asked again for the direction alone.
struct ShortRun {
    QStringList metrics{QStringLiteral("10"), QStringLiteral("11"), QStringLiteral("9")}; // of P1, P2, P3
    QString metric = QStringLiteral("Точност на прогнозата");
    QJsonValue direction = QStringLiteral("по-голямото е по-добро");
    QJsonValue answer = QStringLiteral("по-голямото е по-добро");
    QStringList scores;
};

Script::RunSetup shortSetup()
{
    Script::RunSetup setup = setupOf(QStringLiteral("agent-laboratory"));
    setParameters(&setup, {{"с_литература", false}, {"стъпки", 1}, {"варианти", 2}, {"топ", 2}, {"редакции", 0}, {"ревизии", 0}});
    return setup;
}

bool asksForPlan(const ModelQuestion& q)
{
    return asks(q, "база") && asks(q, "експерименти");
}

void respond(Environment& env, const ShortRun& spec)
{
    env.server->setResponder([spec](const ModelQuestion& q) {
        const QJsonObject properties = q.schema.value(QStringLiteral("properties")).toObject();
        if (asks(q, "оценки") && asks(q, "отражение")) {
            const QStringList shown = programsShown(q.prompt);
            QJsonArray scores;
            for (const QString& score : spec.scores)
                if (shown.contains(score.section(u'=', 0, 0)))
                    scores.append(QJsonObject{{latin("програма"), score.section(u'=', 0, 0)},
                                              {latin("награда"), score.section(u'=', 1).toDouble()},
                                              {latin("защо"), QStringLiteral("Следва плана.")}});
            return QJsonObject{{latin("оценки"), scores}, {latin("отражение"), QStringLiteral("Нищо ново.")}};
        }
        if (asksForDirection(q))
            return directionReply(spec.answer);
        if (asksForPlan(q)) {
            QJsonObject reply = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
            reply.insert(latin("показател"), spec.metric);
            reply.remove(latin("посока"));
            if (!spec.direction.isUndefined() && asks(q, "посока"))
                reply.insert(latin("посока"), spec.direction);
            return reply;
        }
        if (!asks(q, "програма") || !properties.value(latin("програма")).toObject().value(QStringLiteral("description"))
                                          .toString().startsWith(SampleReplies::programDescription))
            return QJsonObject();
        const QRegularExpressionMatch variant = QRegularExpression(QStringLiteral("вариант (\\d+) пробва")).match(q.prompt);
        const int index = variant.hasMatch() ? variant.captured(1).toInt() : 0;
        QJsonObject reply = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        reply.insert(latin("програма"), q.prompt.contains(QStringLiteral("Направи данните"))
                                            ? QStringLiteral("резултат = {данни: [{х: 1}; {х: 2}]; описание: „два реда“}")
                                            : QStringLiteral("резултат = {показател: %1}").arg(spec.metrics.value(index)));
        return reply;
    });
}

// The closing lines of the node's work blocks in the chat.
QStringList reports(const Run& run, const QString& node)
{
    QStringList out;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("step")))
        if (e.value(QStringLiteral("node")).toString() == node && !e.value(QStringLiteral("working")).toBool())
            out.append(e.value(QStringLiteral("text")).toString());
    return out;
}

QString paperOf(const Run& run)
{
    QString paper;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (!e.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Рецензии")))
            paper = e.value(QStringLiteral("text")).toString();
    return paper;
}

QStringList rankedIds(const Run& run)
{
    QStringList out;
    const QList<QVariantMap> live = run.log.ofType(QStringLiteral("live"));
    if (!live.isEmpty())
        for (const QVariant& row : live.last().value(QStringLiteral("hyps")).toList())
            out.append(row.toMap().value(QStringLiteral("ид")).toString());
    return out;
}

// The item of the node's detail titled `title`, or an empty map.
QVariantMap detailItem(const Run& run, const QString& node, const QString& title)
{
    QVariantMap found;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        if (e.value(QStringLiteral("node")).toString() == node)
            for (const QVariant& section : e.value(QStringLiteral("sections")).toList())
                for (const QVariant& item : section.toMap().value(QStringLiteral("items")).toList())
                    if (item.toMap().value(QStringLiteral("t")).toString() == title)
                        found = item.toMap();
    return found;
}
// What decided the direction, as the plan's line and the paper's rule name it.
enum class Decided { Choice, Words, Model, Name, Default };

struct Phrasing {
    const char* name;
    QJsonValue direction; // undefined: the plan leaves it out
    QString metric;
    bool smaller;        // what the words say; for words that say nothing, what the model answers when asked
    Decided readBy;      // Words when the words decide; else what decides when the model's answer says nothing
    bool readSmaller;    // what the metric's name or the default make of it then
    QString nameWords;   // the words of the metric's name that decide
    bool both = false;   // the words name both directions
};

// The phrasings of a plan's direction a provider writes: the two choices,
// words of its own, and none at all with only the metric's name to go by.
QList<Phrasing> phrasings()
{
    const QString onTime = QStringLiteral("Дял навреме завършени задачи");
    const QString accuracy = QStringLiteral("Точност на класификацията");
    const QString result = QStringLiteral("Резултат на експеримента");
    const QString objective = QStringLiteral("Стойност на целевата функция");
    const QString runTime = QStringLiteral("Време за изпълнение");
    const QString loss = QStringLiteral("Загуба при валидиране");
    const QJsonValue missing(QJsonValue::Undefined);
    const auto words = [](const char* text) { return QJsonValue(QString::fromUtf8(text)); };
    const Decided W = Decided::Words;
    const Decided N = Decided::Name;
    const Decided D = Decided::Default;
    return {
        {"not below the base", words("по-голямото е по-добро, не по-малко от базата"), onTime, false, W, false, {}},
        {"the more, the better", words("колкото повече, толкова по-добре"), onTime, false, W, false, {}},
        {"the less, the better", words("Колкото по-малко, толкова по-добре."), onTime, true, W, true, {}},
        {"the more, the worse", words("колкото повече, толкова по-зле"), accuracy, true, W, true, {}},
        {"higher is better, for an error's name", words("по-високото е по-добро"), QStringLiteral("RMSE"), false, W, false, {}},
        {"larger is not better", words("по-голямото не е по-добро"), accuracy, true, W, true, {}},
        {"smaller is not better", words("Не е по-добро по-малкото."), accuracy, false, W, false, {}},
        {"not higher than the base", words("не по-високо от базата"), runTime, true, W, true, {}},
        {"maximise", words("максимизирай"), runTime, false, W, false, {}},
        {"minimise", words("Минимизирай"), accuracy, true, W, true, {}},
        {"Minimize", words("Minimize"), result, true, W, true, {}},
        {"minimise, British", words("minimise"), objective, true, W, true, {}},
        {"maximize the score", words("Maximize the score"), loss, false, W, false, {}},
        {"lower", words("по-ниско"), accuracy, true, W, true, {}},
        {"lower is better, in English", words("lower is better"), accuracy, true, W, true, {}},
        {"higher values are preferred", words("Higher values are preferred"), result, false, W, false, {}},
        {"low is good", words("Ниско е добре"), result, true, W, true, {}},
        {"the low value is good", words("ниската стойност е добра"), objective, true, W, true, {}},
        {"fewer errors, a better model", words("По-малко грешки значи по-добър модел"), accuracy, false, W, false, {}},
        {"a smaller loss is better", words("по-малката загуба е по-добра"), loss, true, W, true, {}},
        {"the choice in a sentence", words("Според мен за този показател по-малкото е по-добро."), result, true, W, true, {}},
        {"unclear words, a loss", words("зависи от задачата"), loss, true, N, true, QStringLiteral("Загуба")},
        {"both, a name without a hint", words("по-голямо или по-малко"), result, true, D, false, {}, true},
        {"left out, an on-time share", missing, onTime, false, N, false, QStringLiteral("навреме")},
        {"left out, RMSE", missing, QStringLiteral("RMSE на прогнозата"), true, N, true, QStringLiteral("RMSE")},
        {"left out, a run time", missing, QStringLiteral("Време за изпълнение на плана"), true, N, true, QStringLiteral("Време")},
        {"null, accuracy", QJsonValue(QJsonValue::Null), accuracy, false, N, false, QStringLiteral("Точност")},
        {"a dash, an error's name", words("—"), QStringLiteral("средна абсолютна грешка на прогнозата"), true, N, true,
         QStringLiteral("грешка")},
        {"empty, a name without a hint", words(""), result, true, D, false, {}},
        {"left out, a reduction of delay", missing, QStringLiteral("Намаление на закъснението (дни)"), false, N, false,
         QStringLiteral("Намаление на закъснението")},
        {"left out, time saved", missing, QStringLiteral("Спестено време (дни)"), false, N, false, QStringLiteral("Спестено време")},
        {"left out, a share without delay", missing, QStringLiteral("Дял проекти без закъснение"), false, N, false,
         QStringLiteral("без закъснение")},
        {"left out, mean time to failure", missing, QStringLiteral("Средно време до отказ"), false, N, false,
         QStringLiteral("време до отказ")},
        {"left out, mean time between failures", missing, QStringLiteral("Средно време между откази"), false, N, false,
         QStringLiteral("време между откази")},
        {"left out, cycles to failure", missing, QStringLiteral("Брой цикли до първата повреда"), false, N, false,
         QStringLiteral("цикли до първата повреда")},
        {"left out, accuracy under data loss", missing, QStringLiteral("Точност при загуба на данни"), false, N, false,
         QStringLiteral("Точност")},
        {"left out, a share of dropped tasks", missing, QStringLiteral("Процент отпаднали задачи"), true, N, true,
         QStringLiteral("отпаднали")},
        {"left out, conflicts in the schedule", missing, QStringLiteral("Брой конфликти в графика"), true, N, true,
         QStringLiteral("конфликти")},
        {"left out, a share alone", missing, QStringLiteral("Процент"), true, D, false, {}},
    };
}

QString wayOf(bool smaller)
{
    return smaller ? lower : higher;
}

// The words as the plan's line quotes them: without their quotes and final period.
QString quoted(const QString& words)
{
    QString out = words.trimmed();
    if (out.endsWith(u'.'))
        out.chop(1);
    if (out.size() >= 2 && QStringLiteral("\"„“'«").contains(out.front()) && QStringLiteral("\"“”'»").contains(out.back()))
        out = out.mid(1).chopped(1);
    return out;
}

// The plan line's sentences on the direction: what was asked and what
// decided. `words` is empty when the plan gave none, `both` when they name
// both directions; `answer` is the model's reply to the short question
// (undefined when it gave none by the schema), `answerSays` what the line
// says of an answer that does not decide.
QString directionSaid(Decided decided, const QString& words, const QString& metric, const QJsonValue& answer,
                      bool smaller, const QString& nameWords, bool both = false,
                      const QString& answerSays = QStringLiteral("не казва кое е по-добро"))
{
    const QString way = wayOf(smaller);
    if (decided == Decided::Choice)
        return QStringLiteral("Посоката на показателя е избрана в плана: %1.").arg(way);
    if (decided == Decided::Words)
        return QStringLiteral("За посоката на показателя планът казва „%1“, тоест %2.").arg(quoted(words), way);
    const QString asked = (words.isEmpty() ? QStringLiteral("Планът не даде посока на показателя")
                                           : QStringLiteral("Думите на плана за посоката („%1“) %2")
                                                 .arg(quoted(words), both ? QStringLiteral("назовават и двете посоки")
                                                                          : QStringLiteral("не казват кое е по-добро")))
        + QStringLiteral(", затова попитах модела още веднъж кое е по-добро за показателя „%1“ – по-голямото или по-малкото. ").arg(metric);
    if (decided == Decided::Model) {
        const QString plain = quoted(answer.toString()).toLower();
        if (plain == higher || plain == lower)
            return asked + QStringLiteral("Посоката реши отговорът му: %1.").arg(way);
        return asked + QStringLiteral("Отговорът му („%1“) реши посоката: %2.").arg(quoted(answer.toString()), way);
    }
    const QString said = !answer.isString()        ? QStringLiteral("Отговор с посока не дойде")
        : answer.toString().isEmpty()              ? QStringLiteral("Отговорът му е празен")
                                                   : QStringLiteral("Отговорът му („%1“) %2").arg(quoted(answer.toString()), answerSays);
    if (decided == Decided::Name)
        return asked + said + QStringLiteral(", затова посоката е прочетена от името на показателя: „%1“ значи, че %2.").arg(nameWords, way);
    return asked + said + QStringLiteral(", а името на показателя не я подсказва, затова остава посоката по подразбиране: %1.").arg(way);
}

QString basedOnOf(Decided decided)
{
    switch (decided) {
    case Decided::Choice:
        return QStringLiteral("по плана");
    case Decided::Words:
        return QStringLiteral("по думите на плана");
    case Decided::Model:
        return QStringLiteral("по уточнението на модела");
    case Decided::Name:
        return QStringLiteral("според името на показателя");
    case Decided::Default:
        break;
    }
    return QStringLiteral("по подразбиране");
}
} // namespace

class TestAgentLabRewards : public QObject
{
    Q_OBJECT

private slots:
    void rewardsAndRankingFollowThePlan_data();
    void rewardsAndRankingFollowThePlan();
    void planDirectionIsReadAsThePlanMeansIt_data();
    void planDirectionIsReadAsThePlanMeansIt();
    void directionAnswerIsReplayedOnResume();
    void rewardLinesSayWhatWasTakenAndWhatDecided_data();
    void rewardLinesSayWhatWasTakenAndWhatDecided();
};

void TestAgentLabRewards::rewardsAndRankingFollowThePlan_data()
{
    QTest::addColumn<QVariantMap>("rewards");
    QTest::addColumn<QString>("naming");
    QTest::addColumn<QStringList>("strays");
    QTest::addColumn<QStringList>("notTaken");
    QTest::addColumn<QString>("metric");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<bool>("flat");
    QTest::addColumn<bool>("smallerBetter");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("parents");
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("said");

    const QString accuracy = QStringLiteral("дял на верните прогнози");
    const QString rmse = QStringLiteral("RMSE на прогнозата на добива");

    QTest::newRow("skips the best metric")
        << QVariantMap{{"P1", 0.4}, {"P2", 0.6}, {"P4", 0.5}, {"P6", 0.3}, {"P7", 0.2}} << QStringLiteral("P#")
        << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P2", "P4", "P1", "P6", "P7", "P3", "P5"} << QStringList{"P4<P2", "P5<P1", "P6<P2", "P7<P4"}
        << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,60). Без награда останаха P3 и P5: моделът за награда не ги оцени, затова "
                          "в класацията те са след оценените, с „—“ вместо награда.")
        << QStringLiteral("награда 0,60");
    QTest::newRow("names programs outside the step by bare numbers")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.7}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}} << QStringLiteral("#")
        << QStringList{"P1", "12"}
        << QStringList{"Оценката за P1 не е взета: програмата е от по-ранна стъпка, а моделът за награда оценяваше %1.",
                       "Оценката за „12“ не е взета: такава програма няма, а моделът за награда оценяваше %1."}
        << accuracy << higher << false << false << QStringList{"P2", "P5", "P1", "P4", "P6", "P7", "P3"}
        << QStringList{"P4<P2", "P5<P1", "P6<P2", "P7<P5"} << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,70). Без награда остана P3: моделът за награда не я оцени, затова в "
                          "класацията тя е след оценените, с „—“ вместо награда.")
        << QStringLiteral("награда 0,70");
    QTest::newRow("tie at the top")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.9}, {"P3", 0.9}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}}
        << QStringLiteral("p#") << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P3", "P2", "P5", "P1", "P4", "P6", "P7"} << QStringList{"P4<P3", "P5<P2", "P6<P3", "P7<P2"}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3: наградата ѝ (0,90) е най-високата, но е равна с тази на P2, затова "
                          "реши по-големият показател (по плана по-голямото е по-добро) – 12,006 при P3 срещу 11 при P2.")
        << QStringLiteral("награда 0,90 – равна с P2, затова е избрана по по-големия показател, 12,006");
    QTest::newRow("every reward equal")
        << QVariantMap{{"P1", 0.8}, {"P2", 0.8}, {"P3", 0.8}, {"P4", 0.8}, {"P5", 0.8}, {"P6", 0.8}, {"P7", 0.8}}
        << QStringLiteral("Програма P#") << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P3", "P5", "P2", "P7", "P1", "P4", "P6"} << QStringList{"P4<P3", "P5<P2", "P6<P3", "P7<P5"}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3: наградата ѝ (0,80) е най-високата, но е равна с тази на P5, P2, P7, "
                          "P1, P4 и P6, затова реши по-големият показател (по плана по-голямото е по-добро) – 12,006 при "
                          "P3 срещу 11,5 при P5, 11 при P2, 10,5 при P7, 10 при P1, 9 при P4 и 8 при P6.")
        << QStringLiteral("награда 0,80 – равна с P5, P2, P7, P1, P4 и P6, затова е избрана по по-големия показател, 12,006");
    QTest::newRow("every reward and every metric equal")
        << QVariantMap{{"P1", 0.8}, {"P2", 0.8}, {"P3", 0.8}, {"P4", 0.8}, {"P5", 0.8}, {"P6", 0.8}, {"P7", 0.8}}
        << QStringLiteral("P#") << QStringList() << QStringList() << accuracy << higher << true << false
        << QStringList{"P1", "P2", "P3", "P4", "P5", "P6", "P7"} << QStringList{"P4<P1", "P5<P2", "P6<P1", "P7<P2"}
        << QStringLiteral("P1")
        << QStringLiteral("Основа на доклада е P1: наградата ѝ (0,80) е най-високата, но е равна с тази на P2, P3, P4, "
                          "P5, P6 и P7, а показателят им е същият (10), затова реши по-ранната програма.")
        << QStringLiteral("награда 0,80 – равна с P2, P3, P4, P5, P6 и P7 по награда и по показател, затова е избрана "
                          "по-ранната програма");
    QTest::newRow("no reward at all")
        << QVariantMap() << QStringLiteral("P#") << QStringList() << QStringList() << accuracy << higher << false << false
        << QStringList{"P3", "P5", "P2", "P7", "P1", "P4", "P6"} << QStringList{"P4<P3", "P5<P2", "P6<P3", "P7<P5"}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3 – програмата с най-голям показател (12,006; по плана по-голямото е "
                          "по-добро): моделът за награда не оцени нито една програма, затова и класацията е по "
                          "показателя, от най-големия към най-малкия, с „—“ вместо награда.")
        << QStringLiteral("без награда – моделът за награда не оцени нито една програма, затова е избрана по най-големия "
                          "показател, 12,006");
    QTest::newRow("smaller is better, no reward at all")
        << QVariantMap() << QStringLiteral("P#") << QStringList() << QStringList() << rmse << lower << false << true
        << QStringList{"P6", "P4", "P1", "P7", "P2", "P5", "P3"} << QStringList{"P4<P1", "P5<P2", "P6<P4", "P7<P1"}
        << QStringLiteral("P6")
        << QStringLiteral("Основа на доклада е P6 – програмата с най-малък показател (8; по плана по-малкото е "
                          "по-добро): моделът за награда не оцени нито една програма, затова и класацията е по "
                          "показателя, от най-малкия към най-големия, с „—“ вместо награда.")
        << QStringLiteral("без награда – моделът за награда не оцени нито една програма, затова е избрана по най-малкия "
                          "показател, 8");
    QTest::newRow("smaller is better, tie at the top")
        << QVariantMap{{"P1", 0.5}, {"P2", 0.9}, {"P3", 0.9}, {"P4", 0.4}, {"P5", 0.6}, {"P6", 0.3}, {"P7", 0.2}}
        << QStringLiteral("P#") << QStringList() << QStringList() << rmse << lower << false << true
        << QStringList{"P2", "P3", "P5", "P1", "P4", "P6", "P7"} << QStringList{"P4<P2", "P5<P3", "P6<P2", "P7<P3"}
        << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: наградата ѝ (0,90) е най-високата, но е равна с тази на P3, затова "
                          "реши по-малкият показател (по плана по-малкото е по-добро) – 11 при P2 срещу 12,006 при P3.")
        << QStringLiteral("награда 0,90 – равна с P3, затова е избрана по по-малкия показател, 11");
    // A direction outside the two choices, which the model repeats when asked
    // again: the metric's name decides.
    QTest::newRow("an error metric without a direction")
        << QVariantMap() << QStringLiteral("P#") << QStringList() << QStringList()
        << QStringLiteral("средна абсолютна грешка на прогнозата") << QStringLiteral("—") << false << true
        << QStringList{"P6", "P4", "P1", "P7", "P2", "P5", "P3"} << QStringList{"P4<P1", "P5<P2", "P6<P4", "P7<P1"}
        << QStringLiteral("P6")
        << QStringLiteral("Основа на доклада е P6 – програмата с най-малък показател (8; според името на показателя "
                          "по-малкото е по-добро): моделът за награда не оцени нито една програма, затова и класацията е "
                          "по показателя, от най-малкия към най-големия, с „—“ вместо награда.")
        << QStringLiteral("без награда – моделът за награда не оцени нито една програма, затова е избрана по най-малкия "
                          "показател, 8");
}

// Seven programs, each with a metric of its own, under reward replies that
// name programs by the names the scientist sees, leave some unscored or
// name programs outside the step; the plan says which way the metric goes.
// The scores are taken by those names, the chat says what was not taken
// and why, and the ranking, the parents of the variants and the paper's
// basis follow the reward and then the plan's direction.
void TestAgentLabRewards::rewardsAndRankingFollowThePlan()
{
    QFETCH(QVariantMap, rewards);
    QFETCH(QString, naming);
    QFETCH(QStringList, strays);
    QFETCH(QStringList, notTaken);
    QFETCH(QString, metric);
    QFETCH(QString, direction);
    QFETCH(bool, flat);
    QFETCH(bool, smallerBetter);
    // Every program's metric: its own, or one for all.
    const auto metricOf = [flat](const QString& id) { return flat ? QStringLiteral("10") : metrics().value(id); };
    QFETCH(QStringList, order);
    QFETCH(QStringList, parents);
    QFETCH(QString, basis);
    QFETCH(QString, rule);
    QFETCH(QString, said);

    QMutex mutex;
    QStringList numberings; // reward questions whose prompt and schema name different programs
    Environment env(Environment::Model::Loopback);
    env.server->setResponder([&](const ModelQuestion& q) {
        const QJsonObject properties = q.schema.value(QStringLiteral("properties")).toObject();
        if (asks(q, "оценки") && asks(q, "отражение")) {
            if (programsOffered(q) != programsShown(q.prompt)) {
                QMutexLocker lock(&mutex);
                numberings.append(programsShown(q.prompt).join(u' ') + QStringLiteral(" / ")
                                  + programsOffered(q).join(u' '));
            }
            return rewardReply(q, rewards, naming, strays);
        }
        // Asked again for the direction, the model repeats its words.
        if (asksForDirection(q))
            return directionReply(direction);
        if (asks(q, "посока") && asks(q, "база"))
            return planReply(q, metric, direction);
        if (!asks(q, "програма") || !properties.value(latin("програма")).toObject().value(QStringLiteral("description"))
                                          .toString().startsWith(SampleReplies::programDescription))
            return QJsonObject();
        QJsonObject reply = LlmClient::fakeValue(q.schema, 0, q.prompt).toObject();
        reply.insert(latin("програма"), q.prompt.contains(QStringLiteral("Направи данните"))
                                            ? QStringLiteral("резултат = {данни: [{х: 1}; {х: 2}]; описание: „два реда“}")
                                            : QStringLiteral("резултат = {показател: %1}").arg(metricOf(programAskedFor(q))));
        return reply;
    });
    Script::RunSetup setup = setupOf(QStringLiteral("agent-laboratory"));
    setParameters(&setup, {{"редакции", 0}, {"ревизии", 0}});
    Run run(setup, env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    QVERIFY2(numberings.isEmpty(), qUtf8Printable(numberings.join(u'\n')));
    const QString way = smallerBetter ? lower : higher;

    // The ranking: scored by reward, then the rest; no reward, no number;
    // each variant grown from the parent the ranking of its step put first.
    QStringList ranked;
    QStringList grown;
    for (const QVariant& row : run.log.ofType(QStringLiteral("live")).last().value(QStringLiteral("hyps")).toList()) {
        const QVariantMap r = row.toMap();
        const QString id = r.value(QStringLiteral("ид")).toString();
        ranked.append(id);
        QCOMPARE(r.value(QStringLiteral("показател")).toDouble(), metricOf(id).replace(u',', u'.').toDouble());
        if (rewards.contains(id))
            QCOMPARE(r.value(QStringLiteral("награда")).toDouble(), rewards.value(id).toDouble());
        else
            QVERIFY2(r.value(QStringLiteral("награда")).isNull(), qUtf8Printable(id));
        if (id.mid(1).toInt() >= 4)
            grown.append(id + u'<' + r.value(QStringLiteral("родител")).toString());
    }
    QCOMPARE(ranked, order);
    grown.sort();
    QCOMPARE(grown, parents);

    // The programs' table in the diagram: the same order, „—“ without a reward.
    QVariantMap table;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        if (e.value(QStringLiteral("node")).toString() == u"програми")
            table = e.value(QStringLiteral("sections")).toList().value(0).toMap().value(QStringLiteral("table")).toMap();
    const QStringList columns = table.value(QStringLiteral("columns")).toStringList();
    QStringList tabled;
    for (const QVariant& row : table.value(QStringLiteral("rows")).toList()) {
        const QStringList cells = row.toStringList();
        const QString id = cells.value(columns.indexOf(QStringLiteral("програма")));
        tabled.append(id);
        QCOMPARE(cells.value(columns.indexOf(QStringLiteral("награда"))),
                 rewards.contains(id) ? bulgarian(rewards.value(id).toDouble()) : QStringLiteral("—"));
    }
    QCOMPARE(tabled, order);

    // The chat: each program's reward as it came, or „—“ with the reason.
    QStringList rewardLines;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("step")))
        if (e.value(QStringLiteral("node")).toString() == u"награда" && !e.value(QStringLiteral("working")).toBool())
            rewardLines.append(e.value(QStringLiteral("text")).toString());
    const QString chat = rewardLines.join(u'\n');
    QCOMPARE(rewardLines.size(), 4);
    for (const QString& id : metrics().keys()) {
        const QString shown = QStringLiteral("%1: %2").arg(
            id, rewards.contains(id) ? bulgarian(rewards.value(id).toDouble()) : QStringLiteral("—"));
        const QStringList lines = rewardLines.filter(QRegularExpression(QStringLiteral("\\b") + QRegularExpression::escape(shown) + QStringLiteral("[,. ]")));
        QVERIFY2(lines.size() == 1, qUtf8Printable(shown + u'\n' + chat));
        QVERIFY2(lines.first().startsWith(QStringLiteral("Награда на ")), qUtf8Printable(lines.first()));
        if (!rewards.contains(id))
            QVERIFY2(QRegularExpression(QStringLiteral("— \\(моделът за награда не (я|ги) оцени\\)\\.")).match(lines.first()).hasMatch(),
                     qUtf8Printable(lines.first()));
    }
    // A score not taken is said once on the line of its step, naming the
    // programs that step scored, and never a program the line gives a figure.
    static const QRegularExpression notTakenSentence(QStringLiteral("Оценк\\w+ за ([^:]+) не (е взета|са взети)"),
                                                     QRegularExpression::UseUnicodePropertiesOption);
    for (qsizetype step = 0; step < rewardLines.size(); ++step) {
        const QString& line = rewardLines.at(step);
        const QStringList figures = programsWithFigures(line);
        for (auto it = notTakenSentence.globalMatch(line); it.hasNext();) {
            const QString named = it.next().captured(1);
            for (const QString& id : figures)
                QVERIFY2(!QRegularExpression(QStringLiteral("\\b%1\\b").arg(id)).match(named).hasMatch(), qUtf8Printable(line));
        }
        const QString scored = figures.size() == 2 ? figures.join(QStringLiteral(" и ")) : figures.join(QString());
        for (const QString& sentence : notTaken)
            QCOMPARE(line.count(sentence.arg(scored)), step == 0 ? 0 : 1);
        if (notTaken.isEmpty())
            QVERIFY2(!notTakenSentence.match(line).hasMatch(), qUtf8Printable(line));
    }
    QVERIFY2(!chat.contains(QStringLiteral("0,99")), qUtf8Printable(chat));
    if (rewards.isEmpty())
        QVERIFY2(rewardLines.last().endsWith(QStringLiteral("по показателя (%1) води %2 (%3).").arg(way, basis, metricOf(basis))),
                 qUtf8Printable(rewardLines.last()));

    // The plan states its direction where the scientist reads it.
    bool planSaysWay = false;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        if (e.value(QStringLiteral("node")).toString() == u"постдок")
            for (const QVariant& section : e.value(QStringLiteral("sections")).toList())
                for (const QVariant& item : section.toMap().value(QStringLiteral("items")).toList())
                    planSaysWay = planSaysWay || item.toMap().value(QStringLiteral("t")).toString() == QStringLiteral("Показател: ") + way;
    QVERIFY(planSaysWay);

    // The paper: its numbers come from the basis, and it says why that one.
    QString interpretation;
    for (const ModelQuestion& q : env.server->questions())
        if (q.prompt.contains(QStringLiteral("Като докторант кажи какво според теб показват числата")))
            interpretation = q.prompt;
    QVERIFY2(interpretation.contains(QStringLiteral("- показател: %1\n").arg(metricOf(basis))),
             qUtf8Printable(interpretation.right(1500)));
    QVERIFY2(interpretation.contains(QStringLiteral("Посока на показателя: %1\n").arg(way)), qUtf8Printable(interpretation.left(1500)));
    QString paper;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("document")))
        if (!e.value(QStringLiteral("name")).toString().startsWith(QStringLiteral("Рецензии")))
            paper = e.value(QStringLiteral("text")).toString();
    QVERIFY2(paper.contains(u'*' + rule + QStringLiteral("*\n")),
             qUtf8Printable(paper.mid(paper.indexOf(QStringLiteral("*Основа")), 1200)));
    const QString ranking = smallerBetter ? QStringLiteral("от най-малкия към най-големия") : QStringLiteral("от най-големия към най-малкия");
    // A direction the plan did not choose, and the model did not choose when
    // asked again, is the metric name's.
    const QString basedOn = direction == higher || direction == lower ? QStringLiteral("по плана") : QStringLiteral("според името на показателя");
    QVERIFY2(paper.endsWith(QStringLiteral("по наградата, а при равна или липсваща награда по показателя, %1 (%2 %3).").arg(ranking, basedOn, way)),
             qUtf8Printable(paper.right(400)));
    const qsizetype appendix = paper.indexOf(QStringLiteral("## Приложение"));
    QVERIFY(appendix >= 0);
    const QRegularExpressionMatch first =
        QRegularExpression(QStringLiteral("^### .*?Програма (P\\d+) \\(([^)]*)\\)(.*)$"), QRegularExpression::MultilineOption)
            .match(paper, appendix);
    QVERIFY2(first.hasMatch(), qUtf8Printable(paper.mid(appendix, 600)));
    QCOMPARE(first.captured(1), basis);
    QCOMPARE(first.captured(2), rewards.contains(basis) ? QStringLiteral("награда ") + bulgarian(rewards.value(basis).toDouble())
                                                        : QStringLiteral("без награда"));
    QCOMPARE(first.captured(3), QStringLiteral(" – основа на доклада"));
    const QString answer = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(answer.contains(QStringLiteral("(най-добра %1, %2), ").arg(basis, said)), qUtf8Printable(answer));
}

void TestAgentLabRewards::planDirectionIsReadAsThePlanMeansIt_data()
{
    QTest::addColumn<QJsonValue>("direction"); // undefined: the plan leaves it out
    QTest::addColumn<QString>("metric");
    QTest::addColumn<QJsonValue>("answer"); // to the short question; undefined: no direction in the reply
    QTest::addColumn<int>("asked"); // how many times the short question is sent
    QTest::addColumn<bool>("smallerBetter");
    QTest::addColumn<QString>("why"); // the plan's line on what decided the direction
    QTest::addColumn<QString>("basedOn"); // the words before the direction where the paper's rule states it

    const QString accuracy = QStringLiteral("Точност на класификацията");
    QTest::newRow("choice, larger") << QJsonValue(higher) << accuracy << QJsonValue() << 0 << false
                                    << directionSaid(Decided::Choice, {}, accuracy, {}, false, {}) << basedOnOf(Decided::Choice);
    const QString rmse = QStringLiteral("RMSE на прогнозата");
    QTest::newRow("choice, smaller") << QJsonValue(lower) << rmse << QJsonValue() << 0 << true
                                     << directionSaid(Decided::Choice, {}, rmse, {}, true, {}) << basedOnOf(Decided::Choice);
    QTest::newRow("choice with a capital, spaces and a period")
        << QJsonValue(QStringLiteral(" По-малкото е по-добро. ")) << rmse << QJsonValue() << 0 << true
        << directionSaid(Decided::Choice, {}, rmse, {}, true, {}) << basedOnOf(Decided::Choice);
    QTest::newRow("choice in quotes") << QJsonValue(QStringLiteral("\"по-малкото е по-добро\"")) << accuracy << QJsonValue() << 0
                                      << true << directionSaid(Decided::Choice, {}, accuracy, {}, true, {})
                                      << basedOnOf(Decided::Choice);

    // Words that say the direction decide; words that do not are asked
    // again: the model chooses, or answers again in the same words (or by
    // none by the schema), and the metric's name or the default decide.
    for (const Phrasing& p : phrasings()) {
        const QString words = p.direction.isString() && p.direction.toString() != u"—" ? p.direction.toString() : QString();
        if (p.readBy == Decided::Words) {
            QTest::addRow("%s", p.name) << p.direction << p.metric << QJsonValue() << 0 << p.smaller
                                        << directionSaid(Decided::Words, words, p.metric, {}, p.smaller, {})
                                        << basedOnOf(Decided::Words);
            continue;
        }
        const QJsonValue chosen(wayOf(p.smaller));
        QTest::addRow("%s, the model chooses", p.name)
            << p.direction << p.metric << chosen << 1 << p.smaller
            << directionSaid(Decided::Model, words, p.metric, chosen, p.smaller, {}, p.both) << basedOnOf(Decided::Model);
        const QJsonValue again = words.isEmpty() ? QJsonValue(QJsonValue::Undefined) : QJsonValue(words);
        QTest::addRow("%s, the model answers in words", p.name)
            << p.direction << p.metric << again << (again.isUndefined() ? 3 : 1) << p.readSmaller
            << directionSaid(p.readBy, words, p.metric, again, p.readSmaller, p.nameWords, p.both,
                             p.both ? QStringLiteral("назовава и двете посоки") : QStringLiteral("не казва кое е по-добро"))
            << basedOnOf(p.readBy);
    }

    // Asked again, the model answers in the forms providers write: its
    // answer decides, even against what the metric's name would say.
    const QJsonValue unclear(QStringLiteral("зависи от задачата"));
    for (const char* form : {"по-малкото е по-добро.", "„по-малкото е по-добро“", "\"по-малкото е по-добро\"",
                             "Според мен за този показател по-малкото е по-добро.", "Lower is better.", "minimize"}) {
        const QJsonValue answer(QString::fromUtf8(form));
        QTest::addRow("the model answers %s", form)
            << unclear << accuracy << answer << 1 << true
            << directionSaid(Decided::Model, unclear.toString(), accuracy, answer, true, {}) << basedOnOf(Decided::Model);
    }
    // An answer that names both, refuses or is empty decides nothing.
    const QJsonValue both(QStringLiteral("по-голямото е по-добро или по-малкото е по-добро"));
    QTest::newRow("the model names both")
        << unclear << accuracy << both << 1 << false
        << directionSaid(Decided::Name, unclear.toString(), accuracy, both, false, QStringLiteral("Точност"), false,
                         QStringLiteral("назовава и двете посоки"))
        << basedOnOf(Decided::Name);
    const QJsonValue refusal(QStringLiteral("Не мога да кажа, зависи от данните."));
    QTest::newRow("the model refuses")
        << unclear << QStringLiteral("Процент отпаднали задачи") << refusal << 1 << true
        << directionSaid(Decided::Name, unclear.toString(), QStringLiteral("Процент отпаднали задачи"), refusal, true,
                         QStringLiteral("отпаднали"))
        << basedOnOf(Decided::Name);
    const QJsonValue empty(QString{});
    QTest::newRow("the model answers nothing")
        << QJsonValue(QJsonValue::Undefined) << QStringLiteral("Резултат на експеримента") << empty << 1 << false
        << directionSaid(Decided::Default, {}, QStringLiteral("Резултат на експеримента"), empty, false, {})
        << basedOnOf(Decided::Default);
}

// The plan gives its direction as one of the two choices, in words of its
// own, as nothing, or not at all. Words that say one direction decide;
// otherwise the model is asked once more for the direction alone, with the
// plan's words and metric, and an answer that says one direction in any
// form decides; only then the metric's name, where it says the direction,
// and last the default. The plan's line says what decided, and the ranking
// and the paper's basis follow it. No program is scored, so the metric alone
// ranks: P2 (11) is the largest and P3 (9) the smallest.
void TestAgentLabRewards::planDirectionIsReadAsThePlanMeansIt()
{
    QFETCH(QJsonValue, direction);
    QFETCH(QString, metric);
    QFETCH(QJsonValue, answer);
    QFETCH(int, asked);
    QFETCH(bool, smallerBetter);
    QFETCH(QString, why);
    QFETCH(QString, basedOn);

    Environment env(Environment::Model::Loopback);
    ShortRun spec;
    spec.metric = metric;
    spec.direction = direction;
    spec.answer = answer;
    respond(env, spec);
    Run run(shortSetup(), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
    const QString way = smallerBetter ? lower : higher;

    // A plan without a direction is asked once more without it, and the
    // final plan no more with it; the short question comes after the plan,
    // asks only for one of the two choices and quotes the metric and words.
    int withDirection = 0;
    int withoutDirection = 0;
    QList<ModelQuestion> short_;
    int lastPlan = -1;
    for (const ModelQuestion& q : env.server->questions()) {
        if (asksForPlan(q)) {
            ++(asks(q, "посока") ? withDirection : withoutDirection);
            lastPlan = q.index;
        } else if (asksForDirection(q)) {
            short_.append(q);
        }
    }
    const bool leftOut = direction.isUndefined() || direction.isNull();
    QCOMPARE(withDirection, leftOut ? 3 : 2);
    QCOMPARE(withoutDirection, leftOut ? 2 : 0);
    QCOMPARE(short_.size(), asked);
    for (const ModelQuestion& q : short_) {
        QVERIFY(q.index > lastPlan);
        const QJsonObject properties = q.schema.value(QStringLiteral("properties")).toObject();
        QCOMPARE(properties.keys(), QStringList{latin("посока")});
        QCOMPARE(properties.value(latin("посока")).toObject().value(QStringLiteral("enum")).toArray(), (QJsonArray{higher, lower}));
        QVERIFY2(q.prompt.contains(QStringLiteral("показателят е „%1“").arg(metric)), qUtf8Printable(q.prompt));
        const QString words = direction.toString();
        if (!words.isEmpty() && words != u"—")
            QVERIFY2(q.prompt.contains(QStringLiteral("е написано „%1“").arg(words)), qUtf8Printable(q.prompt));
        else
            QVERIFY2(q.prompt.contains(QStringLiteral("посоката му не е посочена")), qUtf8Printable(q.prompt));
    }
    QCOMPARE(run.services->modelRequests(), int(env.server->questions().size()));

    // The plan's line and its point say the direction and what decided it.
    const QStringList plan = reports(run, QStringLiteral("постдок"));
    QVERIFY(!plan.isEmpty());
    QVERIFY2(plan.first().endsWith(u' ' + why), qUtf8Printable(plan.first() + QStringLiteral("\n≠ ") + why));
    const QVariantMap point = detailItem(run, QStringLiteral("постдок"), QStringLiteral("Показател: ") + way);
    QVERIFY2(!point.isEmpty(), qUtf8Printable(run.transcript().right(3000)));
    QCOMPARE(point.value(QStringLiteral("sub")).toString(), metric + QStringLiteral("\n\n") + why);

    // The ranking, the paper's basis and the closing words follow it.
    const QString basis = smallerBetter ? QStringLiteral("P3") : QStringLiteral("P2");
    const QString best = smallerBetter ? QStringLiteral("9") : QStringLiteral("11");
    QCOMPARE(rankedIds(run), smallerBetter ? (QStringList{"P3", "P1", "P2"}) : (QStringList{"P2", "P1", "P3"}));
    const QString paper = paperOf(run);
    const QString rule = QStringLiteral("*Основа на доклада е %1 – програмата с %2 показател (%3; %4 %5):")
                             .arg(basis, smallerBetter ? QStringLiteral("най-малък") : QStringLiteral("най-голям"), best, basedOn, way);
    QVERIFY2(paper.contains(rule), qUtf8Printable(paper.mid(paper.indexOf(QStringLiteral("*Основа")), 600)));
    QVERIFY2(paper.endsWith(QStringLiteral("(%1 %2).").arg(basedOn, way)), qUtf8Printable(paper.right(300)));
    const QString answerText = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(answerText.contains(QStringLiteral("(най-добра %1, без награда – моделът за награда не оцени нито една програма, затова е "
                                                "избрана по %2 показател, %3)")
                                     .arg(basis, smallerBetter ? QStringLiteral("най-малкия") : QStringLiteral("най-големия"), best)),
             qUtf8Printable(answerText));
}

// Stopped right after the short question and resumed from its journal, the
// run replays the model's answer: the question is asked once, and the
// resumed plan says the same as a whole run's.
void TestAgentLabRewards::directionAnswerIsReplayedOnResume()
{
    Environment env(Environment::Model::Loopback);
    ShortRun spec;
    spec.metric = QStringLiteral("Резултат на симулацията");
    spec.direction = QStringLiteral("зависи от данните");
    spec.answer = lower;
    respond(env, spec);
    const auto shortQuestions = [&env] {
        int n = 0;
        for (const ModelQuestion& q : env.server->questions())
            n += asksForDirection(q) ? 1 : 0;
        return n;
    };

    QString whole;
    int after = 0; // the request after the short question, 1-based
    {
        Run run(shortSetup(), env.services());
        QVERIFY(run.finish());
        QVERIFY2(run.finished(), qUtf8Printable(run.errors()));
        whole = reports(run, QStringLiteral("постдок")).value(0);
        for (const ModelQuestion& q : env.server->questions())
            if (asksForDirection(q))
                after = q.index + 2;
    }
    QVERIFY2(whole.endsWith(QStringLiteral("Посоката реши отговорът му: %1.").arg(lower)), qUtf8Printable(whole));
    QCOMPARE(shortQuestions(), 1);

    Script::RunSetup setup = shortSetup();
    setup.journalPath = env.journalPath();
    {
        Run first(setup, env.services());
        first.stopAtRequest(after);
        QVERIFY(first.finish());
        QVERIFY(!first.finished());
    }
    QCOMPARE(shortQuestions(), 2);
    Run resumed(setup, env.services());
    QVERIFY(resumed.finish());
    QVERIFY2(resumed.finished(), qUtf8Printable(resumed.errors()));
    QCOMPARE(shortQuestions(), 2);
    QCOMPARE(reports(resumed, QStringLiteral("постдок")).value(0), whole);
    QCOMPARE(rankedIds(resumed), (QStringList{"P3", "P1", "P2"}));
}

void TestAgentLabRewards::rewardLinesSayWhatWasTakenAndWhatDecided_data()
{
    QTest::addColumn<QStringList>("metrics"); // of P1, P2, P3
    QTest::addColumn<bool>("smallerBetter");
    QTest::addColumn<QStringList>("scores"); // as the replies give them
    QTest::addColumn<QStringList>("taken"); // the rewards of P1, P2, P3 as shown
    QTest::addColumn<QStringList>("saidFirst"); // sentences on the first program's reward line
    QTest::addColumn<QStringList>("said"); // sentences on the step's reward line
    QTest::addColumn<QString>("basis");
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("chosen"); // the closing words on the basis

    const QStringList own{"10", "11", "9"};
    QTest::newRow("scores on a scale of 0 to 10")
        << own << false << QStringList{"P1=0.5", "P2=7", "P3=9"} << QStringList{"0,50", "0,70", "0,90"} << QStringList()
        << QStringList{"Моделът за награда даде оценки по скала от 0 до 10 (7 за P2 и 9 за P3), затова те са прочетени по "
                       "нея и разделени на 10."}
        << QStringLiteral("P3")
        << QStringLiteral("Основа на доклада е P3: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,90).")
        << QStringLiteral("награда 0,90");
    QTest::newRow("scores outside both scales")
        << own << false << QStringList{"P1=0.5", "P2=-0.3", "P3=120"} << QStringList{"0,50", "—", "—"} << QStringList()
        << QStringList{"Оценките за P2 (−0,3) и P3 (120) не са взети: те не са по никоя от скалите от 0 до 1, от 0 до "
                       "10 и от 0 до 100."}
        << QStringLiteral("P1")
        << QStringLiteral("Основа на доклада е P1: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,50). Без награда останаха P2 и P3")
        << QStringLiteral("награда 0,50");
    QTest::newRow("programs scored more than once")
        << own << false << QStringList{"P1=0.5", "P2=0.6", "P3=0.4", "P2=0.3", "P3=0.4", "P2=0.9"}
        << QStringList{"0,50", "0,60", "0,40"} << QStringList()
        << QStringList{"Моделът за награда оцени P2 три пъти (0,60; 0,30 и 0,90); взета е първата оценка, 0,60, защото "
                       "по-късна оценка на същата програма не я заменя.",
                       "Моделът за награда оцени P3 два пъти с 0,40; оценката е взета веднъж."}
        << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,60).")
        << QStringLiteral("награда 0,60");
    QTest::newRow("equal rewards, the metric and then the order decide")
        << QStringList{"8", "8", "9"} << true << QStringList{"P1=0.5", "P2=0.5", "P3=0.5"} << QStringList{"0,50", "0,50", "0,50"}
        << QStringList() << QStringList() << QStringLiteral("P1")
        << QStringLiteral("Основа на доклада е P1: наградата ѝ (0,50) е най-високата, но е равна с тази на P2 и P3, затова "
                          "реши по-малкият показател (по плана по-малкото е по-добро) – 8 при P1 срещу 9 при P3; същия "
                          "показател има и P2, но P1 е написана по-рано.")
        << QStringLiteral("награда 0,50 – равна по награда с P2 и P3; пред P3 е по по-малкия показател, 8, а пред P2, със "
                          "същия показател, защото е написана по-рано");
    QTest::newRow("no rewards and equal metrics, the order decides")
        << QStringList{"10", "10", "10"} << false << QStringList() << QStringList{"—", "—", "—"} << QStringList()
        << QStringList{"по показателя (по-голямото е по-добро) води P1 (10). Същия показател имат и P2 и P3, но P1 е "
                       "написана по-рано."}
        << QStringLiteral("P1")
        << QStringLiteral("Основа на доклада е P1 – програмата с най-голям показател (10; по плана по-голямото е по-добро): "
                          "моделът за награда не оцени нито една програма, затова и класацията е по показателя, от "
                          "най-големия към най-малкия, с „—“ вместо награда. Същия показател имат и P2 и P3, затова реши "
                          "редът на писане: P1 е написана по-рано.")
        << QStringLiteral("без награда – моделът за награда не оцени нито една програма, а по показател (10) е равна с P2 и "
                          "P3, затова е избрана по-ранната програма");
    QTest::newRow("scores mixing the scales of 0 to 1 and 0 to 10")
        << own << false << QStringList{"P1=0.5", "P2=0.9", "P3=8"} << QStringList{"0,50", "0,90", "0,80"} << QStringList()
        << QStringList{"Моделът за награда смеси скалите, затова всяка оценка е прочетена по своята: 0,9 за P2 е от 0 "
                       "до 1, а 8 за P3 е от 0 до 10 и е разделена на 10."}
        << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,90).")
        << QStringLiteral("награда 0,90");
    QTest::newRow("every score on a scale of 0 to 100")
        << own << false << QStringList{"P1=70", "P2=85", "P3=8"} << QStringList{"0,70", "0,85", "0,08"}
        << QStringList{"Моделът за награда даде оценка по скала от 0 до 100 (70 за P1), затова тя е прочетена по нея и "
                       "разделена на 100."}
        << QStringList{"Моделът за награда даде оценки по скала от 0 до 100 (85 за P2 и 8 за P3), затова те са "
                       "прочетени по нея и разделени на 100."}
        << QStringLiteral("P2")
        << QStringLiteral("Основа на доклада е P2: от програмите, които дадоха показател, тя има най-високата награда от "
                          "модела за награда (0,85).")
        << QStringLiteral("награда 0,85");
}

// Reward replies on another scale, mixing scales, outside every scale or
// with a program scored twice, and ties that the metric or only the order of writing
// breaks: the line of the step says what was taken and why, and the paper's
// rule and the closing words say what really chose the basis.
void TestAgentLabRewards::rewardLinesSayWhatWasTakenAndWhatDecided()
{
    QFETCH(QStringList, metrics);
    QFETCH(bool, smallerBetter);
    QFETCH(QStringList, scores);
    QFETCH(QStringList, taken);
    QFETCH(QStringList, saidFirst);
    QFETCH(QStringList, said);
    QFETCH(QString, basis);
    QFETCH(QString, rule);
    QFETCH(QString, chosen);

    Environment env(Environment::Model::Loopback);
    ShortRun spec;
    spec.metrics = metrics;
    spec.scores = scores;
    if (smallerBetter) {
        spec.metric = QStringLiteral("RMSE на прогнозата");
        spec.direction = lower;
    }
    respond(env, spec);
    Run run(shortSetup(), env.services());
    QVERIFY(run.finish());
    QVERIFY2(run.finished(), qUtf8Printable(run.errors()));

    // The programs' table shows each reward as taken.
    QVariantMap table;
    for (const QVariantMap& e : run.log.ofType(QStringLiteral("detail")))
        if (e.value(QStringLiteral("node")).toString() == u"програми")
            table = e.value(QStringLiteral("sections")).toList().value(0).toMap().value(QStringLiteral("table")).toMap();
    const QStringList columns = table.value(QStringLiteral("columns")).toStringList();
    QMap<QString, QString> shown;
    for (const QVariant& row : table.value(QStringLiteral("rows")).toList()) {
        const QStringList cells = row.toStringList();
        shown.insert(cells.value(columns.indexOf(QStringLiteral("програма"))), cells.value(columns.indexOf(QStringLiteral("награда"))));
    }
    QCOMPARE(shown.values(), taken);

    // Each reward line says each score that was read otherwise or not taken,
    // and a line with nothing of the kind says none.
    const QStringList lines = reports(run, QStringLiteral("награда"));
    QCOMPARE(lines.size(), 2);
    for (const QString& sentence : saidFirst)
        QVERIFY2(lines.first().count(sentence) == 1, qUtf8Printable(lines.first()));
    for (const QString& sentence : said)
        QVERIFY2(lines.last().count(sentence) == 1, qUtf8Printable(lines.last()));
    if (saidFirst.isEmpty())
        for (const char* word : {"скала", "два пъти", "не е взета", "не са взети"})
            QVERIFY2(!lines.first().contains(QString::fromUtf8(word)), qUtf8Printable(lines.first()));
    if (said.isEmpty())
        QVERIFY2(!lines.last().contains(QStringLiteral("скала")) && !lines.last().contains(QStringLiteral("два пъти")),
                 qUtf8Printable(lines.last()));

    QCOMPARE(rankedIds(run).value(0), basis);
    const QString paper = paperOf(run);
    QVERIFY2(paper.contains(u'*' + rule), qUtf8Printable(paper.mid(paper.indexOf(QStringLiteral("*Основа")), 800)));
    const QString answer = run.texts(QStringLiteral("answer")).join(u'\n');
    QVERIFY2(answer.contains(QStringLiteral("(най-добра %1, %2), ").arg(basis, chosen)), qUtf8Printable(answer));
}

QTEST_MAIN(TestAgentLabRewards)
#include "tst_agentlabrewards.moc"
