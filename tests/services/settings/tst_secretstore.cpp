#include "services/settings/Keychain.h"
#include "services/settings/SecretStore.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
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
    void unreadableFileReadsEmpty_data();
    void unreadableFileReadsEmpty();
    void writeNeverReplacesUndecodableFile_data();
    void writeNeverReplacesUndecodableFile();
    void fileIsOwnerOnly();
    void failedSaveReportsFalse();

    void migrationMovesKeys();
    void migrationKeepsStoredKeyAndDeletesItem();
    void migrationLeavesItemWhenWriteFails();
    void migrationRunsOnce();
    void migrationOnThisPlatformSetsFlag();
    void migrationSkippedInTestMode();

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

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "tst_secretstore.moc"
