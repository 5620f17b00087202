// Agent Laboratory's reading of which way its plan's metric goes, function by
// function: an answer of the model in the forms providers write it, a
// metric's name as a researcher reads it, and the decision with the plan's
// sentence on what decided it.

#include "BuiltinRunKit.h"

#include <QtTest>

#include <optional>

using namespace BuiltinRunKit;

namespace {

// The two choices as the script writes them out. They serve both as plan input and as the closing
// words of the expected sentences, so their spelling must match the script's exactly.
const QString higher = QStringLiteral("по-голямото е по-добро");
const QString lower = QStringLiteral("по-малкото е по-добро");

// A script text literal of `text`, in the quotes it does not hold.
QString literal(const QString& text)
{
    // Nothing is escaped, so a closing “ inside the text would end a „…“ literal early; such text
    // goes in ASCII quotes instead. A text holding both “ and \" fits neither form, so a row must
    // not mix them.
    if (text.contains(u'“'))
        return u'"' + text + u'"';
    return u'„' + text + u'“';
}

// A host that answers the short question on the direction with `answer`,
// or, when there is none, fails as a reply without the direction does.
class DirectionHost : public PlainHost
{
public:
    // Takes ПОПИТАЙ alone and returns false for other names without passing them on to
    // PlainHost::call. Throwing HostError is how it plays a model whose reply lacks the direction.
    bool call(const QString& name, const std::vector<Script::Value>& args, Script::Value* out) override
    {
        if (name != u"ПОПИТАЙ")
            return false;
        // Recorded before the answer is looked at, so a question that then fails still counts in
        // the test's check of how many were sent.
        prompts.append(Script::ValueOps::toText(args.at(0)));
        // Tests whether an answer was set, not whether it has text: an empty string is still a
        // reply and goes back in the record, while an unset one throws.
        if (!answer)
            throw Script::HostError{QStringLiteral("отговорът на модела не е по схемата: липсва „посока“")};
        auto record = Script::makeRecord(0);
        record->set(QStringLiteral("посока"), Script::Value(*answer));
        *out = Script::Value(std::move(record));
        return true;
    }

    // Unset means the question fails; an empty string means the model replied with nothing. The
    // plan's sentence words the two cases differently, so they must stay apart.
    std::optional<QString> answer;
    QStringList prompts;
};

} // namespace

// Qt Test pairs each slot with its _data slot by name and runs it once for each row. The tests go
// from the parts to the whole: an answer's words, a metric name's words, then the decision that
// weighs both and the sentences that explain it.
class TestAgentLabDirection : public QObject
{
    Q_OBJECT

private slots:
    void answerIsReadAsMeant_data();
    void answerIsReadAsMeant();
    void metricNameSaysOnlyWhatItSays_data();
    void metricNameSaysOnlyWhatItSays();
    void planSaysWhatDecided_data();
    void planSaysWhatDecided();
};

