/*
 * Checks the chat rows that close a scripted run and the lookup of a run's documents against
 * tables of expected text. A data function lists inputs and expected values, and the test of the
 * same name without the _data suffix fetches them by column name, puts them into a session and
 * asks the fixture's views for the result. closingRows calls endMessages directly with makeRow as
 * the row factory, while chatEndsWithTheClosingRows goes through ChatRows::build to check the last
 * row of a whole chat. The tests share no state, since each builds its own fixture and session.
 */
#include "ScriptedViewsKit.h"
#include "app/views/ChatRows.h"
#include "app/views/Results.h"
#include "app/views/Tidy.h"

#include <QTest>

using namespace ScriptedViewsKit;

namespace {

// A row as the chat's own factory makes it, so the test sees what was set.
ChatRow makeRow(const QString& key, const QString& kind, const QString& node)
{
    ChatRow row;
    row.key = key;
    row.kind = kind;
    row.node = node;
    // The title is a marker: closingRows looks for it on every closing row, which shows that
    // endMessages made the row through the factory it was given.
    row.nodeTitle = QStringLiteral("заглавие");
    row.icon = QStringLiteral("tune");
    return row;
}

// Flattens each row to key|kind|node|widget|text, so a table entry is one string and an empty
// field shows as two bars together. In "method|bot||stopped|…" the node is empty and the widget is
// "stopped". Time and node title are left out, so closingRows compares them separately.
QStringList describe(const QList<ChatRow>& rows)
{
    QStringList out;
    for (const ChatRow& row : rows) {
        out.append(QStringList{row.key, row.kind, row.node,
                               row.widget, row.text}
                       .join(QLatin1Char('|')));
    }
    return out;
}

} // namespace

// The closing chat rows of a scripted run and the text of its documents.
class ScriptedChatRowsTest : public QObject
{
    Q_OBJECT

private slots:
    void closingRows_data()
    {
        // The values streamed into each newRow must follow this column order and these exact
        // types, because QtTest checks the type of each value as it is added.
        QTest::addColumn<RunStatus>("status");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("askNode");
        QTest::addColumn<QStringList>("documents");
        QTest::addColumn<int>("ranked");
        QTest::addColumn<QStringList>("rows");

        const QString stopped = "Изпълнението е спряно. Натиснете ▶ в изгледа „Схема“ — ще продължа оттам, докъдето "
                                "стигнах: направените заявки не се повтарят.";
        // The number 300 inside the text has to come from the limit column, so a table row that
        // expects this string must also pass 300 there.
        const QString limit300 =
            "limit|widget||limit|Достигнат е таванът от 300 заявки към модела (ТАВАН ЗАЯВКИ в скрипта). Да продължа ли?";

        QTest::newRow("running, nothing pending") << RunStatus::Running << "" << 0 << "" << QStringList{} << 0 << QStringList{};
        QTest::newRow("failed") << RunStatus::Error << "Таймаут" << 0 << "" << QStringList{} << 0
                                << QStringList{"method|bot||stopped|Изпълнението спря: Таймаут"};
        const QString noKey = "Няма API ключ за claude. Въведете го в Настройки → Езикови модели и натиснете ▶.";
        QTest::newRow("refused for want of a key") << RunStatus::Error << noKey << 0 << "" << QStringList{} << 0
                                                   << QStringList{"method|bot||key|Изпълнението спря: " + noKey};
        // A key error gives the widget "key" instead of "stopped". Here the message starts with
        // the script's line and column, so the case has to be recognised with a position in front
        // of the words about the key.
        const QString rejected = "Ред 12, колона 9: Ключът е отхвърлен: Authentication Fails";
        QTest::newRow("key refused at a script's call") << RunStatus::Error << rejected << 0 << "" << QStringList{} << 0
                                                        << QStringList{"method|bot||key|Изпълнението спря: " + rejected};
        QTest::newRow("stopped") << RunStatus::Stopped << "" << 0 << "" << QStringList{} << 0
                                 << QStringList{"method|bot||stopped|" + stopped};
        QTest::newRow("request cap") << RunStatus::Paused << "" << 300 << "" << QStringList{} << 0 << QStringList{limit300};
        QTest::newRow("question") << RunStatus::Running << "" << 0 << "решение" << QStringList{} << 0
                                  << QStringList{"ask|widget|решение|ask|Кой вариант?"};
        // All three closing rows at once fix their order: the stop first, then the cap, then the
        // question.
        QTest::newRow("stopped at the cap with a question")
            << RunStatus::Stopped << "" << 300 << "решение" << QStringList{} << 0
            << QStringList{"method|bot||stopped|" + stopped, limit300, "ask|widget|решение|ask|Кой вариант?"};
        // Two ranked records without a document still give the general sentence; the ranking is
        // named only together with a document, as in the last table entry.
        QTest::newRow("finished without documents")
            << RunStatus::Review << "" << 0 << "" << QStringList{} << 2
            << QStringList{"next|bot|||Методът приключи. Резултатите са във възлите на схемата и в панела „Резултати“."};
        QTest::newRow("finished with a document")
            << RunStatus::Review << "" << 0 << "" << QStringList{"Обзор"} << 0
            << QStringList{"next|bot|||Методът приключи. Документът „Обзор“ е в панела „Резултати“."};
        // With two documents the closing word names the later one, „Протокол“, and the three
        // ranked records add the ranking to the sentence.
        QTest::newRow("finished with documents and a ranking")
            << RunStatus::Review << "" << 0 << "" << QStringList{"Обзор", "Протокол"} << 3
            << QStringList{"next|bot|||Методът приключи. Документът „Протокол“ и класацията са в панела „Резултати“."};
    }
    void closingRows()
    {
        QFETCH(RunStatus, status);
        QFETCH(QString, error);
        QFETCH(int, limit);
        QFETCH(QString, askNode);
        QFETCH(QStringList, documents);
        QFETCH(int, ranked);
        QFETCH(QStringList, rows);

        const Fixture f;
        Sessions::Session s = session(status);
        s.error = error;
        // A limit of 0 in the table means no cap was reached, so the session keeps the value it
        // was created with. Otherwise calls equals limit, which is a cap just used up.
        if (limit > 0)
            s.limit = {{"type", "limit"}, {"calls", limit}, {"limit", limit}};
        if (!askNode.isEmpty())
            s.ask = {{"type", "ask"}, {"node", askNode}, {"text", "Кой вариант?"}, {"options", QVariantList()}};
        for (const QString& name : documents)
            s.documents.append(QVariantMap{{"name", name}, {"text", "текст"}});
        // The ranking map is set even when ranked is 0. It then holds an empty list of rows, and
        // the closing word must not mention a ranking.
        QVariantList ranking;
        for (int i = 0; i < ranked; ++i)
            ranking.append(record({{"ид", QString::number(i)}}));
        s.ranking = {{"rows", ranking}, {"field", "т"}};
        s.ended = {{"after", 0}, {"time", "13:58"}};

        // The list starts with a row already in it, because endMessages must append to the chat
        // and leave earlier rows alone. The goal row is checked and removed before the closing
        // rows are compared.
        QList<ChatRow> out{makeRow("goal", "user", "")};
        f.views.endMessages(f.context(s), out, makeRow);
        QCOMPARE(out.first().key, QStringLiteral("goal"));
        out.removeFirst();
        QCOMPARE(describe(out), rows);
        for (const ChatRow& row : out) {
            // The cards wait now; the stop and the closing word tell of the end.
            const bool card = row.key == u"limit" || row.key == u"ask";
            QCOMPARE(row.time, card ? QStringLiteral("14:07") : QStringLiteral("13:58"));
            QCOMPARE(row.nodeTitle, QStringLiteral("заглавие"));
        }
    }

