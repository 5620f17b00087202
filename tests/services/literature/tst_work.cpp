#include "services/literature/Work.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class WorkTest : public QObject
{
    Q_OBJECT

private slots:
    void jsonRoundTripWithSortedKeys();
    void fromJsonIsLenient();
    void link_data();
    void link();
    void brief_data();
    void brief();
};

namespace {

Work sample()
{
    Work w;
    w.id = "W42";
    w.doi = "https://doi.org/10.1/x";
    w.title = "Crane safety";
    w.year = 2021;
    w.cited = 7;
    w.abstract = "Cranes fail.";
    w.topic = "Engineering → Civil → Safety → Cranes";
    w.referenced = {"W1", "W2"};
    w.related = {"W3"};
    w.authors = {"Ana Petrova (Sofia University)", "Ivan"};
    w.retracted = true;
    w.oaUrl = "https://example.org/a.pdf";
    w.oaPdf = true;
    return w;
}

void compareWorks(const Work& a, const Work& b)
{
    QCOMPARE(a.id, b.id);
    QCOMPARE(a.doi, b.doi);
    QCOMPARE(a.title, b.title);
    QCOMPARE(a.year, b.year);
    QCOMPARE(a.cited, b.cited);
    QCOMPARE(a.abstract, b.abstract);
    QCOMPARE(a.topic, b.topic);
    QCOMPARE(a.referenced, b.referenced);
    QCOMPARE(a.related, b.related);
    QCOMPARE(a.authors, b.authors);
    QCOMPARE(a.retracted, b.retracted);
    QCOMPARE(a.oaUrl, b.oaUrl);
    QCOMPARE(a.oaPdf, b.oaPdf);
}

} // namespace

void WorkTest::jsonRoundTripWithSortedKeys()
{
    const Work w = sample();
    compareWorks(Work::fromJson(w.toJson()), w);

    const QByteArray text = QJsonDocument(w.toJson()).toJson(QJsonDocument::Compact);
    QVERIFY(text.startsWith(R"j({"abstract":"Cranes fail.","authors":["Ana Petrova (Sofia University)","Ivan"],"cited":7,"doi":)j"));
    QVERIFY(text.contains(R"("year":2021})"));

    // Every key is written, also for an empty record.
    const QJsonObject empty = Work().toJson();
    QCOMPARE(empty.keys(), (QStringList{"abstract", "authors", "cited", "doi", "id", "oaPdf",
                                        "oaUrl", "referenced", "related", "retracted", "title",
                                        "topic", "year"}));
    QVERIFY(empty.value("year").isDouble());
    QVERIFY(empty.value("related").isArray());
    QVERIFY(empty.value("oaPdf").isBool());
}

void WorkTest::fromJsonIsLenient()
{
    compareWorks(Work::fromJson(QJsonObject()), Work());

    const QJsonObject odd{
        {"id", 17},
        {"year", "2020"},
        {"cited", 3.5},
        {"authors", QJsonArray{5, "Ana"}},
        {"referenced", "W1"},
        {"retracted", "yes"},
        {"unknown", "ignored"},
    };
    const Work w = Work::fromJson(odd);
    QCOMPARE(w.id, QString());
    QCOMPARE(w.year, 0);
    QCOMPARE(w.cited, 0);
    QCOMPARE(w.authors, (QStringList{"", "Ana"}));
    QVERIFY(w.referenced.isEmpty());
    QCOMPARE(w.retracted, false);
}

void WorkTest::link_data()
{
    QTest::addColumn<QString>("oaUrl");
    QTest::addColumn<QString>("doi");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");

    QTest::newRow("landing page over DOI") << "https://x.org/page" << "https://doi.org/10.1/a" << "W1" << "https://x.org/page";
    QTest::newRow("DOI unchanged") << "" << "https://doi.org/10.1/a" << "W1" << "https://doi.org/10.1/a";
    QTest::newRow("index page") << "" << "" << "W1" << "https://openalex.org/W1";
    QTest::newRow("default record") << "" << "" << "" << "https://openalex.org/";
}

void WorkTest::link()
{
    QFETCH(QString, oaUrl);
    QFETCH(QString, doi);
    QFETCH(QString, id);
    QFETCH(QString, expected);
    Work w;
    w.oaUrl = oaUrl;
    w.doi = doi;
    w.id = id;
    QCOMPARE(w.link(), expected);
}

void WorkTest::brief_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("abstract");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no abstract, unknown year") << "Title" << 0 << "" << 500
                                               << "[W7] Title (0, 12 цитата)";
    QTest::newRow("abstract of exactly n") << "T" << 2020 << "abcde" << 5
                                           << "[W7] T (2020, 12 цитата)\n  Резюме: abcde";
    QTest::newRow("abstract of n + 1") << "T" << 2020 << "abcdef" << 5
                                       << "[W7] T (2020, 12 цитата)\n  Резюме: abcde…";
    // A cut never splits a character outside the basic plane (𝛼 is two UTF-16
    // units): a lone half would be invalid text in the request body.
    QTest::newRow("cut inside a surrogate pair") << "T" << 2020 << QString::fromUtf8("abcd𝛼ef") << 5
                                                 << QString::fromUtf8("[W7] T (2020, 12 цитата)\n  Резюме: abcd…");
    QTest::newRow("cut after a surrogate pair") << "T" << 2020 << QString::fromUtf8("abc𝛼ef") << 5
                                                << QString::fromUtf8("[W7] T (2020, 12 цитата)\n  Резюме: abc𝛼…");
    // Placeholders inside the title stay as written.
    QTest::newRow("title with placeholders") << "Rates of %1 and %3%" << 2019 << "" << 500
                                             << "[W7] Rates of %1 and %3% (2019, 12 цитата)";
}

void WorkTest::brief()
{
    QFETCH(QString, title);
    QFETCH(int, year);
    QFETCH(QString, abstract);
    QFETCH(int, limit);
    QFETCH(QString, expected);
    Work w;
    w.id = "W7";
    w.title = title;
    w.year = year;
    w.cited = 12;
    w.abstract = abstract;
    QCOMPARE(w.brief(limit), expected);
}

QTEST_GUILESS_MAIN(WorkTest)
#include "tst_work.moc"
