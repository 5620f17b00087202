#include "app/ShellWindow.h"

#include <QFont>
#include <QGuiApplication>
#include <QTest>

// The new-research dialog as QX_NEW_RESEARCH opens it over the main window,
// for the built-in method, a method that develops a task and one that reads a
// table: what it asks for, a grey "Започни" until the goal (or the task) is
// there, and texts that fit. Each capture is kept under "captures".
class NewResearchCapturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void dialogByMethod_data();
    void dialogByMethod();
};

namespace {

using Variables = ShellWindow::Variables;

} // namespace

void NewResearchCapturesTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it
}

void NewResearchCapturesTest::dialogByMethod_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<bool>("startsReady");
    const QStringList common{"Ново изследване", "Езиков модел", "Заглавие", "Учен в контура", "Започни", "Отказ"};
    QTest::newRow("built-in") << QByteArray() << "new-research-builtin"
                              << common + QStringList{"Метод: AI co-scientist", "Изследователска цел", "Ограничения"}
                              << QStringList{"Задача", "Данни", "Насоки"} << false;
    // A task method asks for guidance instead of a goal and keeps neither
    // constraints nor files.
    QTest::newRow("task method") << QByteArray("builtin:funsearch") << "new-research-task"
                                 << common + QStringList{"Задача", "Насоки"}
                                 << QStringList{"Данни", "Ограничения", "Изследователска цел"} << true;
    QTest::newRow("data method") << QByteArray("builtin:hypogenic") << "new-research-data"
                                 << common + QStringList{"Данни", "Описание на данните", "Ограничения"}
                                 << QStringList{"Задача", "Насоки"} << false;
}

void NewResearchCapturesTest::dialogByMethod()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, name);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QFETCH(bool, startsReady);
    ShellWindow shell(Variables{{"QX_NEW_RESEARCH", "1"}, {"QX_NEW_METHOD", method}});
    QVERIFY(shell.window);
    QVERIFY(QTest::qWaitForWindowExposed(shell.window));
    QObject* dialog = shell.root("newResearch");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QCOMPARE(dialog->property("scriptId").toString(), QString::fromUtf8(method));
    auto* box = qobject_cast<QQuickItem*>(dialog->property("contentItem").value<QObject*>());
    QVERIFY(box);
    QTest::qWait(100); // the popup's opening transition, for the picture
    QVERIFY(shell.grab().save(ShellWindow::capturesDir() + u'/' + name + QStringLiteral(".png")));

    const QStringList texts = shell.shownStrings(box);
    for (const QString& text : shown)
        QVERIFY2(texts.contains(text), qPrintable(text + " not in " + texts.join(" | ")));
    for (const QString& text : hidden)
        QVERIFY2(!texts.contains(text), qPrintable(text));
    const QRectF frame = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    for (QQuickItem* text : shell.shownTexts(box)) {
        const QString shownText = text->property("text").toString();
        // Texts that elide by design (the model's note) may be cut; no other.
        if (text->property("elide").toInt() == Qt::ElideNone)
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(shownText));
        const QRectF rect = text->mapRectToScene(
            QRectF(0, 0, std::min(text->width(), text->property("contentWidth").toReal()), text->height()));
        QVERIFY2(rect.left() >= frame.left() - 0.5 && rect.right() <= frame.right() + 0.5, qPrintable(shownText));
    }
    // "Започни" is grey and deaf until the requirements hold: a goal, or for
    // a task method the chosen task alone.
    QCOMPARE(dialog->property("ready").toBool(), startsReady);
    QQuickItem* start = shell.item("startButton", box);
    QVERIFY(start);
    QCOMPARE(start->property("interactive").toBool(), startsReady);
}

QTEST_MAIN(NewResearchCapturesTest)
#include "tst_newresearchcaptures.moc"
