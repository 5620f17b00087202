#include "AppShellKit.h"

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

// The detail panel of a finished scripted method whose rows are as long as
// models write them (a long tag, a tag with a value, unbroken words, a DOI
// and a file address, a paper whose tag is too long for its row, wide
// formulas, a table of sums in six columns and reviews under it all), in the
// main window at the sizes a user meets. Everything the panel draws stays
// inside it, no number of the table breaks, the keys scroll the panel to its
// last row, walk its rows to the table's last column and show a cut tag's
// whole text, and each state is kept as a picture under the build folder's
// "captures/detail".
class DetailCapturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void appCapturesTheLongRows();
    void longRowsStayInside_data();
    void longRowsStayInside();

private:
    QTemporaryDir m_dir;
    QString m_script;
};

namespace {

using AppShellKit::Shell;
using AppShellKit::Variables;

const char* const longScript = R"(МЕТОД „Обзор на пилотната линия“
ВЕРСИЯ „0.1“
СХЕМА
  ЧОВЕК учен „Учен“; „цел“
  АГЕНТ обзор „Изследователски обзор“; „конкретни цели“
  ВРЪЗКА учен; обзор
КРАЙ
ИЗГЛЕД СХЕМА
РАБОТИ обзор „Пиша обзора…“
  РАЗДЕЛ „Specific Aims“
    ТОЧКА „Aim 1 · Ранен пуск на едната линия на биостъпалото като пилотен модул (H9)“; {етикет: „изисква потвърждение от лабораторията на ПСОВ“; тон: „внимание“; дебел: ИСТИНА}
    ТОЧКА „Нитрификацията се установява преди пълния пуск на станцията“; {етикет: „проверено в два независими опита“; тон: „инфо“; стойност: „0,82 ± 0,05“}
    ТОЧКА „Файл с данните: obzor_cikal_1_rezultati_ot_pilotnata_liniya_na_biostapaloto_okonchatelen_variant.csv“; {под: „Hochleistungsbelebungsverfahrensoptimierungsparameterkonfiguration“}
    ТОЧКА „Скорост: $r_N = \mu_{{\max}} \frac{{S_{{NH}}}}{{K_{{NH}} + S_{{NH}}}} \cdot \frac{{S_O}}{{K_O + S_O}} \cdot \theta^{{T-20}} \cdot X_A \cdot \left(1 - \frac{{S_{{NO}}}}{{K_I}}\right) \cdot \left(1 - \frac{{S_{{NO_2}}}}{{K_{{I,2}}}}\right) \cdot \left(1 + \frac{{S_{{PO_4}}}}{{K_P}}\right)^{{-1}}$ (H10)“; {под: „Очаквано: $$\Delta T = \sum_{{i=1}}^{{n}} \left(t_i^{{\mathrm{{пуск}}}} - t_i^{{\mathrm{{план}}}}\right) \approx 0.2\,T_0 + 0.05\,T_1 + 0.01\,T_2 + 0.003\,T_3 + 0.001\,T_4 + 0.0005\,T_5 + 0.0001\,T_6$$“}
  КРАЙ
  РАЗДЕЛ „Литература“
    ТОЧКА „Low-temperature nitrification start-up in full-scale activated sludge“; {под: „https://doi.org/10.1016/j.watres.2021.117234“; връзка: „https://doi.org/10.1016/j.watres.2021.117234“; етикет: „свободна“; тон: „добре“; стойност: „128“}
    ТОЧКА „file:///home/scientist/.local/share/QX/Velmora/output/pilotna-liniya/obzor_cikal_1.md“; {под: „10.1016/j.biortech.2020.123456“; етикет: „файл“; тон: „инфо“}
    ТОЧКА „Nitrification kinetics at 8 °C in a pilot-scale moving-bed biofilm reactor“; {под: „https://doi.org/10.2166/wst.2019.112“; връзка: „https://doi.org/10.2166/wst.2019.112“; етикет: „свободна версия от хранилището на университета в Делфт, достъпна след регистрация“; тон: „добре“}
  КРАЙ
  РАЗДЕЛ „Разходи по варианти“; „6 колони“
    ТАБЛИЦА [{вариант: „Пилотна линия“; капитал: „123 456 лв.“; експлоатация: „12 300 лв.“; срок: „4 седм.“; риск: „нисък“; ефект: „−0,2 T₀“}; {вариант: „Засаждане с утайка от действаща станция“; капитал: „48 900 лв.“; експлоатация: „7 450 лв.“; срок: „3 седм.“; риск: „среден“; ефект: „−0,1 T₀“}; {вариант: „Буфери пред монтажа“; капитал: „1 234 567 лв.“; експлоатация: „98 000 лв.“; срок: „10 седм.“; риск: „висок“; ефект: „−0,3 T₀“}]
  КРАЙ
  РАЗДЕЛ „Рецензии“
    ТОЧКА „Рецензент 1 · методология“; {под: „Планът на опита е ясен; липсва контролна линия без засаждане.“; етикет: „ревизия“; тон: „внимание“}
    ТОЧКА „Рецензент 2 · експлоатация“; {под: „Цистерните трябва да са охладени; загубата на активност над 6 часа е значима.“; етикет: „приемане“; тон: „добре“}
    ТОЧКА „Рецензент 3 · икономика“; {под: „Разходите за буферите са подценени с около 15 %.“; етикет: „ревизия“; тон: „внимание“}
  КРАЙ
  ОТЧЕТ „Обзорът е готов.“; „готово“
КРАЙ
)";

const QByteArray goal = "Да се намали закъснението при пуска на биологичното стъпало";

QRectF sceneBox(QQuickItem* item, qreal width)
{
    return item->mapRectToScene(QRectF(0, 0, width, item->height()));
}

// The nearest clipping item between `item` and `top`, or null.
QQuickItem* clipAbove(QQuickItem* item, QQuickItem* top)
{
    for (QQuickItem* p = item->parentItem(); p && p != top; p = p->parentItem()) {
        if (p->clip())
            return p;
    }
    return nullptr;
}

// Every text of the panel (plain or rich) whose lines show past the
// panel's left or right edge, named; what a clipping item holds shows only
// inside it.
QStringList textsOutside(QQuickItem* panel)
{
    const QRectF bounds = sceneBox(panel, panel->width()).adjusted(-0.5, 0, 0.5, 0);
    QStringList outside;
    QList<QQuickItem*> pending{panel};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        pending << item->childItems();
        if (!item->isVisible() || item->width() <= 0 || !item->property("contentWidth").isValid()
            || !item->property("text").isValid())
            continue;
        const qreal lines = item->property("leftPadding").toReal() + item->property("contentWidth").toReal()
                            + item->property("rightPadding").toReal();
        QRectF drawn = sceneBox(item, std::max(item->width(), lines));
        for (QQuickItem* clip = clipAbove(item, panel); clip; clip = clipAbove(clip, panel))
            drawn = drawn.intersected(sceneBox(clip, clip->width()));
        if (!drawn.isEmpty() && (drawn.left() < bounds.left() || drawn.right() > bounds.right()))
            outside << QStringLiteral("%1 %2…%3").arg(item->objectName()).arg(drawn.left()).arg(drawn.right());
    }
    return outside;
}

void keep(Shell& shell, const QString& name)
{
    const QString dir = AppShellKit::capturesDir() + QStringLiteral("/detail");
    QDir().mkpath(dir);
    QVERIFY(shell.grab().save(dir + u'/' + name + QStringLiteral(".png")));
}

// The panel drawn after a change: one frame.
void redraw(Shell& shell)
{
    QSignalSpy frames(shell.window, &QQuickWindow::frameSwapped);
    shell.window->update();
    QVERIFY(frames.wait(5000));
}

} // namespace

void DetailCapturesTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
    QVERIFY(m_dir.isValid());
    m_script = m_dir.filePath(QStringLiteral("obzor.txt"));
    QFile file(m_script);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(longScript);
}

// The app itself runs the method and writes its capture of the panel.
void DetailCapturesTest::appCapturesTheLongRows()
{
    const AppShellKit::AppRun run = AppShellKit::runApp(
        QStringLiteral("detail-long-rows"), Variables{{"QX_SCRIPT_FILE", m_script.toUtf8()},
                                                      {"QX_CREATE_GOAL", goal},
                                                      {"QX_NO_LOOP", ""},
                                                      {"QX_NODE", "обзор"},
                                                      {"QX_SCREENSHOT_DELAY", "2500"}});
    QVERIFY2(run.finished, "the app did not quit after the capture");
    QVERIFY2(run.exitCode == 0, run.errors.constData());
    for (const char* error : {"TypeError", "ReferenceError", "is not defined", "Binding loop"})
        QVERIFY2(!run.errors.contains(error), run.errors.constData());
    QCOMPARE(run.image.size(), QSize(1440, 900));
}

void DetailCapturesTest::longRowsStayInside_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024×640") << QSize(1024, 640);
    QTest::newRow("1440×900") << QSize(1440, 900);
    QTest::newRow("1920×1080") << QSize(1920, 1080);
}

