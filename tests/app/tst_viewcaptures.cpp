#include "app/views/ResultsMap.h"
#include "AppShellKit.h"
#include "app/scripts/ScriptStore.h"
#include "app/Startup.h"
#include "app/sessions/Scenario.h"
#include "services/llm/RunPause.h"

#include <QFont>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

// The method diagram, the detail panel, the hypothesis reader and the script
// view as the automation hooks leave them: the app writes each capture (for
// people to look at), and the same state made in this process is read from
// the items and the pixels shown.
class ViewCapturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void captureByTheApp_data();
    void captureByTheApp();
    void demoDiagram();
    void rankingNodeDetail();
    void demoRankingInTheResultsPanel();
    void readerOfAHypothesis();
    void builtInScriptIsColouredWithItsGutter();
    void badLineShowsAWaveAndAProblem_data();
    void badLineShowsAWaveAndAProblem();
    void schemaPaneOfAMethod();
    void schemaOnlyMethod();
    void scriptedSessionDiagram();
    void scriptedCandidateCodeIsSaved();
};

namespace {

using AppShellKit::near;
using AppShellKit::Shell;
using AppShellKit::Variables;

const QColor keywordColour(43, 87, 151);
const QByteArray badLine = "x = (1 +";

// Pixels of `image` inside `area` that have the colour (within a tolerance
// that allows for anti-aliasing of glyph cores).
int pixelsOf(const QImage& image, const QRect& area, QColor colour, int tolerance = 12)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += near(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
    }
    return count;
}

// Pixels clearly red: the error wave, which is thin and anti-aliased.
int reddishPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.red() - c.green() > 50 && c.red() - c.blue() > 50 ? 1 : 0;
        }
    }
    return count;
}

QRect sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// Kept beside the app's captures: states the hooks cannot make alone.
void keep(Shell& shell, const QString& name)
{
    shell.grab().save(AppShellKit::capturesDir() + u'/' + name + QStringLiteral(".png"));
}

} // namespace

void ViewCapturesTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void ViewCapturesTest::captureByTheApp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Variables>("variables");
    QTest::newRow("ranking node") << "node-rank" << Variables{{"QX_NODE", "rank"}};
    // The demo plays on: three steps later the tournament has ranked its hypotheses.
    QTest::newRow("ranking") << "results-ranking"
                             << Variables{{"QX_VIEW", "chat"}, {"QX_SCREENSHOT_DELAY", "9000"}};
    QTest::newRow("reader") << "reader-h9" << Variables{{"QX_OPEN_HYP", "H9"}};
    QTest::newRow("built-in script") << "script-scimon"
                                     << Variables{{"QX_SCRIPT", "builtin:scimon"}, {"QX_VIEW", "script"}};
    QTest::newRow("new script with a bad line")
        << "script-bad-line" << Variables{{"QX_SCRIPT", "new"}, {"QX_SCRIPT_APPEND", badLine}};
    QTest::newRow("scripted session") << "scripted-diagram"
                                      << Variables{{"QX_CREATE_GOAL", "Да се намали закъснението на доставките"},
                                                   {"QX_CREATE_METHOD", "builtin:scimon"}};
    QTest::newRow("schema pane") << "script-schema"
                                 << Variables{{"QX_SCRIPT", "builtin:scimon"}, {"QX_SCRIPT_PANE", "schema"}};
}

// The app writes the capture, quits with 0 and reports no QML error.
void ViewCapturesTest::captureByTheApp()
{
    QFETCH(QString, name);
    QFETCH(Variables, variables);
    const AppShellKit::AppRun run = AppShellKit::runApp(name, variables);
    QVERIFY2(run.finished, "the app did not quit after the capture");
    QCOMPARE(run.status, QProcess::NormalExit);
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    for (const char* error : {"has no function", "TypeError", "ReferenceError", "is not defined"})
        QVERIFY2(!run.errors.contains(error), run.errors.constData());
    QCOMPARE(run.image.size(), QSize(1440, 900));
}

