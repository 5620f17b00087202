#include "app/sessions/Attachments.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// Chosen files as attachments, and the file maps the interface shows.
class AttachmentsTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyExistingFilesAreKept();
    void fileMapsDescribeEachFile();
    void allAttachmentsKeepRepeats();
};

namespace {

QString makeFile(const QTemporaryDir& dir, const QString& name, qint64 size)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QByteArray(size, 'x'));
    return path;
}

} // namespace

void AttachmentsTest::onlyExistingFilesAreKept()
{
    QTemporaryDir dir;
    const QString plain = makeFile(dir, "бележки.txt", 10);
    const QString viaUrl = makeFile(dir, "a b.pdf", 20);
    const QList<Sessions::Attachment> files = Attachments::fromUrls(
        {QUrl::fromLocalFile(dir.path()), dir.filePath("няма.pdf"), plain, QUrl::fromLocalFile(viaUrl),
         QUrl::fromLocalFile(viaUrl).toString(), QUrl("https://example.org/a.pdf"), QString()});
    QCOMPARE(files.size(), 3);
    QCOMPARE(files[0].name, QStringLiteral("бележки.txt"));
    QCOMPARE(files[0].path, plain);
    QCOMPARE(files[0].size, 10);
    QCOMPARE(files[1].name, QStringLiteral("a b.pdf"));
    QCOMPARE(files[2].path, viaUrl);
}

void AttachmentsTest::fileMapsDescribeEachFile()
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "данни.csv", 1536);
    QList<Sessions::Attachment> files = Attachments::fromUrls({path});
    files.append({"изтрит.pdf", dir.filePath("изтрит.pdf"), 3 * 1024 * 1024});
    const QVariantList maps = Attachments::describe(files);
    QCOMPARE(maps.size(), 2);
    const QVariantMap first = maps[0].toMap();
    QCOMPARE(first.keys(), (QStringList{"exists", "name", "path", "sizeText", "url"}));
    QCOMPARE(first["name"].toString(), QStringLiteral("данни.csv"));
    QCOMPARE(first["url"].toString(), QUrl::fromLocalFile(path).toString());
    QVERIFY(first["exists"].toBool());
    const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    QCOMPARE(first["sizeText"].toString(), bulgarian.formattedDataSize(1536, 1, QLocale::DataSizeTraditionalFormat));
    QVERIFY(first["sizeText"].toString().startsWith(QStringLiteral("1,5")));
    const QVariantMap second = maps[1].toMap();
    QVERIFY(!second["exists"].toBool());
    QVERIFY(second["sizeText"].toString().startsWith(QStringLiteral("3,0")));
}

void AttachmentsTest::allAttachmentsKeepRepeats()
{
    Sessions::Session s;
    const Sessions::Attachment file{"a.pdf", "/tmp/a.pdf", 1};
    s.goalFiles = {file};
    Sessions::ChatEntry message;
    message.files = {file, {"b.pdf", "/tmp/b.pdf", 2}};
    s.extra = {Sessions::ChatEntry(), message};
    const QList<Sessions::Attachment> all = Attachments::allOf(s);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].path, all[1].path);
    QCOMPARE(all[2].name, QStringLiteral("b.pdf"));
}

QTEST_APPLESS_MAIN(AttachmentsTest)
#include "tst_attachments.moc"