void DetailCapturesTest::longRowsStayInside()
{
    QFETCH(QSize, size);
    Shell shell(Variables{{"QX_SCRIPT_FILE", m_script.toUtf8()},
                          {"QX_CREATE_GOAL", goal},
                          {"QX_NO_LOOP", ""},
                          {"QX_NODE", "обзор"}});
    QVERIFY(shell.ready());
    RunController* controller = shell.controller();
    QVERIFY2(controller->scripted(), qPrintable(controller->createError()));
    QTRY_COMPARE_WITH_TIMEOUT(controller->runState(), RunState::State::Review, 20000);
    shell.window->resize(size);
    QQuickItem* panel = shell.item("detail");
    QVERIFY(panel);
    QTRY_VERIFY2(panel->isVisible() && panel->width() >= 300,
                 qPrintable(QStringLiteral("%1 %2 %3 %4").arg(panel->isVisible()).arg(panel->width())
                    .arg(shell.window->property("rightOpen").toBool()).arg(shell.window->property("view").toString())));
    // The one table of the sections shown.
    const auto shownTable = [&]() -> QQuickItem* {
        for (QQuickItem* table : AppShellKit::itemsNamed("table", panel))
            if (table->isVisible())
                return table;
        return nullptr;
    };
    QTRY_VERIFY(shownTable());
    redraw(shell);
    const QString name = QStringLiteral("long-rows-%1x%2").arg(size.width()).arg(size.height());
    keep(shell, name + QStringLiteral("-top"));
    QStringList outside = textsOutside(panel);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));

    // The table: no sum breaks; wider than the panel, it scrolls sideways.
    QQuickItem* scroll = shell.item("scroll", panel);
    QQuickItem* table = shownTable();
    const qreal tableTop = table->mapToItem(scroll, QPointF(0, 0)).y() + scroll->property("contentY").toReal();
    scroll->setProperty("contentY", std::max(0.0, tableTop - 40));
    for (QQuickItem* cells : AppShellKit::itemsNamed("cells", table)) {
        const QList<QQuickItem*> texts = cells->childItems();
        for (int i = 1; i < texts.size(); ++i) {
            if (texts[i]->property("lineCount").isValid())
                QVERIFY2(texts[i]->property("lineCount").toInt() == 1,
                         qPrintable(texts[i]->property("text").toString()));
        }
    }
    QQuickItem* side = shell.item("tableScroll", table);
    QVERIFY(side->property("contentWidth").toReal() > side->width());
    redraw(shell);
    keep(shell, name + QStringLiteral("-table"));
    side->setProperty("contentX", side->property("contentWidth").toReal() - side->width());
    redraw(shell);
    keep(shell, name + QStringLiteral("-table-right"));
    outside = textsOutside(panel);
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(QStringLiteral(", "))));

    // The keys: from the top, End shows the last review whole.
    scroll->setProperty("contentY", 0);
    scroll->forceActiveFocus(Qt::TabFocusReason);
    QVERIFY(scroll->hasActiveFocus());
    QTest::keyClick(shell.window, Qt::Key_End);
    QQuickItem* last = nullptr;
    for (QQuickItem* text : AppShellKit::itemsNamed("t", panel)) {
        if (text->property("text").toString() == QStringLiteral("Рецензент 3 · икономика"))
            last = text;
    }
    QStringList all;
    for (QQuickItem* text : AppShellKit::itemsNamed("t", panel))
        all << text->property("text").toString();
    QVERIFY2(last, qPrintable(all.join(" | ")));
    const QRectF shown = sceneBox(scroll, scroll->width());
    QVERIFY2(shown.contains(sceneBox(last, last->width())), "the last review is out of reach of the keys");
    redraw(shell);
    keep(shell, name + QStringLiteral("-end"));

    // The rows by keys: Tab from the results to their first row for the
    // keys, Down to the table, End to its last column; Up to the paper
    // whose tag is cut short, which shows its whole text.
    QTest::keyClick(shell.window, Qt::Key_Home);
    side->setProperty("contentX", 0);
    QTest::keyClick(shell.window, Qt::Key_Tab);
    QQuickItem* focused = shell.window->activeFocusItem();
    QVERIFY(focused && focused->property("keyRow").toBool());
    for (int i = 0; i < 10 && shell.window->activeFocusItem() != side; ++i)
        QTest::keyClick(shell.window, Qt::Key_Down);
    QCOMPARE(shell.window->activeFocusItem(), side);
    QTest::keyClick(shell.window, Qt::Key_End);
    QTRY_VERIFY(std::abs(side->property("contentX").toReal()
                         - (side->property("contentWidth").toReal() - side->width())) < 0.5);
    QVERIFY2(shown.contains(sceneBox(side, side->width())), "the table is out of sight");
    redraw(shell);
    keep(shell, name + QStringLiteral("-keys-table"));
    QTest::keyClick(shell.window, Qt::Key_Up);
    QQuickItem* paper = shell.window->activeFocusItem();
    QVERIFY(paper && paper->property("linked").toBool());
    QQuickItem* tag = shell.item("tag", paper);
    QVERIFY(tag && tag->property("truncated").toBool());
    QTRY_VERIFY(tag->property("tipShown").toBool());
    redraw(shell);
    keep(shell, name + QStringLiteral("-keys-tag"));
}

QTEST_MAIN(DetailCapturesTest)
#include "tst_detailcaptures.moc"
