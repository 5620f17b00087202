#include "script/frontend/Parser.h"

#include "script/support/SyntaxPrinter.h"

#include <QtTest>

using namespace Script;

namespace {

QString tree(const QString& text, const Dialect& dialect = Dialect::scientist())
{
    QList<Diagnostic> diagnostics;
    const auto e = Parser::parseExpression(text, &diagnostics, dialect);
    if (!diagnostics.isEmpty())
        return QStringLiteral("ERROR ") + SyntaxPrinter::diagnostics(diagnostics);
    return SyntaxPrinter::expr(e.get());
}

QString errors(const QString& text)
{
    QList<Diagnostic> diagnostics;
    const auto e = Parser::parseExpression(text, &diagnostics, Dialect::scientist());
    return (e ? QStringLiteral("kept ") : QString()) + SyntaxPrinter::diagnostics(diagnostics);
}

} // namespace

class TestExpressions : public QObject {
    Q_OBJECT

private slots:
    void operators_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("product first") << "1 + 2 * 3" << "(+ 1 (* 2 3))";
        QTest::newRow("product left") << "2 * 3 + 1" << "(+ (* 2 3) 1)";
        QTest::newRow("left associative") << "10 - 4 - 3" << "(- (- 10 4) 3)";
        QTest::newRow("join with plus") << "„а“ & 1 + 2" << "(+ (& \"а\" 1) 2)";
        QTest::newRow("modulo and division") << "а % б / в × г ÷ д" << "(/ (* (/ (% а б) в) г) д)";
        QTest::newRow("minus before power") << "-2 ^ 2" << "(- (^ 2 2))";
        QTest::newRow("power right") << "2 ^ 3 ^ 2" << "(^ 2 (^ 3 2))";
        QTest::newRow("negative exponent") << "2 ^ -1" << "(^ 2 (- 1))";
        QTest::newRow("power over product") << "2 * 3 ^ 2" << "(* 2 (^ 3 2))";
        QTest::newRow("not binds tight") << "НЕ x В списък" << "(В (НЕ x) списък)";
        QTest::newRow("not before equals") << "НЕ а = б" << "(= (НЕ а) б)";
        QTest::newRow("double not") << "НЕ НЕ а" << "(НЕ (НЕ а))";
        QTest::newRow("and of comparisons") << "а = б И б = в" << "(И (= а б) (= б в))";
        QTest::newRow("or weakest") << "а И б ИЛИ в" << "(ИЛИ (И а б) в)";
        QTest::newRow("and tighter") << "а ИЛИ б И в" << "(ИЛИ а (И б в))";
        QTest::newRow("starts with") << "x ЗАПОЧВА С „а“" << "(ЗАПОЧВА_С x \"а\")";
        QTest::newRow("contains") << "x СЪДЪРЖА „а“ & б" << "(СЪДЪРЖА x (& \"а\" б))";
        QTest::newRow("comparison signs") << "а ≠ б И в ≤ г И д ≥ е" << "(И (И (<> а б) (<= в г)) (>= д е))";
        QTest::newRow("between sum") << "x МЕЖДУ 1 И 2 + 3" << "(МЕЖДУ x 1 (+ 2 3))";
        QTest::newRow("between tail") << "1 + x МЕЖДУ 0 И 5" << "(МЕЖДУ (+ 1 x) 0 5)";
        QTest::newRow("between then and") << "x МЕЖДУ 1 И 5 И y > 2" << "(И (МЕЖДУ x 1 5) (> y 2))";
        QTest::newRow("compared with between") << "а = б МЕЖДУ 1 И 2" << "(= а (МЕЖДУ б 1 2))";
        QTest::newRow("parenthesized comparison") << "(а < б) = ИСТИНА" << "(= (< а б) ИСТИНА)";
        QTest::newRow("lower-case words are names") << "и + или - не * между" << "(- (+ и или) (* не между))";
        QTest::newRow("member chain") << "x.поле.ДРУГО[1]" << "index(member(member(x, поле), ДРУГО), 1)";
        QTest::newRow("bracketed member") << "x.[дата на раждане]" << "member[x, дата на раждане]";
        QTest::newRow("index with from") << "x[[а] ОТ т]" << "index(x, (СУМА* [а]@а!row ОТ т))";
        QTest::newRow("trailing from") << "[цена] * [брой] ОТ поръчки"
                                       << "(СУМА* (* [цена]@цена!row [брой]@брой!row) ОТ поръчки)";
        QTest::newRow("trailing from after query")
            << "СУМА [а] ОТ т + [б] ОТ у" << "(+ (СУМА [а]@а!row ОТ т) (СУМА* [б]@б!row ОТ у))";
        QTest::newRow("trailing from over product")
            << "СУМА [а] ОТ т * [б] ОТ у" << "(СУМА* (* (СУМА [а]@а!row ОТ т) [б]@б!row) ОТ у)";
        QTest::newRow("trailing from with condition")
            << "[а] ОТ т КЪДЕТО [б] > 1" << "(СУМА* [а]@а!row ОТ т КЪДЕТО (> [б]@б!row 1))";
    }
    void operators()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(tree(text), expected);
    }

    void primaries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decimal comma") << "1,5" << "1,5";
        QTest::newRow("literals") << "[ИСТИНА; ЛЪЖА; НИЩО]" << "[ИСТИНА; ЛЪЖА; НИЩО]";
        QTest::newRow("sort words") << "ПОДРЕДИ(с; „п“; НАДОЛУ)" << "CALL(ПОДРЕДИ с \"п\" kw(НАДОЛУ))";
        QTest::newRow("builtin call") << "ДЪЛЖИНА(x)" << "CALL(ДЪЛЖИНА x)";
        QTest::newRow("function as field") << "ДЪЛЖИНА" << "field(ДЪЛЖИНА)";
        QTest::newRow("user call") << "дължина(x)" << "call(дължина x)";
        QTest::newRow("variable") << "дължина" << "дължина";
        QTest::newRow("no arguments") << "ф()" << "call(ф)";
        QTest::newRow("field") << "ЗАГЛАВИЕ & НОВ_РЕД" << "(& field(ЗАГЛАВИЕ) field(НОВ_РЕД))";
        QTest::newRow("predefined") << "ЦЕЛ" << "table(ЦЕЛ)";
        QTest::newRow("empty list") << "[]" << "[]";
        QTest::newRow("empty record") << "{}" << "{}";
        QTest::newRow("empty text") << "„“" << "\"\"";
        QTest::newRow("trailing list separator") << "[1; 2;]" << "[1; 2]";
        QTest::newRow("trailing record separator") << "{а: 1;}" << "{а: 1}";
        QTest::newRow("text key") << "{„име“: 1}" << "{име: 1}";
        QTest::newRow("keys by case") << "{а: 1; А: 2; КРАЙ: 3}" << "{а: 1; А: 2; КРАЙ: 3}";
        QTest::newRow("column list") << "[заглавие]" << "[заглавие]@заглавие";
        QTest::newRow("field list") << "[ЗАГЛАВИЕ]" << "[field(ЗАГЛАВИЕ)]@ЗАГЛАВИЕ";
        QTest::newRow("number list") << "[1]" << "[1]@1";
        QTest::newRow("two items") << "[а; б]" << "[а; б]";
        QTest::newRow("column only") << "[дата на раждане]" << "column(дата на раждане)";
        QTest::newRow("list over two lines") << "[заглавие\n]" << "[заглавие]";
        QTest::newRow("interpolation") << "„Общо: {брой} бр.“" << "text(\"Общо: \" {брой} \" бр.\")";
        QTest::newRow("nested text") << "„а{„б{в + 1}“}“" << "text(\"а\" {text(\"б\" {(+ в 1)})})";
        QTest::newRow("record in text") << "„{ {а: 1}.а }“" << "text({member({а: 1}, а)})";
        QTest::newRow("text block") << "ТЕКСТ(1)" << "CALL(ТЕКСТ 1)";
        QTest::newRow("sum call") << "СУМА(x)" << "CALL(СУМА x)";
        QTest::newRow("average call") << "СРЕДНО(x; 2)" << "CALL(СРЕДНО x 2)";
        QTest::newRow("sum with from") << "СУМА(оценки) ОТ т" << "(СУМА оценки ОТ т)";
        QTest::newRow("aggregate")
            << "СУМА [цена] ОТ поръчки КЪДЕТО [брой] > 2"
            << "(СУМА [цена]@цена!row ОТ поръчки КЪДЕТО (> [брой]@брой!row 2))";
        QTest::newRow("least over member source") << "НАЙ-МАЛКО [а] ОТ намерено.трудове"
                                                  << "(НАЙ-МАЛКО [а]@а!row ОТ member(намерено, трудове))";
        QTest::newRow("count field") << "БРОЙ" << "field(БРОЙ)";
        QTest::newRow("count") << "БРОЙ ОТ т КЪДЕТО [а] = 1" << "(БРОЙ ОТ т КЪДЕТО (= [а]@а!row 1))";
        QTest::newRow("count inside value") << "СУМА [а] * БРОЙ ОТ т" << "(СУМА (* [а]@а!row field(БРОЙ)) ОТ т)";
        QTest::newRow("select aliases")
            << "ВЗЕМИ [а] КАТО „Име на колона“; [б] КАТО б2 ОТ т"
            << "(ВЗЕМИ [а]@а!row КАТО Име на колона; [б]@б!row КАТО б2 ОТ т)";
        QTest::newRow("group count")
            << "ВЗЕМИ [а]; БРОЙ ОТ т ГРУПИРАЙ ПО [а]" << "(ВЗЕМИ [а]@а!row; (БРОЙ!) ОТ т ГРУПИРАЙ [а]@а!row)";
        QTest::newRow("count nested in call")
            << "ВЗЕМИ ЗАКРЪГЛИ(БРОЙ ОТ т; 0) ОТ у" << "(ВЗЕМИ CALL(ЗАКРЪГЛИ (БРОЙ ОТ т) 0) ОТ у)";
        QTest::newRow("group sum") << "ВЗЕМИ СУМА(x) ОТ т" << "(ВЗЕМИ (СУМА x) ОТ т)";
        QTest::newRow("all clauses")
            << "ВЗЕМИ [а] ОТ т\n  КЪДЕТО [в] > 0\n  ГРУПИРАЙ ПО [а]; [г]\n  ПОДРЕДИ ПО [а]; [б] НАДОЛУ; [в] НАГОРЕ\n  ПЪРВИТЕ 20"
            << "(ВЗЕМИ [а]@а!row ОТ т КЪДЕТО (> [в]@в!row 0) ГРУПИРАЙ [а]@а!row; [г]@г!row ПОДРЕДИ [а]@а!row; "
               "[б]@б!row НАДОЛУ; [в]@в!row ПЪРВИТЕ 20)";
        QTest::newRow("distinct")
            << "СТОЙНОСТИТЕ НА [категория] В продукти КЪДЕТО [цена] > 10"
            << "(СТОЙНОСТИТЕ [категория]@категория!row В продукти КЪДЕТО (> [цена]@цена!row 10))";
        QTest::newRow("named tables") << "ВЗЕМИ [а] ОТ „Бетон“ И „Арм“" << "(ВЗЕМИ [а]@а!row ОТ tables(\"Бетон\" \"Арм\"))";
        QTest::newRow("table then name") << "БРОЙ ОТ „А“ И x" << "(И (БРОЙ ОТ tables(\"А\")) x)";
        QTest::newRow("call source") << "БРОЙ ОТ кандидати_списък()" << "(БРОЙ ОТ call(кандидати_списък))";
    }
    void primaries()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(tree(text), expected);
    }

    void errors_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("chained comparison") << "а < б < в"
                                            << "1:7+1 сравненията не се верижат - пишете x МЕЖДУ a И b или a < x И x < b";
        QTest::newRow("chained equality") << "а = б = в"
                                          << "1:7+1 сравненията не се верижат - пишете x МЕЖДУ a И b или a < x И x < b";
        QTest::newRow("chained around sum") << "а < б + в < г"
                                            << "1:11+1 сравненията не се верижат - пишете x МЕЖДУ a И b или a < x И x < b";
        QTest::newRow("starts without С") << "x ЗАПОЧВА „а“" << "1:3+7 неочаквано „ЗАПОЧВА“ - изразът свърши";
        QTest::newRow("dot at end") << "x." << "1:3+1 очаква се име на поле след „.“ (краят на скрипта)";
        QTest::newRow("dot number") << "x.1" << "1:3+1 очаква се име на поле след „.“, а е „1“";
        QTest::newRow("index open") << "x[1" << "1:4+1 очаква се „]“ (краят на скрипта)";
        QTest::newRow("between without И") << "x МЕЖДУ 1" << "1:10+1 очаква се И (краят на скрипта)";
        QTest::newRow("operand missing") << "а +" << "1:4+1 очаква се стойност (краят на скрипта)";
        QTest::newRow("no prefix plus") << "+ 1" << "1:1+1 очаква се стойност, а е „+“";
        QTest::newRow("bad number") << "1.2.3 + 1" << "1:1+5 „1.2.3“ не е число - числото е с един десетичен знак";
        // A literal past the largest double would be Infinity.
        QTest::newRow("number too large") << QStringLiteral("1") + QString(309, u'0') + QStringLiteral(" + 1")
                                          << "1:1+310 числото е твърде голямо";
        QTest::newRow("number too large after a point")
            << QStringLiteral("х + ") + QString(310, u'9') + QStringLiteral(",5 + 1") << "1:5+312 числото е твърде голямо";
        QTest::newRow("paren open") << "(1" << "1:3+1 очаква се „)“ (краят на скрипта)";
        QTest::newRow("separator before paren") << "ф(1;)" << "1:5+1 очаква се стойност, а е „)“";
        QTest::newRow("arguments") << "ф(1 2)" << "1:5+1 очаква се „)“ или „;“, а е „2“";
        QTest::newRow("list") << "[1 2]" << "1:4+1 очаква се „]“ или „;“, а е „2“";
        QTest::newRow("record key") << "{1: 2}" << "1:2+1 очаква се име на поле (име: стойност), а е „1“";
        QTest::newRow("record text key") << "{„{x}“: 1}" << "1:2+5 името на полето е текст без заместване {…}";
        QTest::newRow("record repeated") << "{а: 1; а: 2}" << "1:8+1 полето „а“ е повече от веднъж";
        QTest::newRow("record colon") << "{а 1}" << "1:4+1 очаква се „:“ след името на полето, а е „1“";
        QTest::newRow("record open") << "{а: 1" << "1:6+1 очаква се „}“ или „;“ (краят на скрипта)";
        QTest::newRow("bracket name open") << "x.[а\n]" << "1:3+1 „[“ без „]“ на същия ред";
        QTest::newRow("bracket name empty") << "x.[ ]" << "1:3+1 празно име на колона []";
        QTest::newRow("empty interpolation") << "„Бетон { }“"
                                             << "1:1+11 празно {} в текста - вътре се пише израз: „Бетон {клас}“";
        QTest::newRow("text after interpolation") << "„{а б}“" << "1:5+1 неочаквано „б“ в {…}";
        QTest::newRow("end of interpolation") << "„{а +}“" << "1:6+1 очаква се стойност (краят на израза в {…})";
        QTest::newRow("parallel") << "ПАРАЛЕЛНО" << "1:1+9 ПАРАЛЕЛНО се пише като команда или отдясно на „=“: резултат = ПАРАЛЕЛНО ЗА ВСЕКИ x В списък";
        QTest::newRow("wait") << "1 + ИЗЧАКАЙ" << "1:5+7 ИЗЧАКАЙ се пише като команда или отдясно на „=“: избор = ИЗЧАКАЙ възел; „въпрос“; [„Да“; „Не“]";
        QTest::newRow("memory") << "ПАМЕТ" << "1:1+5 ПАМЕТ е от DE Diruve в Costivo 7 - тук променливите живеят, докато методът работи";
        QTest::newRow("row") << "РЕД" << "1:1+3 РЕД е от DE Diruve в Costivo 7 и не е част от езика в Velmora";
        QTest::newRow("function without parens") << "ЗАКРЪГЛИ" << "1:1+8 ЗАКРЪГЛИ е функция - пишете ЗАКРЪГЛИ(…)";
        QTest::newRow("near function") << "ЗАКРЪГЛ(x)" << "1:1+7 няма функция ЗАКРЪГЛ; има ЗАКРЪГЛИ";
        QTest::newRow("no such function") << "ФЪЛФЪЛ(x)" << "1:1+6 няма функция ФЪЛФЪЛ";
        QTest::newRow("block word") << "КРАЙ" << "1:1+4 очаква се стойност, а е „КРАЙ“";
        QTest::newRow("statement word") << "АКО" << "1:1+3 очаква се стойност, а е „АКО“";
        QTest::newRow("average without source") << "СРЕДНО оценки"
                                                << "1:14+1 очаква се ОТ (СРЕДНО израз ОТ таблица) (краят на скрипта)";
        QTest::newRow("least call") << "НАЙ-МАЛКО(x)"
                                    << "1:13+1 очаква се ОТ (НАЙ-МАЛКО израз ОТ таблица) (краят на скрипта)";
        QTest::newRow("alias") << "ВЗЕМИ [а] КАТО 5 ОТ т" << "1:16+1 очаква се име на колоната след КАТО, а е „5“";
        QTest::newRow("alias interpolated") << "ВЗЕМИ [а] КАТО „{б}“ ОТ т" << "1:16+5 името на колоната е текст без заместване {…}";
        QTest::newRow("select without from") << "ВЗЕМИ а т" << "1:9+1 очаква се ОТ, а е „т“";
        QTest::newRow("group without ПО") << "ВЗЕМИ а ОТ т ГРУПИРАЙ а" << "1:23+1 очаква се ПО, а е „а“";
        QTest::newRow("distinct reads a postfix") << "СТОЙНОСТИТЕ НА а + б В т" << "1:18+1 очаква се В, а е „+“";
        QTest::newRow("widget outside cards")
            << "ЧИСЛОВО ПОЛЕ „а“" << "1:1+7 полетата за въвеждане се пишат само в блок ПАРАМЕТРИ „Заглавие“ … КРАЙ";
        QTest::newRow("bare comma") << "ф(а,б)"
                                    << "1:4+1 запетая без интервал - разделителят е „; “ или „, “ (с интервал), а десетичната запетая е между цифри";
    }
    void errors()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(::errors(text), expected);
    }

    void predefinedByDialect()
    {
        QCOMPARE(tree(QStringLiteral("ЦЕЛ"), Dialect::experiment()), QStringLiteral("field(ЦЕЛ)"));
        QCOMPARE(tree(QStringLiteral("ВХОД"), Dialect::experiment()), QStringLiteral("table(ВХОД)"));
        QCOMPARE(tree(QStringLiteral("ВХОД"), Dialect::scientist()), QStringLiteral("field(ВХОД)"));
    }

    void positions()
    {
        QList<Diagnostic> diagnostics;
        auto e = Parser::parseExpression(QStringLiteral("  (1 + 2) * x"), &diagnostics, Dialect::scientist());
        auto* product = static_cast<BinaryExpr*>(e.get());
        QCOMPARE(product->offset, 3);
        QCOMPARE(product->length, 10);
        QVERIFY(product->left->parenthesized);
        QCOMPARE(product->left->offset, 3);
        QCOMPARE(product->left->length, 5);
        QVERIFY(!product->right->parenthesized);

        e = Parser::parseExpression(QStringLiteral("x\n  МЕЖДУ 1 И 22"), &diagnostics, Dialect::scientist());
        QVERIFY(!e);
        e = Parser::parseExpression(QStringLiteral("x МЕЖДУ 1 И 22"), &diagnostics, Dialect::scientist());
        QCOMPARE(e->length, 14);

        e = Parser::parseExpression(QStringLiteral("„а {б}“"), &diagnostics, Dialect::scientist());
        auto* text = static_cast<TextExpr*>(e.get());
        QCOMPARE(text->length, 7);
        QCOMPARE(text->parts.at(1).expr->offset, 4);
        QCOMPARE(text->parts.at(1).expr->column, 5);
    }

    void trialWithdrawsItsDiagnostics()
    {
        // The text is read twice, as an aggregate value and as an argument;
        // the brace error inside it must be reported once.
        QList<Diagnostic> diagnostics;
        const auto e = Parser::parseExpression(QStringLiteral("СУМА(„{„{“}“)"), &diagnostics, Dialect::scientist());
        QVERIFY(e);
        QCOMPARE(e->kind, ExprKind::Call);
        QCOMPARE(diagnostics.size(), 1);
        QCOMPARE(diagnostics.at(0).message, QStringLiteral("„{“ в текста няма затваряща „}“ (за самата скоба пишете „{{“)"));
    }

    void nestedSumCallsStayLinear()
    {
        // Each СУМА( is first tried as an aggregate; failures are remembered so
        // the nesting does not double the work at every level.
        QString text;
        for (int i = 0; i < 150; ++i)
            text += QStringLiteral("СУМА(„{");
        text += QStringLiteral("1");
        for (int i = 0; i < 150; ++i)
            text += QStringLiteral("}“)");
        QList<Diagnostic> diagnostics;
        const auto e = Parser::parseExpression(text, &diagnostics, Dialect::scientist());
        QVERIFY(!diagnostics.isEmpty() || e);
    }

    void collectChildren()
    {
        QList<Diagnostic> diagnostics;
        auto e = Parser::parseExpression(QStringLiteral("СТОЙНОСТИТЕ НА а В „А“ И „Б“"), &diagnostics, Dialect::scientist());
        std::vector<const Expr*> children;
        e->collectChildren(children);
        QCOMPARE(children.size(), size_t(1));
        e = Parser::parseExpression(QStringLiteral("ВЗЕМИ а ОТ „А“ И „Б“ КЪДЕТО б ПЪРВИТЕ 3"), &diagnostics, Dialect::scientist());
        children.clear();
        e->collectChildren(children);
        QCOMPARE(children.size(), size_t(5));
        e = Parser::parseExpression(QStringLiteral("ф()"), &diagnostics, Dialect::scientist());
        children.clear();
        e->collectChildren(children);
        QVERIFY(children.empty());
        QVERIFY(diagnostics.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestExpressions)
#include "tst_expressions.moc"
