#include "services/settings/Keychain.h"
#include "services/settings/MachineId.h"
#include "services/settings/SecretStore.h"
#include "services/settings/SettingsMark.h"
#include "support/FailingOpens.h"
#include "support/FullDisk.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {

constexpr QFileDevice::Permissions othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                               | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                               | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A keychain held in memory, recording what the move did to it.
class FakeKeychain : public Keychain
{
public:
    QHash<QString, QByteArray> items; // account -> data, all of service "Velmora"
    QStringList removed;
    QString lastService;

    bool contains(const QString& service, const QString& account) override
    {
        lastService = service;
        return items.contains(account);
    }
    bool readData(const QString&, const QString& account, QByteArray* data) override
    {
        if (!items.contains(account))
            return false;
        *data = items.value(account);
        return true;
    }
    bool remove(const QString&, const QString& account) override
    {
        removed << account;
        return items.remove(account) > 0;
    }
};

QJsonObject fileObject()
{
    QFile file(SecretStore::filePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeRaw(const QByteArray& bytes)
{
    QFile file(SecretStore::filePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// As writeRaw, into a new file: a truncated one is flushed to the disk at once.
void replaceRaw(const QByteArray& bytes)
{
    QFile::remove(SecretStore::filePath());
    writeRaw(bytes);
}

// keys.dat with a key for each name, and each key.
QByteArray sixKeys(QHash<QString, QString>* values)
{
    for (const QString name : {"claude", "openai", "deepseek", "kimi", "openalex", "brave"}) {
        values->insert(name, "sk-" + name + "-" + QString(name.size() * 3, u'x'));
        if (!SecretStore::write(name, values->value(name)))
            return {};
    }
    QFile file(SecretStore::filePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray recordOf(const QString& name)
{
    return QByteArray::fromBase64(fileObject().value(name).toString().toLatin1());
}

void storeRecord(const QString& name, const QByteArray& record)
{
    QJsonObject object = fileObject();
    object.insert(name, QString::fromLatin1(record.toBase64()));
    writeRaw(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class SecretStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTrip_data();
    void roundTrip();
    void emptyValueRemovesAndCreatesEmptyObject();
    void sameValueGivesFreshRecords();
    void keystreamUsesCountedBlocks();
    void changedByteReadsEmpty_data();
    void changedByteReadsEmpty();
    void bareRecordWithValidTagReadsEmpty();
    void otherMachineReadsNothing();
    void unreadableMachineIdSealsNothing();
    void unreadableFileReadsEmpty_data();
    void unreadableFileReadsEmpty();
    void writeNeverReplacesUndecodableFile_data();
    void writeNeverReplacesUndecodableFile();
    void damagedFileKeepsEveryWholeRecord_data();
    void damagedFileKeepsEveryWholeRecord();
    void damagedFileNeverGivesAnotherKey();
    void fileIsOwnerOnly();
    void failedSaveReportsFalse();

    void migrationMovesKeys();
    void migrationKeepsStoredKeyAndDeletesItem();
    void migrationLeavesItemWhenWriteFails();
    void migrationRunsOnce();
    void migrationOnThisPlatformSetsFlag();
    void migrationSkippedInTestMode();
    void migrationMarkLeavesTheSettingsWhole();

private:
    std::unique_ptr<TempHome> m_home;
};

void SecretStoreTest::initTestCase()
{
    QCoreApplication::setOrganizationName("QX");
    QCoreApplication::setApplicationName("Velmora");
}

void SecretStoreTest::init()
{
    m_home = std::make_unique<TempHome>();
    SecretStore::setMachineId("machine-A");
}

void SecretStoreTest::cleanup()
{
    FailingOpens::stop();
    MachineId::setSources(MachineId::systemSources());
    SecretStore::setMachineId({});
    m_home.reset();
}

void SecretStoreTest::roundTrip_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("ascii") << "sk-ant-abc123";
    QTest::newRow("non-ascii") << QString::fromUtf8("ключ-ü-€");
    QTest::newRow("longer than a block") << QString(70, QChar('k'));
    QTest::newRow("one byte") << "x";
}

void SecretStoreTest::roundTrip()
{
    QFETCH(QString, value);
    QVERIFY(SecretStore::write("claude", value));
    QVERIFY(SecretStore::write("openai", "other"));
    QCOMPARE(SecretStore::read("claude"), value);
    QCOMPARE(SecretStore::read("openai"), QString("other"));
    QCOMPARE(recordOf("claude").size(), value.toUtf8().size() + 32);
    // The key never lies in the file as plain text.
    QFile file(SecretStore::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    if (value.size() > 4)
        QVERIFY(!file.readAll().contains(value.toUtf8()));
}

void SecretStoreTest::emptyValueRemovesAndCreatesEmptyObject()
{
    QVERIFY(!QFile::exists(SecretStore::filePath()));
    QVERIFY(SecretStore::write("brave", ""));
    QFile file(SecretStore::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("{}"));
    file.close();

    QVERIFY(SecretStore::write("brave", "b"));
    QVERIFY(SecretStore::write("kimi", "k"));
    QVERIFY(SecretStore::write("brave", ""));
    QVERIFY(!fileObject().contains("brave"));
    QCOMPARE(SecretStore::read("brave"), QString());
    QCOMPARE(SecretStore::read("kimi"), QString("k"));
}

void SecretStoreTest::sameValueGivesFreshRecords()
{
    QVERIFY(SecretStore::write("claude", "same"));
    const QByteArray first = recordOf("claude");
    QVERIFY(SecretStore::write("claude", "same"));
    const QByteArray second = recordOf("claude");
    QVERIFY(first != second);
    QVERIFY(first.left(16) != second.left(16));
    QCOMPARE(SecretStore::read("claude"), QString("same"));
}

void SecretStoreTest::keystreamUsesCountedBlocks()
{
    const QByteArray key(32, '\x07');
    const QByteArray nonce(16, '\x01');
    const QByteArray zeros(40, '\0');
    const QByteArray stream = SecretStore::crypt(key, nonce, zeros);
    const QByteArray block0 = QMessageAuthenticationCode::hash(
        nonce + QByteArray("\0\0\0\0", 4), key, QCryptographicHash::Sha256);
    const QByteArray block1 = QMessageAuthenticationCode::hash(
        nonce + QByteArray("\0\0\0\1", 4), key, QCryptographicHash::Sha256);
    QCOMPARE(stream, block0 + block1.left(8));
    QCOMPARE(SecretStore::crypt(key, nonce, stream), zeros);
    QVERIFY(SecretStore::crypt(key, nonce, {}).isEmpty());
}

void SecretStoreTest::changedByteReadsEmpty_data()
{
    QTest::addColumn<int>("offset"); // negative: from the end
    QTest::newRow("nonce") << 3;
    QTest::newRow("ciphertext") << 20;
    QTest::newRow("tag") << -1;
}

void SecretStoreTest::changedByteReadsEmpty()
{
    QFETCH(int, offset);
    QVERIFY(SecretStore::write("openalex", "secret-value"));
    QByteArray record = recordOf("openalex");
    const int at = offset < 0 ? record.size() + offset : offset;
    record[at] = static_cast<char>(record[at] ^ 0x01);
    storeRecord("openalex", record);
    QCOMPARE(SecretStore::read("openalex"), QString());
}

void SecretStoreTest::bareRecordWithValidTagReadsEmpty()
{
    const QByteArray nonce(16, '\x05');
    const QByteArray tag = QMessageAuthenticationCode::hash(nonce, SecretStore::storeKey(),
                                                            QCryptographicHash::Sha256)
                               .left(16);
    storeRecord("claude", nonce + tag);
    QCOMPARE(SecretStore::read("claude"), QString());
    storeRecord("claude", (nonce + tag).left(31));
    QCOMPARE(SecretStore::read("claude"), QString());
}

void SecretStoreTest::otherMachineReadsNothing()
{
    QVERIFY(SecretStore::write("claude", "bound-to-A"));
    SecretStore::setMachineId("machine-B");
    QCOMPARE(SecretStore::read("claude"), QString());
    SecretStore::setMachineId("machine-A");
    QCOMPARE(SecretStore::read("claude"), QString("bound-to-A"));
}

// A machine id that cannot be read now (too many files open) is no key:
// nothing is sealed or opened, no record is judged damaged, and the
// keychain's keys wait for a start that can move them.
void SecretStoreTest::unreadableMachineIdSealsNothing()
{
    const QString id = m_home->filePath("dbus/machine-id");
    QVERIFY(QDir().mkpath(QFileInfo(id).absolutePath()));
    QFile idFile(id);
    QVERIFY(idFile.open(QIODevice::WriteOnly) && idFile.write("0123456789abcdef0123456789abcdef\n") == 33);
    idFile.close();
    MachineId::setSources({{id}, m_home->filePath("etc/machine-id")});
    SecretStore::setMachineId({});
    QVERIFY(SecretStore::write("claude", "sk-claude"));
    QFile file(SecretStore::filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    file.close();

    FailingOpens::start({"machine-id"});
    const QString read = SecretStore::read("claude");
    const bool written = SecretStore::write("openai", "sk-openai");
    const SecretStore::Damage damage = SecretStore::keepDamaged({"claude", "openai"});
    QMap<QString, QString> keys;
    const SecretStore::Unreadable unreadable = SecretStore::readAll(SecretStore::filePath(), {"claude"}, &keys);
    FakeKeychain keychain;
    keychain.items = {{"kimi", "sk-kimi"}};
    SecretStore::migrateFromKeychain({"kimi"}, keychain);
    FailingOpens::stop();

    QCOMPARE(read, QString());
    QVERIFY(!written);
    QCOMPARE(damage.kind, SecretStore::Damage::None);
    QCOMPARE(unreadable.cause, SecretStore::Unreadable::MachineId);
    QCOMPARE(unreadable.reason, QString("програмата има твърде много отворени файлове"));
    QCOMPARE(keys.value("claude"), QString());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), stored);
    QCOMPARE(QFileInfo(file).dir().entryList({"keys.dat?*"}, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(keychain.removed.isEmpty());
    QVERIFY(!QSettings().contains("secrets/keychainMigrated"));
    QCOMPARE(SecretStore::read("claude"), QString("sk-claude"));
}

void SecretStoreTest::unreadableFileReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("array") << QByteArray(R"(["claude"])");
    QTest::newRow("not json") << QByteArray("{claude:");
    QTest::newRow("not a string") << QByteArray(R"({"claude":42})");
    QTest::newRow("bad base64") << QByteArray(R"({"claude":"%%%%"})");
}

void SecretStoreTest::unreadableFileReadsEmpty()
{
    QFETCH(QByteArray, content);
    writeRaw(content);
    QCOMPARE(SecretStore::read("claude"), QString());
    // The next write starts afresh and keeps the new key.
    QVERIFY(SecretStore::write("openai", "o"));
    QCOMPARE(SecretStore::read("openai"), QString("o"));
}

void SecretStoreTest::writeNeverReplacesUndecodableFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("keptAside");
    QTest::newRow("array") << QByteArray(R"(["claude"])") << true;
    QTest::newRow("not json") << QByteArray("{claude:") << true;
    QTest::newRow("empty file") << QByteArray() << false;
}

void SecretStoreTest::writeNeverReplacesUndecodableFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, keptAside);
    writeRaw(content);
    QVERIFY(SecretStore::write("openai", "o"));
    QCOMPARE(SecretStore::read("openai"), QString("o"));
    const QDir folder = QFileInfo(SecretStore::filePath()).dir();
    const QStringList kept = folder.entryList({"keys.dat.damaged-*"}, QDir::Files);
    QCOMPARE(kept.size(), keptAside ? 1 : 0);
    if (keptAside) {
        QFile copy(folder.filePath(kept[0]));
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), content);
        QCOMPARE(copy.permissions() & othersMay, QFileDevice::Permissions());
        // A second write finds a sound file and keeps nothing more.
        QVERIFY(SecretStore::write("claude", "c"));
        QCOMPARE(folder.entryList({"keys.dat.damaged-*"}, QDir::Files), kept);
    }
}

void SecretStoreTest::damagedFileKeepsEveryWholeRecord_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<bool>("marked");
    for (const bool marked : {false, true}) {
        for (const char* damage : {"0xFF over", "a letter over", "NUL over", "deleted", "0xFF pushed in",
                                   "cut after"}) {
            QTest::addRow("%s%s", damage, marked ? ", with the mark of the settings" : "")
                << QString(damage) << marked;
        }
    }
}

// One damaged byte, at every place of a file of six keys, as the store
// writes it or as a settings save does, with the mark of its settings after
// the records: every record whose text is whole still reads, whatever
// happened to its name or to the quotes, colons, commas and brackets around
// it; a damaged one is reported by name, and no name ever reads another's
// key. Damage to the mark alone costs no key and reports none.
void SecretStoreTest::damagedFileKeepsEveryWholeRecord()
{
    QFETCH(QString, damage);
    QFETCH(bool, marked);
    QHash<QString, QString> values;
    QByteArray sound = sixKeys(&values);
    QVERIFY(!sound.isEmpty());
    const QStringList names = values.keys();
    qsizetype markAt = sound.size();
    if (marked) {
        QString error;
        QVERIFY(SecretStore::compose({}, SettingsMark::of({{"ai/provider", "Kimi"}}), &sound, &error));
        markAt = sound.indexOf(",\"settings\":\"");
        QVERIFY(markAt > 0);
    }
    // Where each name and each record text lie: [begin, end).
    QHash<QString, std::pair<qsizetype, qsizetype>> nameAt;
    QHash<QString, std::pair<qsizetype, qsizetype>> textAt;
    for (const QString& name : names) {
        const qsizetype at = sound.indexOf('"' + name.toLatin1() + "\":\"");
        QVERIFY(at >= 0);
        const qsizetype text = at + name.size() + 4;
        nameAt.insert(name, {at + 1, at + 1 + name.size()});
        textAt.insert(name, {text, sound.indexOf('"', text)});
    }

    for (qsizetype p = 0; p < sound.size(); ++p) {
        QByteArray damaged = sound;
        if (damage == "0xFF over")
            damaged[p] = '\xff';
        else if (damage == "a letter over")
            damaged[p] = sound[p] == 'A' ? 'B' : 'A';
        else if (damage == "NUL over")
            damaged[p] = '\0';
        else if (damage == "deleted")
            damaged.remove(p, 1);
        else if (damage == "0xFF pushed in")
            damaged.insert(p, '\xff');
        else
            damaged.truncate(p + 1);
        replaceRaw(damaged);
        const SecretStore::Damage found = SecretStore::keepDamaged(names);
        // The copy it keeps is the file as it is, and goes before the next damage.
        QCOMPARE(found.keptAs.isEmpty(), found.kind == SecretStore::Damage::None);
        if (!found.keptAs.isEmpty())
            QVERIFY(QFile::remove(found.keptAs));
        if (p >= markAt) {
            const QByteArray where = QStringLiteral("%1 at %2, in the mark").arg(damage).arg(p).toUtf8();
            QVERIFY2(found.kind == SecretStore::Damage::None, where.constData());
        }
        for (const QString& name : names) {
            const qsizetype nameEnd = nameAt.value(name).second;
            const auto [textBegin, textEnd] = textAt.value(name);
            // The record's text is all there: one byte pushed in, or damage
            // anywhere but in the text.
            bool whole = false;
            if (damage == "0xFF pushed in")
                whole = true;
            else if (damage == "cut after")
                whole = p + 1 >= textEnd;
            else
                whole = p < textBegin || p >= textEnd;
            const QString read = SecretStore::read(name);
            const QByteArray where = QStringLiteral("%1 at %2, %3").arg(damage).arg(p).arg(name).toUtf8();
            if (whole) {
                QVERIFY2(read == values.value(name), where.constData());
                QVERIFY2(!found.lost.contains(name), where.constData());
            } else {
                // A letter put over the last of a text can leave its bytes as they were.
                QVERIFY2(read.isEmpty() || read == values.value(name), where.constData());
                // Cut short of all but one letter of its name, nothing tells what was there.
                const bool nameGone = damage == "cut after" && p + 2 < nameEnd;
                if (read.isEmpty() && !nameGone)
                    QVERIFY2(found.lost.contains(name), where.constData());
            }
        }
    }
}

// The records do not carry their names: however two damaged bytes fall, a
// name reads its own key or none, never another's.
void SecretStoreTest::damagedFileNeverGivesAnotherKey()
{
    QHash<QString, QString> values;
    const QByteArray sound = sixKeys(&values);
    QVERIFY(!sound.isEmpty());
    QRandomGenerator random(78);
    for (int round = 0; round < 1500; ++round) {
        QByteArray damaged = sound;
        for (int n = 0; n < 2; ++n) {
            const qsizetype p = random.bounded(int(damaged.size()));
            switch (random.bounded(3)) {
            case 0: damaged[p] = '\xff'; break;
            case 1: damaged[p] = char('a' + random.bounded(26)); break;
            default: damaged.remove(p, 1); break;
            }
        }
        replaceRaw(damaged);
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            const QString read = SecretStore::read(it.key());
            QVERIFY2(read.isEmpty() || read == it.value(), damaged.constData());
        }
    }
}

