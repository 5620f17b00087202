#include "research/agents/Overview.h"
#include "research/records/Hypothesis.h"

#include "AgentTestKit.h"

#include <QFile>
#include <QTest>

using namespace AgentTestKit;

class OverviewAgentTest : public QObject
{
    Q_OBJECT

private slots:
    void promptCarriesTopHypothesesAndUsedWorks();
    void documentMatchesGolden();
    void atMostTwelveWorks();
    void noWorksAndEmptyReply_data();
    void noWorksAndEmptyReply();

private:
    static Hypothesis hypothesis(const QString& id, const QString& title, double elo,
                                 const QStringList& evidence);
    static Work work(const QString& id, const QString& title, int year, int cited,
                     const QStringList& authors, const QString& doi = {});
    static void fillRealisticMemory(Bench& bench);
};

Hypothesis OverviewAgentTest::hypothesis(const QString& id, const QString& title, double elo,
                                         const QStringList& evidence)
{
    Hypothesis h;
    h.id = id;
    h.title = title;
    h.statement = QStringLiteral("Твърдение за ") + title;
    h.elo = elo;
    h.review = QStringLiteral("Проверима, но скъпа; 100%1 сигурна");
    h.evidence = evidence;
    return h;
}

Work OverviewAgentTest::work(const QString& id, const QString& title, int year, int cited,
                             const QStringList& authors, const QString& doi)
{
    Work w;
    w.id = id;
    w.title = title;
    w.year = year;
    w.cited = cited;
    w.authors = authors;
    w.doi = doi;
    w.abstract = QString(250, u'x');
    return w;
}

void OverviewAgentTest::fillRealisticMemory(Bench& bench)
{
    bench.memory.goal = QStringLiteral("Да се съкратят закъсненията в жилищното строителство с 15 %");
    const QList<Work> works = {
        work("W101", "Schedule buffers in residential construction", 2019, 85,
             {"Maria Ivanova (Sofia University)", "John Smith"}, "https://doi.org/10.1000/buf.2019"),
        work("W102", "Tower crane utilisation and delays", 2021, 140, {"Li Wei"}),
        work("W103", "Labour shortages on building sites", 2018, 85, {"Maria Ivanova (Sofia University)"}),
        work("W104", "Weather risk in scheduling", 2022, 12, {}),
        work("W105", "Supply chain disruptions %1 and %2", 2020, 60, {"Ana Petrova"}),
        work("W106", "Prefabrication and cycle time", 2023, 30, {"Georgi Dimitrov"}),
    };
    for (const Work& w : works)
        bench.memory.works.insert(w.id, w);
    bench.memory.works["W102"].oaUrl = QStringLiteral("https://example.org/crane.pdf");
}

