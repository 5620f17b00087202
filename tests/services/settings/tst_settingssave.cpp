#include "SettingsTestKit.h"

#include "services/settings/SecretStore.h"
#include "services/settings/SettingsController.h"
#include "services/settings/SettingsMark.h"
#include "support/FailingOpens.h"
#include "support/FileTree.h"
#include "support/NameChanges.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <memory>

using namespace SettingsKit;

class SettingsSaveTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cutAtEveryStepEndsWithOneSave_data();
    void cutAtEveryStepEndsWithOneSave();
    void cutBeforeEveryFileOperationLosesNoKey_data();
    void cutBeforeEveryFileOperationLosesNoKey();
    void earlierVersionsCutSaveSettlesByItsNote_data();
    void earlierVersionsCutSaveSettlesByItsNote();
    void cutSaveOfOneMarkKeepsBoth_data();
    void cutSaveOfOneMarkKeepsBoth();
    void keptKeysDoNotPileUp();
    void keyFilesThatCannotBeReadNowWait_data();
    void keyFilesThatCannotBeReadNowWait();
    void folderAtTheEarlierKeysNameGivesWay_data();
    void folderAtTheEarlierKeysNameGivesWay();
    void killedAtRandomMomentsReadsOneSave();

private:
    std::unique_ptr<TempHome> m_home;
};

namespace {

constexpr const char* killVariable = "VELMORA_SETTINGS_SAVE_KILL";
constexpr const char* cutVariable = "VELMORA_SETTINGS_SAVE_CUT";

// What a hand edit writes over the openai model.
const QString handEdit = QStringLiteral("gpt-5");

QString tag()
{
    return QString::fromUtf8(QTest::currentDataTag());
}

// Where a child's save is killed: right after its nth change of a name (a
// rename, a link or an unlink), or right before its nth file operation.
enum class Kill { AfterChange, BeforeOperation };

// What a save of newState over oldState left on disk when a kill cut it
// short at its nth step, for every n in turn; the last one ran to its end.
struct KilledSave {
    int step = 0;
    bool killed = false;
    std::shared_ptr<QTemporaryDir> home;
};

QList<KilledSave> killSaveAtEveryStep()
{
    QList<KilledSave> saves;
    for (int step = 1; step <= 120; ++step) {
        TempHome home;
        if (!store(oldState))
            return {};
        KilledSave save{step, false, std::make_shared<QTemporaryDir>()};
        const QString child = tag() + u'|' + QString::number(step);
        if (!runKilledChild(__FILE__, killVariable, child, &save.killed) || !copyTree(home.path(), save.home->path()))
            return {};
        saves.append(save);
        if (!save.killed)
            return saves;
    }
    return {};
}

// In the child of killSaveAtEveryStep: true once it was one, its save done.
bool runKilledSave(std::unique_ptr<TempHome>& home, Kill kill)
{
    if (!qEnvironmentVariableIsSet(killVariable))
        return false;
    const QStringList child = qEnvironmentVariable(killVariable).split(u'|');
    if (child[0] == tag()) {
        const int step = child[1].toInt();
        killedSave(home, [kill, step] {
            if (kill == Kill::AfterChange)
                NameChanges::killAfter(QDir::homePath(), step);
            else
                FileOperations::killBefore(QDir::homePath(), step);
        });
    }
    return true;
}

// The note of the save made one of the ways a note can be lost. A note is
// put where there was none too: a stray one must not decide either.
bool damageNote(const QString& damage, const QString& outside)
{
    const QString note = inData("keys.dat.pending");
    if (damage == "as the save wrote it")
        return true;
    if (damage == "no right to read it" || damage == "too many open files") {
        FailingOpens::start({"keys.dat.pending"}, damage == "no right to read it" ? EACCES : EMFILE);
        return true;
    }
    QFile::remove(note);
    if (damage == "removed")
        return true;
    if (damage == "a folder")
        return QDir().mkdir(note);
    if (damage == "a folder with a file")
        return QDir().mkdir(note) && writeFile(note + "/kept", "kept");
    if (damage == "a link")
        return writeFile(outside, R"({"keys":"none","settings":{"ai/provider":"OpenAI"}})")
            && QFile::link(outside, note);
    const QHash<QString, QByteArray> texts{
        {"emptied", ""},
        {"cut", R"({"keys":"previous","settings":{"ai/model/ope)"},
        {"garbage", QByteArrayLiteral("\xff\xfe{\"keys\"\0\x01 garbage")},
        {"{}", "{}"},
        {"empty settings", R"({"keys":"previous","settings":{}})"},
        {"a value not text", R"({"keys":"previous","settings":{"ai/provider":42}})"},
        {"says there were no keys", R"({"keys":"none","settings":{"ai/provider":"Kimi"}})"},
        {"says the old settings are the save's", R"({"keys":"previous","settings":{"ai/provider":"OpenAI"}})"},
        {"over 1 MB", R"({"keys":"previous","settings":{"ai/provider":"Kimi","x":")" + QByteArray(1100000, 'x')
                          + R"("}})"},
    };
    return texts.contains(damage) && writeFile(note, texts.value(damage));
}