// The first start shows the demo at its ranking step: sixteen cards, the
// frame of the asynchronous workers, and "Класиране" working.
void ViewCapturesTest::demoDiagram()
{
    Shell shell(Variables{});
    QVERIFY(shell.ready());
    // The demo plays on by itself; on a loaded machine it can pass the first
    // step before the window is read, so hold it at the step it starts from.
    RunController* controller = shell.controller();
    if (controller->playing())
        controller->togglePlay();
    const int startStep = Sessions::loadScenario().startStep;
    if (controller->step() != startStep) {
        controller->setStep(startStep);
        QTest::qWait(50);
    }
    QQuickItem* pane = shell.item("diagram");
    QVERIFY(pane && pane->isVisible());
    const QList<QQuickItem*> cards = shell.shownWith("nodeId", pane);
    QCOMPARE(cards.size(), 16);
    QStringList active;
    for (QQuickItem* card : cards) {
        if (card->property("active").toBool())
            active << card->property("title").toString();
    }
    QCOMPARE(active, QStringList{"Класиране"});
    QVERIFY(shell.controller()->stepLabel().endsWith(QStringLiteral("· Класиране")));

    QQuickItem* frameTitle = shell.item("frameTitle", pane);
    QVERIFY(frameTitle);
    QCOMPARE(frameTitle->property("text").toString(), QString("АСИНХРОННИ РАБОТНИЦИ · ПУСКАТ СЕ ОТНОВО И ОТНОВО"));
    QVERIFY2(!frameTitle->property("truncated").toBool(), "the frame's title is cut");
    // Every card's title and description fit, or end in an ellipsis within the card.
    for (QQuickItem* card : cards) {
        QQuickItem* title = shell.item("title", card);
        QVERIFY(title);
        QVERIFY2(title->mapRectToItem(card, QRectF(0, 0, title->width(), title->height())).right() <= card->width(),
                 qPrintable(card->property("title").toString()));
    }
}

// QX_NODE=rank opens the detail panel on the ranking with its tiles and
// the Elo table's heading.
void ViewCapturesTest::rankingNodeDetail()
{
    Shell shell(Variables{{"QX_NODE", "rank"}});
    QVERIFY(shell.ready());
    QQuickItem* detail = shell.item("detail");
    QVERIFY(detail);
    QTRY_VERIFY(detail->isVisible() && detail->width() >= 300);
    QCOMPARE(shell.controller()->detailNode(), QString("rank"));
    QList<QPair<QString, QString>> tiles;
    for (QQuickItem* tile : shell.shownWith("k", shell.item("tiles", detail)))
        tiles.append({tile->property("k").toString(), tile->property("v").toString()});
    const QList<QPair<QString, QString>> expected{{"Мачове", "40"}, {"Дебати", "6"}, {"Старт Elo", "1200"}};
    for (const auto& pair : expected)
        QVERIFY2(tiles.contains(pair), qPrintable(pair.first));
    QVERIFY(shell.shownStrings(detail).contains("ELO КЛАСИРАНЕ"));
    for (QQuickItem* text : shell.shownTexts(shell.item("tiles", detail)))
        QVERIFY2(!text->property("truncated").toBool(), qPrintable(text->property("text").toString()));
    keep(shell, "node-rank-inprocess");
}

// Once the demo's tournament has run, the results panel ranks its
// hypotheses "по Elo" with a badge per rank, the first three filled.
void ViewCapturesTest::demoRankingInTheResultsPanel()
{
    Shell shell(Variables{{"QX_PLAY", ""}}); // paused: the steps below are the only ones
    QVERIFY(shell.ready());
    RunController* controller = shell.controller();
    for (int i = 0; i < 16 && ResultsMap::of(*controller).value("rows").toList().isEmpty(); ++i)
        controller->next();
    const QVariantList rows = ResultsMap::of(*controller).value("rows").toList();
    QVERIFY(rows.size() >= 4);
    shell.window->setProperty("view", "chat");
    QQuickItem* panel = shell.item("results");
    QTRY_VERIFY(panel->isVisible() && panel->width() > 0);
    QCOMPARE(shell.item("rankingLabel", panel)->property("text").toString(), QString("по Elo"));
    QList<QQuickItem*> shown;
    QTRY_COMPARE((shown = shell.shownWith("leading", shell.item("scroll", panel))).size(), rows.size());
    for (QQuickItem* row : shown) {
        const int rank = row->property("rank").toInt();
        QVERIFY(rank >= 1);
        QCOMPARE(shell.item("badge", row)->property("color").value<QColor>() == QColor(0x2B, 0x57, 0x97), rank <= 3);
        const QString elo = shell.item("elo", row)->property("text").toString();
        QVERIFY2(!elo.contains(u'.'), qPrintable(elo)); // a decimal comma, if any
    }
    keep(shell, "results-ranking-inprocess");
}

