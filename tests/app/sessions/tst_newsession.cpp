/*
 * Passes requests and contexts to NewSession::make and checks the outcome: a filled session, or a
 * refusal text and no session id. The helpers build a request from a goal and a script id, and a
 * context with fixed provider, defaults and time, so that results can be compared exactly.
 * Scripted cases reach the library through FakeCatalog, whose fields a test sets before calling
 * make, to let one step of the creation fail. Splitting constraints is also tested directly.
 */
#include "app/sessions/NewSession.h"
#include "app/sessions/ScriptCatalog.h"

#include <QTemporaryDir>
#include <QTest>

// A new session from the new-research dialog: titles, constraints, the
// built-in cards, a scripted method's task, data and snapshot, and a refusal
// that always says why.
class NewSessionTest : public QObject
{
    Q_OBJECT

private slots:
    void madeTitles_data();
    void madeTitles();
    void typedTitleStaysWhole();
    void constraintsOnePerLine();
    void builtInSession_data();
    void builtInSession();
    void blankGoalIsRefused();
    void taskMethodWithoutGoal();
    void scriptedRefusals_data();
    void scriptedRefusals();
    void withoutLibraryScriptsAreRefused();
};

namespace {

// A library of three scripts: "m" a plain method, "t" a method on a task
// (including task "T" unless told otherwise), "d" a method on a data table.
class FakeCatalog : public ScriptCatalog
{
public:
    // Given out for script "t" alone; clearing it makes that method one without a task of its own.
    QString ownTaskName = QStringLiteral("T");
    // For this field and the two below, empty means that the step succeeds; a text makes it fail
    // with that text as the reason.
    QString dataReadError;
    QString tableProblem;
    QString snapshotError;

    // The first flag marks a method that works on a task, the second one that works on a data
    // table. An unknown id gets a default Info.
    Info info(const QString& id) const override
    {
        if (id == u"m")
            return {QStringLiteral("Метод"), false, false};
        if (id == u"t")
            return {QStringLiteral("Еволюция"), true, false};
        if (id == u"d")
            return {QStringLiteral("Данни"), false, true};
        // A task chosen by id gets its name here too, and that name ends up as the session's
        // `task`.
        if (id == u"task2")
            return {QStringLiteral("Избрана задача"), false, false};
        return {};
    }
    QString ownTask(const QString& id) const override { return id == u"t" ? ownTaskName : QString(); }
    bool snapshot(const QString& id, const QString& taskId, QJsonObject* out, QString* error) const override
    {
        // On failure `out` is left untouched and the reason goes to `error`.
        if (!snapshotError.isEmpty()) {
            *error = snapshotError;
            return false;
        }
        *out = {{"name", info(id).name}, {"text", "МЕТОД"}, {"task", taskId}};
        return true;
    }
    // The name is set even when reading fails, because the refusal quotes it. The file itself is
    // not opened: success gives a fixed table of two columns and one row.
    QString readDataFile(const QUrl& url, QString* name, QString* error) const override
    {
        *name = url.fileName();
        *error = dataReadError;
        return dataReadError.isEmpty() ? QStringLiteral("a;b\n1;2\n") : QString();
    }
    QString tableError(const QString&) const override { return tableProblem; }
};

// Without a catalog `scripts` stays null, which means no library at all. The context keeps just
// the pointer, so the catalog must outlive the call to make.
NewSession::Context contextWith(const ScriptCatalog* scripts = nullptr)
{
    NewSession::Context c;
    c.provider = QStringLiteral("claude");
    c.model = QStringLiteral("claude-test");
    c.defaults = {{"k", 3}, {"wCost", 15}};
    c.scripts = scripts;
    // A fixed time, so a second contextWith() gives the same `now` to compare with.
    c.now = QDateTime(QDate(2025, 5, 1), QTime(9, 30));
    return c;
}

// An empty script id asks for the built-in method.
NewSession::Request request(const QString& goal, const QString& scriptId = {})
{
    NewSession::Request r;
    r.goal = goal;
    r.scriptId = scriptId;
    return r;
}

// A text of `length` characters whose only blanks stand at `blanks`.
QString textWithBlanks(int length, const QList<int>& blanks)
{
    // Positions count from 0 and must be below `length`, since the blanks overwrite letters in
    // place.
    QString text(length, u'а');
    for (int at : blanks)
        text[at] = u' ';
    return text;
}

} // namespace