// keys.dat damaged in place, or a line of the settings file edited by hand,
// after the kill and before the next start. Empty, or the line's new value.
bool changeAfterTheKill(const QString& change)
{
    const QString keys = SecretStore::filePath();
    if (change == "nothing")
        return true;
    if (change == "keys.dat emptied")
        return writeFile(keys, "");
    if (change == "keys.dat {}")
        return writeFile(keys, "{}");
    if (change == "keys.dat garbage")
        return writeFile(keys, QByteArrayLiteral("\x93\x07garbage\xff\0{\"claude\"\x01") + QByteArray(300, '\xa5'));
    if (change == "keys.dat cut in half") {
        const QByteArray bytes = keyFileBytes();
        return writeFile(keys, bytes.left(bytes.size() / 2));
    }
    // An editor writes the file anew with the one line changed.
    QSettings settings;
    if (change == "a line the save left edited")
        settings.setValue("ai/model/deepseek", "deepseek-reasoner");
    else if (change == "a line the save changed edited")
        settings.setValue("ai/model/openai", handEdit);
    else
        return false;
    settings.sync();
    return settings.status() == QSettings::NoError;
}

// The provider, models and keys of the save whose settings file is in
// place: oldState or newState, a line edited by hand since as it now reads.
QStringList settingsInPlace()
{
    const QSettings settings;
    QStringList meant = settings.value("ai/provider").toString() == newState[0] ? newState : oldState;
    meant[1] = settings.value("ai/model/openai").toString();
    return meant;
}

// Three starts after a cut save and what happened to it since: each reads
// the provider and models in place and the keys saved with them (none
// where damage took them, never another save's), the same each time; no key
// that any key file held before is gone after them; beside keys.dat only
// what a start kept aside stays (each holding keys keys.dat does not) and
// damaged copies; the first start says where each file it kept aside is,
// and the others say nothing of it. `at` names the case in failures; the
// provider each start read goes to `read`.
void startThreeTimes(const QString& at, const QStringList& meant, QString* read)
{
    const QSet<QString> before = keysAnywhere();
    QStringList states;
    for (int start = 1; start <= 3; ++start) {
        const QStringList cutBefore = cutFiles();
        const QString here = at + QStringLiteral(", start %1: ").arg(start);
        SettingsController c;
        const QStringList state = stateOf(c);
        QVERIFY2(state.mid(0, 3) == meant.mid(0, 3), qPrintable(here + state.join(", ")));
        for (int i : {3, 4}) {
            const QString name = i == 3 ? "claude" : "openai";
            const bool whole = before.contains(name + u'|' + meant[i]) || meant[i].isEmpty();
            QVERIFY2(state[i] == meant[i] || (!whole && state[i].isEmpty()),
                     qPrintable(here + name + " reads " + state[i]));
        }
        const QSet<QString> after = keysAnywhere();
        QVERIFY2(after.contains(before), qPrintable(here + "lost " + QStringList((before - after).values()).join(", ")));
        for (const QString& name : besideKeys()) {
            QVERIFY2(name.startsWith("keys.dat.cut-") || name.startsWith("keys.dat.damaged-")
                         || name.startsWith("keys.dat.pending.damaged-"),
                     qPrintable(here + "left " + name));
        }
        const QSet<QString> inKeys = keysIn(SecretStore::filePath());
        for (const QString& name : cutFiles()) {
            const bool damaged = !QJsonDocument::fromJson(bytesOf(inData(name))).isObject();
            QVERIFY2(damaged || !inKeys.contains(keysIn(inData(name))), qPrintable(here + name + " holds nothing new"));
            const bool madeNow = !cutBefore.contains(name);
            QVERIFY2(!madeNow || start == 1, qPrintable(here + "kept " + name));
            QVERIFY2(!madeNow || keyStoreMessage(c).contains(u'„' + name + u'“'),
                     qPrintable(here + "says " + keyStoreMessage(c)));
        }
        QVERIFY2(start == 1 || !keyStoreMessage(c).contains("прекъснато"), qPrintable(here + keyStoreMessage(c)));
        states << state.join(u'|');
    }
    QCOMPARE(states.count(states[0]), 3);
    *read = states[0].section(u'|', 0, 0);
}

