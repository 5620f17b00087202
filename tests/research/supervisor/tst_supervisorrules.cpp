/*
 * Checks the supervisor's decisions and file handling against fixed expected results, mostly
 * table-driven: a data function fills rows, and its test fetches one row, builds the input, calls
 * the function under test and compares the answer. Messages shown to the user are compared as
 * exact Bulgarian text, so a change of wording there has to be repeated here. The file tests work
 * on real files under a temporary home and look at what is left on disk as well as at the returned
 * value. The class has no fields, so the tests pass nothing to each other through it and each sets
 * up its own input.
 */
#include "research/records/ContextMemory.h"
#include "research/records/RunParams.h"
#include "research/supervisor/CyclePlan.h"
#include "research/supervisor/EventRows.h"
#include "research/supervisor/MemoryFile.h"
#include "research/supervisor/StopRules.h"
#include "support/FileTree.h"
#include "support/FolderSyncs.h"
#include "support/TempHome.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTest>

// The pure parts of the supervisor: stop rules, the cycle plan's arithmetic,
// the row builders and the opening of the memory file.
class TestSupervisorRules : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the private slots as tests. A slot named like another with _data added is not a
    // test itself: it fills the table for that other slot, so the two names have to change
    // together.
    void stopRules_data();
    void stopRules();
    void convergence_data();
    void convergence();
    void cyclePlan_data();
    void cyclePlan();
    void countText_data();
    void countText();
    void partCountText();
    void workItem_data();
    void workItem();
    void metricItemIsText();
    void memoryFileOutcomes_data();
    void memoryFileOutcomes();
    void keepAsideNeverOverwrites();
    void keepAsideNeverFollowsLinks();
    void memorySavedPrivatelyAndDurably();
    void keepAsideOfMissingFileFails();
};

void TestSupervisorRules::stopRules_data()
{
    // Each row streams its values in the order of these columns, and the types must match exactly.
    // That is why calls are written as qint64(10): a plain int would be refused at run time.
    QTest::addColumn<bool>("finishing");
    QTest::addColumn<int>("extraCycles");
    QTest::addColumn<int>("sessionCycles");
    QTest::addColumn<int>("cycle");
    QTest::addColumn<int>("cycles");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<qint64>("calls");
    QTest::addColumn<bool>("limited");
    QTest::addColumn<bool>("converged");
    QTest::addColumn<QString>("reason");

    const QString budget = QStringLiteral("Бюджет"), byCycles = QStringLiteral("Цикли"),
                  convergence = QStringLiteral("Сходимост");
    // limit 393 and topN 4 in every row
    QTest::newRow("goes on") << false << 0 << 1 << 1 << 3 << budget << qint64(10) << false << false << QString();
    // Every other reason to stop is present too: cycle 9 of 3, 999 calls of 393, the refusal by
    // OpenAlex and convergence. The user's request is still the one reported.
    QTest::newRow("finish early wins") << true << 1 << 0 << 9 << 3 << budget << qint64(999) << true << true
                                       << QStringLiteral("приключвам по ваша молба");
    // The maximum is reached at cycle 3 of 3, not after it, and it holds in budget mode even with
    // only 10 calls used.
    QTest::newRow("max cycles, plural") << false << 0 << 3 << 3 << 3 << budget << qint64(10) << false << false
                                        << QStringLiteral("достигнат е максимумът от 3 цикъла");
    // With a maximum of 1 the noun takes its singular form.
    QTest::newRow("max cycles, singular") << false << 0 << 1 << 1 << 1 << byCycles << qint64(0) << false << false
                                          << QStringLiteral("достигнат е максимумът от 1 цикъл");
    QTest::newRow("budget spent") << false << 0 << 2 << 2 << 3 << budget << qint64(400) << false << false
                                  << QStringLiteral("изразходван е бюджетът от 393 заявки");
    // The limit itself already counts as spent: 393 calls of 393 stop the run, just as 400 do.
    QTest::newRow("budget exactly") << false << 0 << 2 << 2 << 3 << budget << qint64(393) << false << false
                                    << QStringLiteral("изразходван е бюджетът от 393 заявки");
    QTest::newRow("openalex limited") << false << 0 << 1 << 1 << 3 << budget << qint64(5) << true << false
                                      << QStringLiteral("OpenAlex отказва още заявки (дневен лимит)");
    // 500 calls are also over the limit of 393, but the refusal is reported first, since both
    // conditions hold and only one reason is returned.
    QTest::newRow("limited beats spent") << false << 0 << 1 << 1 << 3 << budget << qint64(500) << true << false
                                         << QStringLiteral("OpenAlex отказва още заявки (дневен лимит)");
    // In cycles mode the spent budget, the refusal and the convergence are all ignored. Cycle 1 of
    // 3 goes on, and an empty reason means exactly that.
    QTest::newRow("budget ignored by cycles") << false << 0 << 1 << 1 << 3 << byCycles << qint64(500) << true
                                              << true << QString();
    // In convergence mode the stable top is the reason given, although 500 calls and the refusal
    // would have stopped a run in budget mode.
    QTest::newRow("converged") << false << 0 << 2 << 2 << 3 << convergence << qint64(500) << true << true
                               << QStringLiteral("топ 4 не се промени — класирането е сходимо");
    QTest::newRow("not converged") << false << 0 << 2 << 2 << 3 << convergence << qint64(0) << false << false
                                   << QString();
    // Once extra cycles are granted, the cycles of this session are counted against them: 1 of 1
    // is done. The ordinary maximum was passed long ago (5 of 3) and is not the reason reported.
    QTest::newRow("extra cycle done past the maximum") << false << 1 << 1 << 5 << 3 << budget << qint64(999)
                                                       << true << false
                                                       << QStringLiteral("допълнителният цикъл приключи");
    // One of two extra cycles is done, so the run continues even though the maximum, the budget,
    // the refusal and the convergence all speak for stopping. Extra cycles suspend those rules.
    QTest::newRow("extra cycles go on") << false << 2 << 1 << 5 << 3 << budget << qint64(999) << true << true
                                        << QString();
}

