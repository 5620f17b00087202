// The knowledge-graph library of the built-in scripts, run through the
// interpreter on small graphs whose answers were worked out by hand: node
// names, adding triples, distances, connected parts, the random path (its
// bounds, its use of the random numbers and its seed), edge texts and the
// subgraph around a path.

#include "script/frontend/Parser.h"
#include "script/interpreter/Host.h"
#include "script/interpreter/Interpreter.h"
#include "script/interpreter/ValueOps.h"

#include <QFile>
#include <QSet>
#include <QtTest>

#include <memory>

namespace {

// Takes its random numbers from a list first, then from a seeded linear
// congruential generator, so a run is repeatable.
class GraphHost : public Script::Host
{
public:
    QList<double> given;
    quint64 state = 1;
    int draws = 0;

    double random() override
    {
        ++draws;
        if (!given.isEmpty())
            return given.takeFirst();
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) * 0x1.0p-53;
    }
};

const Script::Program& graphLibrary()
{
    static const std::unique_ptr<Script::Program> program = [] {
        QFile file(QStringLiteral(":/scripts/grafi.txt"));
        if (!file.open(QIODevice::ReadOnly))
            qFatal("no :/scripts/grafi.txt");
        return Script::Parser::parse(QString::fromUtf8(file.readAll()), Script::Dialect::scientist());
    }();
    return *program;
}

// The water cycle and two smaller parts. Nodes in order: 1 Сол, 2 Море,
// 3 Лед (no triple), 4 Вода, 5 Пара, 6 Облак, 7 Дъжд, 8 Река; the last five
// form the cycle Вода - Пара - Облак - Дъжд - Река - Вода.
const char* waterCycle = R"(г = граф_нов()
граф_добави(г; „Сол“; „се разтваря в“; „Море“; „W0“)
граф_възел(г; „Лед“)
граф_добави(г; „Вода“; „се превръща в“; „Пара“; „W1“)
граф_добави(г; „Пара“; „образува“; „Облак“; „W2“)
граф_добави(г; „Облак“; „дава“; „Дъжд“)
граф_добави(г; „Дъжд“; „пълни“; „Река“)
граф_добави(г; „Река“; „връща“; „Вода“)
)";

struct Outcome {
    bool ok = false;
    QString error;
    Script::Value result;
};

// Runs the statements after the fixture and gives the variable р.
Outcome runGraph(const QString& statements, GraphHost& host, const QString& fixture = QString::fromUtf8(waterCycle))
{
    Outcome outcome;
    const auto method = Script::Parser::parse(fixture + statements + u'\n', Script::Dialect::scientist());
    if (method->hasErrors()) {
        outcome.error = method->diagnostics.front().toString();
        return outcome;
    }
    Script::Interpreter interpreter(*method, host);
    if (!interpreter.addLibrary(graphLibrary(), &outcome.error))
        return outcome;
    const Script::RunResult run = interpreter.run();
    outcome.ok = run.ok;
    outcome.error = run.error.toString();
    outcome.result = run.globals.value(QStringLiteral("р"));
    return outcome;
}

// The language's text form, except that nothing shows as НИЩО (the text
// form leaves it empty, like an empty text).
QString text(const Script::Value& value)
{
    if (value.isNothing())
        return QStringLiteral("НИЩО");
    QStringList parts;
    if (value.isList()) {
        for (const Script::Value& item : value.list()->items)
            parts.append(text(item));
        return u'[' + parts.join(QStringLiteral("; ")) + u']';
    }
    if (value.isRecord()) {
        const Script::RecordData& record = *value.record();
        for (qsizetype i = 0; i < record.keys.size(); ++i)
            parts.append(record.keys[i] + QStringLiteral(": ") + text(record.values[size_t(i)]));
        return u'{' + parts.join(QStringLiteral("; ")) + u'}';
    }
    return Script::ValueOps::toText(value);
}

QStringList names(const Script::Value& list)
{
    QStringList out;
    if (list.isList()) {
        for (const Script::Value& item : list.list()->items)
            out.append(text(item));
    }
    return out;
}

} // namespace

class GraphLibraryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void computes_data();
    void computes();
    void randomPathFollowsTheNumbers_data();
    void randomPathFollowsTheNumbers();
    void randomPathsKeepTheirBoundsAndSeed_data();
    void randomPathsKeepTheirBoundsAndSeed();
};

