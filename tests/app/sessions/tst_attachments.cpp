/*
 * Turns chosen paths and URLs into attachments and checks both outcomes: a kept file gets its
 * name, path and size, a refused one its name and a reason. The slots that need files make them in
 * their own QTemporaryDir, so a folder or a FIFO is told from a plain file by what is on disk, not
 * by its name. The same refusals are then followed through the maps of describeChosen and through
 * NewSession::make, which joins them into one message. The last slots work on attachment records
 * with no file behind them.
 */
#include "app/sessions/Attachments.h"
#include "app/sessions/NewSession.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Chosen files as attachments, and the file maps the interface shows.
class AttachmentsTest : public QObject
{
    Q_OBJECT

private slots:
    void onlyExistingFilesAreKept();
    void refusedFilesSayWhy_data();
    void refusedFilesSayWhy();
    void creationNamesWhatIsNotAttached();
    void fileMapsDescribeEachFile();
    void sizesReadAsWords_data();
    void sizesReadAsWords();
    void allAttachmentsKeepRepeats();
};

namespace {

// A failed open is not reported here: the path comes back all the same, and the caller's check on
// the number of files then fails. The file lasts as long as `dir`.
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
    // Seven choices, three kept: the plain path, the file URL, and the same URL as text. The
    // folder, the missing file, the web address and the empty string drop out. The last two kept
    // entries are one file, so choosing a file twice gives two attachments.
    const QList<Sessions::Attachment> files = Attachments::fromUrls(
        {QUrl::fromLocalFile(dir.path()), dir.filePath("няма.pdf"), plain, QUrl::fromLocalFile(viaUrl),
         QUrl::fromLocalFile(viaUrl).toString(), QUrl("https://example.org/a.pdf"), QString()});
    QCOMPARE(files.size(), 3);
    QCOMPARE(files[0].name, QStringLiteral("бележки.txt"));
    QCOMPARE(files[0].path, plain);
    QCOMPARE(files[0].size, 10);
    QCOMPARE(files[1].name, QStringLiteral("a b.pdf"));
    // A file URL passed as a string must end up as the same local path as the QUrl itself.
    QCOMPARE(files[2].path, viaUrl);
}

void AttachmentsTest::refusedFilesSayWhy_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder named x.pdf") << "folder" << QStringLiteral("това е папка");
    QTest::newRow("FIFO") << "fifo" << QStringLiteral("това не е обикновен файл, а канал или устройство");
    // The link is followed: its target is a device, so it gets the same reason as the FIFO
    // although its name ends in .pdf.
    QTest::newRow("link to /dev/zero") << "zero" << QStringLiteral("това не е обикновен файл, а канал или устройство");
    // No branch of the test handles this kind, so nothing is created at the path.
    QTest::newRow("missing") << "missing" << QStringLiteral("няма такъв файл");
    QTest::newRow("name not UTF-8") << "latin1" << QStringLiteral("името му не е в UTF-8 – преименувайте го");
    QTest::newRow("remote") << "remote" << QStringLiteral("не е файл на този компютър");
}

// Each chosen element that is not attached is named with its reason, and
// the chips show it; reading the chosen files never waits on a FIFO.
void AttachmentsTest::refusedFilesSayWhy()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString kept = makeFile(dir, "бележки.txt", 10);
    // The default choice is a path where nothing exists yet. The folder, FIFO and link cases put
    // something there; the latin1 and remote cases choose something else instead.
    QVariant chosen = QUrl::fromLocalFile(dir.filePath("x.pdf"));
    QByteArray raw; // Qt cannot remove a file whose name it cannot decode
    // Declared after `dir`, so it runs before the folder is removed, also when a failed check
    // returns early. It captures `raw` by reference because the name is filled in later; an empty
    // `raw` means there is nothing to remove.
    const auto removeRaw = qScopeGuard([&raw] {
        if (!raw.isEmpty())
            ::unlink(raw.constData());
    });
    QString name = QStringLiteral("x.pdf");
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir("x.pdf"));
    } else if (kind == "fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("x.pdf")).constData(), 0600), 0);
    } else if (kind == "zero") {
        QVERIFY(QFile::link("/dev/zero", dir.filePath("x.pdf")));
    } else if (kind == "latin1") {
        // The byte E4 opens a three-byte UTF-8 sequence, but the next byte is a plain "r", so the
        // name is not valid UTF-8. The file is made with ::open because a QString could not carry
        // that byte.
        raw = QFile::encodeName(dir.path()) + "/W\xe4rme.txt";
        const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        // Decoding loses the bad byte, so this path no longer leads to the file. The expected name
        // is taken from the same decoded path, so that both sides hold the same replacement
        // character.
        const QString path = QFile::decodeName(raw);
        chosen = path;
        name = QFileInfo(path).fileName();
    } else if (kind == "remote") {
        chosen = QUrl("https://example.org/x.pdf");
    }

    // Every choice must land in exactly one of the two lists: one kept plus one refused makes the
    // two passed in.
    QList<Attachments::Refused> refused;
    const QList<Sessions::Attachment> files = Attachments::fromUrls({kept, chosen}, &refused);
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].path, kept);
    QCOMPARE(refused.size(), 1);
    QCOMPARE(refused[0].name, name);
    QCOMPARE(refused[0].reason, reason);

    // Unlike fromUrls, this keeps the refused choice in its place in the list, marked by `exists`
    // being false and by an `error` that the good file's map lacks.
    const QVariantList maps = Attachments::describeChosen({kept, chosen});
    QCOMPARE(maps.size(), 2);
    QVERIFY(maps[0].toMap()["exists"].toBool());
    QVERIFY(!maps[0].toMap().contains("error"));
    QCOMPARE(maps[1].toMap()["name"].toString(), name);
    QVERIFY(!maps[1].toMap()["exists"].toBool());
    QCOMPARE(maps[1].toMap()["error"].toString(), reason);
}