// Rows pair an answer with the direction it should be read as. Undecided answers give 0, and the
// flag for both directions tells a contradiction from a refusal, since both of those give 0.
void TestAgentLabDirection::answerIsReadAsMeant_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("metric"); // the name the answer is about
    QTest::addColumn<int>("direction");  // 1 larger is better, -1 smaller, 0 undecided
    QTest::addColumn<bool>("both");      // names both directions

    // This name says no direction of its own (the metric name test expects 0 for it), so in the
    // rows made by the helper below the answer's words alone account for the result.
    const QString none = QStringLiteral("Резултат на експеримента");
    const auto row = [&](const char* tag, const char* answer, int direction, bool both = false) {
        QTest::newRow(tag) << QString::fromUtf8(answer) << none << direction << both;
    };
    row("the choice", "по-малкото е по-добро", -1);
    row("the other choice", "по-голямото е по-добро", 1);
    row("with a period", "по-малкото е по-добро.", -1);
    row("capitals and spaces", "  ПО-МАЛКОТО  Е ПО-ДОБРО ", -1);
    row("in Bulgarian quotes", "„по-малкото е по-добро“", -1);
    row("in ASCII quotes", "\"по-малкото е по-добро\"", -1);
    row("in single quotes", "'по-голямото е по-добро'", 1);
    row("in guillemets, with a period", "«по-голямото е по-добро».", 1);
    // These hyphens are a different character from the ASCII ones in the choices, yet the answer
    // must be read the same.
    row("non-breaking hyphens", "по‑малкото е по‑добро", -1);
    row("inside a sentence", "Според мен за този показател по-малкото е по-добро.", -1);
    row("after a colon", "Отговор: по-голямото е по-добро", 1);
    row("lower is better", "lower is better", -1);
    row("Higher is better", "Higher is better.", 1);
    row("smaller is better", "Smaller is better", -1);
    row("larger is better", "larger is better", 1);
    row("minimize", "minimize", -1);
    row("Maximize", "Maximize", 1);
    row("minimise, British", "Minimise it.", -1);
    row("минимизирай", "Минимизирай", -1);
    row("максимизирай", "максимизирай", 1);
    row("по-ниското", "По-ниското е по-добро.", -1);
    row("по-високото", "по-високото е по-добро", 1);
    // The negation turns the direction round: the larger is named, but -1 is expected.
    row("the larger is not better", "По-голямото не е по-добро.", -1);
    row("both in one sentence", "по-голямото е по-добро или по-малкото е по-добро", 0, true);
    row("both quoted", "„по-голямото е по-добро“ или „по-малкото е по-добро“?", 0, true);
    // Each half speaks of another quantity, but the answer still names both directions, so it
    // gives 0 with the flag set and neither half wins.
    row("each for something else", "При печалбата по-голямото е по-добро, а при разходите по-малкото е по-добро.", 0, true);
    row("a refusal", "Не мога да кажа.", 0);
    // A refusal outweighs the direction named inside it, so the result is 0 and not -1; the flag
    // stays false because only one direction is named.
    row("a refusal naming one", "Не мога да кажа дали по-малкото е по-добро.", 0);
    row("depends", "Зависи от данните: понякога по-малкото е по-добро.", 0);
    row("English refusal", "I can't tell which is better.", 0);
    row("neither", "Нито едното.", 0);
    row("empty", "", 0);
    row("a dash", "—", 0);

    // Words about another quantity are turned to the metric's own way.
    QTest::newRow("fewer errors, for an accuracy") << QStringLiteral("По-малко грешки е по-добре.")
                                                   << QStringLiteral("Точност на класификацията") << 1 << false;
    // The same words as in the row before, with the opposite result. Fewer errors is good news,
    // which means a large accuracy (1) but a small error (-1), so the sense of the metric's name
    // has to reach the reader of the answer.
    QTest::newRow("fewer errors, for an error") << QStringLiteral("По-малко грешки е по-добре.")
                                                << QStringLiteral("Средна абсолютна грешка") << -1 << false;
}

void TestAgentLabDirection::answerIsReadAsMeant()
{
    QFETCH(QString, answer);
    QFETCH(QString, metric);
    QFETCH(int, direction);
    QFETCH(bool, both);

    PlainHost host;
    // The metric goes through думи_на and смисъл_на first, and only its sense is handed to
    // посока_в_отговора. The two-argument form of arg fills both places in one pass, so a percent
    // sign in the answer cannot be taken for a place to fill.
    const LibraryRun run = callMethodDefinitions(
        QStringLiteral("agent-laboratory"),
        QStringLiteral("р = посока_в_отговора(%1; смисъл_на(думи_на(%2)).смисъл)\nпосока = р.посока\nдвете = р.двете\n")
            .arg(literal(answer), literal(metric)),
        host);
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    // The kinds are checked before the values are read, so a variable of the wrong kind fails here
    // and not as a puzzling number below.
    QVERIFY(run["посока"].isNumber() && run["двете"].isBool());
    QCOMPARE(run["посока"].number(), double(direction));
    QCOMPARE(run["двете"].boolean(), both);
}

void TestAgentLabDirection::metricNameSaysOnlyWhatItSays_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("sense"); // 1 wanted large, -1 wanted small, 0 the name does not say
    QTest::addColumn<QString>("words"); // the words of the name that decide

    // The name doubles as the row's tag, so a failure shows which metric was misread.
    const auto row = [](const char* name, int sense, const char* words) {
        QTest::newRow(name) << QString::fromUtf8(name) << sense << QString::fromUtf8(words);
    };
    row("Процент отпаднали задачи", -1, "отпаднали");
    row("Брой конфликти в графика", -1, "конфликти");
    // Failures are unwanted, but time between them is wanted long, so the whole phrase decides and
    // is reported. Compare the run time below, where the bare word for time gives -1.
    row("Средно време между откази", 1, "време между откази");
    row("Mean time between failures", 1, "time between failures");
    row("MTBF (часове)", 1, "MTBF");
    row("Средно време до отказ", 1, "време до отказ");
    row("Време за изпълнение", -1, "Време");
    row("Точност на класификацията", 1, "Точност");
    row("Добив от декар", 1, "Добив");
    row("Средна абсолютна грешка", -1, "грешка");
    row("Загуба при валидиране", -1, "Загуба");
    row("Средно закъснение на проекта", -1, "закъснение");
    row("Разход на енергия", -1, "Разход");
    row("Дял навреме завършени задачи", 1, "навреме");
    // „без“ turns an unwanted thing into a wanted one: without delay gives 1. Before a neutral
    // word, as in the days without rain below, it gives 0.
    row("Дял проекти без закъснение", 1, "без закъснение");
    // A reduction of something unwanted is wanted large. The words reported cover the whole
    // phrase, since the word for delay alone would give -1.
    row("Намаление на закъснението (дни)", 1, "Намаление на закъснението");
    row("Брой избегнати конфликти", 1, "избегнати конфликти");
    // A share, a count or a bare „без“ says nothing of its own.
    row("Процент", 0, "");
    row("Дял на проектите", 0, "");
    row("Брой задачи в графика", 0, "");
    row("Брой дни без дъжд", 0, "");
    row("Резултат на експеримента", 0, "");
    row("Стойност на целевата функция", 0, "");
}