void TestSupervisorRules::stopRules()
{
    StopRules::Inputs in;
    // QFETCH looks a column up by the variable's name and type, so a column renamed or retyped in
    // the data function has to be changed here as well.
    QFETCH(bool, finishing);
    QFETCH(int, extraCycles);
    QFETCH(int, sessionCycles);
    QFETCH(int, cycle);
    QFETCH(int, cycles);
    QFETCH(QString, stop);
    QFETCH(qint64, calls);
    QFETCH(bool, limited);
    QFETCH(bool, converged);
    QFETCH(QString, reason);
    in.finishing = finishing;
    in.extraCycles = extraCycles;
    in.sessionCycles = sessionCycles;
    in.cycle = cycle;
    in.cycles = cycles;
    in.stop = stop;
    in.calls = calls;
    // Both constants also appear in the expected texts, 393 in the budget reason and topN 4 in the
    // convergence one. Change them together with the rows.
    in.limit = 393;
    in.openAlexLimited = limited;
    in.converged = converged;
    in.topN = 4;
    QCOMPARE(StopRules::reason(in), reason);
}

void TestSupervisorRules::convergence_data()
{
    QTest::addColumn<QStringList>("lastTop");
    QTest::addColumn<QStringList>("top");
    QTest::addColumn<bool>("converged");
    // An empty last top means there is nothing to compare with yet, so the first cycle cannot
    // converge.
    QTest::newRow("first cycle") << QStringList() << QStringList{"H1", "H2"} << false;
    QTest::newRow("same order") << QStringList{"H1", "H2"} << QStringList{"H1", "H2"} << true;
    // The same members in another order are a changed ranking, so the comparison must not treat
    // the lists as sets.
    QTest::newRow("other order") << QStringList{"H2", "H1"} << QStringList{"H1", "H2"} << false;
    QTest::newRow("grew") << QStringList{"H1"} << QStringList{"H1", "H2"} << false;
    // The two lists are equal here, yet the answer is false: equality alone is not enough, or a
    // run without any ranking would stop as converged.
    QTest::newRow("both empty") << QStringList() << QStringList() << false;
}

