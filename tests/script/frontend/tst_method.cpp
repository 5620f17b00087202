#include "script/frontend/Parser.h"

#include "script/support/SyntaxPrinter.h"

#include <QtTest>

using namespace Script;

namespace {

QString readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QString templateText()
{
    return readFile(QStringLiteral(":/scripts/nov-skript.template"));
}

QString diagnosticsOf(const QString& text, const Dialect& dialect = Dialect::scientist())
{
    return SyntaxPrinter::diagnostics(Parser::parse(text, dialect)->diagnostics);
}

const Dialect& dialectNamed(const QString& name)
{
    if (name == u"experiment")
        return Dialect::experiment();
    if (name == u"candidate")
        return Dialect::candidate();
    return Dialect::scientist();
}

// A method head with a diagram, for the node checks.
const QString methodHead = QStringLiteral(
    "МЕТОД „м“\nИЗИСКВА МОДЕЛ; ЛИТЕРАТУРА\nСХЕМА\n  ЧОВЕК учен „У“\n  АГЕНТ идеи „И“\n  РЕЗУЛТАТ класация „К“\n"
    "  ЕТАП е „Е“\n  КРАЙ\nКРАЙ\n");

} // namespace

class TestMethod : public QObject {
    Q_OBJECT

private slots:
    void templateParsesClean()
    {
        const QString text = templateText();
        QCOMPARE(text.count(QLatin1Char('\n')), 41);
        const auto program = Parser::parse(text, Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics), QString());

        const Header& h = program->header;
        QCOMPARE(h.name, QStringLiteral("Нов метод"));
        QVERIFY(!h.isFunctions && !h.isTask);
        QCOMPARE(h.version, QStringLiteral("0.1"));
        QCOMPARE(h.requirements, QStringList{QStringLiteral("МОДЕЛ")});
        QCOMPARE(h.requestCap, 50);
        QCOMPARE(h.stepLimit, qint64(5000000));
        QVERIFY(h.library.isEmpty());
        QVERIFY(!h.isSchemaOnly());
        QVERIFY(h.schemaOnlyReason().isEmpty());

        const Schema& s = program->schema;
        QVERIFY(s.present);
        QVERIFY(!s.rightward);
        QVERIFY(s.stages.isEmpty());
        QCOMPARE(s.nodes.size(), 3);
        QCOMPARE(s.nodes.at(0).kind, NodeKind::Human);
        QCOMPARE(s.nodes.at(1).name, QStringLiteral("идеи"));
        QCOMPARE(s.nodes.at(1).note, QStringLiteral("предлага хипотези"));
        QCOMPARE(s.nodes.at(2).kind, NodeKind::Result);
        QVERIFY(s.nodes.at(2).note.isEmpty());
        QCOMPARE(s.edges.size(), 2);
        QCOMPARE(s.edges.at(0).label, QStringLiteral("цел"));
        QCOMPARE(s.edges.at(0).kind, EdgeKind::Flow);
        QCOMPARE(s.edges.at(1).from, QStringLiteral("идеи"));
        QCOMPARE(s.edges.at(1).kind, EdgeKind::Flow);
        QCOMPARE(s.line, 8);
        QCOMPARE(text.mid(s.offset, s.length).section(QLatin1Char('\n'), -1), QStringLiteral("КРАЙ"));

