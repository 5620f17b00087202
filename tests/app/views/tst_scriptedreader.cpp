/*
 * Checks how one record of a scripted ranking is turned into the map that the reader shows. Most
 * tests build records field by field, pass them to open, which puts them into a fresh session, and
 * look at the parts of the returned map: statement, facts, sections, evidence and measure. Field
 * names appear there as Tidy::label writes them, so expected names go through the same function.
 * Other tests cover the text form of single values through valueText, the way a row id leads back
 * to its record, and the public builder that hands over to the scripted views.
 */
#include "ScriptedViewsKit.h"
#include "app/views/Results.h"
#include "app/views/Tidy.h"

#include <QTest>

using namespace ScriptedViewsKit;
using Views::ScriptedRecords::valueText;

namespace {

// Builds a literature record. Link and DOI are parameters because the address shown depends on
// which of them is filled. Year and citations are doubles, yet the reader has to give them back as
// whole numbers.
QVariantMap work(const QString& id, const QString& link, const QString& doi)
{
    return {{"ИД", id},          {"ЗАГЛАВИЕ", "Статия " + id},
            {"ВРЪЗКА", link},    {"АВТОРИ", QVariantList{"Иванов", "Петрова"}},
            {"ГОДИНА", 2021.0},  {"ЦИТИРАНИЯ", 14.0},
            {"PDF", true},       {"DOI", doi}};
}

// Returns the fact labels in the order the reader lists them, so comparing with it checks the
// order as well as the set.
QStringList factKeys(const QVariantMap& reader)
{
    QStringList out;
    for (const QVariant& fact : reader.value("facts").toList())
        out.append(fact.toMap().value("k").toString());
    return out;
}

QStringList sectionHeadings(const QVariantMap& reader)
{
    QStringList out;
    for (const QVariant& section : reader.value("sections").toList())
        out.append(section.toMap().value("heading").toString());
    return out;
}

QString factValue(const QVariantMap& reader, const QString& name)
{
    for (const QVariant& fact : reader.value("facts").toList()) {
        if (fact.toMap().value("k").toString() == Tidy::label(name))
            return fact.toMap().value("v").toString();
    }
    return QStringLiteral("<none>");
}

} // namespace

// The reader of one candidate of a scripted ranking.
class ScriptedReaderTest : public QObject
{
    Q_OBJECT

private:
    // Opens one row of a ranking made from the given records. The field is the one the ranking is
    // measured by, and its default "точки" is why many records carry that field without expecting
    // it among the facts.
    QVariantMap open(const QVariantList& rows, const QString& id, const QString& field = "точки",
                     const QString& unit = {})
    {
        const Fixture f;
        Sessions::Session s = session();
        s.ranking = {{"rows", rows}, {"field", field}, {"unit", unit}};
        return f.views.hypothesis(f.context(s), id);
    }

private slots:
    void recordSplitsIntoCodeStatementFactsAndSections()
    {
        const QString longText = "По-ниската температура на реакцията ускорява кристализацията на солта.";
        // Every field here has a different destination: the code, the statement, one fact and one
        // section. The note is short, but its two lines hold two spaces, which is enough to make
        // it a section.
        const QVariantMap r = open({record({{"ид", "H1"},
                                            {"заглавие", "X"},
                                            {"точки", 7.0},
                                            {"код", "print(1)"},
                                            {"хипотеза", longText},
                                            {"риск", "нисък"},
                                            {"бележка", "първи ред\nвтори ред"}})},
                                   "H1");
        QCOMPARE(r.value("id").toString(), QStringLiteral("H1"));
        QCOMPARE(r.value("rank").toInt(), 1);
        QCOMPARE(r.value("code").toString(), QStringLiteral("print(1)"));
        QCOMPARE(r.value("statement").toString(), Tidy::lists(longText, true));
        QCOMPARE(r.value("statementLabel").toString(), Tidy::label("хипотеза"));
        // Risk is the one fact left: the measure, the title and the id have their own places in
        // the reader and must not be repeated here.
        QCOMPARE(factKeys(r), QStringList{Tidy::label("риск")});
        QCOMPARE(factValue(r, "риск"), QStringLiteral("нисък"));
        QCOMPARE(sectionHeadings(r), QStringList{Tidy::label("бележка")});
        // Two lines stay two lines in the rendered section.
        QCOMPARE(r.value("sections").toList().first().toMap().value("text").toString(),
                 QStringLiteral("първи ред\\\nвтори ред"));
        // Without literature the key is absent altogether, not present with an empty list.
        QVERIFY(!r.contains("evidence"));
        QCOMPARE(r.value("demo").toBool(), false);
        QCOMPARE(r.value("scripted").toBool(), true);
    }