void TestSupervisorRules::convergence()
{
    QFETCH(QStringList, lastTop);
    QFETCH(QStringList, top);
    QFETCH(bool, converged);
    QCOMPARE(StopRules::converged(lastTop, top), converged);
}

void TestSupervisorRules::cyclePlan_data()
{
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<int>("directions");
    QTest::addColumn<QList<int>>("expected"); // G, E, W, N, then the five weights

    // The weights are rounded percentages of the total W. The numbers fit 67 = 12 + 24 + 24 + 6 +
    // 1, which gives 12/67 = 18%, 24/67 = 36% twice, 6/67 = 9% and 1/67 = 1%.
    QTest::newRow("defaults, 4 directions") << QVariantMap() << 4 << QList<int>{2, 2, 67, 49, 18, 36, 36, 9, 1};
    // A single direction has to carry all 8 hypotheses. Each weight is rounded on its own, so they
    // need not add up to 100: here 5 + 41 + 41 + 10 + 2 = 99.
    QTest::newRow("defaults, 1 direction") << QVariantMap() << 1 << QList<int>{8, 2, 58, 46, 5, 41, 41, 10, 2};
    // Five hypotheses over three directions round up to 2 each, so none is lost to the division.
    // The weights add up to 101 this time.
    QTest::newRow("5 hypotheses, 3 directions")
        << QVariantMap{{"hyps", 5}} << 3 << QList<int>{2, 2, 46, 36, 20, 33, 33, 13, 2};
    // topN 3 and topN 5 both give 2 evolutions, and with them the same plan as the defaults.
    QTest::newRow("top 3") << QVariantMap{{"topN", 3}} << 4 << QList<int>{2, 2, 67, 49, 18, 36, 36, 9, 1};
    QTest::newRow("top 5") << QVariantMap{{"topN", 5}} << 4 << QList<int>{2, 2, 67, 49, 18, 36, 36, 9, 1};
    // From topN 6 there is a third evolution, which raises the total weight from 67 to 70 and the
    // tasks from 49 to 54. topN 7 changes nothing further.
    QTest::newRow("top 6") << QVariantMap{{"topN", 6}} << 4 << QList<int>{2, 3, 70, 54, 17, 34, 34, 13, 1};
    QTest::newRow("top 7") << QVariantMap{{"topN", 7}} << 4 << QList<int>{2, 3, 70, 54, 17, 34, 34, 13, 1};
}

void TestSupervisorRules::cyclePlan()
{
    QFETCH(QVariantMap, params);
    QFETCH(int, directions);
    QFETCH(QList<int>, expected);
    const CyclePlan plan = CyclePlan::of(RunParams::from(params), directions);
    // The order must match the expected lists. reflectionWeight fills two of the five weight
    // places, so the sixth and seventh numbers of a row are always equal.
    const QList<int> actual{plan.perDirection,     plan.evolutions,       plan.weightTotal,
                            plan.tasks,            plan.generationWeight, plan.reflectionWeight,
                            plan.reflectionWeight, plan.evolutionWeight,  plan.metaWeight};
    QCOMPARE(actual, expected);
}

void TestSupervisorRules::countText_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("1") << 1 << QStringLiteral("1 ограничение");
    QTest::newRow("0") << 0 << QStringLiteral("0 ограничения");
    QTest::newRow("2") << 2 << QStringLiteral("2 ограничения");
    // Only exactly 1 takes the singular. The last digit does not matter, so 21 is plural, and so
    // are 0 and -1.
    QTest::newRow("21") << 21 << QStringLiteral("21 ограничения");
    QTest::newRow("-1") << -1 << QStringLiteral("-1 ограничения");
}