void OverviewAgentTest::promptCarriesTopHypothesesAndUsedWorks()
{
    Bench bench;
    fillRealisticMemory(bench);
    const QList<Hypothesis> top = {hypothesis("H3", "Буфери", 1250.5, {"W101", "W999", "W102"}),
                                   hypothesis("H7", "Кранове", 1198.4, {"W102", "W103"})};
    bench.reply(R"j({"summary":"","aims":[]})j");
    Agents::overview(bench.context(), top);

    const ModelCall call = bench.call(0);
    QVERIFY(call.system.startsWith(
        QStringLiteral("Ти си агентът Мета-преглед, който пише изследователския обзор в системата")));
    const QHash<QString, Work>& works = bench.memory.works;
    // A shared work is used once, at its first citation; an unknown id leaves no trace.
    QCOMPARE(call.prompt, bench.context().goalBlock()
                 + QStringLiteral("\nНай-добрите хипотези след турнира:\n") + top[0].brief()
                 + QStringLiteral("\nElo: 1251 · Рецензия: Проверима, но скъпа; 100%1 сигурна\n\n")
                 + top[1].brief()
                 + QStringLiteral("\nElo: 1198 · Рецензия: Проверима, но скъпа; 100%1 сигурна\n\n")
                 + QStringLiteral("Използвани трудове:\n") + works["W101"].brief(200) + "\n"
                 + works["W102"].brief(200) + "\n" + works["W103"].brief(200) + "\n"
                 + QStringLiteral("\nНапиши изследователски обзор във формат NIH Specific Aims: кратко "
                                  "въведение и по една цел (Aim) за всяка хипотеза — обосновка, подход, "
                                  "очакван резултат и как да се провери на реален обект."));
    QVERIFY(!call.prompt.contains("W999"));
    QCOMPARE(call.effort, QStringLiteral("medium"));
    QCOMPARE(call.schema, parse(R"j({"type":"object","additionalProperties":false,
      "required":["summary","aims"],
      "properties":{"summary":{"type":"string"},
        "aims":{"type":"array","items":{"type":"object","additionalProperties":false,
          "required":["title","hypothesis","rationale","approach","expected","verification"],
          "properties":{
            "title":{"type":"string","description":"само заглавието, без номер на целта и без ID"},
            "hypothesis":{"type":"string","description":"ID, напр. H3"},
            "rationale":{"type":"string"},"approach":{"type":"string"},
            "expected":{"type":"string"},"verification":{"type":"string"}}}}}})j"));
}