// keys.dat or its earlier self as an earlier version wrote it: no mark of
// the settings it goes with.
bool withoutMark(const QString& path)
{
    QJsonObject object = QJsonDocument::fromJson(bytesOf(path)).object();
    if (!object.contains("settings"))
        return false;
    object.remove("settings");
    return writeFile(path, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

void SettingsSaveTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void SettingsSaveTest::init()
{
    m_home = std::make_unique<TempHome>();
    for (const char* name : {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "DEEPSEEK_API_KEY", "MOONSHOT_API_KEY",
                             "OPENALEX_API_KEY", "BRAVE_API_KEY"})
        m_home->unsetEnv(name);
    SecretStore::setMachineId("settings-save-test");
}

void SettingsSaveTest::cleanup()
{
    FailingOpens::stop();
    SecretStore::setMachineId({});
    m_home.reset();
}

void SettingsSaveTest::cutAtEveryStepEndsWithOneSave_data()
{
    QTest::addColumn<QString>("damage");
    for (const char* damage :
         {"as the save wrote it", "emptied", "cut", "garbage", "{}", "empty settings", "a value not text",
          "says there were no keys", "says the old settings are the save's", "over 1 MB", "a folder",
          "a folder with a file", "a link", "no right to read it", "too many open files", "removed"})
        QTest::newRow(damage) << QString(damage);
}

// A save killed (SIGKILL) right after each change of names it makes in turn,
// its note then lost one of the ways a note can be, and the program started
// three times (startThreeTimes): the settings and keys of one save, the old
// or the new, no key lost; once a kill leaves the save done, a later one
// never undoes it; nothing is left of the save but the keys kept aside, and
// a save works again.
void SettingsSaveTest::cutAtEveryStepEndsWithOneSave()
{
    QFETCH(QString, damage);
    if (runKilledSave(m_home, Kill::AfterChange))
        return;
    static QList<KilledSave> saves;
    if (saves.isEmpty())
        saves = killSaveAtEveryStep();
    QVERIFY(!saves.isEmpty());
    QVERIFY2(saves.size() > 8, "the save made fewer changes than it does");

    bool done = false;
    QStringList read;
    for (const KilledSave& save : saves) {
        TempHome home;
        QVERIFY(copyTree(save.home->path(), home.path()));
        const QString outside = home.filePath("outside");
        const QStringList meant = settingsInPlace();
        QVERIFY(damageNote(damage, outside));
        const QByteArray pointedAt = bytesOf(outside);
        QString provider;
        startThreeTimes(QStringLiteral("killed after change %1").arg(save.step), meant, &provider);
        FailingOpens::stop();
        if (QTest::currentTestFailed())
            return;
        if (damage == "a folder with a file") {
            const QStringList kept = QDir(dataFolder()).entryList({"keys.dat.pending.damaged-*"}, QDir::Dirs);
            QCOMPARE(kept.size(), 1);
            QCOMPARE(bytesOf(inData(kept[0] + "/kept")), QByteArray("kept"));
        }
        const bool isNew = provider == newState[0];
        QVERIFY2(isNew || !done, qPrintable(QStringLiteral("undone by a kill after change %1").arg(save.step)));
        done = isNew;
        read << (isNew ? "new" : "old");
        QCOMPARE(bytesOf(outside), pointedAt);

        SettingsController c;
        editDraft(c, isNew ? oldState : newState);
        QVERIFY2(c.save(), qPrintable(c.saveError()));
        QCOMPARE(freshlyRead(), isNew ? oldState : newState);
        // The keys kept aside are those keys.dat does not hold: none of them now.
        QCOMPARE(cutFiles(), QStringList());
    }
    QVERIFY(done);
    QVERIFY(read.contains("old"));
    qInfo("killed after each change: %s", qPrintable(read.join(u' ')));
}

void SettingsSaveTest::cutBeforeEveryFileOperationLosesNoKey_data()
{
    QTest::addColumn<QString>("change");
    for (const char* change : {"nothing", "keys.dat emptied", "keys.dat {}", "keys.dat garbage", "keys.dat cut in half",
                               "a line the save left edited", "a line the save changed edited"})
        QTest::newRow(change) << QString(change);
}

// A save killed (SIGKILL) right before each file operation it makes in
// turn, then keys.dat damaged in place or a line of the settings file edited
// by hand, and the program started three times (startThreeTimes): no key
// that any file held whole is lost, and the keys loaded are those saved with
// the settings in place.
void SettingsSaveTest::cutBeforeEveryFileOperationLosesNoKey()
{
    QFETCH(QString, change);
    if (runKilledSave(m_home, Kill::BeforeOperation))
        return;
    static QList<KilledSave> saves;
    if (saves.isEmpty())
        saves = killSaveAtEveryStep();
    QVERIFY(!saves.isEmpty());
    QVERIFY2(saves.size() > 30, qPrintable(QStringLiteral("the save made %1 file operations").arg(saves.size())));

    QStringList read;
    for (const KilledSave& save : saves) {
        TempHome home;
        QVERIFY(copyTree(save.home->path(), home.path()));
        QVERIFY(changeAfterTheKill(change));
        QString provider;
        startThreeTimes(QStringLiteral("killed before operation %1").arg(save.step), settingsInPlace(), &provider);
        if (QTest::currentTestFailed())
            return;
        read << (provider == newState[0] ? "new" : "old");
        SettingsController c;
        editDraft(c, newState);
        QVERIFY2(c.save(), qPrintable(c.saveError()));
        QCOMPARE(freshlyRead(), newState);
    }
    qInfo("killed before each of %lld operations: %s", qlonglong(saves.size() - 1), qPrintable(read.join(u' ')));
}

void SettingsSaveTest::earlierVersionsCutSaveSettlesByItsNote_data()
{
    QTest::addColumn<QString>("cutAfter"); // the name whose change the kill came after
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("marks"); // none, or the one it found in keys.dat kept
    QTest::addColumn<bool>("keysBefore");
    QTest::addColumn<QString>("settings"); // old or new: the settings the start reads
    QTest::addColumn<QString>("keys");     // old, new or none: the keys it reads
    QTest::addColumn<QString>("says");     // what the start says it chose, before where the rest is
    QTest::addColumn<QString>("keptAside"); // the file kept aside whole: keys.dat, its earlier self, or none
    QTest::newRow("cut after keys.dat, note as written")
        << "keys.dat" << "as written" << "none" << true << "old" << "old" << "not reached" << "keys.dat";
    QTest::newRow("cut after the settings, note as written")
        << "settings" << "as written" << "none" << true << "new" << "new" << "reached" << "previous";
    QTest::newRow("cut after keys.dat, note damaged")
        << "keys.dat" << "damaged" << "none" << true << "old" << "old" << "undone" << "keys.dat";
    QTest::newRow("cut after the settings, note damaged")
        << "settings" << "damaged" << "none" << true << "new" << "old" << "undone" << "keys.dat";
    QTest::newRow("cut after keys.dat, note says there were no keys")
        << "keys.dat" << "says there were no keys" << "none" << true << "old" << "old" << "not reached" << "keys.dat";
    QTest::newRow("first save cut after keys.dat, note as written")
        << "keys.dat" << "as written" << "none" << false << "old" << "none" << "not reached" << "keys.dat";
    QTest::newRow("first save cut after keys.dat, note damaged")
        << "keys.dat" << "damaged" << "none" << false << "old" << "new" << "kept" << "";
    QTest::newRow("cut after keys.dat, the mark it found kept")
        << "keys.dat" << "as written" << "kept" << true << "old" << "old" << "not reached" << "keys.dat";
    QTest::newRow("cut after the settings, the mark it found kept")
        << "settings" << "as written" << "kept" << true << "new" << "new" << "reached" << "previous";
}

// A save of an earlier version cut short (its key files bear no mark of the
// settings they go with, or the one it found in keys.dat and kept): its
// note decides, as then; where the note cannot tell, the earlier keys go
// back. The file that does not stay is kept aside whole rather than
// removed, and the start says what it did and where the other keys are;
// no start ever removes a key that only one file holds.
void SettingsSaveTest::earlierVersionsCutSaveSettlesByItsNote()
{
    QFETCH(QString, cutAfter);
    QFETCH(QString, note);
    QFETCH(QString, marks);
    QFETCH(bool, keysBefore);
    QFETCH(QString, settings);
    QFETCH(QString, keys);
    QFETCH(QString, says);
    QFETCH(QString, keptAside);
    if (qEnvironmentVariableIsSet(cutVariable)) {
        if (qEnvironmentVariable(cutVariable) == tag()) {
            killedSave(m_home, [&cutAfter] {
                NameChanges::killAfterChangeOf(cutAfter == "keys.dat" ? SecretStore::filePath()
                                                                      : QSettings().fileName());
            });
        }
        return;
    }
    const QStringList before = keysBefore ? oldState : oldState.mid(0, 3) + QStringList{"", ""};
    QVERIFY(store(before));
    if (!keysBefore)
        QVERIFY(QFile::remove(SecretStore::filePath()));
    bool killed = false;
    QVERIFY(runKilledChild(__FILE__, cutVariable, tag(), &killed));
    QVERIFY(killed);
    const QString pending = inData("keys.dat.pending");
    const QString previous = inData("keys.dat.previous");
    QVERIFY(QFileInfo::exists(pending));
    if (marks == "kept") {
        QJsonObject object = QJsonDocument::fromJson(keyFileBytes()).object();
        object.insert("settings", QJsonDocument::fromJson(bytesOf(previous)).object().value("settings"));
        QVERIFY(writeFile(SecretStore::filePath(), QJsonDocument(object).toJson(QJsonDocument::Compact)));
    } else {
        QVERIFY(withoutMark(SecretStore::filePath()));
        if (keysBefore)
            QVERIFY(withoutMark(previous));
        else
            QVERIFY(QFile::remove(previous)); // an earlier version kept no earlier self of no keys.dat
    }
    const QByteArray cutKeys = keyFileBytes();
    const QByteArray earlierKeys = bytesOf(previous);
    if (note == "damaged") {
        QVERIFY(writeFile(pending, "{\"keys\":\"prev"));
    } else if (note == "says there were no keys") {
        QJsonObject object = QJsonDocument::fromJson(bytesOf(pending)).object();
        object.insert("keys", "none");
        QVERIFY(writeFile(pending, QJsonDocument(object).toJson(QJsonDocument::Compact)));
    }

    QStringList expected = (settings == "new" ? newState : before).mid(0, 3);
    expected += keys == "new" ? newState.mid(3) : keys == "old" ? before.mid(3) : QStringList{"", ""};
    QString firstMessage;
    for (int start = 0; start < 3; ++start) {
        SettingsController c;
        QCOMPARE(stateOf(c), expected);
        if (start == 0)
            firstMessage = keyStoreMessage(c);
        else
            QCOMPARE(keyStoreMessage(c), QString());
    }
    const QStringList kept = cutFiles();
    QCOMPARE(kept.size(), keptAside.isEmpty() ? 0 : 1);
    if (!keptAside.isEmpty())
        QCOMPARE(bytesOf(inData(kept[0])), keptAside == "keys.dat" ? cutKeys : earlierKeys);
    const QHash<QString, QString> said{
        {"reached", QStringLiteral("Последното записване на настройките е прекъснато, след като е записало доставчика "
                                   "и моделите: заредени са API ключовете от него.")},
        {"not reached", QStringLiteral("Последното записване на настройките е прекъснато, преди да запише доставчика и "
                                       "моделите: заредени са настройките и API ключовете отпреди него.")},
        {"undone", QStringLiteral("Последното записване на настройките е прекъснато и не може да се установи докъде "
                                  "е стигнало. Върнати са API ключовете отпреди него. Проверете доставчика, моделите "
                                  "и ключовете и запишете настройките отново.")},
        {"kept", QStringLiteral("Последното записване на настройките е прекъснато и не може да се установи докъде е "
                                "стигнало. Заредени са API ключовете, които то е оставило. Проверете доставчика, "
                                "моделите и ключовете и запишете настройките отново.")},
    };
    QString expectedMessage = said.value(says);
    if (!kept.isEmpty()) {
        expectedMessage += QStringLiteral(" Другите API ключове, които то е оставило, са запазени непроменени като "
                                          "„%1“ в папката „%2“. За да заредите тях вместо сегашните, затворете "
                                          "програмата, преименувайте „keys.dat“ на друго име и „%1“ на „keys.dat“.")
                               .arg(kept[0], QDir::toNativeSeparators(dataFolder()));
    }
    QCOMPARE(firstMessage, expectedMessage);
    QCOMPARE(besideKeys(), kept);
}

void SettingsSaveTest::cutSaveOfOneMarkKeepsBoth_data()
{
    QTest::addColumn<QString>("cutAfter"); // the name whose change the kill came after
    QTest::newRow("cut before the settings") << "keys.dat";
    QTest::newRow("cut after the settings") << "settings";
}

// The provider changed by hand after a save, then a save back to the saved
// settings with new keys, cut short and its note lost: keys.dat and its
// earlier self bear the same mark, so nothing tells which went with the
// settings. The keys saved with the settings in place are loaded where the
// settings tell (the hand-edited provider is the earlier keys'), and the
// other keys are kept aside and named, never removed.
void SettingsSaveTest::cutSaveOfOneMarkKeepsBoth()
{
    QFETCH(QString, cutAfter);
    if (qEnvironmentVariableIsSet(cutVariable)) {
        if (qEnvironmentVariable(cutVariable) == tag()) {
            killedSave(m_home, [&cutAfter] {
                NameChanges::killAfterChangeOf(cutAfter == "keys.dat" ? SecretStore::filePath()
                                                                      : QSettings().fileName());
            });
        }
        return;
    }
    // newState's settings with oldState's keys, then the provider edited by hand.
    const QStringList handEdited = newState.mid(0, 3) + oldState.mid(3);
    QVERIFY(store(handEdited));
    QSettings().setValue("ai/provider", oldState[0]);
    bool killed = false;
    QVERIFY(runKilledChild(__FILE__, cutVariable, tag(), &killed));
    QVERIFY(killed);
    QCOMPARE(SettingsMark::in(keyFileBytes()), SettingsMark::in(bytesOf(inData("keys.dat.previous"))));
    QVERIFY(QFile::remove(inData("keys.dat.pending")));

    const bool reached = cutAfter == "settings";
    QStringList expected = reached ? newState : QStringList{oldState[0]} + handEdited.mid(1);
    QString firstMessage;
    for (int start = 0; start < 3; ++start) {
        SettingsController c;
        QCOMPARE(stateOf(c), expected);
        if (start == 0)
            firstMessage = keyStoreMessage(c);
    }
    const QStringList kept = cutFiles();
    QCOMPARE(kept.size(), 1);
    QVERIFY(keysIn(inData(kept[0])).contains("claude|" + (reached ? oldState[3] : newState[3])));
    QVERIFY2(firstMessage.contains(u'„' + kept[0] + u'“'), qPrintable(firstMessage));
    QCOMPARE(besideKeys(), kept);
}

// Files of keys kept aside as earlier versions left them, one per cut save,
// before keys.dat changed: a start keeps one of each set of keys keys.dat
// does not hold (the newest), removes the rest, and does not weigh them
// again until keys.dat changes.
void SettingsSaveTest::keptKeysDoNotPileUp()
{
    QVERIFY(store(oldState));
    const QByteArray old = keyFileBytes();
    QVERIFY(store(newState));
    const QByteArray current = keyFileBytes();
    const QStringList names{"keys.dat.cut-20250301-091530", "keys.dat.cut-20250301-091530-2",
                            "keys.dat.cut-20250302-100000", "keys.dat.cut-20250303-100000"};
    for (const QString& name : names.mid(0, 3))
        QVERIFY(writeFile(inData(name), old));
    QVERIFY(writeFile(inData(names[3]), current));
    const QDateTime before = QFileInfo(SecretStore::filePath()).lastModified().addSecs(-60);
    for (const QString& name : names) {
        QFile file(inData(name));
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(before, QFileDevice::FileModificationTime));
    }

    QCOMPARE(freshlyRead(), newState);
    QCOMPARE(cutFiles(), QStringList{names[2]});
    QCOMPARE(bytesOf(inData(names[2])), old);
    const QDateTime weighed = QFileInfo(inData(names[2])).lastModified();
    QVERIFY(weighed > before);
    QCOMPARE(freshlyRead(), newState);
    QCOMPARE(QFileInfo(inData(names[2])).lastModified(), weighed);
    // Once keys.dat holds its keys again, it goes too.
    QVERIFY(store(oldState));
    QCOMPARE(cutFiles(), QStringList());
}

void SettingsSaveTest::keyFilesThatCannotBeReadNowWait_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("keys.dat") << "keys.dat";
    QTest::newRow("keys.dat.previous") << "keys.dat.previous";
}