void TestSupervisorRules::countText()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(EventRows::countText(n, QStringLiteral("ограничение"), QStringLiteral("ограничения")), text);
}

void TestSupervisorRules::partCountText()
{
    const QString one = QStringLiteral("посока"), many = QStringLiteral("посоки");
    // A complete count drops the "of" part: 3 of 3 reads as plain 3.
    QCOMPARE(EventRows::partCountText(3, 3, one, many), QStringLiteral("3 посоки"));
    QCOMPARE(EventRows::partCountText(2, 3, one, many), QStringLiteral("2 от 3 посоки"));
    // The noun agrees with the total, not with the part: 0 of 1 takes the singular.
    QCOMPARE(EventRows::partCountText(0, 1, one, many), QStringLiteral("0 от 1 посока"));
}

void TestSupervisorRules::workItem_data()
{
    QTest::addColumn<QStringList>("authors");
    QTest::addColumn<int>("year");
    QTest::addColumn<bool>("viaCitations");
    QTest::addColumn<QString>("oaUrl");
    QTest::addColumn<bool>("oaPdf");
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("icon");

    // A year of 0 means unknown and is left out, while the citation count is shown even when it is
    // 0. Without an open access address there is no tag.
    QTest::newRow("bare") << QStringList() << 0 << false << QString() << false << QStringLiteral("0 цитата")
                          << QString() << QStringLiteral("open_in_new");
    QTest::newRow("via citations") << QStringList() << 0 << true << QString() << false
                                   << QStringLiteral("чрез цитиранията · 0 цитата") << QString()
                                   << QStringLiteral("open_in_new");
    // The institution in brackets is cut from the author's name. An open address that is not a PDF
    // gets the "free" tag but keeps the icon for opening a page.
    QTest::newRow("one author with institution")
        << QStringList{"Автор (Институт)"} << 2021 << false << QStringLiteral("https://x.org/a") << false
        << QStringLiteral("2021 · 0 цитата · Автор") << QStringLiteral("свободна") << QStringLiteral("open_in_new");
    // Only the first author is named, and the others are shortened to "и др.". The PDF flag
    // changes both the tag and the icon.
    QTest::newRow("two authors, pdf") << QStringList{"Първи (БАН)", "Втори"} << 2019 << false
                                      << QStringLiteral("https://x.org/a.pdf") << true
                                      << QStringLiteral("2019 · 0 цитата · Първи и др.") << QStringLiteral("PDF")
                                      << QStringLiteral("download");
}

void TestSupervisorRules::workItem()
{
    QFETCH(QStringList, authors);
    QFETCH(int, year);
    QFETCH(bool, viaCitations);
    QFETCH(QString, oaUrl);
    QFETCH(bool, oaPdf);
    QFETCH(QString, sub);
    QFETCH(QString, tag);
    QFETCH(QString, icon);

    Work work;
    work.id = QStringLiteral("W1");
    work.title = QStringLiteral("Заглавие");
    work.year = year;
    work.authors = authors;
    work.oaUrl = oaUrl;
    work.oaPdf = oaPdf;
    const QVariantMap row = EventRows::workItem(work, viaCitations);
    QCOMPARE(row.value("t").toString(), QStringLiteral("Заглавие"));
    QCOMPARE(row.value("sub").toString(), sub);
    QCOMPARE(row.value("tag").toString(), tag);
    QCOMPARE(row.value("tone").toString(), oaUrl.isEmpty() ? QStringLiteral("muted") : QStringLiteral("ok"));
    QCOMPARE(row.value("icon").toString(), icon);
    // Compared with link() itself, so this checks that the row passes the work's link on, not how
    // that link is chosen.
    QCOMPARE(row.value("url").toString(), work.link());
}

void TestSupervisorRules::metricItemIsText()
{
    const QVariantMap item = EventRows::metricItem(QStringLiteral("Посоки"), 12);
    QCOMPARE(item.value("k"), QVariant(QStringLiteral("Посоки")));
    // The number 12 goes in and the text "12" has to come out.
    QCOMPARE(item.value("v"), QVariant(QStringLiteral("12")));
}