void GraphLibraryTest::initTestCase()
{
    QVERIFY2(!graphLibrary().hasErrors(), "grafi does not parse");
}

void GraphLibraryTest::computes_data()
{
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QString>("expected");

    // Names: case and runs of spaces do not matter, the first spelling stays.
    QTest::newRow("number of a name") << "р = [граф_номер(г; „  облак “); граф_номер(г; „РЕКА“); граф_номер(г; „мъгла“)]"
                                      << "[6; 8; НИЩО]";
    QTest::newRow("number given as a number")
        << "р = [граф_номер(г; 8); граф_номер(г; 0); граф_номер(г; 9); граф_номер(г; 2,5)]" << "[8; НИЩО; НИЩО; НИЩО]";
    QTest::newRow("node kept in its first spelling")
        << "н = граф_възел(г; „ СЕВЕРНО   сияние “)\nр = [н; граф_възел(г; „северно сияние“); г.възли[н]]"
        << "[9; 9; СЕВЕРНО сияние]";
    QTest::newRow("empty names make no node")
        << "р = [граф_възел(г; „“); граф_възел(г; „   “); граф_възел(г; НИЩО); граф_възел(г; 42); ДЪЛЖИНА(г.възли)]"
        << "[НИЩО; НИЩО; НИЩО; НИЩО; 8]";

    // Triples.
    QTest::newRow("triple added once")
        << "с = граф_добави(г; „вода“; „се превръща в“; „ПАРА“; „W9“)\nр = [с.от; с.до; с.източник; ДЪЛЖИНА(г.ребра)]"
        << "[4; 5; W1; 6]";
    QTest::newRow("second relation between a pair")
        << "граф_добави(г; „Облак“; „се връща като“; „Пара“)\nр = [ДЪЛЖИНА(г.ребра); г.съседи[5]; г.съседи[6]]"
        << "[7; [4; 6]; [5; 7]]";
    QTest::newRow("loop adds nothing")
        << "р = [граф_добави(г; „Вода“; „е“; „ вода “); ДЪЛЖИНА(г.ребра); г.съседи[4]]" << "[НИЩО; 6; [5; 8]]";
    // A triple that is refused leaves no concept of its own behind.
    QTest::newRow("refused triple leaves no node")
        << "р = [граф_добави(г; „Мъгла“; „е“; „  “); граф_добави(г; „Роса“; „е“; „роса“); граф_добави(г; 20; „е“; "
           "„Вода“); ДЪЛЖИНА(г.възли); ДЪЛЖИНА(г.съседи); граф_номер(г; „мъгла“); граф_номер(г; „роса“)]"
        << "[НИЩО; НИЩО; НИЩО; 8; 8; НИЩО; НИЩО]";
    QTest::newRow("nodes by number") << "граф_добави(г; 3; „се топи в“; 4)\nр = граф_ребро_текст(г; „лед“; „вода“)"
                                     << "Лед — се топи в → Вода";

    // Distances to one concept, by node number.
    QTest::newRow("distances") << "р = граф_разстояния(г; „облак“)" << "[НИЩО; НИЩО; НИЩО; 2; 1; 0; 1; 2]";
    QTest::newRow("distances in a small part") << "р = граф_разстояния(г; 2)" << "[1; 0; НИЩО; НИЩО; НИЩО; НИЩО; НИЩО; НИЩО]";
    QTest::newRow("distances to a missing concept")
        << "р = граф_разстояния(г; „мъгла“)" << "[НИЩО; НИЩО; НИЩО; НИЩО; НИЩО; НИЩО; НИЩО; НИЩО]";
    QTest::newRow("distances in an empty graph") << "р = граф_разстояния(граф_нов(); „мъгла“)" << "[]";

    // Parts: the largest first, equal sizes in the order found, members in
    // the order of the walk.
    QTest::newRow("parts") << "р = граф_части(г)" << "[[Вода; Пара; Река; Облак; Дъжд]; [Сол; Море]; [Лед]]";
    QTest::newRow("parts joined by a triple") << "граф_добави(г; „Море“; „изпарява“; „Вода“)\nр = граф_части(г)"
                                              << "[[Сол; Море; Вода; Пара; Река; Облак; Дъжд]; [Лед]]";
    QTest::newRow("parts of equal size") << "граф_възел(г; „Сняг“)\nр = ЧАСТ(граф_части(г); 2)"
                                         << "[[Сол; Море]; [Лед]; [Сняг]]";
    QTest::newRow("parts of an empty graph") << "р = граф_части(граф_нов())" << "[]";

    // Edge texts follow the direction the triple came in.
    QTest::newRow("edge text") << "р = граф_ребро_текст(г; „облак“; „пара“)" << "Пара — образува → Облак";
    QTest::newRow("edge texts of a pair")
        << "граф_добави(г; „Облак“; „се връща като“; „Пара“)\nр = граф_ребро_текст(г; „Пара“; „Облак“)"
        << "Пара — образува → Облак; Облак — се връща като → Пара";
    QTest::newRow("no edge text") << "р = [граф_ребро_текст(г; „Вода“; „Облак“); граф_ребро_текст(г; „Вода“; „мъгла“)]"
                                  << "[; ]";

    // The subgraph around a path: its nodes, then the neighbours; triples on
    // the path first.
    QTest::newRow("subgraph") << "р = граф_подграф(г; [„Пара“; „облак“])"
                              << "{възли: [Пара; Облак; Вода; Дъжд]; тройки: [Пара — образува → Облак; Вода — се "
                                 "превръща в → Пара; Облак — дава → Дъжд]}";
    QTest::newRow("subgraph two steps out")
        << "р = граф_подграф(г; [„Пара“; „Облак“]; 2)"
        << "{възли: [Пара; Облак; Вода; Дъжд; Река]; тройки: [Пара — образува → Облак; Вода — се превръща в → Пара; "
           "Облак — дава → Дъжд; Дъжд — пълни → Река; Река — връща → Вода]}";
    QTest::newRow("subgraph of the path alone")
        << "р = граф_подграф(г; [„Сол“; „мъгла“; „Море“; „сол“]; 0)" << "{възли: [Сол; Море]; тройки: [Сол — се разтваря в → Море]}";
    QTest::newRow("subgraph keeps 60 side triples")
        << "ЗА i ОТ 1 ДО 70\n  граф_добави(г; „Лед“; „има“; „кристал {i}“)\nКРАЙ\nп = граф_подграф(г; [„Лед“])\n"
           "р = [ДЪЛЖИНА(п.възли); ДЪЛЖИНА(п.тройки); п.тройки[60]]"
        << "[71; 60; Лед — има → кристал 60]";
}