void SecretStoreTest::fileIsOwnerOnly()
{
    QVERIFY(SecretStore::write("claude", "c"));
    QCOMPARE(QFileInfo(SecretStore::filePath()).permissions() & othersMay,
             QFileDevice::Permissions());

    // A file that others could read is tightened by the next save.
    QVERIFY(QFile::setPermissions(SecretStore::filePath(),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                      | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    QVERIFY(SecretStore::write("openai", "o"));
    QCOMPARE(QFileInfo(SecretStore::filePath()).permissions() & othersMay,
             QFileDevice::Permissions());
    QCOMPARE(SecretStore::read("claude"), QString("c"));
}

void SecretStoreTest::failedSaveReportsFalse()
{
    // A folder in the file's place cannot be replaced by a save.
    QVERIFY(QDir().mkpath(SecretStore::filePath()));
    QVERIFY(!SecretStore::write("claude", "c"));
    QVERIFY(!SecretStore::write("claude", ""));
    QCOMPARE(SecretStore::read("claude"), QString());
}

void SecretStoreTest::migrationMovesKeys()
{
    FakeKeychain keychain;
    keychain.items = {{"claude", "from-keychain"}, {"brave", ""}};
    SecretStore::migrateFromKeychain({"claude", "openai", "brave"}, keychain);
    QCOMPARE(keychain.lastService, QString("Velmora"));
    QCOMPARE(SecretStore::read("claude"), QString("from-keychain"));
    QCOMPARE(keychain.removed, QStringList{"claude"});
    QVERIFY(keychain.items.contains("brave")); // an empty item stays
    QCOMPARE(SecretStore::read("brave"), QString());
    QVERIFY(QSettings().value("secrets/keychainMigrated").toBool());
}

void SecretStoreTest::migrationKeepsStoredKeyAndDeletesItem()
{
    QVERIFY(SecretStore::write("openai", "stored"));
    FakeKeychain keychain;
    keychain.items = {{"openai", "older"}};
    SecretStore::migrateFromKeychain({"openai"}, keychain);
    QCOMPARE(SecretStore::read("openai"), QString("stored"));
    QCOMPARE(keychain.removed, QStringList{"openai"});
}

void SecretStoreTest::migrationLeavesItemWhenWriteFails()
{
    QVERIFY(QDir().mkpath(SecretStore::filePath()));
    FakeKeychain keychain;
    keychain.items = {{"kimi", "k"}};
    SecretStore::migrateFromKeychain({"kimi"}, keychain);
    QVERIFY(keychain.removed.isEmpty());
    QVERIFY(keychain.items.contains("kimi"));
    QVERIFY(QSettings().value("secrets/keychainMigrated").toBool());
}

void SecretStoreTest::migrationRunsOnce()
{
    QSettings().setValue("secrets/keychainMigrated", true);
    FakeKeychain keychain;
    keychain.items = {{"claude", "c"}};
    SecretStore::migrateFromKeychain({"claude"}, keychain);
    QVERIFY(keychain.removed.isEmpty());
    QCOMPARE(SecretStore::read("claude"), QString());
}

void SecretStoreTest::migrationOnThisPlatformSetsFlag()
{
    SecretStore::migrateFromKeychain({"claude", "openai"}, Keychain::system());
    QVERIFY(QSettings().value("secrets/keychainMigrated").toBool());
    QVERIFY(!QFile::exists(SecretStore::filePath()));
}

void SecretStoreTest::migrationSkippedInTestMode()
{
    SecretStore::migrateFromKeychain({"claude"});
    QVERIFY(!QSettings().contains("secrets/keychainMigrated"));
}

// The move's mark in the settings on a disk with room for one small file:
// the settings file stays whole (QSettings' own save leaves it empty there).
void SecretStoreTest::migrationMarkLeavesTheSettingsWhole()
{
    const QString disk = FullDisk::ways.last();
    FULL_DISK_ROW_IN_CHILD(disk);
    const QString folder = QFileInfo(QSettings().fileName()).absolutePath();
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(FullDisk::prepare(disk, folder));
    QSettings().setValue("ai/provider", "Kimi");
    QVERIFY(FullDisk::begin(disk, folder));
    QFile filler(folder + "/.filler");
    QVERIFY(filler.resize(filler.size() - 4096));
    FakeKeychain keychain;
    SecretStore::migrateFromKeychain({"claude"}, keychain);
    FullDisk::makeRoom(folder);
    QCOMPARE(QSettings(QSettings().fileName(), QSettings::IniFormat).value("ai/provider").toString(),
             QString("Kimi"));
}

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