// A new session with files that cannot be attached is not made: the
// scientist reads which files and why, and the dialog keeps what was typed.
void AttachmentsTest::creationNamesWhatIsNotAttached()
{
    QTemporaryDir dir;
    const QString kept = makeFile(dir, "бележки.txt", 10);
    QVERIFY(QDir(dir.path()).mkdir("x.pdf"));
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("канал")).constData(), 0600), 0);
    NewSession::Request request;
    request.goal = QStringLiteral("Топлопроводност на графен");
    request.fileUrls = {QUrl::fromLocalFile(kept), QUrl::fromLocalFile(dir.filePath("x.pdf")),
                        dir.filePath("канал")};
    NewSession::Context context;
    const NewSession::Outcome made = NewSession::make(request, context);
    // An empty id is the sign that no session was made.
    QVERIFY(made.session.id.isEmpty());
    // The refused files are listed in the order they were chosen, separated by semicolons; the
    // good file is not mentioned.
    QCOMPARE(made.refusal, QStringLiteral("Някои файлове не могат да се приложат – махнете ги и опитайте пак: "
                                          "„x.pdf“ - това е папка; „канал“ - това не е обикновен файл, а канал "
                                          "или устройство."));

    // Goal and context stay the same, so the refusal above can only have come from the two bad
    // files.
    request.fileUrls = {QUrl::fromLocalFile(kept)};
    const NewSession::Outcome made2 = NewSession::make(request, context);
    QCOMPARE(made2.refusal, QString());
    QCOMPARE(made2.session.goalFiles.size(), 1);
}

void AttachmentsTest::fileMapsDescribeEachFile()
{
    QTemporaryDir dir;
    const QString path = makeFile(dir, "данни.csv", 1536);
    QList<Sessions::Attachment> files = Attachments::fromUrls({path});
    // A record whose file is not on disk, as after a deletion. Its map must still be there, with
    // `exists` false and the size taken from the record.
    files.append({"изтрит.pdf", dir.filePath("изтрит.pdf"), 3 * 1024 * 1024});
    const QVariantList maps = Attachments::describe(files);
    QCOMPARE(maps.size(), 2);
    const QVariantMap first = maps[0].toMap();
    // QVariantMap sorts its keys, so this list has to stay alphabetical. It also shows that a
    // plain description has no `error` key.
    QCOMPARE(first.keys(), (QStringList{"exists", "name", "path", "sizeText", "url"}));
    QCOMPARE(first["name"].toString(), QStringLiteral("данни.csv"));
    QCOMPARE(first["url"].toString(), QUrl::fromLocalFile(path).toString());
    QVERIFY(first["exists"].toBool());
    const QLocale bulgarian(QLocale::Bulgarian, QLocale::Bulgaria);
    // 1536 / 1024 = 1.5, shown with one decimal. The comparison with QLocale covers the unit, and
    // the prefix check below pins the decimal comma.
    QCOMPARE(first["sizeText"].toString(), bulgarian.formattedDataSize(1536, 1, QLocale::DataSizeTraditionalFormat));
    QVERIFY(first["sizeText"].toString().startsWith(QStringLiteral("1,5")));
    const QVariantMap second = maps[1].toMap();
    QVERIFY(!second["exists"].toBool());
    QVERIFY(second["sizeText"].toString().startsWith(QStringLiteral("3,0")));
}

void AttachmentsTest::sizesReadAsWords_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << QStringLiteral("0 байта");
    QTest::newRow("one") << qint64(1) << QStringLiteral("1 байт");
    QTest::newRow("two") << qint64(2) << QStringLiteral("2 байта");
    QTest::newRow("a hundred and forty-three") << qint64(143) << QStringLiteral("143 байта");
    // The last value counted in bytes: 1024 already switches to kB with one decimal. Among the
    // byte counts, 1 alone takes the singular word.
    QTest::newRow("under a kilobyte") << qint64(1023) << QStringLiteral("1023 байта");
    QTest::newRow("a kilobyte") << qint64(1024) << QStringLiteral("1,0 kB");
    QTest::newRow("megabytes") << qint64(3 * 1024 * 1024) << QStringLiteral("3,0 MB");
}

void AttachmentsTest::sizesReadAsWords()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    // The size text comes from the record's byte count, so the path need not exist. value(0) on an
    // empty list gives an empty map, and the comparison fails instead of asserting.
    const QVariantList maps = Attachments::describe({{"доклад.pdf", "/tmp/доклад.pdf", bytes}});
    QCOMPARE(maps.value(0).toMap().value("sizeText").toString(), text);
}

void AttachmentsTest::allAttachmentsKeepRepeats()
{
    Sessions::Session s;
    const Sessions::Attachment file{"a.pdf", "/tmp/a.pdf", 1};
    s.goalFiles = {file};
    Sessions::ChatEntry message;
    message.files = {file, {"b.pdf", "/tmp/b.pdf", 2}};
    // Goal files come first, then those of the chat entries in order: 1 + 0 + 2 = 3, with a.pdf
    // counted twice.
    s.extra = {Sessions::ChatEntry(), message};
    const QList<Sessions::Attachment> all = Attachments::allOf(s);
    QCOMPARE(all.size(), 3);
    QCOMPARE(all[0].path, all[1].path);
    QCOMPARE(all[2].name, QStringLiteral("b.pdf"));
}

QTEST_APPLESS_MAIN(AttachmentsTest)
#include "tst_attachments.moc"