void NewSessionTest::madeTitles_data()
{
    QTest::addColumn<QString>("goal");
    QTest::addColumn<QString>("title");
    // The blank at 55 is the last one before 60, so the title keeps characters 0 to 54 and the
    // blank itself gives way to the ellipsis.
    const QString hundred55 = textWithBlanks(100, {10, 55});
    QTest::newRow("cut at the last blank before 60") << hundred55 << hundred55.left(55) + "…";
    // Cutting at 10 would leave too little, so the word is split after 60 characters and the
    // ellipsis is added on top.
    const QString hundred10 = textWithBlanks(100, {10});
    QTest::newRow("blank too early: 60 characters") << hundred10 << hundred10.left(60) + "…";
    // The limit is inclusive: exactly 60 characters stay uncut and get no ellipsis.
    const QString sixty = textWithBlanks(60, {30});
    QTest::newRow("60 characters stay") << sixty << sixty;
    QTest::newRow("inner blanks simplified") << QStringLiteral("  шум \n\t в   парка ") << QStringLiteral("шум в парка");
}

void NewSessionTest::madeTitles()
{
    QFETCH(QString, goal);
    QFETCH(QString, title);
    const NewSession::Outcome made = NewSession::make(request(goal), contextWith());
    QVERIFY(made.refusal.isEmpty());
    QCOMPARE(made.session.title, title);
}

void NewSessionTest::typedTitleStaysWhole()
{
    NewSession::Request r = request(QStringLiteral("цел"));
    // 100 characters between the outer blanks, well over the length at which a made title is cut.
    // A typed one loses just the outer blanks.
    r.title = QStringLiteral("  ") + textWithBlanks(100, {30, 50}) + QStringLiteral(" ");
    const NewSession::Outcome made = NewSession::make(r, contextWith());
    QCOMPARE(made.session.title, r.title.trimmed());
}

void NewSessionTest::constraintsOnePerLine()
{
    // Covers an empty line, blanks around a text and a Windows line end; the order of the lines is
    // kept.
    QCOMPARE(NewSession::splitConstraints(QStringLiteral("a\n\n  b  \r\n")), (QStringList{"a", "b"}));
    // Blank input gives an empty list, not a list with one empty constraint.
    QCOMPARE(NewSession::splitConstraints(QStringLiteral(" \n ")), QStringList());
}

void NewSessionTest::builtInSession_data()
{
    QTest::addColumn<bool>("loop");
    QTest::newRow("scientist in the loop") << true;
    QTest::newRow("without the loop") << false;
}