void OverviewAgentTest::documentMatchesGolden()
{
    Bench bench;
    fillRealisticMemory(bench);
    const QList<Hypothesis> top = {
        hypothesis("H3", "Буфери", 1290, {"W101", "W102"}),
        hypothesis("H7", "Кранове", 1240, {"W102", "W103", "W105"}),
        hypothesis("H12", "Сглобяемост", 1215, {"W104", "W106"}),
    };
    bench.reply(R"j({
      "summary":"Закъсненията в жилищното строителство идват главно от три източника: тесни буфери в графика, претоварени кранове и недостиг на хора. Целите по-долу проверяват по една хипотеза за всеки от тях с данни от реални обекти.",
      "aims":[
        {"title":"Aim 1: Буфери по критичния път (H3)","hypothesis":" H3 ",
         "rationale":"Трудовете показват, че закъсненията се натрупват там, където няма резерв.",
         "approach":"Сравняваме 12 обекта с и без буфер от $b = 0.1\\,T$.",
         "expected":"Съкращение на закъснението с 10–15 %.",
         "verification":"Два обекта на една фирма през един сезон."},
        {"title":"цел 2 — Графикът на кулокрана като тясно място %3 (H7) и %1","hypothesis":"H7",
         "rationale":"Кранът обслужва всички бригади.","approach":"Журнал на крана за 6 седмици.",
         "expected":"По-малко празен ход.","verification":"Журналът на крана."},
        {"title":"Сглобяеми елементи (H12)","hypothesis":"",
         "rationale":"По-малко работа на място.","approach":"Сравнение на цикъла на етаж.",
         "expected":"Цикъл от 6 вместо 9 дни.","verification":"Дневник на обекта."}]})j");
    const Agents::OverviewResult result = Agents::overview(bench.context(), top);

    QFile golden(QStringLiteral(VELMORA_TEST_DIR "/fixtures/overview.md"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(result.markdown, QString::fromUtf8(golden.readAll()));

    QCOMPARE(result.rows.size(), 3);
    const QVariantMap first = result.rows[0].toMap();
    QCOMPARE(first.value("title").toString(), QStringLiteral("Буфери по критичния път"));
    QCOMPARE(first.value("hypothesis").toString(), QStringLiteral("H3"));
    QCOMPARE(first.value("expected").toString(), QStringLiteral("Съкращение на закъснението с 10–15 %."));
    QCOMPARE(result.rows[1].toMap().value("title").toString(),
             QStringLiteral("Графикът на кулокрана като тясно място %3 и %1"));
    QCOMPARE(result.rows[2].toMap().value("title").toString(), QStringLiteral("Сглобяеми елементи (H12)"));
    // Four contacts from the most cited works; one author twice with two titles.
    QCOMPARE(result.contacts,
             (QStringList{"Li Wei — „Tower crane utilisation and delays“ (2021)",
                          "Maria Ivanova (Sofia University) — „Schedule buffers in residential construction“ (2019)",
                          "Maria Ivanova (Sofia University) — „Labour shortages on building sites“ (2018)",
                          "Ana Petrova — „Supply chain disruptions %1 and %2“ (2020)"}));
}

void OverviewAgentTest::atMostTwelveWorks()
{
    Bench bench;
    QStringList evidence;
    for (int i = 1; i <= 20; ++i) {
        const QString id = QStringLiteral("W%1").arg(i, 2, 10, QLatin1Char('0'));
        bench.memory.works.insert(id, work(id, "Work " + id, 2020, 100 - i, {}));
        evidence.append(id);
    }
    bench.reply(R"j({"summary":"s","aims":[]})j");
    const Agents::OverviewResult result =
        Agents::overview(bench.context(), {hypothesis("H1", "Т", 1200, evidence)});

    const QString prompt = bench.call(0).prompt;
    QVERIFY(prompt.contains("[W12]"));
    QVERIFY(!prompt.contains("[W13]"));
    QCOMPARE(result.markdown.count(QStringLiteral("\n- Work W")), 12);
    QVERIFY(result.markdown.contains("- Work W12 (2020). https://openalex.org/W12\n"));
    QVERIFY(!result.markdown.contains("W13"));
    QVERIFY(result.contacts.isEmpty()); // works without authors give no contacts
}

void OverviewAgentTest::noWorksAndEmptyReply_data()
{
    QTest::addColumn<bool>("searchFoundWorks");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("note");
    QTest::newRow("the search found nothing")
        << false << QStringLiteral("Търсенето в литературата не намери нито един труд по целта: не пиши, че")
        << QStringLiteral("> **Без литература.** Търсенето в OpenAlex не намери нито един труд. Хипотезите и "
                          "целите стъпват само на знанието на модела: опората им в публикувани резултати не е "
                          "проверена.");
    QTest::newRow("works found, none cited by the top")
        << true << QStringLiteral("Водещите хипотези не се позовават на нито един от намерените трудове")
        << QStringLiteral("> **Без опора в литературата.** Водещите хипотези не се позовават на нито един от "
                          "намерените в OpenAlex трудове: опората им в публикувани резултати не е проверена.");
}

// With no work to stand on, the model is told so before its instruction and
// the document says it under the goal, so no text claims published support.
void OverviewAgentTest::noWorksAndEmptyReply()
{
    QFETCH(bool, searchFoundWorks);
    QFETCH(QString, told);
    QFETCH(QString, note);
    Bench bench;
    if (searchFoundWorks)
        bench.memory.works.insert("W7", work("W7", "Uncited work", 2021, 3, {"A. Author"}));
    bench.reply(R"j({"aims":"не е масив"})j");
    const Agents::OverviewResult result =
        Agents::overview(bench.context(), {hypothesis("H1", "Т", 1200, {"W1"})});

    const QString prompt = bench.call(0).prompt;
    QVERIFY(prompt.contains(QStringLiteral("Използвани трудове:\n(няма намерени трудове)\n") + told));
    QVERIFY(prompt.indexOf(told) < prompt.indexOf(QStringLiteral("\nНапиши изследователски обзор")));
    QCOMPARE(result.markdown, QStringLiteral("# Изследователски обзор\n\n**Цел:** ") + bench.memory.goal
                                  + QStringLiteral("\n\n") + note + QStringLiteral("\n\n\n\n"));
    QVERIFY(result.rows.isEmpty());
    QVERIFY(result.contacts.isEmpty());
}

QTEST_GUILESS_MAIN(OverviewAgentTest)
#include "tst_overviewagent.moc"