// QX_OPEN_HYP opens the reader on that entry of the demo's ranking; the
// reader follows the results as the demo ranks its hypotheses.
void ViewCapturesTest::readerOfAHypothesis()
{
    Shell shell(Variables{{"QX_OPEN_HYP", "H9"}, {"QX_PLAY", ""}});
    QVERIFY(shell.ready());
    RunController* controller = shell.controller();
    for (int i = 0; i < 16 && ResultsMap::of(*controller).value("rows").toList().isEmpty(); ++i)
        controller->next();
    const int ranked = ResultsMap::of(*controller).value("rows").toList().size();
    QVERIFY(ranked > 0);
    // The reader is made when the hook opens it.
    QObject* reader = nullptr;
    QTRY_VERIFY((reader = shell.root("reader")));
    QTRY_VERIFY(reader->property("opened").toBool());
    QCOMPARE(reader->property("hypId").toString(), QString("H9"));
    QCOMPARE(reader->property("width").toReal(), 920.0);
    QCOMPARE(reader->property("height").toReal(), 844.0);
    const QVariantMap h = reader->property("h").toMap();
    QVERIFY(!h.value("title").toString().isEmpty());
    const QStringList texts = shell.shownStrings();
    const QString idLine = QStringLiteral("H9  ·  %1 от %2").arg(h.value("rank").toInt()).arg(ranked);
    QVERIFY2(texts.contains(idLine), qPrintable(texts.join(" | ")));
    QCOMPARE(shell.item("title", shell.item("page"))->property("source").toString(), h.value("title").toString());
    keep(shell, "reader-h9-inprocess");
}

// A built-in method opens read-only with its keywords coloured and a line
// number for each of its lines.
void ViewCapturesTest::builtInScriptIsColouredWithItsGutter()
{
    Shell shell(Variables{{"QX_SCRIPT", "builtin:scimon"}, {"QX_VIEW", "script"}});
    QVERIFY(shell.ready());
    QCOMPARE(shell.window->property("view").toString(), QString("script"));
    QQuickItem* view = shell.item("scripts");
    QQuickItem* editor = shell.item("editor", view);
    QVERIFY(editor && editor->isVisible());
    auto* scripts = shell.singleton<ScriptStore>("ScriptStore");
    QCOMPARE(editor->property("text").toString(), scripts->text("builtin:scimon"));
    QVERIFY(editor->property("readOnly").toBool());
    const int lines = editor->property("lineCount").toInt();
    QVERIFY(lines > 10);
    // The gutter numbers the rows shown: from 1 at the top, to the last line at the end.
    QQuickItem* numbers = shell.item("numbers", view);
    QQuickItem* scroll = shell.item("editorScroll", view);
    const auto shownNumbers = [numbers] { return numbers->property("text").toString().split(u'\n'); };
    QCOMPARE(shownNumbers().constFirst(), QStringLiteral("1"));
    const double rowHeight = editor->property("contentHeight").toDouble() / lines;
    QVERIFY(shownNumbers().size() * rowHeight >= scroll->height());
    QTRY_VERIFY(pixelsOf(shell.grab(), sceneRect(scroll), keywordColour) > 100);
    scroll->setProperty("contentY", scroll->property("contentHeight").toDouble() - scroll->height());
    QTRY_COMPARE(shownNumbers().constLast(), QString::number(lines));
    scroll->setProperty("contentY", 0);
    keep(shell, "script-scimon-inprocess");
}

void ViewCapturesTest::badLineShowsAWaveAndAProblem_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("capture");
    QTest::newRow("cut short at the end of the script") << badLine << "script-bad-end-inprocess";
    QTest::newRow("a word of another dialect") << QByteArray("ПИШИ „здравей“") << "script-bad-word-inprocess";
}

// A line that does not parse, appended to a new script, is marked with a red
// wave in the text and listed under "ПРОВЕРКИ", also when the mistake is
// found only at the very end of the text.
void ViewCapturesTest::badLineShowsAWaveAndAProblem()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, capture);
    Shell shell(Variables{{"QX_SCRIPT", "new"}, {"QX_SCRIPT_APPEND", line}});
    QVERIFY(shell.ready());
    QQuickItem* view = shell.item("scripts");
    QQuickItem* editor = shell.item("editor", view);
    QVERIFY(editor);
    QVERIFY(editor->property("text").toString().contains(QString::fromUtf8(line)));
    QVERIFY(!editor->property("readOnly").toBool());
    QQuickItem* problems = shell.item("problems", view);
    QTRY_VERIFY(problems->isVisible() && problems->height() > 30);
    QCOMPARE(shell.item("header", problems)->property("text").toString(), QString("ПРОВЕРКИ"));
    const QList<QQuickItem*> rows = shell.shownWith("record", shell.item("problemList", problems));
    QVERIFY(!rows.isEmpty());
    const int lastLine = editor->property("lineCount").toInt();
    bool onTheBadLine = false;
    for (QQuickItem* row : rows) {
        const int at = row->property("record").toMap().value("line").toInt();
        onTheBadLine = onTheBadLine || at >= lastLine - 1;
    }
    QVERIFY2(onTheBadLine, "no problem on the appended line");
    // The wave lies on the text; scroll the bad line into view first.
    QVariantMap first = rows.constFirst()->property("record").toMap();
    QMetaObject::invokeMethod(view, "goTo", Q_ARG(QVariant, first));
    QQuickItem* waves = shell.item("waves", view);
    QVERIFY(waves);
    QTRY_VERIFY(waves->property("count").toInt() >= 1);
    keep(shell, capture);
    QTRY_VERIFY(reddishPixels(shell.grab(), sceneRect(shell.item("editorScroll", view))) > 6);
}