// A save cut short whose key files cannot be read now (too many open files):
// the start reads no key and says so, changes nothing, and a save waits and
// says why; once they read again, the next start settles it.
void SettingsSaveTest::keyFilesThatCannotBeReadNowWait()
{
    QFETCH(QString, name);
    if (qEnvironmentVariableIsSet(cutVariable)) {
        if (qEnvironmentVariable(cutVariable) == tag())
            killedSave(m_home, [] { NameChanges::killAfterChangeOf(SecretStore::filePath()); });
        return;
    }
    QVERIFY(store(oldState));
    bool killed = false;
    QVERIFY(runKilledChild(__FILE__, cutVariable, tag(), &killed));
    QVERIFY(killed);
    const QStringList listing = FileTree::listing(dataFolder());
    const QString reason = QStringLiteral("програмата има твърде много отворени файлове");

    FailingOpens::start({name.toUtf8()});
    {
        SettingsController c;
        QCOMPARE(c.keys().value("claude").toString(), QString());
        QCOMPARE(c.keys().value("openai").toString(), QString());
        QCOMPARE(keyStoreMessage(c),
                 QStringLiteral("API ключовете не могат да се прочетат сега: файлът с тях не може да се отвори (%1). "
                                "Оставен е непроменен; стартирайте програмата отново.")
                     .arg(reason));
        c.setKey("brave", "sk-brave");
        QVERIFY(!c.save());
        QCOMPARE(c.saveError(),
                 QStringLiteral("Ключовете не могат да се запишат: файлът с ключовете не може да се прочете (%1).")
                     .arg(reason));
    }
    FailingOpens::stop();
    QCOMPARE(FileTree::listing(dataFolder()), listing);
    QCOMPARE(freshlyRead(), oldState);
    // The cut save's keys, which never reached the settings, are kept aside.
    const QStringList kept = cutFiles();
    QCOMPARE(besideKeys(), kept);
    QCOMPARE(kept.size(), 1);
    QVERIFY(keysIn(inData(kept[0])).contains("claude|" + newState[3]));
}