    void statementChoice_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QStringList>("sections");
        // The statement is chosen by name before position: твърдение wins although идея comes
        // first in the record, and идея then stays as a section.
        QTest::newRow("твърдение before идея") << QStringList{"идея", "твърдение"} << "твърдение"
                                               << QStringList{"идея"};
        // Neither name marks a statement, so the first section in record order is taken and the
        // second remains below it.
        QTest::newRow("first section without a statement name") << QStringList{"план", "метод"} << "план"
                                                                << QStringList{"метод"};
    }
    void statementChoice()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, statement);
        QFETCH(QStringList, sections);
        // A list of pairs keeps the fields in the order given, and that order decides which
        // section becomes the statement when no name does.
        QList<std::pair<QString, QVariant>> values{{"ид", "a"}, {"заглавие", "Кратко"}};
        // The filler has nine spaces, so every field is surely a section and none ends up among
        // the facts.
        for (const QString& name : fields)
            values.append({name, "дълъг текст за полето " + name + " с много думи в него"});
        const QVariantMap r = open({record(values)}, "a");
        QCOMPARE(r.value("statementLabel").toString(), Tidy::label(statement));
        QStringList headings;
        for (const QString& name : sections)
            headings.append(Tidy::label(name));
        QCOMPARE(sectionHeadings(r), headings);
    }

    void factOrSection_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("fact"); // "<none>" when it is a section
        // Two spaces make a section even of five characters, while one space in the next entry
        // leaves a fact.
        QTest::newRow("two spaces") << QVariant("1 2 3") << "<none>";
        QTest::newRow("one space") << QVariant("1 2") << "1 2";
        // These two entries have no spaces, so length alone decides: 25 characters make a section
        // and 24 are still a fact.
        QTest::newRow("25 letters") << QVariant(QString(25, QChar(u'я'))) << "<none>";
        QTest::newRow("24 letters") << QVariant(QString(24, QChar(u'я'))) << QString(24, QChar(u'я'));
        // Two tabs and one space are three blanks, but just the space counts, so the value stays a
        // fact.
        QTest::newRow("other blanks do not count") << QVariant("a\tb\tc d") << "a\tb\tc d";
        QTest::newRow("yes") << QVariant(true) << "да";
        QTest::newRow("no") << QVariant(false) << "не";
        // Numbers are written with a decimal comma. 0.123456 is cut to two decimals, while 1234.5
        // below gets none and rounds up to 1235, where rounding half to even would give 1234.
        QTest::newRow("small number") << QVariant(0.123456) << "0,12";
        QTest::newRow("large number, half away from zero") << QVariant(1234.5) << "1235";
        QTest::newRow("negative number, typographic minus") << QVariant(-57.0249) << "\u221257,02";
        // A list is a section whatever its length; the text "a" on its own would be short enough
        // for a fact.
        QTest::newRow("a list is a section") << QVariant(QVariantList{"a"}) << "<none>";
    }
    void factOrSection()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, fact);
        const QVariantMap r = open({record({{"ид", "a"}, {"поле", value}})}, "a");
        QCOMPARE(factValue(r, "поле"), fact);
        // A lone section is the statement.
        QCOMPARE(r.value("statementLabel").toString() == Tidy::label("поле"), fact == u"<none>");
    }

    // Each fact once and in one spelling: the reader's own tile gives the
    // place, the rating is "Elo" as the panel writes it.
    void factsTheReaderShowsItself()
    {
        const QVariantMap r = open({record({{"ид", "И2"},
                                            {"заглавие", "Идея"},
                                            {"точки", 3.0},
                                            {"място", 1.0},
                                            {"ело", 1234.0},
                                            {"срещи", 4.0}})},
                                   "И2");
        QCOMPARE(factKeys(r), (QStringList{"Elo", "Срещи"}));
        // The lookup goes through Tidy::label, so it finds the value only if the label of "ело" is
        // the same "Elo" the reader writes.
        QCOMPARE(factValue(r, "ело"), QStringLiteral("1234"));
    }

    void literature()
    {
        // The first list holds nothing but works and becomes evidence. The second mixes a work
        // with plain text, so W3 must not be counted among the evidence.
        const QVariantMap r = open({record({{"ид", "a"},
                                            {"източници", QVariantList{work("W1", "https://x/1", "10.1/a"),
                                                                        work("W2", "", "10.1000/x")}},
                                            {"смесени", QVariantList{work("W3", "", ""), "бележка"}}})},
                                   "a");
        const QVariantList evidence = r.value("evidence").toList();
        QCOMPARE(evidence.size(), 2);
        const QVariantMap first = evidence.first().toMap();
        QCOMPARE(first.value("id").toString(), QStringLiteral("W1"));
        QCOMPARE(first.value("title").toString(), QStringLiteral("Статия W1"));
        QCOMPARE(first.value("authors").toString(), QStringLiteral("Иванов, Петрова"));
        QCOMPARE(first.value("year").toInt(), 2021);
        QCOMPARE(first.value("cited").toInt(), 14);
        QCOMPARE(first.value("pdf").toBool(), true);
        QCOMPARE(first.value("oa").toBool(), true);
        QCOMPARE(first.value("url").toString(), QStringLiteral("https://x/1"));
        // W2 has no link, so its DOI is shown as given, while W1 has both and keeps its link.
        QCOMPARE(evidence.last().toMap().value("url").toString(), QStringLiteral("10.1000/x"));

        // A list that is not all literature is an ordinary section of bullet
        // lines, here the only one and so the statement.
        QCOMPARE(r.value("statementLabel").toString(), Tidy::label("смесени"));
        QVERIFY(sectionHeadings(r).isEmpty());
        const QString mixed = valueText(QVariantList{work("W3", "", ""), "бележка"});
        // Two entries give one line break before a bullet, so the fields and authors inside W3
        // must not start bullets of their own.
        QCOMPARE(mixed.count(QStringLiteral("\n- ")), 1);
        QVERIFY(mixed.startsWith(QStringLiteral("- ")));
        QVERIFY(mixed.endsWith(QStringLiteral("- бележка")));
    }

    void valueTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << QVariant() << "";
        // A field with empty text is dropped together with its label, and the others take one line
        // each.
        QTest::newRow("record in its own order")
            << QVariant(record({{"риск", "нисък"}, {"цена", 12.5}, {"празно", ""}}))
            << QString("**%1:** нисък\n**%2:** 12,5").arg(Tidy::label("риск"), Tidy::label("цена"));
        // A plain QVariantMap is sorted by key, so а comes before б although it was added second.
        // The line break inside a value becomes "; ", which keeps each field on one line.
        QTest::newRow("record without field order: sorted")
            << QVariant(QVariantMap{{"б", "2"}, {"а", "ред 1\nред 2"}})
            << QString("**%1:** ред 1; ред 2\n**%2:** 2").arg(Tidy::label("а"), Tidy::label("б"));
        // Inside a list a record shrinks to one bullet with its fields joined by "; ". The entry
        // of two blanks gives no bullet, and 3.0 is written without decimals.
        QTest::newRow("list of records")
            << QVariant(QVariantList{record({{"x", "1"}, {"y", true}}), "  ", 3.0})
            << QString("- **%1:** 1; **%2:** да\n- 3").arg(Tidy::label("x"), Tidy::label("y"));
        QTest::newRow("integer") << QVariant(qint64(123456)) << "123456";
    }
    void valueTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(valueText(value), text);
    }

    void measureCaption_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("caption");
        // A unit that is a word of its own replaces the field's name, trimmed and with a capital
        // letter. A short one such as "т." is added after the name and a comma.
        QTest::newRow("long unit") << "резултат" << " точки " << "Точки";
        QTest::newRow("short unit") << "резултат" << "т." << Tidy::label("резултат") + ", т.";
        QTest::newRow("no unit") << "резултат" << "" << Tidy::label("резултат");
    }
    void measureCaption()
    {
        QFETCH(QString, field);
        QFETCH(QString, unit);
        QFETCH(QString, caption);
        // The record holds its number under the same field name that the ranking is measured by,
        // so name and unit are all that changes between entries.
        QCOMPARE(open({record({{"ид", "a"}, {field, 1.0}})}, "a", field, unit).value("measure").toString(), caption);
    }

    void findingTheRecord()
    {
        // Unknown id: nothing to open.
        QVERIFY(open({record({{"ид", "a"}})}, "b").isEmpty());

        // A record without id is found by its title (its row id is its position).
        const QVariantMap byTitle =
            open({record({{"заглавие", "Без ид"}, {"риск", "висок"}, {"точки", 1.0}})}, "1");
        QCOMPARE(factValue(byTitle, "риск"), QStringLiteral("висок"));

        // A record with an id never stands in for another row by its title.
        const QVariantMap notById = open({record({{"ид", "zz"}, {"заглавие", "Т"}, {"риск", "a"}, {"точки", 1.0}}),
                                          record({{"заглавие", "Т"}, {"риск", "b"}, {"точки", 2.0}})},
                                         "1");
        // The second record scores 2.0 against 1.0, so it stands first and its row id is "1". Both
        // share the title Т, and the search by title has to pass over the record with id "zz" to
        // reach it.
        QCOMPARE(factValue(notById, "риск"), QStringLiteral("b"));

        // A record with neither id nor title is not found: the row stands
        // alone with the reader's own keys.
        const QVariantMap alone = open({record({{"риск", "r"}, {"точки", 1.0}})}, "1");
        QCOMPARE(alone.value("title").toString(), QStringLiteral("(без заглавие)"));
        // The missing keys show that the record's own fields were not read: its risk would
        // otherwise appear as a fact.
        QVERIFY(!alone.contains("facts"));
        QVERIFY(!alone.contains("sections"));
        QCOMPARE(alone.value("scripted").toBool(), true);
        QCOMPARE(alone.value("measure").toString(), Tidy::label("точки"));
    }

    void laterRowWithTheSameIdIsOpened()
    {
        // Both records share the id, and the scores put "първи" at place 1 and "втори" at place 2.
        // The id opens the later row, and title and rank must come from that same row.
        const QVariantMap r = open({record({{"ид", "d"}, {"заглавие", "първи"}, {"точки", 9.0}}),
                                    record({{"ид", "d"}, {"заглавие", "втори"}, {"точки", 1.0}})},
                                   "d");
        QCOMPARE(r.value("title").toString(), QStringLiteral("втори"));
        QCOMPARE(r.value("rank").toInt(), 2);
    }

    void readerBuilderHandsOver()
    {
        const Fixture f;
        Sessions::Session s = session();
        // The record lacks the field the ranking is measured by, and it must still open with its
        // facts.
        s.ranking = {{"rows", QVariantList{record({{"ид", "a"}, {"риск", "нисък"}})}}, {"field", "точки"}};
        Results::MemoryCache cache;
        const QVariantMap r = Results::hypothesis(f.context(s), cache, {}, "a");
        QCOMPARE(factValue(r, "риск"), QStringLiteral("нисък"));
    }
};

// Runs the tests on a QCoreApplication, which is enough because they compare maps and strings and
// open no window.
QTEST_GUILESS_MAIN(ScriptedReaderTest)
#include "tst_scriptedreader.moc"