// The schema pane draws the method's nodes as cards that never act.
void ViewCapturesTest::schemaPaneOfAMethod()
{
    Shell shell(Variables{{"QX_SCRIPT", "builtin:scimon"}, {"QX_SCRIPT_PANE", "schema"}});
    QVERIFY(shell.ready());
    QQuickItem* preview = shell.item("preview", shell.item("scripts"));
    QTRY_VERIFY(preview && preview->isVisible());
    auto* scripts = shell.singleton<ScriptStore>("ScriptStore");
    const QVariantMap schema = scripts->schema("builtin:scimon");
    const int nodes = schema.value("nodes").toList().size();
    QVERIFY(nodes > 1);
    const QList<QQuickItem*> cards = shell.shownWith("nodeId", preview);
    QCOMPARE(cards.size(), nodes);
    for (QQuickItem* card : cards) {
        QCOMPARE(card->property("phase").toString(), QString("done"));
        QVERIFY(!card->isEnabled());
    }
    QVERIFY(!shell.item("noticeText", preview)->isVisible());
}

// A method whose requirement cannot be met here opens on its diagram with
// the reason above it.
void ViewCapturesTest::schemaOnlyMethod()
{
    Shell shell(Variables{});
    QVERIFY(shell.ready());
    auto* scripts = shell.singleton<ScriptStore>("ScriptStore");
    const QString id = scripts->create();
    const QString text = scripts->text(id);
    QVERIFY(text.contains(QStringLiteral("ИЗИСКВА МОДЕЛ\n")));
    QVERIFY(scripts->setText(id, QString(text).replace(QStringLiteral("ИЗИСКВА МОДЕЛ\n"),
                                                        QStringLiteral("ИЗИСКВА МОДЕЛ; ЛАБОРАТОРИЯ\n"))));
    const QVariantMap info = scripts->info(id);
    QVERIFY(info.value("schemaOnly").toBool());
    QMetaObject::invokeMethod(shell.window, "openScript", Q_ARG(QVariant, id));
    QQuickItem* view = shell.item("scripts");
    QCOMPARE(view->property("pane").toString(), QString("schema"));
    QQuickItem* preview = shell.item("preview", view);
    QTRY_VERIFY(preview->isVisible());
    QQuickItem* notice = shell.item("noticeText", preview);
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->property("text").toString(),
             "Само схема: " + info.value("schemaReason").toString()
                 + ", затова методът не се пуска. Схемата следва фигурите на статията.");
    QVERIFY(notice->property("text").toString().contains(QStringLiteral("лаборатория")));
    const int nodes = scripts->schema(id).value("nodes").toList().size();
    QCOMPARE(shell.shownWith("nodeId", preview).size(), nodes);
    keep(shell, "script-schema-only-inprocess");
}