void SettingsSaveTest::folderAtTheEarlierKeysNameGivesWay_data()
{
    QTest::addColumn<bool>("holdsAFile");
    QTest::newRow("an empty folder") << false;
    QTest::newRow("a folder with a file") << true;
}

// A folder at keys.dat.previous, with no save under way, would stop every
// save: a start takes it out of the way (one with anything in it is kept
// aside whole) and the keys read and save as ever.
void SettingsSaveTest::folderAtTheEarlierKeysNameGivesWay()
{
    QFETCH(bool, holdsAFile);
    QVERIFY(store(oldState));
    const QString previous = inData("keys.dat.previous");
    QVERIFY(QDir().mkdir(previous));
    if (holdsAFile)
        QVERIFY(writeFile(previous + "/kept", "kept"));

    QCOMPARE(freshlyRead(), oldState);
    QStringList left = besideKeys();
    if (holdsAFile) {
        QCOMPARE(left.size(), 1);
        QVERIFY2(left[0].startsWith("keys.dat.previous.damaged-"), qPrintable(left[0]));
        QCOMPARE(bytesOf(inData(left[0] + "/kept")), QByteArray("kept"));
    } else {
        QCOMPARE(left, QStringList());
    }
    QVERIFY(store(newState));
    QCOMPARE(freshlyRead(), newState);
    QCOMPARE(besideKeys(), left);
}

