#include "script/frontend/Lexer.h"
#include "script/frontend/Parser.h"

#include "script/support/ParsedText.h"
#include "script/support/SyntaxPrinter.h"

#include <QtTest>

using namespace Script;
using namespace ParserTesting;

namespace {

QString kinds(const QList<Token>& tokens)
{
    QStringList out;
    for (const Token& t : tokens) {
        if (t.kind == TokenKind::NewLine)
            out.append(QStringLiteral("NL"));
        else if (t.kind == TokenKind::End)
            out.append(QStringLiteral("END"));
        else
            out.append(t.text);
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestParser : public QObject {
    Q_OBJECT

private slots:
    void prepare_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("leading breaks and comments") << "\n# а\n\nx = 1 # б\n\n\ny = 2\n"
                                                     << "x = 1 NL y = 2 NL END";
        QTest::newRow("after operator") << "x = а +\n б" << "x = а + б END";
        QTest::newRow("after equals") << "x =\n 1" << "x = 1 END";
        QTest::newRow("inside brackets") << "f(а;\n б\n)\ng[\n1]" << "f ( а ; б ) NL g [ 1 ] END";
        QTest::newRow("closing below zero") << ")\nx" << ") NL x END";
        QTest::newRow("after separator and colon") << "а;\nб:\nв" << "а ; б : в END";
        QTest::newRow("around И and ИЛИ") << "а И\nб\nИЛИ в\nи г" << "а И б ИЛИ в NL и г END";
        QTest::newRow("before query clauses")
            << "ВЗЕМИ а\nОТ т\n  КЪДЕТО б\nГРУПИРАЙ ПО в\n\nПОДРЕДИ ПО г\nПЪРВИТЕ 3\nот"
            << "ВЗЕМИ а ОТ т КЪДЕТО б ГРУПИРАЙ ПО в ПОДРЕДИ ПО г ПЪРВИТЕ 3 NL от END";
        QTest::newRow("plus starts a line") << "x = 1\n+ 2" << "x = 1 NL + 2 END";
    }
    void prepare()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Source source(text);
        QCOMPARE(kinds(Parser::prepare(Lexer::tokenize(source, nullptr))), expected);
    }

    void program_data()
    {
        addParseColumns();
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("comments only") << "# а\n\n   # б\n" << "" << "";
        QTest::newRow("assignment and call") << "x = 1\nф(x; „а“)\n" << "x = 1\ncall(ф x \"а\")" << "";
        QTest::newRow("continued line") << "x =\n  ф(1;\n  2)" << "x = call(ф 1 2)" << "";
        QTest::newRow("two commands on a line")
            << "x = 1 y = 2\nz = 3" << "x = 1\nz = 3"
            << "1:7+1 неочаквано „y“ - командата свърши (новата команда е на нов ред)";
        QTest::newRow("block words at top level")
            << "КРАЙ x = 1\nИНАЧЕ\nСЛУЧАЙ 1\nПРИ ГРЕШКА\ny = 2" << "y = 2"
            << "1:1+4 КРАЙ без отворен блок\n2:1+5 ИНАЧЕ без АКО или ИЗБЕРИ\n3:1+6 СЛУЧАЙ се пише само в ИЗБЕРИ\n"
               "4:1+3 ПРИ ГРЕШКА се пише само в ОПИТАЙ";
        QTest::newRow("one diagnostic per statement")
            << "x = \ny = )\nz = \n\nw" << "z = w"
            << "2:5+1 очаква се стойност, а е „)“";
        QTest::newRow("bare comma")
            << "ф(а,б)" << "" << "1:4+1 запетая без интервал - разделителят е „; “ или „, “ (с интервал), а десетичната запетая е между цифри";
        QTest::newRow("invalid at end of command")
            << "x = 1 !" << "x = 1" << "1:7+1 непознат знак „!“";
        QTest::newRow("not a command")
            << "5 = x" << "" << "1:1+1 очаква се команда, а е „5“";
        QTest::newRow("value missing at end")
            << "x =" << "" << "1:4+1 очаква се стойност (краят на скрипта)";
        QTest::newRow("function")
            << "ФУНКЦИЯ ф(а; б = 2)\n  x = а\nКРАЙ\nф(1)" << "ФУНКЦИЯ ф(а; б=2) {x = а}\ncall(ф 1)" << "";
        QTest::newRow("function header fails, body read at top level")
            << "ФУНКЦИЯ Ф()\n  x = 1\nКРАЙ" << "x = 1"
            << "1:9+1 „Ф“ е с главни букви - името на функцията се пише с малки (главните са за ключовите думи и полетата)\n"
               "3:1+4 КРАЙ без отворен блок";
        QTest::newRow("function not closed")
            << "ФУНКЦИЯ ф()\n  x = 1\n" << ""
            << "3:1+1 очаква се КРАЙ (блокът ФУНКЦИЯ ф от ред 1 не е затворен)";
        QTest::newRow("duplicate functions")
            << "ФУНКЦИЯ ред()\nКРАЙ\nФУНКЦИЯ ред()\nКРАЙ\nФУНКЦИЯ Ред()\nКРАЙ\nФУНКЦИЯ ред()\nКРАЙ"
            << "ФУНКЦИЯ ред() {}\nФУНКЦИЯ ред() {}\nФУНКЦИЯ Ред() {}\nФУНКЦИЯ ред() {}"
            << "3:1+18 функцията „ред“ е дефинирана повече от веднъж\n"
               "7:1+18 функцията „ред“ е дефинирана повече от веднъж";
        QTest::newRow("function in a function")
            << "ФУНКЦИЯ ф()\n  ФУНКЦИЯ г()\n  x = 1\n  КРАЙ\ny = 2" << "ФУНКЦИЯ ф() {x = 1}\ny = 2"
            << "2:3+7 ФУНКЦИЯ се дефинира само на най-горно ниво, не вътре в блок";
        QTest::newRow("second schema")
            << "МЕТОД „м“\nСХЕМА\n  РЕЗУЛТАТ а „А“\nКРАЙ\nСХЕМА\nКРАЙ\nx = 1" << "x = 1"
            << "5:1+5 СХЕМА е повече от веднъж";
        QTest::newRow("schema after command")
            << "x = 1\nСХЕМА\n  ЕТАП е „Е“\n    РЕЗУЛТАТ а „А“\n  КРАЙ\nКРАЙ" << "x = 1"
            << "2:1+5 СХЕМА се пише веднага след главата, преди параметрите и командите";
        QTest::newRow("schema not closed")
            << "СХЕМА\n  ЕТАП е „Е“\n" << "" << "3:1+1 очаква се КРАЙ (блокът ЕТАП от ред 2 не е затворен)";
        QTest::newRow("params after command")
            << "x = 1\nПАРАМЕТРИ „Карта“\n  а = ОТМЕТКА „А“\nКРАЙ" << "x = 1"
            << "2:1+9 ПАРАМЕТРИ се пишат преди командите - картите се показват преди пускането";
        QTest::newRow("library command")
            << "ФУНКЦИИ „общи“\nx = 1\nСХЕМА\nКРАЙ\nПАРАМЕТРИ „к“\nКРАЙ" << "x = 1"
            << "2:1+5 скрипт с общи функции съдържа само ФУНКЦИЯ - командите се пишат в метода\n"
               "3:1+5 скрипт с общи функции съдържа само ФУНКЦИЯ - СХЕМА се пише в метода\n"
               "5:1+9 скрипт с общи функции съдържа само ФУНКЦИЯ - ПАРАМЕТРИ се пишат в метода";
        QTest::newRow("task command")
            << "ЗАДАЧА „з“\nx = 1" << "x = 1" << "2:1+5 задачата съдържа само ФУНКЦИЯ - команди извън функция няма"
            "\n0:0+1 задачата иска функция оцени(вход)\n0:0+1 задачата иска функция входове(набор)\n0:0+1 задачата не казва какво се развива - добавете РАЗВИВА име_на_функция в главата";
    }
    void program()
    {
        compareParseRow();
    }

    void dialects()
    {
        const QString text = QStringLiteral("x = 1\nФУНКЦИЯ ф()\n  y = 2\nКРАЙ");
        QCOMPARE(parse(text, Dialect::experiment()).diagnostics, QString());
        QCOMPARE(parse(text, Dialect::candidate()).diagnostics,
                 QStringLiteral("1:1+5 кандидатът съдържа само ФУНКЦИЯ - команди извън функция няма"));
        QCOMPARE(parse(text, Dialect::evaluation()).diagnostics, QString());
    }

    void header()
    {
        const auto p = Parser::parse(QStringLiteral(
            "\nМЕТОД „ Нов метод “\nВЕРСИЯ „0.1“\n\nОПИСАНИЕ „Опис“\nИЗИСКВА МОДЕЛ; ЛИТЕРАТУРА; МОДЕЛ\n"
            "ТАВАН ЗАЯВКИ 50\nСТАТИЯ „ц“; „ http://x “\nВКЛЮЧИ „турнири“\nx = 1"), Dialect::scientist());
        QCOMPARE(p->header.name, QStringLiteral("Нов метод"));
        QCOMPARE(p->header.version, QStringLiteral("0.1"));
        QCOMPARE(p->header.description, QStringLiteral("Опис"));
        QCOMPARE(p->header.requirements, QStringList({"МОДЕЛ", "ЛИТЕРАТУРА"}));
        QCOMPARE(p->header.requestCap, 50);
        QCOMPARE(p->header.stepLimit, 5000000);
        QCOMPARE(p->header.paperUrl, QStringLiteral("http://x"));
        QCOMPARE(p->header.includes, QStringList{"турнири"});
        QVERIFY(!p->hasErrors());
        QCOMPARE(p->statements.statements.size(), size_t(1));
    }

    void headerErrors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("diagnostics");
        QTest::newRow("two kinds") << "МЕТОД „а“\nЗАДАЧА „б“"
                                   << "2:1+6 скриптът е или МЕТОД, или ФУНКЦИИ, или ЗАДАЧА - само едно от трите";
        QTest::newRow("empty name") << "МЕТОД „  “\nМЕТОД „б“" << "1:1+5 МЕТОД иска име: МЕТОД „Име“";
        QTest::newRow("cap too low") << "ТАВАН ЗАЯВКИ 9" << "1:14+1 ТАВАН ЗАЯВКИ е цяло число от 10 до 100000";
        QTest::newRow("cap fraction") << "ТАВАН ЗАЯВКИ 12,5" << "1:14+4 ТАВАН ЗАЯВКИ е цяло число от 10 до 100000";
        QTest::newRow("negative cap") << "ТАВАН ЗАЯВКИ -20"
                                      << "1:14+1 очаква се броят заявки (ТАВАН ЗАЯВКИ 300), а е „-“";
        QTest::newRow("step limit") << "ЛИМИТ СТЪПКИ 9999"
                                    << "1:14+4 ЛИМИТ СТЪПКИ е цяло число от 10000 до 100000000";
        QTest::newRow("requirement at end")
            << "ИЗИСКВА МОДЕЛ;"
            << "1:15+1 очаква се МОДЕЛ, ЛИТЕРАТУРА, ОЦЕНИТЕЛ, ДАННИ, КОД, ЛАБОРАТОРИЯ или ДООБУЧАВАНЕ (краят на скрипта)";
        QTest::newRow("requirements without separator")
            << "ИЗИСКВА МОДЕЛ ЛИТЕРАТУРА"
            << "1:15+10 неочаквано „ЛИТЕРАТУРА“ - командата свърши (новата команда е на нов ред)";
        QTest::newRow("evolves twice") << "РАЗВИВА приоритет\nРАЗВИВА приоритет"
                                       << "2:1+7 РАЗВИВА приоритет е повече от веднъж";
        QTest::newRow("interpolated name") << "МЕТОД „{а}“" << "1:7+5 името на метода е текст без заместване {…}";
    }
    void headerErrors()
    {
        QFETCH(QString, text);
        QFETCH(QString, diagnostics);
        QCOMPARE(parse(text).diagnostics, diagnostics);
    }