void TestAgentLabDirection::metricNameSaysOnlyWhatItSays()
{
    QFETCH(QString, name);
    QFETCH(int, sense);
    QFETCH(QString, words);

    PlainHost host;
    const LibraryRun run = callMethodDefinitions(
        QStringLiteral("agent-laboratory"),
        QStringLiteral("р = смисъл_на(думи_на(%1))\nсмисъл = р.смисъл\nдума = р.дума\n").arg(literal(name)), host);
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    QVERIFY(run["смисъл"].isNumber());
    QCOMPARE(run["смисъл"].number(), double(sense));
    // The words come back with the capitals they have in the name („Точност“, not „точност“), and
    // as empty text when the sense is 0.
    QCOMPARE(Script::ValueOps::toText(run["дума"]), words);
}

// The rows follow the order of decision: the plan's own words, then the model's answer to the
// short question, then the metric's name, then the default, which is that larger is better. A
// later source counts only when the earlier ones say nothing clear.
void TestAgentLabDirection::planSaysWhatDecided_data()
{
    QTest::addColumn<QString>("words");  // the plan's direction
    QTest::addColumn<QString>("metric");
    // An invalid QVariant leaves the host without an answer, so asking throws; a QVariant holding
    // an empty QString is valid and stands for an empty reply.
    QTest::addColumn<QVariant>("answer"); // to the short question; invalid: no reply with a direction
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("smaller");
    QTest::addColumn<QString>("basis"); // as the sentences where the direction decides give it
    QTest::addColumn<QString>("said");  // the plan's sentence on what decided

    // The three metrics cover the three senses a name can have: this one says nothing (0), the
    // next is wanted small (-1) and the last large (1).
    const QString result = QStringLiteral("Резултат на експеримента");
    const QString dropped = QStringLiteral("Процент отпаднали задачи");
    const QString mtbf = QStringLiteral("Средно време между откази");
    // Ends with a space, because the sentence on what decided is appended straight after it.
    const auto asked = [](const QString& before, const QString& metric) {
        return before
            + QStringLiteral(", затова попитах модела още веднъж кое е по-добро за показателя „%1“ – по-голямото или по-малкото. ")
                  .arg(metric);
    };
    const QString noDirection = QStringLiteral("Планът не даде посока на показателя");

    QTest::newRow("the plan's choice")
        << lower << dropped << QVariant() << false << true << QStringLiteral("по плана ") + lower
        << QStringLiteral("Посоката на показателя е избрана в плана: %1.").arg(lower);
    // Quotes, the capital and the period do not make these the plan's own words: the text still
    // counts as the choice, so the sentence says chosen and quotes nothing.
    QTest::newRow("the plan's choice, quoted, with a period")
        << QStringLiteral("„По-малкото е по-добро.“") << result << QVariant() << false << true
        << QStringLiteral("по плана ") + lower << QStringLiteral("Посоката на показателя е избрана в плана: %1.").arg(lower);
    QTest::newRow("the plan's words, in a sentence")
        << QStringLiteral("Според мен за този показател по-малкото е по-добро.") << result << QVariant() << false << true
        << QStringLiteral("по думите на плана ") + lower
        << QStringLiteral("За посоката на показателя планът казва „Според мен за този показател по-малкото е по-добро“, тоест %1.")
               .arg(lower);
    // The metric's name is wanted small, yet the plan's words say larger, and the words win
    // without a question being sent.
    QTest::newRow("the plan's words, in English")
        << QStringLiteral("\"Higher is better\"") << dropped << QVariant() << false << false
        << QStringLiteral("по думите на плана ") + higher
        << QStringLiteral("За посоката на показателя планът казва „Higher is better“, тоест %1.").arg(higher);
    // A dash counts as no direction given, so the sentence does not quote it. The answer is the
    // bare choice apart from its period, so it is not quoted either, unlike the full sentence in
    // the next row.
    QTest::newRow("none, the model's choice with a period")
        << QStringLiteral("—") << result << QVariant(QStringLiteral("по-малкото е по-добро.")) << true << true
        << QStringLiteral("по уточнението на модела ") + lower
        << asked(noDirection, result) + QStringLiteral("Посоката реши отговорът му: %1.").arg(lower);
    QTest::newRow("unclear words, the model in a sentence")
        << QStringLiteral("„зависи от задачата“") << result
        << QVariant(QStringLiteral("„Според мен за този показател по-голямото е по-добро.“")) << true << false
        << QStringLiteral("по уточнението на модела ") + higher
        << asked(QStringLiteral("Думите на плана за посоката („зависи от задачата“) не казват кое е по-добро"), result)
               + QStringLiteral("Отговорът му („Според мен за този показател по-голямото е по-добро“) реши посоката: %1.").arg(higher);
    QTest::newRow("none, a refusal, the name decides")
        << QString() << dropped << QVariant(QStringLiteral("Не мога да кажа.")) << true << true
        << QStringLiteral("според името на показателя ") + lower
        << asked(noDirection, dropped)
               + QStringLiteral("Отговорът му („Не мога да кажа“) не казва кое е по-добро, затова посоката е прочетена от "
                                "името на показателя: „отпаднали“ значи, че %1.")
                     .arg(lower);
    // The host throws here, and the method must carry on to the metric's name instead of ending
    // the run with an error.
    QTest::newRow("none, no reply, the name decides")
        << QString() << mtbf << QVariant() << true << false << QStringLiteral("според името на показателя ") + higher
        << asked(noDirection, mtbf)
               + QStringLiteral("Отговор с посока не дойде, затова посоката е прочетена от името на показателя: „време между "
                                "откази“ значи, че %1.")
                     .arg(higher);
    QTest::newRow("both, answered with both, the default")
        << QStringLiteral("по-голямото е по-добро или по-малкото е по-добро") << result
        << QVariant(QStringLiteral("И двете: по-голямото е по-добро, по-малкото е по-добро.")) << true << false
        << QStringLiteral("по подразбиране ") + higher
        << asked(QStringLiteral("Думите на плана за посоката („по-голямото е по-добро или по-малкото е по-добро“) назовават и "
                                "двете посоки"),
                 result)
               + QStringLiteral("Отговорът му („И двете: по-голямото е по-добро, по-малкото е по-добро“) назовава и двете "
                                "посоки, а името на показателя не я подсказва, затова остава посоката по подразбиране: %1.")
                     .arg(higher);
    // The reply arrived but is empty, which is worded differently from no reply at all. The name
    // says nothing either, so the default stands.
    QTest::newRow("none, an empty answer, the default")
        << QString() << QStringLiteral("Процент") << QVariant(QString()) << true << false
        << QStringLiteral("по подразбиране ") + higher
        << asked(noDirection, QStringLiteral("Процент"))
               + QStringLiteral("Отговорът му е празен, а името на показателя не я подсказва, затова остава посоката по "
                                "подразбиране: %1.")
                     .arg(higher);
}

