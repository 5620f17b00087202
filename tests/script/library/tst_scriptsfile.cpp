#include "script/library/LibraryFixtures.h"
#include "script/library/ScriptLibrary.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using Script::ScriptLibrary;

namespace {

using LibraryFixtures::readFile;
using LibraryFixtures::writeFile;

const QString awkward = QStringLiteral("МЕТОД „Кавички \"прави\" и \\ наклонена“\n\tЛОГ 1\r\n\x01\x1f край 😀 \u2028 ж\n");

// A file with one script whose text and one earlier version are `awkward`.
QString writeAwkwardFile(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    ScriptLibrary library(path);
    library.setVersionInterval(0);
    const QString id = library.create();
    library.setText(id, awkward);
    library.setText(id, awkward + QStringLiteral("ЛОГ 2\n"));
    return id;
}

} // namespace

// scripts.json as bytes: what is written reads back the same, Qt's own JSON
// parser agrees with it, and a file that is not whole is never taken.
class ScriptsFileTest : public QObject
{
    Q_OBJECT

private slots:
    void awkwardTextsRoundTrip();
    void untouchedVersionsAreWrittenBackAsRead();
    void everyCutShortFileIsDamaged();
    void readsWhatQtReads_data();
    void readsWhatQtReads();
};

void ScriptsFileTest::awkwardTextsRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    const QString id = writeAwkwardFile(dir);

    const QJsonObject script = QJsonDocument::fromJson(readFile(path)).object().value("scripts").toArray().at(0).toObject();
    QCOMPARE(script.value("text").toString(), awkward + QStringLiteral("ЛОГ 2\n"));
    QCOMPARE(script.value("versions").toArray().at(0).toObject().value("text").toString(), awkward);

    ScriptLibrary reloaded(path);
    QVERIFY(reloaded.load());
    QCOMPARE(reloaded.text(id), awkward + QStringLiteral("ЛОГ 2\n"));
    QCOMPARE(reloaded.versions(id).at(0).text, awkward);
    QCOMPARE(reloaded.versions(id).at(1).text, QStringLiteral("МЕТОД „Нов метод“\n"));
}

void ScriptsFileTest::untouchedVersionsAreWrittenBackAsRead()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    QStringList ids;
    {
        ScriptLibrary library(path);
        library.setVersionInterval(0);
        for (int script = 0; script < 3; ++script) {
            ids.append(library.create());
            for (int version = 1; version <= 4; ++version)
                library.setText(ids.last(), awkward + QStringLiteral("ЛОГ %1\n").arg(version));
        }
    }
    const QByteArray written = readFile(path);
    ScriptLibrary library(path);
    library.setVersionInterval(0);
    QVERIFY(library.load());
    QCOMPARE(library.info(ids.at(1)).versions, 4);
    QVERIFY(library.save());
    QCOMPARE(readFile(path), written);

    // Changing one script leaves the others' versions as they were read.
    library.setText(ids.at(1), QStringLiteral("МЕТОД „Друго“\n"));
    ScriptLibrary reloaded(path);
    QVERIFY(reloaded.load());
    QCOMPARE(reloaded.versions(ids.at(1)).size(), 5);
    QCOMPARE(reloaded.versions(ids.at(1)).first().text, awkward + QStringLiteral("ЛОГ 4\n"));
    for (const QString& id : {ids.at(0), ids.at(2)}) {
        QCOMPARE(reloaded.versions(id).size(), 4);
        QCOMPARE(reloaded.versions(id).at(2).text, awkward + QStringLiteral("ЛОГ 1\n"));
        QCOMPARE(reloaded.versions(id).first().saved, library.versions(id).first().saved);
    }
}

void ScriptsFileTest::everyCutShortFileIsDamaged()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    writeAwkwardFile(dir);
    const QByteArray whole = readFile(path);
    // The last byte is the final line break; without it the file is whole.
    for (qsizetype cut = 0; cut < whole.size() - 1; cut += 7) {
        QVERIFY(writeFile(path, whole.left(cut)));
        ScriptLibrary library(path);
        QVERIFY2(!library.load(), qPrintable(QStringLiteral("accepted a file cut at %1").arg(cut)));
        QVERIFY(library.entries().isEmpty());
        QVERIFY(!QFile::exists(path));
    }
}

void ScriptsFileTest::readsWhatQtReads_data()
{
    QTest::addColumn<QByteArray>("json");
    const QByteArray script = R"({"id": "a", "text": "МЕТОД „A“\n", "versions": []})";
    QTest::newRow("plain") << QByteArray(R"({"format": 1, "scripts": [)" + script + "]}");
    QTest::newRow("keys in another order, unknown values")
        << QByteArray(R"({"scripts": [{"x": {"y": [1, -2.5e3, true, null, {"z": "\"}"}]}, "text": "т", "id": "b"}], )"
                      R"("other": [[], {}], "format": 1.0})");
    QTest::newRow("escapes") << QByteArray(R"({"format": 1e0, "scripts": [{"id": "\u0436\/\\", "text": "\ud83d\ude00\t"}]})");
    QTest::newRow("not an object among scripts") << QByteArray(R"({"format": 1, "scripts": [5, "x", )" + script + "]}");
    QTest::newRow("scripts not a list") << QByteArray(R"({"format": 1, "scripts": {"id": "a"}})");
    QTest::newRow("format a text") << QByteArray(R"({"format": "1", "scripts": []})");
    QTest::newRow("format 3") << QByteArray(R"({"format": 3, "scripts": [)" + script + "]}");
    QTest::newRow("trailing comma in a list") << QByteArray(R"({"format": 1, "scripts": [)" + script + ",]}");
    QTest::newRow("trailing comma in an object") << QByteArray(R"({"format": 1, "scripts": [],})");
    QTest::newRow("missing comma") << QByteArray(R"({"format": 1 "scripts": []})");
    QTest::newRow("text after the end") << QByteArray(R"({"format": 1, "scripts": []} x)");
    QTest::newRow("leading zero") << QByteArray(R"({"format": 01, "scripts": []})");
    for (const int depth : {300, 2000}) {
        QTest::addRow("nested %d deep", depth)
            << QByteArray(R"({"format": 1, "x": )" + QByteArray(depth, '[') + QByteArray(depth, ']') + R"(, "scripts": []})");
    }
}

void ScriptsFileTest::readsWhatQtReads()
{
    QFETCH(QByteArray, json);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scripts.json"));
    QVERIFY(writeFile(path, json));
    ScriptLibrary library(path);
    const bool ours = library.load();

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const bool qt = error.error == QJsonParseError::NoError && document.isObject()
                    && document.object().value("format").isDouble()
                    && qint64(document.object().value("format").toDouble()) == 1;
    QCOMPARE(ours, qt);
    if (!qt)
        return;
    QStringList expected;
    for (const QJsonValue& item : document.object().value("scripts").toArray()) {
        const QString id = item.toObject().value("id").toString();
        if (!id.isEmpty()) {
            expected.append(id);
            QCOMPARE(library.text(id), item.toObject().value("text").toString());
        }
    }
    QStringList ids;
    for (const ScriptLibrary::Entry& entry : library.entries())
        ids.append(entry.id);
    QCOMPARE(ids, expected);
}

QTEST_GUILESS_MAIN(ScriptsFileTest)
#include "tst_scriptsfile.moc"