    void bodyMissing()
    {
        const QString schemaOnly = QStringLiteral("МЕТОД „м“\nСХЕМА\n  АГЕНТ а „А“\nКРАЙ\n");
        QVERIFY(Parser::parse(schemaOnly, Dialect::scientist())->header.bodyMissing);
        QVERIFY(!Parser::parse(schemaOnly + QStringLiteral("ФУНКЦИЯ ф()\nКРАЙ"), Dialect::scientist())->header.bodyMissing);
        QVERIFY(!Parser::parse(schemaOnly + QStringLiteral("x = 1"), Dialect::scientist())->header.bodyMissing);
        QVERIFY(!Parser::parse(QStringLiteral("ФУНКЦИИ „ф“\nСХЕМА\nКРАЙ"), Dialect::scientist())->header.bodyMissing);
    }

    void positions()
    {
        const auto p = Parser::parse(QStringLiteral("\n  ФУНКЦИЯ ф()\n    x = 1\n  КРАЙ\nг(1;\n 2)"),
                                     Dialect::scientist());
        const FunctionDecl& f = *p->functions.at(0);
        QCOMPARE(f.line, 2);
        QCOMPARE(f.column, 3);
        QCOMPARE(f.offset, 3);
        QCOMPARE(f.length, QStringLiteral("ФУНКЦИЯ ф()\n    x = 1\n  КРАЙ").size());
        const Stmt& call = *p->statements.statements.at(0);
        QCOMPARE(call.line, 5);
        QCOMPARE(call.length, 8);
    }