void TestAgentLabDirection::planSaysWhatDecided()
{
    QFETCH(QString, words);
    QFETCH(QString, metric);
    QFETCH(QVariant, answer);
    QFETCH(bool, asked);
    QFETCH(bool, smaller);
    QFETCH(QString, basis);
    QFETCH(QString, said);

    DirectionHost host;
    if (answer.isValid())
        host.answer = answer.toString();
    // One record from посока_на_плана feeds both sentence functions, so the flag, the basis and
    // the explanation are checked against the same decision.
    const LibraryRun run = callMethodDefinitions(
        QStringLiteral("agent-laboratory"),
        QStringLiteral("роля_постдок = „“\n"
                       "п = посока_на_плана({показател: %1; посока: %2})\n"
                       "по_малко = п.по_малко\nоснова = посока_с_основанието(п)\nказано = изречение_за_посоката(п; %1)\n")
            .arg(literal(metric), literal(words)),
        host);
    QVERIFY2(run.ok, qUtf8Printable(run.error));
    // One question at most: none when the plan's words decide, and no second try after a reply
    // that failed or said nothing clear.
    QCOMPARE(host.prompts.size(), asked ? 1 : 0);
    QVERIFY(run["по_малко"].isBool());
    QCOMPARE(run["по_малко"].boolean(), smaller);
    QCOMPARE(Script::ValueOps::toText(run["основа"]), basis);
    QCOMPARE(Script::ValueOps::toText(run["казано"]), said);
    // The short question quotes the plan's words once, without their quotes.
    if (asked && !words.isEmpty() && words != u"—")
        QVERIFY2(host.prompts.first().contains(QStringLiteral("е написано „%1“.").arg(
                     words.mid(words.startsWith(u'„') ? 1 : 0).chopped(words.endsWith(u'“') ? 1 : 0))),
                 qUtf8Printable(host.prompts.first()));
}

QTEST_MAIN(TestAgentLabDirection)
#include "tst_agentlabdirection.moc"