void NewSessionTest::builtInSession()
{
    QFETCH(bool, loop);
    QTemporaryDir dir;
    const QString file = dir.filePath("статия.pdf");
    {
        // The inner scope closes the file before make looks at it. While it is open the 5 bytes
        // may still be in the buffer, and the size would come out as 0.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    NewSession::Request r = request(QStringLiteral("  Да се намали шумът  "));
    r.loop = loop;
    r.constraints = QStringLiteral("без сгради\n");
    r.fileUrls = {QUrl::fromLocalFile(file)};
    const NewSession::Outcome made = NewSession::make(r, contextWith());
    QVERIFY(made.refusal.isEmpty());
    const Sessions::Session& s = made.session;
    QVERIFY(Sessions::isValidId(s.id));
    QCOMPARE(s.id.size(), 36);
    QCOMPARE(s.goal, QStringLiteral("Да се намали шумът"));
    QVERIFY(!s.goalEmpty);
    QCOMPARE(s.constraints, QStringList{"без сгради"});
    QCOMPARE(s.goalFiles.size(), 1);
    QCOMPARE(s.goalFiles.first().name, QStringLiteral("статия.pdf"));
    QCOMPARE(s.goalFiles.first().size, 5);
    QCOMPARE(s.provider, QStringLiteral("claude"));
    QCOMPARE(s.model, QStringLiteral("claude-test"));
    QCOMPARE(s.created, contextWith().now);
    QCOMPARE(s.loop, loop);
    QCOMPARE(s.params, contextWith().defaults);
    // With the scientist in the loop the three cards start unconfirmed; without it nobody is there
    // to confirm them, so they start confirmed.
    QCOMPARE(s.confirmed, (QVariantMap{{"tot", !loop}, {"alg", !loop}, {"crit", !loop}}));
    QCOMPARE(s.runStatus, RunStatus::Idle);
    QVERIFY(!s.scripted);
    // Two sessions never share an id.
    QVERIFY(NewSession::make(r, contextWith()).session.id != s.id);
}

void NewSessionTest::blankGoalIsRefused()
{
    const NewSession::Outcome made = NewSession::make(request(QStringLiteral(" \n\t ")), contextWith());
    QCOMPARE(made.refusal, QStringLiteral("Опишете изследователската цел."));
    QVERIFY(made.session.id.isEmpty());
    FakeCatalog scripts;
    // Script "m" does not work on a task, so it needs a goal just as the built-in method does.
    QCOMPARE(NewSession::make(request({}, "m"), contextWith(&scripts)).refusal,
             QStringLiteral("Опишете изследователската цел."));
}

void NewSessionTest::taskMethodWithoutGoal()
{
    FakeCatalog scripts;
    // The task replaces the missing goal: the goal text and the title are made from its name, and
    // `goalEmpty` records that nothing was typed.
    NewSession::Outcome made = NewSession::make(request({}, "t"), contextWith(&scripts));
    QVERIFY2(made.refusal.isEmpty(), qPrintable(made.refusal));
    QCOMPARE(made.session.goal, QStringLiteral("Задача: T"));
    QVERIFY(made.session.goalEmpty);
    QCOMPARE(made.session.task, QStringLiteral("T"));
    QCOMPARE(made.session.title, QStringLiteral("Еволюция: T"));
    QVERIFY(made.session.scripted);
    QCOMPARE(made.session.scriptId, QStringLiteral("t"));
    QCOMPARE(made.session.script.value("name").toString(), QStringLiteral("Еволюция"));
    // A scripted session's cards come from its method, not the built-in ones.
    QVERIFY(made.session.params.isEmpty());

    // A method that includes no task of its own takes the chosen one.
    scripts.ownTaskName.clear();
    NewSession::Request r = request({}, "t");
    r.taskId = QStringLiteral("task2");
    made = NewSession::make(r, contextWith(&scripts));
    // The session shows the chosen task by name, while the snapshot was asked for with its id.
    QCOMPARE(made.session.task, QStringLiteral("Избрана задача"));
    QCOMPARE(made.session.script.value("task").toString(), QStringLiteral("task2"));
}

void NewSessionTest::scriptedRefusals_data()
{
    QTest::addColumn<QString>("scriptId");
    QTest::addColumn<QString>("problem"); // which part of the library fails
    QTest::addColumn<QString>("refusal");
    QTest::newRow("no task") << "t" << "task" << "Методът „Еволюция“ работи върху задача: изберете задача.";
    // The fake's reason has no full stop; the refusal puts it after the file name and closes the
    // sentence.
    QTest::newRow("unreadable data") << "d" << "read"
                                     << "Файлът с данни „x.csv“ не се чете: файлът е твърде голям.";
    QTest::newRow("not a table") << "d" << "table" << "Таблицата с данни „x.csv“ не се чете: няма колони.";
    // Here the catalog's reason is the whole refusal, passed on unchanged.
    QTest::newRow("snapshot") << "m" << "snapshot" << "Скриптът вече го няма в библиотеката.";
}

void NewSessionTest::scriptedRefusals()
{
    QFETCH(QString, scriptId);
    QFETCH(QString, problem);
    QFETCH(QString, refusal);
    FakeCatalog scripts;
    if (problem == u"task")
        scripts.ownTaskName.clear();
    else if (problem == u"read")
        scripts.dataReadError = QStringLiteral("файлът е твърде голям");
    else if (problem == u"table")
        scripts.tableProblem = QStringLiteral("няма колони");
    else
        scripts.snapshotError = QStringLiteral("Скриптът вече го няма в библиотеката.");
    // A goal is given, so a blank one cannot be the cause of the refusal.
    NewSession::Request r = request(QStringLiteral("цел"), scriptId);
    // Set in every row, though info() marks "d" alone as working on data. The path need not exist,
    // as the fake uses just its file name.
    r.dataUrl = QUrl::fromLocalFile("/tmp/x.csv");
    const NewSession::Outcome made = NewSession::make(r, contextWith(&scripts));
    QCOMPARE(made.refusal, refusal);
}

void NewSessionTest::withoutLibraryScriptsAreRefused()
{
    // The null catalog must lead to a refusal, not to a call through it. The wording is left open:
    // some reason has to be given.
    const NewSession::Outcome made = NewSession::make(request(QStringLiteral("цел"), "m"), contextWith());
    QVERIFY(!made.refusal.isEmpty());
    QVERIFY(made.session.id.isEmpty());
}

QTEST_APPLESS_MAIN(NewSessionTest)
#include "tst_newsession.moc"