void GraphLibraryTest::computes()
{
    QFETCH(QString, statements);
    QFETCH(QString, expected);
    GraphHost host;
    const Outcome outcome = runGraph(statements, host);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(text(outcome.result), expected);
}

void GraphLibraryTest::randomPathFollowsTheNumbers_data()
{
    QTest::addColumn<QString>("statements");
    QTest::addColumn<QList<double>>("numbers");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("draws");

    // From Вода (distance 2 to Облак) with 3 moves: Река is a detour that
    // still reaches Облак in time. A number under the randomness takes it;
    // every step then draws the whole number that picks among its choices.
    QTest::newRow("detour taken") << "р = граф_случаен_път(г; „Вода“; „Облак“; 0,5; 4)"
                                  << QList<double>{0.1, 0.0, 0.0, 0.0} << "[Вода; Река; Дъжд; Облак]" << 4;
    QTest::newRow("detour not taken") << "р = граф_случаен_път(г; „Вода“; „Облак“; 0,5; 4)"
                                      << QList<double>{0.9, 0.0, 0.0} << "[Вода; Пара; Облак]" << 3;
    // With only 2 moves no detour fits, so no number decides one.
    QTest::newRow("no room for a detour") << "р = граф_случаен_път(г; „Вода“; „Облак“; 1; 3)"
                                          << QList<double>{0.0, 0.0} << "[Вода; Пара; Облак]" << 2;
    // Вода and Дъжд are both one move from Река.
    const char* shortcut = "граф_добави(г; „Пара“; „пада като“; „Дъжд“)\nр = граф_случаен_път(г; „Пара“; „Река“; 0; 3)";
    QTest::newRow("first of two steps") << shortcut << QList<double>{0.0, 0.0} << "[Пара; Вода; Река]" << 2;
    QTest::newRow("second of two steps") << shortcut << QList<double>{0.99, 0.0} << "[Пара; Дъжд; Река]" << 2;
    // Кладенец hangs off Вода: the walk goes there, has to come back, and
    // the loop is cut out of the path.
    QTest::newRow("loop cut out")
        << "граф_добави(г; „Вода“; „тече в“; „Кладенец“)\nр = граф_случаен_път(г; „Вода“; „Облак“; 0,5; 6)"
        << QList<double>{0.1, 0.6, 0.0, 0.9, 0.0, 0.0} << "[Вода; Пара; Облак]" << 6;
    QTest::newRow("too far") << "р = граф_случаен_път(г; „Вода“; „Облак“; 0,5; 2)" << QList<double>{} << "[]" << 0;
    QTest::newRow("not connected") << "р = граф_случаен_път(г; „Сол“; „Облак“)" << QList<double>{} << "[]" << 0;
    QTest::newRow("missing concept") << "р = граф_случаен_път(г; „Сол“; „мъгла“)" << QList<double>{} << "[]" << 0;
    QTest::newRow("same concept") << "р = граф_случаен_път(г; „море“; „Море“)" << QList<double>{} << "[Море]" << 0;
}