namespace {

// A method of one agent whose candidates carry code, run by the sample model.
const QByteArray codeMethod = "МЕТОД „Кодове“\n"
                              "ИЗИСКВА МОДЕЛ\n"
                              "СХЕМА\n"
                              "  ЧОВЕК учен „Учен“; „поставя целта“\n"
                              "  АГЕНТ програми „Програми“; „пише функции“\n"
                              "  РЕЗУЛТАТ класация „Програми“\n"
                              "  ВРЪЗКА учен; програми\n"
                              "  ВРЪЗКА програми; класация\n"
                              "КРАЙ\n"
                              "ПАРАМЕТРИ „Обхват“\n"
                              "  брой = ЧИСЛОВО ПОЛЕ „Програми“ ОТ 1 ДО 3 ПЪРВОНАЧАЛНО 2\n"
                              "КРАЙ\n"
                              "РАБОТИ програми „Пиша функции…“\n"
                              "  отговор = ПОПИТАЙ(„Цел: {ЦЕЛ.ТЕКСТ}. Дай {брой} заглавия.“; {заглавия: [„текст“]})\n"
                              "  програми = []\n"
                              "  ЗА ВСЕКИ з В отговор.заглавия\n"
                              "    програми = ДОБАВИ(програми; {ид: „P“ & (ДЪЛЖИНА(програми) + 1); заглавие: з; "
                              "оценка: ДЪЛЖИНА(програми) + 1; код: „ФУНКЦИЯ приоритет(задача)“ & НОВ_РЕД & „  ВЪРНИ 1“ & НОВ_РЕД & „КРАЙ“})\n"
                              "  КРАЙ\n"
                              "  ОТЧЕТ „Написах {ДЪЛЖИНА(програми)} програми.“; „{ДЪЛЖИНА(програми)}“\n"
                              "КРАЙ\n"
                              "КЛАСАЦИЯ програми; „оценка“\n";

} // namespace

// A new session of a library method shows that method's schema: its cards,
// its stage frames and its size, and the method's name in the legend.
void ViewCapturesTest::scriptedSessionDiagram()
{
    Shell shell(Variables{{"QX_CREATE_GOAL", "Да се намали закъснението на доставките"},
                          {"QX_CREATE_METHOD", "builtin:scimon"}});
    QVERIFY(shell.ready());
    RunController* controller = shell.controller();
    QVERIFY(controller->scripted());
    shell.window->setProperty("view", "diagram");
    QQuickItem* pane = shell.item("diagram");
    QTRY_VERIFY(pane->isVisible() && pane->width() > 0);
    auto* scripts = shell.singleton<ScriptStore>("ScriptStore");
    const QVariantMap schema = scripts->schema("builtin:scimon");
    const QVariantList nodes = schema.value("nodes").toList();
    QVERIFY(nodes.size() > 1);
    QTRY_COMPARE(shell.shownWith("nodeId", pane).size(), nodes.size());
    QCOMPARE(controller->schemaWidth(), schema.value("width").toDouble());
    QCOMPARE(controller->stages().size(), schema.value("stages").toList().size());
    QStringList frames;
    for (QQuickItem* title : shell.shownTexts(pane)) {
        if (title->objectName() == QLatin1String("frameTitle"))
            frames << title->property("text").toString();
    }
    QCOMPARE(frames.size(), controller->stages().size());
    QVERIFY(shell.shownStrings(pane).contains(controller->methodName()));
    keep(shell, "scripted-diagram-inprocess");
}

// A scripted candidate with code: the reader colours it and saves it as a
// functions script, saying where.
void ViewCapturesTest::scriptedCandidateCodeIsSaved()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("kodove.txt");
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(codeMethod);
    out.close();
    RunPause::setHook([](int) {}); // the sample model answers at once
    Shell shell(Variables{{"QX_FAKE_LLM", ""},
                          {"QX_SCRIPT_FILE", file.toUtf8()},
                          {"QX_CREATE_GOAL", "Правило за подреждане на задачи"},
                          {"QX_CONFIRM", ""}});
    QVERIFY(shell.ready());
    RunController* controller = shell.controller();
    QVERIFY(controller->scripted());
    QTRY_VERIFY_WITH_TIMEOUT(ResultsMap::of(*controller).value("rows").toList().size() >= 1, 20000);
    const QString id = ResultsMap::of(*controller).value("rows").toList().constFirst().toMap().value("id").toString();
    QVERIFY(!controller->hypothesis(id).value("code").toString().isEmpty());
    QMetaObject::invokeMethod(shell.window, "openHypothesis", Q_ARG(QVariant, id));
    QObject* reader = shell.root("reader");
    QTRY_VERIFY(reader->property("opened").toBool());
    QMetaObject::invokeMethod(shell.window, "saveOpenCode");
    const QString name = reader->property("savedName").toString();
    QVERIFY(!name.isEmpty());
    QTRY_VERIFY(shell.shownStrings().contains("Записано в „Общи функции“ като „" + name + "“."));
    auto* scripts = shell.singleton<ScriptStore>("ScriptStore");
    QVERIFY(scripts->text(reader->property("savedId").toString()).contains("ФУНКЦИЯ приоритет"));
    keep(shell, "scripted-save-code-inprocess");
    RunPause::setHook({});
}

QTEST_MAIN(ViewCapturesTest)
#include "tst_viewcaptures.moc"
