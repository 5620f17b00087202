/*
 * Checks how ContextMemory turns into JSON and back, how it is saved and loaded, and how its
 * hypotheses are ranked and found. filled() gives a memory with content in each member and
 * compact() turns a memory into bytes, so whole memories can be compared at once. Other tests make
 * a save or load fail and check that the caller is told and that the older content survives. Tests
 * that touch files make their own TempHome, so none relies on what another left behind.
 */
#include "research/records/ContextMemory.h"
#include "services/files/DataFolder.h"
#include "support/FileTree.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

class ContextMemoryTest : public QObject
{
    Q_OBJECT

private slots:
    void emptyObjectGivesEmptyMemory();
    void saveAndLoadReproduceEveryMember();
    void fileIsCompactWithSortedKeys();
    void duplicateWorksKeepTheLater();
    void loadRejectsWhatIsNoObject_data();
    void loadRejectsWhatIsNoObject();
    void saveCreatesMissingFolder();
    void failedSaveIsReportedAndKeepsOldFile();
    void fullDiskKeepsTheSavedMemory_data();
    void fullDiskKeepsTheSavedMemory();
    void linksInTheDataFolderAreNotWrittenThrough_data();
    void linksInTheDataFolderAreNotWrittenThrough();
    void rankingAndLookup();
};

namespace {

Hypothesis hyp(const QString& id, double elo, const QString& status = "new")
{
    Hypothesis h;
    h.id = id;
    h.elo = elo;
    h.status = status;
    return h;
}

// Fills each of the 21 members that toJson writes. A new member has to be filled here as well, or
// the reset and round-trip tests pass without covering it.
ContextMemory filled()
{
    ContextMemory m;
    m.goal = "Cut delays";
    m.constraints = {"c1"};
    m.preferences = {"p1", "p2"};
    m.anchors = {"construction"};
    m.attachments = {"/tmp/a.pdf"};
    Work seed;
    seed.id = "W1";
    seed.title = "Seed";
    m.seedWorks = {seed};
    Topic t;
    t.id = "T1";
    t.name = "Safety";
    t.works = 99;
    m.topics = {t};
    Direction d;
    d.title = "Labour";
    d.value = 0.8;
    m.directions = {d};
    m.hyps = {hyp("H1", 1210, "reviewed"), hyp("H2", 1190)};
    Match match;
    match.a = "H1";
    match.b = "H2";
    match.winner = "H1";
    match.debate = true;
    match.rationale = "clearer";
    match.cycle = 1;
    m.matches = {match};
    Work other;
    other.id = "W2";
    other.year = 2020;
    // The key has to equal the work's own id: JSON holds the works as a plain list, and the table
    // is built again from their ids.
    m.works = {{"W1", seed}, {"W2", other}};
    m.reviewNotes = {"n"};
    m.metaFeedback = "fb";
    m.guidance = {"g"};
    m.lastTop = {"H1"};
    m.cycle = 2;
    m.nextId = 3;
    m.overview = "# Overview";
    m.contacts = {"someone"};
    m.usage = {{"calls", 77}, {"inputTokens", qint64(924)}, {"openAlexLimited", true}};
    m.progress.open = true;
    m.progress.phasesDone = 4;
    m.progress.notes = {"H1: weak"};
    m.progress.similarPairs = {{"H1", "H2"}};
    // W2 stands before W1, so a round trip that sorted these ids would be noticed.
    m.progress.literature = {{"Labour", 7, {"W2", "W1"}}};
    return m;
}

// Serves as the comparison of two memories. It sees only what toJson writes, so a member left out
// there needs a direct check.
QByteArray compact(const ContextMemory& m)
{
    return QJsonDocument(m.toJson()).toJson(QJsonDocument::Compact);
}

} // namespace

// fromJson replaces and does not merge: starting from a filled memory, members absent from the
// JSON must go back to their defaults.
void ContextMemoryTest::emptyObjectGivesEmptyMemory()
{
    ContextMemory m = filled();
    m.fromJson({});
    QCOMPARE(compact(m), compact(ContextMemory()));
    QCOMPARE(m.nextId, 1);
    QVERIFY(m.works.isEmpty());
    // Members are written even when they are empty, so the count is the same for any memory. It
    // has to follow when a member is added or removed.
    QCOMPARE(ContextMemory().toJson().size(), 21);
    QVERIFY(!m.progress.open);
}