void GraphLibraryTest::randomPathFollowsTheNumbers()
{
    QFETCH(QString, statements);
    QFETCH(QList<double>, numbers);
    QFETCH(QString, expected);
    QFETCH(int, draws);
    GraphHost host;
    host.given = numbers;
    const Outcome outcome = runGraph(statements, host);
    QVERIFY2(outcome.ok, qPrintable(outcome.error));
    QCOMPARE(text(outcome.result), expected);
    QCOMPARE(host.draws, draws);
}

// A 4 × 4 grid, corner to corner (6 moves at least): every path starts and
// ends where asked, keeps within its bound, never repeats a concept and steps
// only along triples; one seed gives one path.
void GraphLibraryTest::randomPathsKeepTheirBoundsAndSeed_data()
{
    QTest::addColumn<double>("randomness");
    QTest::addColumn<int>("most");
    QTest::newRow("shortest only") << 0.0 << 12;
    QTest::newRow("some detours") << 0.3 << 12;
    QTest::newRow("always detour") << 1.0 << 12;
    QTest::newRow("room for one detour") << 1.0 << 9;
    QTest::newRow("exact bound") << 1.0 << 7;
}

void GraphLibraryTest::randomPathsKeepTheirBoundsAndSeed()
{
    QFETCH(double, randomness);
    QFETCH(int, most);
    const QString grid = QStringLiteral(R"(г = граф_нов()
ЗА ред ОТ 1 ДО 4
  ЗА кол ОТ 1 ДО 4
    АКО кол < 4
      граф_добави(г; „в{ред}{кол}“; „до“; „в{ред}{кол + 1}“)
    КРАЙ
    АКО ред < 4
      граф_добави(г; „в{ред}{кол}“; „под“; „в{ред + 1}{кол}“)
    КРАЙ
  КРАЙ
КРАЙ
)");
    const QString call = QStringLiteral("р = граф_случаен_път(г; „В11“; „в44“; %1; %2)")
                             .arg(QString::number(randomness).replace(u'.', u','))
                             .arg(most);
    QSet<QString> distinct;
    for (quint64 seed = 1; seed <= 40; ++seed) {
        GraphHost host;
        host.state = seed;
        const Outcome outcome = runGraph(call, host, grid);
        QVERIFY2(outcome.ok, qPrintable(outcome.error));
        const QStringList path = names(outcome.result);
        QVERIFY2(path.size() >= 7 && path.size() <= most, qPrintable(path.join(u' ')));
        QCOMPARE(path.first(), QStringLiteral("в11"));
        QCOMPARE(path.last(), QStringLiteral("в44"));
        QCOMPARE(QSet<QString>(path.begin(), path.end()).size(), path.size());
        for (qsizetype i = 1; i < path.size(); ++i) {
            const int row = path[i - 1].mid(1, 1).toInt(), col = path[i - 1].mid(2, 1).toInt();
            const int nextRow = path[i].mid(1, 1).toInt(), nextCol = path[i].mid(2, 1).toInt();
            QVERIFY2(qAbs(row - nextRow) + qAbs(col - nextCol) == 1, qPrintable(path.join(u' ')));
        }
        if (randomness == 0.0)
            QCOMPARE(path.size(), 7);
        GraphHost again;
        again.state = seed;
        QCOMPARE(names(runGraph(call, again, grid).result), path);
        distinct.insert(path.join(u' '));
    }
    // The seed matters: forty seeds do not all walk the same way.
    QVERIFY(distinct.size() > 1);
}

QTEST_GUILESS_MAIN(GraphLibraryTest)
#include "tst_grafi.moc"