void TestSupervisorRules::memoryFileOutcomes_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file
    QTest::addColumn<int>("opened");
    QTest::addColumn<bool>("keptAside");

    ContextMemory resumable;
    resumable.directions.append(Direction{});
    resumable.cycle = 2;
    ContextMemory goalOnly;
    goalOnly.goal = QStringLiteral("цел");
    ContextMemory orphaned;
    orphaned.hyps.append(Hypothesis{});
    // The rows are written by the memory's own toJson, so they follow the file format when it
    // changes. Only the damaged rows are spelled out by hand.
    const auto json = [](const ContextMemory& m) { return QJsonDocument(m.toJson()).toJson(); };

    QTest::newRow("no file") << QByteArray() << int(MemoryFile::Opened::Fresh) << false;
    QTest::newRow("directions") << json(resumable) << int(MemoryFile::Opened::Resumed) << false;
    // A goal alone is not research worth resuming: the start is fresh and nothing is set aside.
    QTest::newRow("goal only") << json(goalOnly) << int(MemoryFile::Opened::Fresh) << false;
    // Valid JSON that holds a hypothesis but no directions cannot be resumed, yet it contains
    // work, so the file is kept aside instead of being dropped.
    QTest::newRow("research without directions") << json(orphaned) << int(MemoryFile::Opened::NoDirections) << true;
    // The text breaks off inside a string, as after an interrupted write.
    QTest::newRow("torn json") << QByteArray("{\"goal\": \"ц") << int(MemoryFile::Opened::Damaged) << true;
    // This parses as JSON, but the top level is not an object, so it counts as damaged too.
    QTest::newRow("array") << QByteArray("[1, 2]") << int(MemoryFile::Opened::Damaged) << true;
}

void TestSupervisorRules::memoryFileOutcomes()
{
    QFETCH(QByteArray, content);
    QFETCH(int, opened);
    QFETCH(bool, keptAside);

    TempHome home;
    const QString path = home.filePath(QStringLiteral("memory.json"));
    // The QFile lives only in this block. Its destructor closes and flushes it, so the content is
    // on disk before open() reads the path.
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ContextMemory memory;
    // A leftover goal is put in beforehand, so the last check can tell a memory that was really
    // cleared from one that was never touched.
    memory.goal = QStringLiteral("остатък");
    const MemoryFile::Outcome outcome = MemoryFile::open(path, memory);
    QCOMPARE(int(outcome.opened), opened);
    QCOMPARE(!outcome.keptAs.isEmpty(), keptAside);
    if (keptAside) {
        // The file is moved, not copied: the original name has to be free again for the next save.
        QVERIFY(!QFile::exists(path));
        QFile kept(outcome.keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content); // the research is still there, byte for byte
        QVERIFY(QFileInfo(outcome.keptAs).fileName().startsWith(QStringLiteral("memory.json.bad-")));
    }
    if (outcome.opened == MemoryFile::Opened::Resumed)
        QCOMPARE(memory.cycle, 2);
    else
        QCOMPARE(memory.goal, QString()); // a fresh start drops what was loaded
}

// Sets the same path aside three times in quick succession, each time with different content, so
// names built from the time alone would collide.
void TestSupervisorRules::keepAsideNeverOverwrites()
{
    TempHome home;
    const QString path = home.filePath(QStringLiteral("memory.json"));
    QStringList kept;
    for (int i = 0; i < 3; ++i) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(i));
        // Closing flushes the digit to disk before the file is moved.
        file.close();
        QString error;
        kept.append(MemoryFile::keepAside(path, &error));
        QVERIFY2(!kept.last().isEmpty(), qPrintable(error));
    }
    // Within one second the names differ by a suffix; every content survives.
    kept.removeDuplicates();
    // If two calls had returned the same name, removing duplicates would leave fewer than 3.
    QCOMPARE(kept.size(), 3);
    QStringList contents;
    for (const QString& name : kept) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents.append(QString::fromUtf8(file.readAll()));
    }
    contents.sort();
    // The extra parentheses keep the commas of the list from splitting the macro's arguments.
    QCOMPARE(contents, (QStringList{"0", "1", "2"}));
}