        QCOMPARE(program->params.size(), size_t(1));
        const ParamsBlock& card = program->params.front();
        QCOMPARE(card.title, QStringLiteral("Обхват"));
        QCOMPARE(card.fields.size(), size_t(1));
        QCOMPARE(card.fields.front().name, QStringLiteral("брой"));
        QCOMPARE(card.fields.front().expr->kind, ExprKind::Widget);
        const auto* field = static_cast<const WidgetExpr*>(card.fields.front().expr.get());
        QCOMPARE(field->widget, WidgetKind::NumberField);
        QCOMPARE(SyntaxPrinter::expr(field->label.get()), QStringLiteral("\"Хипотези\""));
        QCOMPARE(SyntaxPrinter::expr(field->min.get()), QStringLiteral("3"));
        QCOMPARE(SyntaxPrinter::expr(field->max.get()), QStringLiteral("10"));
        QCOMPARE(SyntaxPrinter::expr(field->initial.get()), QStringLiteral("5"));
        QVERIFY(!field->step && !field->choices);
        QCOMPARE(program->statements.statements.size(), size_t(6));
    }

    void templateChecks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("diagnostics");
        QTest::newRow("without ИЗИСКВА") << "ИЗИСКВА МОДЕЛ\n" << ""
                                         << "29:13+7 ПОПИТАЙ иска ИЗИСКВА МОДЕЛ в главата на скрипта";
        QTest::newRow("second ПОПИТАЙ still one error")
            << "ИЗИСКВА МОДЕЛ\n" << ""
            << "29:13+7 ПОПИТАЙ иска ИЗИСКВА МОДЕЛ в главата на скрипта";
        QTest::newRow("search after the work block")
            << "ИЗГЛЕД ЧАТ\n" << "ИЗГЛЕД ЧАТ\nс = ТЪРСИ(„x“)\n"
            << "42:5+5 ТЪРСИ иска ИЗИСКВА ЛИТЕРАТУРА в главата на скрипта\n"
               "42:5+5 ТЪРСИ е извън възел - няма да се види на схемата (сложете го в РАБОТИ възел … КРАЙ)";
        QTest::newRow("search in a function")
            << "ИЗИСКВА МОДЕЛ\n" << "ИЗИСКВА МОДЕЛ; ЛИТЕРАТУРА\n" << "";
        QTest::newRow("node not worked")
            << "РАБОТИ идеи „Предлагам хипотези…“\n" << "РАЗДЕЛ „Предлагам хипотези…“\n"
            << "10:3+38 възелът „идеи“ не се изпълнява никъде - няма РАБОТИ идеи\n"
               "30:13+7 ПОПИТАЙ е извън възел - няма да се види на схемата (сложете го в РАБОТИ възел … КРАЙ)";
        QTest::newRow("wrong kinds")
            << "ОБНОВИ класация; хипотези\n" << "ОБНОВИ идеи; хипотези\nх = ИЗЧАКАЙ класация; „?“\n"
            << "40:8+4 ОБНОВИ е за ДАННИ или РЕЗУЛТАТ, а „идеи“ е АГЕНТ\n"
               "41:13+8 ИЗЧАКАЙ е за ЧОВЕК или ОПИТ, а „класация“ е РЕЗУЛТАТ";
        QTest::newRow("work on a human") << "РАБОТИ идеи" << "РАБОТИ учен"
                                         << "25:8+4 РАБОТИ е за АГЕНТ, ИНСТРУМЕНТ или ОЦЕНКА, а „учен“ е ЧОВЕК\n"
                                            "10:3+38 възелът „идеи“ не се изпълнява никъде - няма РАБОТИ идеи";
        QTest::newRow("evolves in a method") << "ТАВАН ЗАЯВКИ 50\n" << "ТАВАН ЗАЯВКИ 50\nРАЗВИВА ф\n"
                                             << "0:0+1 РАЗВИВА се пише само в задача (ЗАДАЧА „име“)";
    }
    void templateChecks()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, diagnostics);
        QString text = templateText();
        QVERIFY(text.contains(from));
        text.replace(text.indexOf(from), from.size(), to);
        if (QByteArray(QTest::currentDataTag()) == "second ПОПИТАЙ still one error")
            text.replace(QStringLiteral("  хипотези = []\n"), QStringLiteral("  хипотези = []\n  б = ПОПИТАЙ(„x“)\n"));
        if (QByteArray(QTest::currentDataTag()) == "search in a function")
            text += QStringLiteral("ФУНКЦИЯ ф()\n  ВЪРНИ ТЪРСИ(„x“)\nКРАЙ\nф()\n");
        QCOMPARE(diagnosticsOf(text), diagnostics);
    }

    void fixturesParseClean_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("kind");
        QTest::newRow("method with a parallel block and a wait") << "metod-s-paralelno.txt" << "method";
        QTest::newRow("function library") << "biblioteka-obshti.txt" << "library";
        QTest::newRow("task") << "zadacha-razpisanie.txt" << "task";
    }
    void fixturesParseClean()
    {
        QFETCH(QString, file);
        QFETCH(QString, kind);
        const QString text = readFile(QStringLiteral(VELMORA_TEST_DIR "/fixtures/") + file);
        QVERIFY(!text.isEmpty());
        const auto program = Parser::parse(text, Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics), QString());
        const Header& h = program->header;
        QVERIFY(!h.name.isEmpty());
        QCOMPARE(h.isFunctions, kind == u"library");
        QCOMPARE(h.isTask, kind == u"task");
        if (kind == u"method") {
            QCOMPARE(h.paperUrl, QStringLiteral("https://example.org/statiya"));
            QCOMPARE(h.includes, QStringList{QStringLiteral("турнири")});
            QCOMPARE(h.requestCap, 120);
            QVERIFY(program->schema.rightward);
            QCOMPARE(program->schema.stages.size(), 2);
            QCOMPARE(program->schema.nodes.size(), 6);
            QCOMPARE(program->schema.edges.size(), 6);
            QCOMPARE(program->schema.edges.last().kind, EdgeKind::Optional);
            QCOMPARE(program->params.size(), size_t(2));
            QCOMPARE(program->params.front().fields.size(), size_t(3));
        } else if (kind == u"task") {
            QCOMPARE(h.evolves, QStringList{QStringLiteral("приоритет")});
            QCOMPARE(h.stepLimit, qint64(2000000));
            QCOMPARE(program->functions.size(), size_t(6));
        } else {
            QCOMPARE(h.library, QStringLiteral("Общи функции"));
            QCOMPARE(program->functions.size(), size_t(5));
        }
    }

    // Realistic scripts with one thing broken, and exactly what each reports.
    void brokenVariants_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("diagnostics");
        const QString method = QStringLiteral("metod-s-paralelno.txt");
        const QString library = QStringLiteral("biblioteka-obshti.txt");
        const QString task = QStringLiteral("zadacha-razpisanie.txt");
        QTest::newRow("literature not required") << method << "ИЗИСКВА МОДЕЛ; ЛИТЕРАТУРА" << "ИЗИСКВА МОДЕЛ"
            << "56:16+5 ТЪРСИ иска ИЗИСКВА ЛИТЕРАТУРА в главата на скрипта";
        QTest::newRow("wait on an agent") << method << "ИЗЧАКАЙ учен" << "ИЗЧАКАЙ генератор"
            << "79:19+9 ИЗЧАКАЙ е за ЧОВЕК или ОПИТ, а „генератор“ е АГЕНТ";
        QTest::newRow("wait in a branch") << method << "    ВЪРНИ отговор.идеи"
                                          << "    х = ИЗЧАКАЙ учен; „?“\n    ВЪРНИ отговор.идеи"
            << "66:9+7 ИЗЧАКАЙ не се пише в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ";
        QTest::newRow("parallel in a branch") << method << "    ВЪРНИ отговор.идеи"
                                              << "    р = ПАРАЛЕЛНО ЗА i ОТ 1 ДО 2\n      ВЪРНИ i\n    КРАЙ\n    ВЪРНИ отговор.идеи"

            << "66:9+9 ПАРАЛЕЛНО в ПАРАЛЕЛНО не е позволено";
        QTest::newRow("label before kind") << method << "ВРЪЗКА съдия; генератор; ЦИКЪЛ"
                                           << "ВРЪЗКА съдия; генератор; „нови“; ЦИКЪЛ"
            << "27:36+5 очаква се краят на реда - етикетът е последен, а е „ЦИКЪЛ“\n"
               "28:3+6 очаква се команда - самостоятелен израз е позволен само като извикване на функция\n"
               "29:1+4 КРАЙ без отворен блок";
        QTest::newRow("request cap too low") << method << "ТАВАН ЗАЯВКИ 120" << "ТАВАН ЗАЯВКИ 5"
            << "8:14+1 ТАВАН ЗАЯВКИ е цяло число от 10 до 100000";
        QTest::newRow("slider without bounds") << method << "ПЛЪЗГАЧ „Праг на сходство“ ОТ 0,5 ДО 0,95"
                                               << "ПЛЪЗГАЧ „Праг на сходство“"
            << "34:10+7 ПЛЪЗГАЧ иска ОТ a ДО b: ПЛЪЗГАЧ „Брой“ ОТ 1 ДО 50";
        QTest::newRow("node never worked") << method << "РАБОТИ съдия „Сравнявам по двойки…“"
                                           << "РАЗДЕЛ „Сравнявам по двойки…“"
            << "20:5+42 възелът „съдия“ не се изпълнява никъде - няма РАБОТИ съдия\n"
               "90:15+7 ПОПИТАЙ е извън възел - няма да се види на схемата (сложете го в РАБОТИ възел … КРАЙ)";
        QTest::newRow("parameters after a command") << method << "ПАРАМЕТРИ „Обхват“"
                                                    << "ИЗГЛЕД СХЕМА\nПАРАМЕТРИ „Обхват“"
            << "32:1+9 ПАРАМЕТРИ се пишат преди командите - картите се показват преди пускането\n"
               "37:1+9 ПАРАМЕТРИ се пишат преди командите - картите се показват преди пускането";
        QTest::newRow("library without ИЗИСКВА") << library << "ИЗИСКВА МОДЕЛ\n" << ""
            << "30:15+7 ПОПИТАЙ иска ИЗИСКВА МОДЕЛ в главата на скрипта";
        QTest::newRow("library works on a node") << library << "  подредени = ПОДРЕДИ(списък; поле)"
                                                 << "  РАБОТИ х\n  КРАЙ\n  подредени = ПОДРЕДИ(списък; поле)"
            << "17:3+6 РАБОТИ се пише в метода - общите функции показват на възела, от който са викани";
        QTest::newRow("task evolves its score") << task << "РАЗВИВА приоритет" << "РАЗВИВА оцени"
            << "0:0+1 РАЗВИВА оцени: оценката, входовете и сравненията не се развиват";
        QTest::newRow("task score with two inputs") << task << "ФУНКЦИЯ оцени(вход)" << "ФУНКЦИЯ оцени(вход; х)"
            << "43:1+53 оцени е с един параметър: оцени(вход)";
        QTest::newRow("task requires a model") << task << "РАЗВИВА приоритет" << "РАЗВИВА приоритет\nИЗИСКВА МОДЕЛ"
            << "0:0+1 ИЗИСКВА не се пише в задача - тя само смята";
        QTest::newRow("task reads the clock") << task << "  сега = 0" << "  сега = ДНЕС()"
            << "26:10+4 ДНЕС не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
    }
    void brokenVariants()
    {
        QFETCH(QString, file);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, diagnostics);
        QString text = readFile(QStringLiteral(VELMORA_TEST_DIR "/fixtures/") + file);
        const int at = text.indexOf(from);
        QVERIFY(at >= 0);
        text.replace(at, from.size(), to);
        QCOMPARE(diagnosticsOf(text), diagnostics);
    }

    void header_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("diagnostics");
        QTest::addColumn<QString>("requirements");
        QTest::addColumn<int>("requestCap");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << "" << "" << "" << 300 << "";
        QTest::newRow("caps at the bounds") << "ТАВАН ЗАЯВКИ 10\nТАВАН ЗАЯВКИ 100000\nЛИМИТ СТЪПКИ 100000000"
                                            << "" << "" << 100000 << "";
        QTest::newRow("cap out of range keeps the earlier value")
            << "ТАВАН ЗАЯВКИ 20\nТАВАН ЗАЯВКИ 9\nТАВАН ЗАЯВКИ 12,5"
            << "2:14+1 ТАВАН ЗАЯВКИ е цяло число от 10 до 100000\n3:14+4 ТАВАН ЗАЯВКИ е цяло число от 10 до 100000"
            << "" << 20 << "";
        // The separator at the end of a header line fails on that line; the
        // line after it is still a header line of its own.
        QTest::newRow("separator ends a requirement line")
            << "ИЗИСКВА МОДЕЛ;\nТАВАН ЗАЯВКИ 40"
            << "1:15+1 очаква се МОДЕЛ, ЛИТЕРАТУРА, ОЦЕНИТЕЛ, ДАННИ, КОД, ЛАБОРАТОРИЯ или ДООБУЧАВАНЕ (краят на реда)"
            << "МОДЕЛ" << 40 << "";
        QTest::newRow("unavailable capability")
            << "МЕТОД „м“\nИЗИСКВА МОДЕЛ; ДООБУЧАВАНЕ\nРОЛЯ „р“" << "" << "МОДЕЛ ДООБУЧАВАНЕ" << 300
            << "иска дообучаване на езиков модел - това още го няма в програмата";
        QTest::newRow("library with the same line is runnable")
            << "ФУНКЦИИ „ф“\nИЗИСКВА МОДЕЛ; ДООБУЧАВАНЕ" << "" << "МОДЕЛ ДООБУЧАВАНЕ" << 300 << "";
        QTest::newRow("diagram without body") << "МЕТОД „м“\nСХЕМА\nКРАЙ" << "" << "" << 300
                                              << "тялото му още не е написано";
        QTest::newRow("diagram with a function")
            << "МЕТОД „м“\nСХЕМА\nКРАЙ\nФУНКЦИЯ ф()\nКРАЙ" << "" << "" << 300 << "";
    }
    void header()
    {
        QFETCH(QString, text);
        QFETCH(QString, diagnostics);
        QFETCH(QString, requirements);
        QFETCH(int, requestCap);
        QFETCH(QString, reason);
        const auto program = Parser::parse(text, Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics), diagnostics);
        QCOMPARE(program->header.requirements.join(QLatin1Char(' ')), requirements);
        QCOMPARE(program->header.requestCap, requestCap);
        QCOMPARE(program->header.isSchemaOnly(), !reason.isEmpty());
        QCOMPARE(program->header.schemaOnlyReason(), reason);
        QCOMPARE(program->hasErrors(), !diagnostics.isEmpty());
    }

    void schemaShape()
    {
        const auto program = Parser::parse(QStringLiteral("СХЕМА\n  ПОСОКА НАДЯСНО\n  ЕТАП а „A“\n    ЕТАП б „Б“\n"
                                                          "      ИНСТРУМЕНТ x „X“\n    КРАЙ\n  КРАЙ\n"
                                                          "  ВРЪЗКА а; x; ЦИКЪЛ; „нови“\n  ВРЪЗКА x; б; ПО ИЗБОР\n"
                                                          "  ВРЪЗКА б; а; КРИТИКА\nКРАЙ\nРАБОТИ x\nКРАЙ"),
                                           Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics), QString());
        const Schema& s = program->schema;
        QVERIFY(s.rightward);
        QCOMPARE(s.stages.size(), 2);
        QVERIFY(s.stages.at(0).parent.isEmpty());
        QCOMPARE(s.stages.at(1).parent, QStringLiteral("а"));
        QCOMPARE(s.nodes.at(0).stage, QStringLiteral("б"));
        QCOMPARE(s.nodes.at(0).kind, NodeKind::Tool);
        QCOMPARE(s.edges.at(0).kind, EdgeKind::Cycle);
        QCOMPARE(s.edges.at(0).label, QStringLiteral("нови"));
        QCOMPARE(s.edges.at(1).kind, EdgeKind::Optional);
        QCOMPARE(s.edges.at(2).kind, EdgeKind::Critique);
        QVERIFY(s.node(QStringLiteral("x")));
        QVERIFY(!s.node(QStringLiteral("а")));
        QVERIFY(s.stage(QStringLiteral("а")));
        QVERIFY(!s.stage(QStringLiteral("x")));
        QVERIFY(!s.node(QStringLiteral("X")));
    }

    void schemaErrors_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("diagnostics");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("duplicate node") << "  ДАННИ x „1“\n  ДАННИ x „2“" << "3:3+11 „x“ е повече от веднъж в СХЕМА";
        QTest::newRow("stage and node share a name")
            << "  ДАННИ x „1“\n  ЕТАП x „2“\n  КРАЙ" << "2:3+11 „x“ е повече от веднъж в СХЕМА";
        QTest::newRow("link to nothing") << "  ДАННИ x „1“\n  ВРЪЗКА x; y"
                                         << "3:3+11 ВРЪЗКА: в СХЕМА няма възел или етап „y“";
        QTest::newRow("link from and to nothing")
            << "  ВРЪЗКА y; y"
            << "2:3+11 ВРЪЗКА: в СХЕМА няма възел или етап „y“\n2:3+11 ВРЪЗКА: в СХЕМА няма възел или етап „y“";
        QTest::newRow("label then kind") << "  ВРЪЗКА a; b; „нови“; ЦИКЪЛ"
                                         << "2:24+5 очаква се краят на реда - етикетът е последен, а е „ЦИКЪЛ“\n"
                                            "3:1+4 КРАЙ без отворен блок";
        QTest::newRow("two labels") << "  ВРЪЗКА a; b; ЦИКЪЛ; „а“; „б“"
                                    << "2:28+3 етикетът на връзката е повече от веднъж\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("two kinds") << "  ВРЪЗКА a; b; ЦИКЪЛ; КРИТИКА"
                                   << "2:23+7 очаква се етикет в кавички, а е „КРИТИКА“\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("ПО without ИЗБОР") << "  ВРЪЗКА a; b; ПО"
                                          << "2:18+1 очаква се ИЗБОР (краят на реда)\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("link without its end")
            << "  ВРЪЗКА a"
            << "2:11+1 очаква се „;“ и краят на връзката (ВРЪЗКА от; към) (краят на реда)\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("capital node name")
            << "  ЧОВЕК УЧЕН „У“"
            << "2:9+4 „УЧЕН“ е с главни букви - името на възела се пише с малки (главните са за ключовите думи и "
               "полетата)\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("node without title")
            << "  ЧОВЕК учен"
            << "2:13+1 очаква се заглавието на възела в кавички (краят на реда)\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("later direction wins") << "  ПОСОКА НАДЯСНО\n  ПОСОКА НАДОЛУ" << "";
        QTest::newRow("unknown direction")
            << "  ПОСОКА НАЛЯВО"
            << "2:10+6 очаква се НАДОЛУ или НАДЯСНО, а е „НАЛЯВО“\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("lower-case line")
            << "  учен"
            << "2:3+4 в СХЕМА се пишат възли (ЧОВЕК, АГЕНТ, ИНСТРУМЕНТ, ОЦЕНКА, ОПИТ, ДАННИ, РЕЗУЛТАТ), ЕТАП, ВРЪЗКА и "
               "ПОСОКА, а е „учен“\n3:1+4 КРАЙ без отворен блок";
        QTest::newRow("unclosed stage") << "  ЕТАП е „Е“\n" << "3:1+1 очаква се КРАЙ (блокът ЕТАП от ред 2 не е затворен)";
    }
    void schemaErrors()
    {
        QFETCH(QString, body);
        QFETCH(QString, diagnostics);
        QString text = QStringLiteral("СХЕМА\n") + body;
        if (!body.endsWith(QLatin1Char('\n')))
            text += QStringLiteral("\nКРАЙ");
        QCOMPARE(diagnosticsOf(text), diagnostics);
    }

    void widgets()
    {
        const auto program = Parser::parse(
            QStringLiteral("МЕТОД „м“\nПАРАМЕТРИ „Турнир“\n  к_фактор = ИЗБОР „K-фактор“ ОТ [16; 24; 32] ПЪРВОНАЧАЛНО 32\n"
                           "  търсене = ИЗБОР „Търсене“ ОТ [„BFS“; „DFS“]\n"
                           "  застъпване = ПЛЪЗГАЧ „Застъпване на партидите (q)“ ОТ 0 ДО 0,75 СТЪПКА 0,25 "
                           "ПЪРВОНАЧАЛНО 0,25\n"
                           "  x = ЧИСЛОВО ПОЛЕ „x“ ПЪРВОНАЧАЛНО 5 ОТ 1 ДО 9 СТЪПКА 2 СТЪПКА 3\n"
                           "  т = ТЕКСТОВО ПОЛЕ (x & „ бр.“) ПЪРВОНАЧАЛНО „а“ ПЪРВОНАЧАЛНО „б“\n"
                           "  о = ОТМЕТКА „Хипотези {брой}“ ПЪРВОНАЧАЛНО ИСТИНА\nКРАЙ\n"
                           "ПАРАМЕТРИ „Втора“\nКРАЙ\n"),
            Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics), QString());
        QCOMPARE(program->params.size(), size_t(2));
        const auto& fields = program->params.front().fields;
        QCOMPARE(fields.size(), size_t(6));
        const auto widget = [&](int i) { return static_cast<const WidgetExpr*>(fields.at(i).expr.get()); };
        QCOMPARE(widget(0)->widget, WidgetKind::Choice);
        QCOMPARE(SyntaxPrinter::expr(widget(0)->choices.get()), QStringLiteral("[16; 24; 32]"));
        QCOMPARE(SyntaxPrinter::expr(widget(0)->initial.get()), QStringLiteral("32"));
        QVERIFY(!widget(1)->initial);
        QCOMPARE(widget(2)->widget, WidgetKind::Slider);
        QCOMPARE(SyntaxPrinter::expr(widget(2)->max.get()), QStringLiteral("0,75"));
        QCOMPARE(SyntaxPrinter::expr(widget(2)->step.get()), QStringLiteral("0,25"));
        QCOMPARE(SyntaxPrinter::expr(widget(3)->min.get()), QStringLiteral("1"));
        QCOMPARE(SyntaxPrinter::expr(widget(3)->step.get()), QStringLiteral("3"));
        QCOMPARE(widget(4)->widget, WidgetKind::TextField);
        QCOMPARE(SyntaxPrinter::expr(widget(4)->initial.get()), QStringLiteral("\"б\""));
        QCOMPARE(widget(5)->widget, WidgetKind::CheckBox);
        QCOMPARE(fields.at(5).name, QStringLiteral("о"));
        QCOMPARE(fields.at(5).line, 8);
    }

    void widgetErrors_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("diagnostics");
        QTest::newRow("slider without bounds") << "ПЛЪЗГАЧ „Брой“ ПЪРВОНАЧАЛНО 5"
                                               << "3:10+7 ПЛЪЗГАЧ иска ОТ a ДО b: ПЛЪЗГАЧ „Брой“ ОТ 1 ДО 50";
        QTest::newRow("bounds twice") << "ЧИСЛОВО ПОЛЕ „x“ ОТ 1 ДО 9 ОТ 2 ДО 3" << "3:37+2 ОТ е повече от веднъж";
        QTest::newRow("bounds on a check box")
            << "ОТМЕТКА „x“ ОТ 1 ДО 2"
            << "3:22+2 неочаквано „ОТ“ - командата свърши (новата команда е на нов ред)";
        QTest::newRow("number without ПОЛЕ") << "ЧИСЛОВО „x“" << "3:18+3 очаква се ПОЛЕ, а е текст „x“";
        QTest::newRow("label not quoted") << "ЧИСЛОВО ПОЛЕ x"
                                          << "3:23+1 етикетът се пише в кавички: ЧИСЛОВО ПОЛЕ „Етикет“ …";
        QTest::newRow("plain value") << "5"
                                     << "3:10+1 в ПАРАМЕТРИ се пишат само полета: ИЗБОР, ЧИСЛОВО ПОЛЕ, ТЕКСТОВО ПОЛЕ, "
                                        "ПЛЪЗГАЧ или ОТМЕТКА";
        QTest::newRow("widget inside a larger value")
            << "ЧИСЛОВО ПОЛЕ „x“ + 1"
            << "3:10+20 в ПАРАМЕТРИ се пишат само полета: ИЗБОР, ЧИСЛОВО ПОЛЕ, ТЕКСТОВО ПОЛЕ, ПЛЪЗГАЧ или ОТМЕТКА";
        QTest::newRow("host call") << "ИЗБОР „x“ ОТ ПОПИТАЙ(„…“)"
                                   << "3:23+7 ПОПИТАЙ не се вика в ПАРАМЕТРИ - картите се показват преди пускането";
        QTest::newRow("host call in a label text")
            << "ОТМЕТКА „{ТЪРСИ(„x“)}“"
            << "3:20+5 ТЪРСИ не се вика в ПАРАМЕТРИ - картите се показват преди пускането";
        QTest::newRow("pure built-in") << "ИЗБОР „x“ ОТ ДЪЛЖИНА([1])" << "";
        QTest::newRow("number field with a minimum alone") << "ЧИСЛОВО ПОЛЕ „x“ ОТ 3" << "";
        QTest::newRow("slider with a minimum alone") << "ПЛЪЗГАЧ „x“ ОТ 3" << "3:26+1 очаква се ДО (краят на реда)";
    }
    void widgetErrors()
    {
        QFETCH(QString, field);
        QFETCH(QString, diagnostics);
        const auto program = Parser::parse(QStringLiteral("МЕТОД „м“\nПАРАМЕТРИ „К“\n  брой = ") + field
                                               + QStringLiteral("\n  друг = ОТМЕТКА „д“\nКРАЙ\n"),
                                           Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics), diagnostics);
        // A faulty field is dropped alone; the block and its other fields stay.
        QCOMPARE(program->params.size(), size_t(1));
        QCOMPARE(program->params.front().fields.size(), size_t(diagnostics.isEmpty() ? 2 : 1));
        QCOMPARE(program->params.front().fields.back().name, QStringLiteral("друг"));
    }

    void numberFieldWithMinimumOnly()
    {
        // ОТ alone gives a minimum and no maximum; the initial value comes from it.
        const auto program = Parser::parse(
            QStringLiteral("МЕТОД „м“\nПАРАМЕТРИ „К“\n  брой = ЧИСЛОВО ПОЛЕ „Брой“ ОТ 3 СТЪПКА 2\nКРАЙ\n"),
            Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics), QString());
        const auto* widget = static_cast<const WidgetExpr*>(program->params.front().fields.front().expr.get());
        QCOMPARE(SyntaxPrinter::expr(widget->min.get()), QStringLiteral("3"));
        QVERIFY(!widget->max);
        QCOMPARE(SyntaxPrinter::expr(widget->step.get()), QStringLiteral("2"));
    }

    void widgetOutsideParams()
    {
        QCOMPARE(diagnosticsOf(QStringLiteral("брой = ЧИСЛОВО ПОЛЕ „x“")),
                 QStringLiteral("1:8+7 полетата за въвеждане се пишат само в блок ПАРАМЕТРИ „Заглавие“ … КРАЙ"));
        // The flag is put back after a field that failed.
        QCOMPARE(diagnosticsOf(QStringLiteral("ПАРАМЕТРИ „К“\n  а = ЧИСЛОВО ПОЛЕ x\nКРАЙ\nб = ОТМЕТКА „x“")),
                 QStringLiteral("2:20+1 етикетът се пише в кавички: ЧИСЛОВО ПОЛЕ „Етикет“ …\n"
                                "4:5+7 полетата за въвеждане се пишат само в блок ПАРАМЕТРИ „Заглавие“ … КРАЙ"));
        QCOMPARE(diagnosticsOf(QStringLiteral("ПАРАМЕТРИ „К“\n  а ОТМЕТКА „x“\nКРАЙ")),
                 QStringLiteral("2:5+7 очаква се „=“ и полето (име = ЧИСЛОВО ПОЛЕ „Етикет“ …), а е „ОТМЕТКА“"));
    }

    void paramsNotClosed()
    {
        const auto program = Parser::parse(QStringLiteral("ПАРАМЕТРИ „К“\n  а = ОТМЕТКА „x“\n"), Dialect::scientist());
        QCOMPARE(SyntaxPrinter::diagnostics(program->diagnostics),
                 QStringLiteral("3:1+1 очаква се КРАЙ (блокът ПАРАМЕТРИ от ред 1 не е затворен)"));
        QVERIFY(program->params.empty());
    }

    void staticChecks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dialect");
        QTest::addColumn<QString>("diagnostics");
        const QString worked = QStringLiteral("РАБОТИ идеи\nКРАЙ\n");
        QTest::newRow("stage named by РАБОТИ") << methodHead + worked + "РАБОТИ е\nКРАЙ" << "" << "12:8+1 „е“ е етап - РАБОТИ иска възел";
        QTest::newRow("undeclared node") << methodHead + worked + "ОБНОВИ липса; 1" << ""
                                         << "12:8+5 възелът „липса“ не е обявен в СХЕМА";
        QTest::newRow("no diagram") << "МЕТОД „м“\nРАБОТИ идеи\nКРАЙ\nх = ИЗЧАКАЙ учен; „?“" << ""
                                    << "2:8+4 възелът „идеи“ не е обявен - скриптът няма блок СХЕМА\n"
                                       "4:13+4 възелът „учен“ не е обявен - скриптът няма блок СХЕМА";
        QTest::newRow("worked in a function") << methodHead + "ФУНКЦИЯ ф()\n  РАБОТИ идеи\n  КРАЙ\nКРАЙ" << "" << "";
        QTest::newRow("worked in a parallel body")
            << methodHead + "р = ПАРАЛЕЛНО ЗА ВСЕКИ х В [1]\n  РАБОТИ идеи\n  КРАЙ\nКРАЙ" << ""
            << "11:3+6 РАБОТИ не се пише в ПАРАЛЕЛНО - клоновете само връщат резултат с ВЪРНИ";
        QTest::newRow("unworked agent") << methodHead + "х = 1" << ""
                                        << "5:3+14 възелът „идеи“ не се изпълнява никъде - няма РАБОТИ идеи";
        QTest::newRow("schema-only method has no unworked warning")
            << "МЕТОД „м“\nИЗИСКВА ЛАБОРАТОРИЯ\nСХЕМА\n  АГЕНТ а „А“\nКРАЙ\nх = 1" << "" << "";
        QTest::newRow("calls in a work body and in a function")
            << methodHead + "РАБОТИ идеи\n  а = ПОПИТАЙ(„x“)\n  б = „{ТЪРСИ(„y“)}“\nКРАЙ\nФУНКЦИЯ ф()\n  ВЪРНИ ТРУД(1)\nКРАЙ"
            << "" << "";
        QTest::newRow("call in a text outside a node")
            << methodHead + worked + "б = „{ТЪРСИ(„y“)}“" << ""
            << "12:7+5 ТЪРСИ е извън възел - няма да се види на схемата (сложете го в РАБОТИ възел … КРАЙ)";
        QTest::newRow("library capability")
            << "ФУНКЦИИ „ф“\nФУНКЦИЯ ф()\n  ВЪРНИ ИЗПЪЛНИ(„x“)\nКРАЙ\nФУНКЦИЯ г()\n  ВЪРНИ ИЗПЪЛНИ(„y“)\nКРАЙ" << ""
            << "3:9+7 ИЗПЪЛНИ иска ИЗИСКВА КОД в главата на скрипта";
        QTest::newRow("code without a name is not checked for capabilities") << "х = ПОПИТАЙ(„x“)" << "" << "";
        QTest::newRow("task without its functions")
            << "ЗАДАЧА „з“\nВКЛЮЧИ „общи“\nИЗИСКВА МОДЕЛ\nРАЗВИВА оцени\nРАЗВИВА липсва" << ""
            << "0:0+1 задачата иска функция оцени(вход)\n0:0+1 задачата иска функция входове(набор)\n"
               "0:0+1 РАЗВИВА оцени: оценката, входовете и сравненията не се развиват\n"
               "0:0+1 РАЗВИВА липсва: в задачата няма такава функция - началната ѝ версия се пише тук\n"
               "0:0+1 ВКЛЮЧИ в задача още не се поддържа - функциите се пишат в самата задача\n"
               "0:0+1 ИЗИСКВА не се пише в задача - тя само смята";
        QTest::newRow("task with wrong parameters")
            << "ЗАДАЧА „з“\nРАЗВИВА п\nФУНКЦИЯ оцени(а; б)\nКРАЙ\nФУНКЦИЯ входове()\nКРАЙ\n"
               "ФУНКЦИЯ сравнения(х)\nКРАЙ\nФУНКЦИЯ п(д)\nКРАЙ"
            << ""
            << "3:1+24 оцени е с един параметър: оцени(вход)\n5:1+22 входове е с един параметър: входове(набор)\n"
               "7:1+25 сравнения е без параметри: сравнения()";
        QTest::newRow("model call in a task")
            << "ЗАДАЧА „з“\nРАЗВИВА п\nФУНКЦИЯ оцени(в)\n  ВЪРНИ ПОПИТАЙ(„x“)\nКРАЙ\nФУНКЦИЯ входове(н)\nКРАЙ\n"
               "ФУНКЦИЯ п(д)\nКРАЙ"
            << ""
            << "4:9+7 ПОПИТАЙ не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
        QTest::newRow("random in experiment code") << "х = СЛУЧАЙНО()\nу = ДНЕС()" << "experiment"
            << "2:5+4 ДНЕС не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
        QTest::newRow("random in candidate code") << "ФУНКЦИЯ ф()\n  ВЪРНИ СЛУЧАЙНО()\nКРАЙ" << "candidate"
            << "2:9+8 СЛУЧАЙНО не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
        QTest::newRow("random in a text in candidate code") << "ФУНКЦИЯ ф()\n  ВЪРНИ „{СЛУЧАЙНО()}“\nКРАЙ"
            << "candidate"
            << "2:11+8 СЛУЧАЙНО не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
        QTest::newRow("date in a text in experiment code") << "х = „{СЛУЧАЙНО()}{ДНЕС()}“" << "experiment"
            << "1:19+4 ДНЕС не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
        QTest::newRow("model call in a text in a task")
            << "ЗАДАЧА „з“\nРАЗВИВА п\nФУНКЦИЯ оцени(в)\n  ВЪРНИ „{ПОПИТАЙ(„x“)}“\nКРАЙ\nФУНКЦИЯ входове(н)\nКРАЙ\n"
               "ФУНКЦИЯ п(д)\nКРАЙ"
            << ""
            << "4:11+7 ПОПИТАЙ не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
        QTest::newRow("nested text in experiment code") << "х = „а {„б {ДНЕС()}“}“" << "experiment"
            << "1:13+4 ДНЕС не е позволено в оценяван код - той само смята и дава едно и също при всяко пускане";
        QTest::newRow("random in a text in a method") << "х = „{СЛУЧАЙНО()}{ДНЕС()}“" << "" << "";
        QTest::newRow("candidate code may name evolved functions")
            << "РАЗВИВА ф\nФУНКЦИЯ ф()\nКРАЙ" << "candidate" << "";
    }
    void staticChecks()
    {
        QFETCH(QString, text);
        QFETCH(QString, dialect);
        QFETCH(QString, diagnostics);
        QCOMPARE(diagnosticsOf(text, dialectNamed(dialect)), diagnostics);
    }

    void deeplyNestedStages()
    {
        QString text = QStringLiteral("СХЕМА\n");
        for (int i = 0; i < 5000; ++i)
            text += QStringLiteral("ЕТАП е%1 „Е“\n").arg(i);
        const auto program = Parser::parse(text, Dialect::scientist());
        QVERIFY(program->hasErrors());
        QVERIFY(program->diagnostics.first().message.startsWith(QStringLiteral("твърде дълбоко влагане")));
    }

    void warningsDoNotCountAsErrors()
    {
        QString text = templateText();
        text.replace(QStringLiteral("РАБОТИ идеи „Предлагам хипотези…“"), QStringLiteral("РАЗДЕЛ „Предлагам хипотези…“"));
        const auto program = Parser::parse(text, Dialect::scientist());
        QCOMPARE(program->diagnostics.size(), 2);
        for (const Diagnostic& d : program->diagnostics)
            QCOMPARE(d.severity, Diagnostic::Warning);
        QVERIFY(!program->hasErrors());
    }

    void schemaKeptAfterFault()
    {
        const auto program = Parser::parse(QStringLiteral("СХЕМА\n  ДАННИ а „А“\n  учен\n  ДАННИ б „Б“\nКРАЙ"),
                                           Dialect::scientist());
        QVERIFY(program->schema.present);
        QCOMPARE(program->schema.nodes.size(), 1);
        QVERIFY(program->hasErrors());
    }
};

QTEST_GUILESS_MAIN(TestMethod)
#include "tst_method.moc"
