#include "AppShellKit.h"
#include "BuiltinSessionKit.h"
#include "app/sessions/SessionFiles.h"
#include "app/sessions/SessionsFile.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

// Every built-in method's results as the scientist reads them once its run
// is over: the results panel, the reader on the first of its ranking and the
// reader on its last document, in a 1440×900 and a 1000×640 window. The runs
// are made against a model that writes whole sentences and long titles, so
// names and titles take the room they take in real use. Each view is kept as
// a picture beside the app's captures (captures/results, the panel alone); what is shown is
// read from the items: no figure's name or unit is cut, every row is named, each fact
// stands once under one name, and a negative number carries the minus sign.
class ResultsCapturesTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyMethodReadsWhole();

private:
    struct Method {
        QString base;
        QString name;
        QString sessionId;
        QString firstId; // of its ranking; empty when it ranks nothing
    };
    QList<Method> m_methods;
    QList<Sessions::Session> m_sessions;
};

namespace {

using AppShellKit::Shell;
using AppShellKit::Variables;

// A hyphen standing for a minus: a number's sign must be the typographic one.
bool hasHyphenMinus(const QString& text)
{
    static const QRegularExpression hyphen(QStringLiteral("(^|[\\s(])-\\d"));
    return hyphen.match(text).hasMatch();
}

QStringList shownUnder(const char* name, QQuickItem* root)
{
    QStringList out;
    for (QQuickItem* item : AppShellKit::itemsNamed(name, root))
        if (item->isVisible())
            out << item->property("text").toString();
    return out;
}

// What is read on `root`: its labels, and the Markdown of its texts with
// formulas (outside code, where a minus is the language's).
QStringList readTexts(QQuickItem* root)
{
    static const QRegularExpression code(QStringLiteral("```.*?```"), QRegularExpression::DotMatchesEverythingOption);
    QStringList out = AppShellKit::shownStrings(root);
    for (QQuickItem* item : AppShellKit::shownWith("source", root))
        if (item->metaObject()->indexOfProperty("textFormat") >= 0)
            out << item->property("source").toString().remove(code);
    return out;
}

// The names shown in a tile grid that end cut.
QStringList cutNames(const char* name, QQuickItem* root)
{
    QStringList out;
    for (QQuickItem* item : AppShellKit::itemsNamed(name, root))
        if (item->isVisible() && item->property("truncated").toBool())
            out << item->property("text").toString();
    return out;
}

} // namespace

void ResultsCapturesTest::initTestCase()
{
    Startup::loadFonts();
    QGuiApplication::setFont(QFont(QStringLiteral("Onest")));
    qputenv("QT_QUICK_CONTROLS_STYLE", "Basic"); // as main() selects it

    using namespace BuiltinSessionKit;
    for (const QString& base : methods()) {
        MethodSession run = runMethod(base, Condition::Worded);
        QVERIFY2(run.finished, qUtf8Printable(base + u'\n' + run.errors));
        Sessions::Session session = run.session;
        session.id = Sessions::newId();
        session.title = BuiltinRunKit::library().info(BuiltinRunKit::idOf(base)).name;
        const QVariantList rows = run.rows();
        m_methods.append({base, session.title, session.id,
                          rows.isEmpty() ? QString() : rows.first().toMap().value("id").toString()});
        m_sessions.append(session);
    }
    QCOMPARE(m_methods.size(), 22);
}