// A link out of the folder at the names the memory could be kept under:
// the memory goes to the next free name, nothing outside is created.
void TestSupervisorRules::keepAsideNeverFollowsLinks()
{
    TempHome home;
    const QString folder = home.filePath(QStringLiteral("memory"));
    const QString outside = home.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(folder) && QDir().mkpath(outside));
    const QString path = folder + QStringLiteral("/memory.json");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{\"cycle\": 2") > 0);
    file.close();
    const QDateTime now = QDateTime::currentDateTime();
    // Takes the plain name for every second from 2 before now to 119 after it, since the clock
    // moves on before keepAside builds its own name. Whichever second it lands on, that name is a
    // link.
    for (int s = -2; s < 120; ++s) {
        const QString stem = path + QStringLiteral(".bad-") + now.addSecs(s).toString(QStringLiteral("yyyyMMdd-HHmmss"));
        // The targets do not exist, so the links dangle. QFile::exists() reports false for such a
        // link, which would make the name look free, and writing through it would create the file
        // outside.
        QVERIFY(QFile::link(outside + QStringLiteral("/planted-%1").arg(s + 2), stem));
    }
    QString error;
    const QString kept = MemoryFile::keepAside(path, &error);
    // "-2" is the first suffix tried after the plain name. It cannot come from the time stamp,
    // whose last part has six digits.
    QVERIFY2(kept.endsWith(QStringLiteral("-2")), qPrintable(kept + error));
    QVERIFY(!QFileInfo(kept).isSymLink());
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), QByteArray("{\"cycle\": 2"));
    // Without NoDotAndDotDot the entries "." and ".." would be listed and the folder would never
    // count as empty.
    QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// The memory is 0600 in a 0700 folder whatever the umask, and its folder is
// synced after the save, so the rename lasts.
void TestSupervisorRules::memorySavedPrivatelyAndDurably()
{
    TempHome home;
    // With a umask of 0 the system removes no permission bits, so the private modes checked below
    // have to come from save() itself.
    const FileTree::Umask open(0);
    const QString path = home.filePath(QStringLiteral("data/memory/s.json"));
    ContextMemory memory;
    memory.goal = QStringLiteral("Топлопроводност на графен");
    // Recording covers the save alone, so a sync made during the setup cannot satisfy the check.
    FolderSyncs::start();
    QVERIFY(memory.save(path));
    const QStringList synced = FolderSyncs::stop();
    // The canonical path resolves links in the temporary folder's own path. It is empty for a
    // folder that does not exist, so it is taken after the save.
    QVERIFY2(synced.contains(QFileInfo(home.filePath(QStringLiteral("data/memory"))).canonicalFilePath()),
             qPrintable(synced.join(u' ')));
    QCOMPARE(FileTree::modeOf(path), 0600);
    QCOMPARE(FileTree::modeOf(home.filePath(QStringLiteral("data/memory"))), 0700);
    // The parent folder has to be private too, not only the one that holds the file.
    QCOMPARE(FileTree::modeOf(home.filePath(QStringLiteral("data"))), 0700);
}

void TestSupervisorRules::keepAsideOfMissingFileFails()
{
    TempHome home;
    QString error;
    // Failure is an empty name together with a filled error text, so callers can test the name and
    // show the error.
    QCOMPARE(MemoryFile::keepAside(home.filePath(QStringLiteral("none.json")), &error), QString());
    QVERIFY(!error.isEmpty());
}

// These tests need no window system, so the main function without a GUI is enough. The class is
// declared in a .cpp file, so its generated moc code has to be included below it.
QTEST_GUILESS_MAIN(TestSupervisorRules)
#include "tst_supervisorrules.moc"