    void singleExpression()
    {
        QList<Diagnostic> diagnostics;
        auto e = Parser::parseExpression(QStringLiteral("ф(1)"), &diagnostics, Dialect::scientist());
        QVERIFY(e);
        QCOMPARE(SyntaxPrinter::expr(e.get()), QStringLiteral("call(ф 1)"));
        e = Parser::parseExpression(QStringLiteral("а б"), &diagnostics, Dialect::scientist());
        QVERIFY(!e);
        QCOMPARE(SyntaxPrinter::diagnostics(diagnostics), QStringLiteral("1:3+1 неочаквано „б“ - изразът свърши"));
        QVERIFY(!Parser::parseExpression(QString(), nullptr, Dialect::scientist()));
    }

    void deepNesting()
    {
        QString text = QStringLiteral("x = ");
        for (int i = 0; i < 100000; ++i)
            text += QStringLiteral("ф(");
        const auto p = Parser::parse(text, Dialect::scientist());
        QCOMPARE(p->diagnostics.size(), 1);
        QCOMPARE(p->diagnostics.at(0).message,
                 QStringLiteral("твърде дълбоко влагане – най-много 200 нива едно в друго (скоби, блокове, {…} в текст)"));
        QVERIFY(p->statements.statements.empty());
    }
};

QTEST_GUILESS_MAIN(TestParser)
#include "tst_parser.moc"