void ResultsCapturesTest::everyMethodReadsWhole()
{
    Shell shell(Variables{}, [this] {
        const QString error = SessionsFile::write(SessionFiles::sessionsPath(), m_sessions, m_sessions.first().id);
        QVERIFY2(error.isEmpty(), qUtf8Printable(error));
    });
    QVERIFY(shell.ready());
    RunController* controller = shell.controller();
    const QString dir = AppShellKit::capturesDir() + QStringLiteral("/results");
    QDir().mkpath(dir);

    for (const QSize size : {QSize(1440, 900), QSize(1000, 640)}) {
        shell.window->resize(size);
        shell.window->setProperty("view", "chat");
        for (const Method& method : m_methods) {
            const QString picture = dir + u'/' + method.base + u'-' + QString::number(size.width());
            const QString what = method.name + QStringLiteral(", %1 px: ").arg(size.width());
            controller->selectSession(method.sessionId);
            QTRY_COMPARE(controller->results().sessionId, method.sessionId);

            // The results panel.
            QQuickItem* panel = shell.item("results");
            QTRY_VERIFY(panel && panel->isVisible() && panel->width() > 0);
            const int ranked = controller->ranking()->count();
            // The ranking's list makes the rows near its view: every row of a
            // short ranking, of a long one more than the view shows.
            QQuickItem* ranking = shell.item("scroll", panel);
            const auto made = [&] { return int(shell.shownWith("leading", ranking).size()); };
            QTRY_VERIFY2(made() == ranked || (made() >= 5 && made() < ranked),
                         qUtf8Printable(what + QString::number(made()) + u'/' + QString::number(ranked)));
            QTest::qWait(30);
            QVERIFY2(cutNames("tileKey", panel).isEmpty(), qUtf8Printable(what + cutNames("tileKey", panel).join(" | ")));
            // The measure's unit is whole beside each value and over the ranking.
            QVERIFY2(cutNames("unit", ranking).isEmpty(), qUtf8Printable(what + cutNames("unit", ranking).join(" | ")));
            QVERIFY2(cutNames("rankingLabel", panel).isEmpty(),
                     qUtf8Printable(what + cutNames("rankingLabel", panel).join(" | ")));
            if (ranked > 0) {
                for (const QString& title : shownUnder("title", ranking))
                    QVERIFY2(!title.trimmed().isEmpty() && title != u"(без заглавие)", qUtf8Printable(what + title));
            }
            for (const QString& text : shell.shownStrings(panel))
                QVERIFY2(!hasHyphenMinus(text), qUtf8Printable(what + text));
            // The panel alone: the chat beside it is not what is read here.
            shell.grab()
                .copy(panel->mapRectToScene(QRectF(0, 0, panel->width(), panel->height())).toAlignedRect())
                .save(picture + QStringLiteral(".png"));

            // The reader on the first candidate, then on the document.
            QObject* reader = nullptr;
            if (!method.firstId.isEmpty()) {
                QMetaObject::invokeMethod(shell.window, "openHypothesis", Q_ARG(QVariant, method.firstId));
                QTRY_VERIFY((reader = shell.root("reader")) && reader->property("opened").toBool());
                QTRY_COMPARE(reader->property("h").toMap().value("id").toString(), method.firstId);
                QTest::qWait(30);
                QQuickItem* page = shell.item("page");
                QVERIFY(page);
                const QStringList names = shownUnder("statKey", page);
                QVERIFY2(!names.isEmpty(), qUtf8Printable(what));
                QVERIFY2(QSet<QString>(names.begin(), names.end()).size() == names.size(),
                         qUtf8Printable(what + names.join(" | ")));
                QVERIFY2(!names.contains(QStringLiteral("Ело")), qUtf8Printable(what + names.join(" | ")));
                QVERIFY2(cutNames("statKey", page).isEmpty(), qUtf8Printable(what + cutNames("statKey", page).join(" | ")));
                for (const QString& text : readTexts(page))
                    QVERIFY2(!hasHyphenMinus(text), qUtf8Printable(what + text.left(2000)));
                shell.grab().save(picture + QStringLiteral("-reader.png"));
                QMetaObject::invokeMethod(reader, "close");
                QTRY_VERIFY(!reader->property("visible").toBool());
            }
            QMetaObject::invokeMethod(shell.window, "openOverview");
            QTRY_VERIFY((reader = shell.root("reader")) && reader->property("opened").toBool());
            QTRY_VERIFY(!reader->property("overviewText").toString().isEmpty());
            QTest::qWait(30);
            for (const QString& text : readTexts(shell.item("page")))
                QVERIFY2(!hasHyphenMinus(text), qUtf8Printable(what + text.left(2000)));
            shell.grab().save(picture + QStringLiteral("-document.png"));
            QMetaObject::invokeMethod(reader, "close");
            QTRY_VERIFY(!reader->property("visible").toBool());
        }
    }
}

QTEST_MAIN(ResultsCapturesTest)
#include "tst_resultscaptures.moc"