// Saves one after another in a child killed (SIGKILL) at a random moment:
// every start after it reads one whole save of the three, and loses no key
// any file held; what it keeps aside holds keys keys.dat does not and is
// named when it is made, and a second start reads the same and says nothing.
void SettingsSaveTest::killedAtRandomMomentsReadsOneSave()
{
    const QStringList third{"Kimi", "o3", "claude-haiku-5-5", "sk-third-claude", "sk-third-openai"};
    const QList<QStringList> cycle{oldState, newState, third};
    if (qEnvironmentVariableIsSet("VELMORA_SAVE_LOOP")) {
        takeParentsHome(m_home);
        int i = 0;
        fputs("go\n", stdout);
        fflush(stdout);
        for (;;) {
            SettingsController c;
            editDraft(c, cycle[++i % 3]);
            if (!c.save()) {
                fprintf(stdout, "FAILED %s\n", qPrintable(c.saveError()));
                fflush(stdout);
            }
        }
    }
    const int rounds = qEnvironmentVariableIntValue("VELMORA_SAVE_KILLS") ? qEnvironmentVariableIntValue("VELMORA_SAVE_KILLS") : 50;
    // A seed of its own each run, said, and taken back from the variable.
    const quint32 seed = qEnvironmentVariableIsSet("VELMORA_SAVE_KILL_SEED")
        ? quint32(qEnvironmentVariableIntValue("VELMORA_SAVE_KILL_SEED"))
        : QRandomGenerator::system()->generate() & 0x7fffffff;
    qInfo("VELMORA_SAVE_KILL_SEED=%u", seed);
    QRandomGenerator random(seed);
    QStringList seen;
    QVERIFY(store(oldState));
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QVERIFY(ChildTest::start(process, __FILE__, "VELMORA_SAVE_LOOP", "1"));
        QVERIFY(process.waitForReadyRead(20000));
        QThread::usleep(random.bounded(40000));
        process.kill();
        QVERIFY(process.waitForFinished(20000));
        const QByteArray out = process.readAll();
        QVERIFY2(!out.contains("FAILED"), out.constData());
        const QSet<QString> before = keysAnywhere();
        QStringList states;
        for (int start = 0; start < 2; ++start) {
            const QStringList cutBefore = cutFiles();
            SettingsController c;
            const QStringList state = stateOf(c);
            const QString at = QString::number(round) + ": ";
            QVERIFY2(cycle.contains(state), qPrintable(at + state.join(", ")));
            QVERIFY2(keysAnywhere().contains(before), qPrintable(at + "a key lost"));
            for (const QString& name : besideKeys())
                QVERIFY2(name.startsWith("keys.dat.cut-"), qPrintable(at + name));
            const QSet<QString> inKeys = keysIn(SecretStore::filePath());
            for (const QString& name : cutFiles()) {
                QVERIFY2(!inKeys.contains(keysIn(inData(name))), qPrintable(at + name + " holds nothing new"));
                if (!cutBefore.contains(name))
                    QVERIFY2(start == 0 && keyStoreMessage(c).contains(name), qPrintable(at + keyStoreMessage(c)));
            }
            if (cutFiles() == cutBefore)
                QVERIFY2(keyStoreMessage(c).isEmpty(), qPrintable(at + keyStoreMessage(c)));
            states << state.join(u'|');
        }
        QCOMPARE(states[0], states[1]);
        seen << QString::number(cycle.indexOf(states[0].split(u'|')));
    }
    // Keys kept aside are kept once: at most those of the two saves keys.dat does not hold.
    QVERIFY2(cutFiles().size() <= 2, qPrintable(cutFiles().join(", ")));
    qInfo("%s", qPrintable(seen.join(u' ')));
}

QTEST_GUILESS_MAIN(SettingsSaveTest)

#include "tst_settingssave.moc"