    // A failed run with a step already done must still end with the failure row. The title "Тест"
    // differs from makeRow's marker, as ChatRows::build is given no factory here and supplies the
    // node title itself.
    void chatEndsWithTheClosingRows()
    {
        const Fixture f(method({"учен:h", "идеи:a"}, {"учен>идеи"}));
        Sessions::Session s = session(RunStatus::Error);
        s.error = "Таймаут";
        s.confirmed = {{"g0", true}};
        s.live = steps({"идеи"});
        const QList<ChatRow> rows = ChatRows::build(f.context(s));
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows.last().key, QStringLiteral("method"));
        QCOMPARE(rows.last().text, QStringLiteral("Изпълнението спря: Таймаут"));
        QCOMPARE(rows.last().nodeTitle, QStringLiteral("Тест"));
    }

    void documentText_data()
    {
        // The expected texts are passed through Tidy::document too, so the table settles which
        // document is picked and whether its title line goes, not how the text is formatted.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("title line dropped") << "Обзор" << Tidy::document("Първи абзац.\n\nВтори абзац.");
        QTest::newRow("first of two with one name") << "Двоен" << Tidy::document("първи");
        QTest::newRow("only a title line") << "Заглавие" << Tidy::document(QString());
        QTest::newRow("hash without blank is kept") << "Таг" << Tidy::document("#таг и текст");
        QTest::newRow("names are case-sensitive") << "обзор" << QString();
        QTest::newRow("unknown name") << "Липсва" << QString();
    }
    void documentText()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const Fixture f;
        Sessions::Session s = session(RunStatus::Review);
        // The first heading is indented and reads differently from the document's name, so it has
        // to be dropped for being a heading and not for matching the name. "#таг" has no blank
        // after the hash and therefore stays as text.
        const QList<std::pair<QString, QString>> docs{{"Обзор", "  # Обзор на метода\nПърви абзац.\n\nВтори абзац.\n"},
                                                      {"Двоен", "първи"},
                                                      {"Двоен", "втори"},
                                                      {"Заглавие", "# Само заглавие"},
                                                      {"Таг", "#таг и текст"}};
        for (const auto& [docName, text] : docs)
            s.documents.append(QVariantMap{{"name", docName}, {"text", text}});
        QCOMPARE(f.views.document(f.context(s), name), expected);
    }

    void overviewIsTheLastDocument()
    {
        const Fixture f;
        Sessions::Session s = session(RunStatus::Review);
        s.documents = {QVariantMap{{"name", "План"}, {"text", "план"}},
                       QVariantMap{{"name", "Отчет"}, {"text", "# Отчет\n**Резултат** и още\nред"}}};
        // One cache serves both calls, so the second one asks again for the same session with
        // whatever the first has left in the cache.
        Results::MemoryCache cache;
        QCOMPARE(Results::overview(f.context(s), cache), f.views.document(f.context(s), "Отчет"));
        QVERIFY(!Results::overview(f.context(s), cache).contains(QStringLiteral("# Отчет")));
    }
};

// The guiless main creates a QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in a source file.
QTEST_GUILESS_MAIN(ScriptedChatRowsTest)
#include "tst_scriptedchatrows.moc"