void ContextMemoryTest::saveAndLoadReproduceEveryMember()
{
    TempHome home;
    const ContextMemory m = filled();
    const QString path = home.filePath("memory/s1.json");
    QString error;
    QVERIFY2(m.save(path, &error), qPrintable(error));

    ContextMemory back;
    QVERIFY(back.load(path));
    QCOMPARE(compact(back), compact(m));
    // These checks read the loaded members themselves, so they do not depend on toJson being right
    // on both sides of the comparison above.
    QCOMPARE(back.works.keys().size(), 2);
    QCOMPARE(back.works.value("W2").year, 2020);
    QCOMPARE(back.works.value("W1").title, QString("Seed"));
    QCOMPARE(back.matches.value(0).debate, true);
    QCOMPARE(back.topics.value(0).works, 99);
    QCOMPARE(back.directions.value(0).value, 0.8);
    QCOMPARE(back.progress.phasesDone, 4);
    QCOMPARE(back.progress.similarPairs.value(0).second, QString("H2"));
    QCOMPARE(back.progress.literature.value(0).works, QStringList({"W2", "W1"}));
}

void ContextMemoryTest::fileIsCompactWithSortedKeys()
{
    TempHome home;
    const QString path = home.filePath("m.json");
    QVERIFY(filled().save(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains('\n'));
    // QJsonObject keeps its keys sorted, so anchors comes first whatever the order in which toJson
    // inserts them.
    QVERIFY(text.startsWith(R"({"anchors":["construction"],"attachments":)"));
    QVERIFY(text.contains(R"({"a":"H1","b":"H2","cycle":1,"debate":true,"rationale":"clearer","winner":"H1"})"));

    // Works are written by id whatever the table's order, so equal memories give equal files.
    ContextMemory many;
    QStringList ids;
    // With two digits throughout, sorting the ids as text equals counting order; a W9 would sort
    // after W10 and break the comparison.
    for (int i = 10; i < 40; ++i) {
        Work w;
        w.id = "W" + QString::number(i);
        ids.append(w.id);
        many.works.insert(w.id, w);
    }
    QStringList written;
    for (const QJsonValue& v : many.toJson().value("works").toArray())
        written.append(v.toObject().value("id").toString());
    QCOMPARE(written, ids);
}

// A list can repeat an id but the table holds one entry for it, so the later work in the list
// wins.
void ContextMemoryTest::duplicateWorksKeepTheLater()
{
    ContextMemory m;
    m.fromJson(QJsonDocument::fromJson(R"({"works":[{"id":"W1","title":"old"},{"id":"W1","title":"new"}]})").object());
    QCOMPARE(m.works.size(), 1);
    QCOMPARE(m.works.value("W1").title, QString("new"));
}

void ContextMemoryTest::loadRejectsWhatIsNoObject_data()
{
    QTest::addColumn<QByteArray>("content"); // null: no file at all
    QTest::newRow("array") << QByteArray("[1,2]");
    QTest::newRow("malformed") << QByteArray("{\"goal\":");
    // Empty but not null: the file is made with zero bytes, while the next row makes no file.
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("missing file") << QByteArray();
}

void ContextMemoryTest::loadRejectsWhatIsNoObject()
{
    QFETCH(QByteArray, content);
    TempHome home;
    const QString path = home.filePath("bad.json");
    if (!content.isNull()) {
        // The file is closed when this block ends, so its content is written out before load reads
        // it.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // Starts from a filled memory, so a load that cleared it before finding the file bad would be
    // caught.
    ContextMemory m = filled();
    QVERIFY(!m.load(path));
    QCOMPARE(compact(m), compact(filled()));
}

void ContextMemoryTest::saveCreatesMissingFolder()
{
    TempHome home;
    const QString path = home.filePath("data/memory/deep/s2.json");
    // Not even the top folder exists yet, so save has to make all three levels.
    QVERIFY(!QDir(home.filePath("data")).exists());
    QVERIFY(filled().save(path));
    ContextMemory back;
    QVERIFY(back.load(path));
    QCOMPARE(back.goal, QString("Cut delays"));
}

void ContextMemoryTest::failedSaveIsReportedAndKeepsOldFile()
{
    TempHome home;
    // A plain file where the folder should be: the folder cannot be made.
    QFile blocker(home.filePath("memory"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    QVERIFY(!filled().save(home.filePath("memory/s.json"), &error));
    QVERIFY(error.startsWith(QString("Паметта не може да се запише в „")));

    // A target that is a folder cannot be replaced: the old content stays.
    const QString path = home.filePath("kept.json");
    QVERIFY(filled().save(path));
    QFile::remove(path);
    // The folder in the file's place is not empty, so it cannot be removed as an empty folder to
    // make room either.
    QVERIFY(QDir().mkpath(path + "/inside"));
    // Cleared so that the message of the first failure cannot satisfy the check below.
    error.clear();
    QVERIFY(!ContextMemory().save(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QDir(path + "/inside").exists());
}

void ContextMemoryTest::fullDiskKeepsTheSavedMemory_data()
{
    FullDisk::addRows();
}

// A run's memory saved when the disk takes no more: the save fails, says
// why, and the memory saved before is whole.
void ContextMemoryTest::fullDiskKeepsTheSavedMemory()
{
    QFETCH(QString, disk);
    FULL_DISK_ROW_IN_CHILD(disk);
    TempHome home;
    const QString folder = home.filePath("memory");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(FullDisk::prepare(disk, folder));
    const QString path = folder + "/s.json";
    // Saved while there is still room: these are the bytes that have to survive.
    QVERIFY(filled().save(path));
    const QByteArray saved = FileTree::contentOf(path);

    QVERIFY(FullDisk::begin(disk, folder));
    ContextMemory later = filled();
    // Another cycle makes the new bytes differ from the saved ones, so an overwrite would show.
    later.cycle = 5;
    QString error;
    // The outcome is kept and checked later: a failing check returns from the function at once,
    // which would skip FullDisk::end().
    const bool written = later.save(path, &error);
    FullDisk::end();

    QVERIFY(!written);
    QCOMPARE(error, "Паметта не може да се запише в „" + path + "“: на диска няма място");
    QCOMPARE(FileTree::contentOf(path), saved);
    // A part-written file left beside the old one would show up in this list.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"s.json"});
}

void ContextMemoryTest::linksInTheDataFolderAreNotWrittenThrough_data()
{
    QTest::addColumn<bool>("folderLinked"); // else the file's own name is a link
    QTest::newRow("a link at the memory file") << false;
    QTest::newRow("a link at the memory folder") << true;
}

// Links planted in the data folder point outside it: what they point to is
// never written.
void ContextMemoryTest::linksInTheDataFolderAreNotWrittenThrough()
{
    QFETCH(bool, folderLinked);
    TempHome home;
    const QString data = DataFolder::make();
    const QString outside = home.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    QFile planted(outside + "/s.json");
    // 6 is the length of the text, so a short write already fails the preparation.
    QVERIFY(planted.open(QIODevice::WriteOnly) && planted.write("theirs") == 6);
    planted.close();
    // mkpath stands first in the condition and so runs for both rows. In the folder row the folder
    // is then removed again to free its name for the link.
    QVERIFY(QDir().mkpath(data + "/memory") || folderLinked);
    if (folderLinked)
        QVERIFY(QDir(data + "/memory").removeRecursively() && QFile::link(outside, data + "/memory"));
    else
        QVERIFY(QFile::link(outside + "/s.json", data + "/memory/s.json"));

    QString error;
    const bool saved = filled().save(data + "/memory/s.json", &error);
    // The rows end differently: a link at the file's name does not hinder the save, while a linked
    // folder makes it fail with a message.
    QCOMPARE(saved, !folderLinked);
    if (folderLinked)
        QVERIFY2(error.contains("„memory“ в папката с данни е връзка към друго място"), qPrintable(error));
    // Matters most in the row where save succeeds: it must not have written through the link.
    QCOMPARE(FileTree::contentOf(outside + "/s.json"), QByteArray("theirs"));
}

// Rejected and merged hypotheses take no part in active(), ranked() and topIds(), however high
// their Elo, but find() still reaches them.
void ContextMemoryTest::rankingAndLookup()
{
    ContextMemory m;
    m.hyps = {hyp("H1", 1200), hyp("H2", 1250, "reviewed"), hyp("H3", 1200),
              hyp("H4", 1400, "rejected"), hyp("H5", 1300, "merged")};

    QStringList active;
    for (const Hypothesis& h : m.active())
        active.append(h.id);
    // The order is that of the list, not of the Elo.
    QCOMPARE(active, (QStringList{"H1", "H2", "H3"}));

    QStringList ranked;
    for (const Hypothesis& h : m.ranked())
        ranked.append(h.id);
    // Highest Elo first. H1 and H3 tie at 1200 and keep their list order.
    QCOMPARE(ranked, (QStringList{"H2", "H1", "H3"}));

    // 0 gives nothing, a negative count means no limit, and a count past the end gives all there
    // are.
    QCOMPARE(m.topIds(0), QStringList());
    QCOMPARE(m.topIds(2), (QStringList{"H2", "H1"}));
    QCOMPARE(m.topIds(-1), (QStringList{"H2", "H1", "H3"}));
    QCOMPARE(m.topIds(1000), (QStringList{"H2", "H1", "H3"}));

    QVERIFY(m.find("H9") == nullptr);
    // Ids are matched with their case.
    QVERIFY(m.find("h1") == nullptr);
    Hypothesis* h4 = m.find("H4");
    QVERIFY(h4);
    // find() hands out the memory's own entry and not a copy. With the new status H4 is ranked
    // again, and its 1400 beats the 1250 of H2.
    h4->status = "reviewed"; // changed in place
    QCOMPARE(m.ranked().first().id, QString("H4"));
}

QTEST_GUILESS_MAIN(ContextMemoryTest)
#include "tst_contextmemory.moc"
