#include "SettingsTestKit.h"

#include "services/settings/SecretStore.h"
#include "services/settings/SettingsController.h"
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
    void earlierVersionsCutSaveSettlesByItsNote_data();
    void earlierVersionsCutSaveSettlesByItsNote();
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

QString tag()
{
    return QString::fromUtf8(QTest::currentDataTag());
}

// What a save of newState over oldState left on disk when a kill cut it
// short right after its nth change of a name (a rename, a link or an
// unlink), for every n in turn; the last one ran to its end.
struct KilledSave {
    int change = 0;
    bool killed = false;
    std::shared_ptr<QTemporaryDir> home;
};

QList<KilledSave> killSaveAtEveryStep()
{
    QList<KilledSave> saves;
    for (int change = 1; change <= 60; ++change) {
        TempHome home;
        if (!store(oldState))
            return {};
        KilledSave save{change, false, std::make_shared<QTemporaryDir>()};
        const QString child = tag() + u'|' + QString::number(change);
        if (!runKilledChild(__FILE__, killVariable, child, &save.killed) || !copyTree(home.path(), save.home->path()))
            return {};
        saves.append(save);
        if (!save.killed)
            return saves;
    }
    return {};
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

// What a save or a start left beside keys.dat, but for a folder kept aside.
QStringList leftovers()
{
    return QDir(dataFolder())
        .entryList({"keys.dat?*"}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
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
// three times: every start reads the provider, models and keys of one save,
// the old or the new, the same each time; once a kill leaves the save done,
// a later one never undoes it; nothing is left of the save, no key is lost,
// nothing had to be chosen (so nothing is said), and a save works again.
void SettingsSaveTest::cutAtEveryStepEndsWithOneSave()
{
    QFETCH(QString, damage);
    if (qEnvironmentVariableIsSet(killVariable)) {
        const QStringList child = qEnvironmentVariable(killVariable).split(u'|');
        if (child[0] == tag())
            killedSave(m_home, [&child] { NameChanges::killAfter(QDir::homePath(), child[1].toInt()); });
        return;
    }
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
        QVERIFY(damageNote(damage, outside));
        const QByteArray pointedAt = bytesOf(outside);
        QStringList states;
        for (int start = 0; start < 3; ++start) {
            SettingsController c;
            const QStringList state = stateOf(c);
            const QString at = QStringLiteral("killed after change %1, start %2: ").arg(save.change).arg(start + 1);
            QVERIFY2(state == oldState || state == newState, qPrintable(at + state.join(", ")));
            QVERIFY2(keyStoreMessage(c).isEmpty(), qPrintable(at + keyStoreMessage(c)));
            QStringList left = leftovers();
            if (damage == "a folder with a file" && left.size() == 1 && left[0].startsWith("keys.dat.pending.damaged-"))
                QCOMPARE(bytesOf(inData(left.takeFirst() + "/kept")), QByteArray("kept"));
            QVERIFY2(left.isEmpty(), qPrintable(at + left.join(", ")));
            states << state.join(u'|');
        }
        FailingOpens::stop();
        QCOMPARE(states.count(states[0]), 3);
        const bool isNew = states[0] == newState.join(u'|');
        QVERIFY2(isNew || !done, qPrintable(QStringLiteral("undone by a kill after change %1").arg(save.change)));
        done = isNew;
        read << (isNew ? "new" : "old");
        QCOMPARE(bytesOf(outside), pointedAt);

        SettingsController c;
        editDraft(c, isNew ? oldState : newState);
        QVERIFY2(c.save(), qPrintable(c.saveError()));
        QCOMPARE(freshlyRead(), isNew ? oldState : newState);
    }
    QVERIFY(done);
    QVERIFY(read.contains("old"));
    qInfo("killed after each change: %s", qPrintable(read.join(u' ')));
}

void SettingsSaveTest::earlierVersionsCutSaveSettlesByItsNote_data()
{
    QTest::addColumn<QString>("cutAfter"); // the name whose change the kill came after
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("marks"); // none, or the one it found in keys.dat kept
    QTest::addColumn<bool>("keysBefore");
    QTest::addColumn<QString>("settings"); // old or new: the settings the start reads
    QTest::addColumn<QString>("keys");     // old, new or none: the keys it reads
    QTest::addColumn<QString>("says");     // what the start says it chose: nothing, undone or kept
    QTest::addColumn<bool>("keptAside");   // the cut save's keys.dat is kept beside, not removed
    QTest::newRow("cut after keys.dat, note as written")
        << "keys.dat" << "as written" << "none" << true << "old" << "old" << "" << false;
    QTest::newRow("cut after the settings, note as written")
        << "settings" << "as written" << "none" << true << "new" << "new" << "" << false;
    QTest::newRow("cut after keys.dat, note damaged")
        << "keys.dat" << "damaged" << "none" << true << "old" << "old" << "undone" << true;
    QTest::newRow("cut after the settings, note damaged")
        << "settings" << "damaged" << "none" << true << "new" << "old" << "undone" << true;
    QTest::newRow("cut after keys.dat, note says there were no keys")
        << "keys.dat" << "says there were no keys" << "none" << true << "old" << "old" << "" << false;
    QTest::newRow("first save cut after keys.dat, note as written")
        << "keys.dat" << "as written" << "none" << false << "old" << "none" << "" << true;
    QTest::newRow("first save cut after keys.dat, note damaged")
        << "keys.dat" << "damaged" << "none" << false << "old" << "new" << "kept" << false;
    QTest::newRow("cut after keys.dat, the mark it found kept")
        << "keys.dat" << "as written" << "kept" << true << "old" << "old" << "" << false;
    QTest::newRow("cut after the settings, the mark it found kept")
        << "settings" << "as written" << "kept" << true << "new" << "new" << "" << false;
}

// A save of an earlier version cut short (its key files bear no mark of the
// settings they go with, or the one it found in keys.dat and kept): its
// note decides, as then; where the note cannot tell, the earlier keys go
// back, the cut save's keys are kept aside rather than removed, and the
// start says what it did; no start ever removes the one copy of a key.
void SettingsSaveTest::earlierVersionsCutSaveSettlesByItsNote()
{
    QFETCH(QString, cutAfter);
    QFETCH(QString, note);
    QFETCH(QString, marks);
    QFETCH(bool, keysBefore);
    QFETCH(QString, settings);
    QFETCH(QString, keys);
    QFETCH(QString, says);
    QFETCH(bool, keptAside);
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
    const QStringList kept = QDir(dataFolder()).entryList({"keys.dat.cut-*"}, QDir::Files);
    QCOMPARE(kept.size(), keptAside ? 1 : 0);
    if (keptAside)
        QCOMPARE(bytesOf(inData(kept[0])), cutKeys);
    const QHash<QString, QString> said{
        {"", ""},
        {"undone", QStringLiteral("Последното записване на настройките е прекъснато и не може да се установи докъде "
                                  "е стигнало. Върнати са API ключовете отпреди него, а ключовете от прекъснатото "
                                  "записване са запазени непроменени като „%1“. Проверете доставчика, моделите и "
                                  "ключовете и запишете настройките отново.")
                       .arg(kept.value(0))},
        {"kept", QStringLiteral("Последното записване на настройките е прекъснато и не може да се установи докъде е "
                                "стигнало. Заредени са API ключовете, които то е оставило. Проверете доставчика, "
                                "моделите и ключовете и запишете настройките отново.")},
    };
    QCOMPARE(firstMessage, said.value(says));
    QCOMPARE(leftovers(), kept);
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
    QCOMPARE(leftovers(), QStringList());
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
    QStringList left = leftovers();
    if (holdsAFile) {
        QCOMPARE(left.size(), 1);
        QVERIFY2(left[0].startsWith("keys.dat.previous.damaged-"), qPrintable(left[0]));
        QCOMPARE(bytesOf(inData(left[0] + "/kept")), QByteArray("kept"));
    } else {
        QCOMPARE(left, QStringList());
    }
    QVERIFY(store(newState));
    QCOMPARE(freshlyRead(), newState);
    QCOMPARE(leftovers(), left);
}

// Saves one after another in a child killed (SIGKILL) at a random moment:
// every start after it reads one whole save of the three, says nothing and
// leaves nothing of the save behind, the same at a second start.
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
        QStringList states;
        for (int start = 0; start < 2; ++start) {
            SettingsController c;
            const QStringList state = stateOf(c);
            QVERIFY2(cycle.contains(state), qPrintable(QString::number(round) + ": " + state.join(", ")));
            QVERIFY2(keyStoreMessage(c).isEmpty(), qPrintable(keyStoreMessage(c)));
            const QStringList left = QDir(dataFolder()).entryList({"keys.dat?*"}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
            states << state.join(u'|');
        }
        QCOMPARE(states[0], states[1]);
        seen << QString::number(cycle.indexOf(states[0].split(u'|')));
    }
    qInfo("%s", qPrintable(seen.join(u' ')));
}

QTEST_GUILESS_MAIN(SettingsSaveTest)

#include "tst_settingssave.moc"
