/*
 * Runs the update helpers without contacting a server: manifest text is parsed against a fixed
 * manifest URL, versions are compared, a file is hashed, and the rules for URLs and certificates
 * are checked. Table-driven tests take their rows from the _data() slot of the same name. Tests
 * that depend on QX_UPDATE_ROOT set or unset it through a TempHome first, because the variable
 * changes both the manifest address and the transport that is allowed.
 */
#include "services/update/ServerSsl.h"
#include "services/update/Update.h"
#include "support/TempHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslCertificate>
#include <QTest>

namespace {
// File names in a manifest resolve against this URL, replacing its last segment. The folder is
// fixed to linux, so the expected addresses are the same on every platform the test runs on.
const QUrl manifestAt("https://updates.example.org/updates/velmora/linux/manifest.txt");
// Has the shape of a SHA-256 in hex, 64 digits. That is enough here, since parseManifest() is
// given no file to compare it with.
const QString hash = QString(64, QChar('a'));
} // namespace

class UpdateManifestTest : public QObject
{
    Q_OBJECT

private slots:
    void platformIsThisOne();
    void manifestAddress();
    void parse_data();
    void parse();
    void notesFollowTheirLine();
    void fileNameIsEncodedAndResolved();
    void isNewer_data();
    void isNewer();
    void fileSha256();
    void transportOnlyOverHttps();
    void ourServer_data();
    void ourServer();
    void bundledRootsAreIsrgCertificates();
};

void UpdateManifestTest::platformIsThisOne()
{
#ifdef Q_OS_MACOS
    QCOMPARE(Update::platform(), QString("mac"));
#else
    QCOMPARE(Update::platform(), QString("linux"));
#endif
}

void UpdateManifestTest::manifestAddress()
{
    TempHome home;
    // A value inherited from the environment would otherwise replace the default address.
    home.unsetEnv("QX_UPDATE_ROOT");
    QCOMPARE(Update::manifestUrl(QUrl()).toString(),
             "https://updates.velmora.app/updates/velmora/" + Update::platform() + "/manifest.txt");
    // A base passed in is used as it stands: its own slash is kept and another added, hence the
    // double slash, and no updates/velmora path is put in.
    QCOMPARE(Update::manifestUrl(QUrl("http://127.0.0.1:9/ch/")).toString(),
             "http://127.0.0.1:9/ch//" + Update::platform() + "/manifest.txt");
    // Unlike a base passed in, the root from the environment loses its trailing slash before the
    // path is added.
    home.setEnv("QX_UPDATE_ROOT", "http://127.0.0.1:7/");
    QCOMPARE(Update::manifestUrl(QUrl()).toString(),
             "http://127.0.0.1:7/updates/velmora/" + Update::platform() + "/manifest.txt");
}

// Rows that are not valid expect an empty version and file even where the text held good ones: a
// manifest is taken whole or not at all.
void UpdateManifestTest::parse_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("file");

    const QByteArray h = hash.toLatin1();
    QTest::newRow("plain") << "version=0.4.0\nfile=Velmora.dmg\nsha256=" + h << true << "0.4.0"
                           << "https://updates.example.org/updates/velmora/linux/Velmora.dmg";
    // With the byte order mark left on, the first key would not read as version. Spaces around
    // keys and values and the carriage returns are dropped too.
    QTest::newRow("crlf and bom") << "\xEF\xBB\xBFversion = 0.4.0\r\nfile= Velmora.dmg \r\nsha256=" + h + "\r\n"
                                  << true << "0.4.0"
                                  << "https://updates.example.org/updates/velmora/linux/Velmora.dmg";
    QTest::newRow("later line wins") << "version=0.4.0\nversion=0.5\nfile=a\nfile=b\nsha256=" + h
                                     << true << "0.5"
                                     << "https://updates.example.org/updates/velmora/linux/b";
    // The line is passed over, which leaves no file name and so no valid manifest. Resolved as a
    // relative path, the name would point one folder above the manifest.
    QTest::newRow("slash in file") << "version=1\nfile=../evil.dmg\nsha256=" + h << false << "" << "";
    QTest::newRow("backslash in file") << "version=1\nfile=a\\b.dmg\nsha256=" + h << false << "" << "";
    // A refused line does not clear what was read before it, so ok.dmg stands although x/y comes
    // later.
    QTest::newRow("slash ignored, earlier kept") << "version=1\nfile=ok.dmg\nfile=x/y\nsha256=" + h << true
                                                 << "1" << "https://updates.example.org/updates/velmora/linux/ok.dmg";
    QTest::newRow("63 characters") << "version=1\nfile=a\nsha256=" + h.left(63) << false << "" << "";
    QTest::newRow("not hex") << "version=1\nfile=a\nsha256=" + QByteArray(64, 'g') << false << "" << "";
    QTest::newRow("no version") << "file=a\nsha256=" + h << false << "" << "";
    QTest::newRow("case-sensitive keys") << "Version=1\nfile=a\nsha256=" + h << false << "" << "";
    QTest::newRow("leading equals ignored") << "=version=2\nversion=1\nfile=a\nsha256=" + h << true << "1"
                                            << "https://updates.example.org/updates/velmora/linux/a";
    QTest::newRow("empty") << QByteArray() << false << "" << "";
}

void UpdateManifestTest::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    const Update::Info info = Update::parseManifest(text, manifestAt);
    QCOMPARE(info.isValid(), valid);
    QTEST(info.version, "version");
    QTEST(info.file.toString(), "file");
    // The row without a version carries a good hash, and even that must not show up in the record.
    QCOMPARE(info.sha256, valid ? hash : QString());
}

void UpdateManifestTest::notesFollowTheirLine()
{
    // The notes key is recognised in spite of the spaces around it, and all that follows is text,
    // even lines shaped like keys. Blank space is trimmed from the two ends of the notes only, so
    // the indent before $a=b$ stays.
    const QByteArray text = "version=2.0\nfile=v.dmg\n  notes:  \n\n  # Ново\nversion=9.9\nsha256=x\n  $a=b$  \n\n";
    Update::Info info = Update::parseManifest(text, manifestAt);
    QVERIFY(!info.isValid()); // the sha256 line belongs to the notes
    // Placed before the notes, the hash is read as a key. Its capital digits come out in lower
    // case, the form toHex() gives, so the two can be compared as plain strings.
    info = Update::parseManifest("sha256=" + QString(64, 'F').toLatin1() + "\n" + text, manifestAt);
    QVERIFY(info.isValid());
    QCOMPARE(info.version, QString("2.0"));
    QCOMPARE(info.sha256, QString(64, 'f'));
    QCOMPARE(info.notes, QString::fromUtf8("# Ново\nversion=9.9\nsha256=x\n  $a=b$"));
}

void UpdateManifestTest::fileNameIsEncodedAndResolved()
{
    // Joined to the address unencoded, # would start a fragment and ? a query, and the name would
    // be cut short. They become %23 and %3F, and ё becomes its two UTF-8 bytes, %D1%91.
    const Update::Info info = Update::parseManifest(
        "version=1\nfile=Velmora 1.0 (ё)#?.dmg\nsha256=" + hash.toLatin1(), manifestAt);
    QVERIFY(info.isValid());
    QCOMPARE(info.file.toString(QUrl::FullyEncoded),
             QString("https://updates.example.org/updates/velmora/linux/"
                     "Velmora%201.0%20%28%D1%91%29%23%3F.dmg"));
    // Decoding the last path segment gives the manifest's name back, so nothing was lost or
    // encoded twice.
    QCOMPARE(info.file.path(QUrl::FullyDecoded).section('/', -1),
             QString::fromUtf8("Velmora 1.0 (ё)#?.dmg"));
}

void UpdateManifestTest::isNewer_data()
{
    QTest::addColumn<QString>("candidate");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("newer");
    // Parts are compared as numbers: 10 is above 9, though as text "10" sorts before "9".
    QTest::newRow("minor ten") << "0.3.10" << "0.3.9" << true;
    QTest::newRow("older") << "0.3.9" << "0.3.10" << false;
    // Missing parts count as zero, so 1.0 and 1.0.0 are the same version.
    QTest::newRow("trailing zero") << "1.0" << "1.0.0" << false;
    QTest::newRow("same") << "0.3.2" << "0.3.2" << false;
    QTest::newRow("suffix ignored") << "0.4.0-beta" << "0.3.2" << true;
    QTest::newRow("longer") << "0.3.2.1" << "0.3.2" << true;
    QTest::newRow("leading zeros") << "0.03.2" << "0.3.2" << false;
    // The last part does not fit a signed 64-bit integer. A failed conversion giving 0 would make
    // it lower than 2 and hide the update.
    QTest::newRow("huge number") << "0.3.99999999999999999999" << "0.3.2" << true;
    QTest::newRow("empty candidate") << "" << "0.3.2" << false;
    QTest::newRow("not numeric") << "next" << "0.3.2" << false;
    // With no current version to compare against, nothing counts as newer.
    QTest::newRow("no current") << "1.0" << "" << false;
    QTest::newRow("zero against zero") << "0" << "0.0" << false;
}

void UpdateManifestTest::isNewer()
{
    QFETCH(QString, candidate);
    QFETCH(QString, current);
    QTEST(Update::isNewer(candidate, current), "newer");
}

void UpdateManifestTest::fileSha256()
{
    TempHome home;
    const QString path = home.filePath("f.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("velmora");
    // Writes are buffered, and fileSha256() is given only the path, so the bytes must reach the
    // disk first.
    file.close();
    QCOMPARE(Update::fileSha256(path),
             QString::fromLatin1(QCryptographicHash::hash("velmora", QCryptographicHash::Sha256).toHex()));
    // A file that is not there gives an empty string, which can never equal the 64 digits of a
    // valid manifest.
    QCOMPARE(Update::fileSha256(home.filePath("missing")), QString());
}

void UpdateManifestTest::transportOnlyOverHttps()
{
    TempHome home;
    home.unsetEnv("QX_UPDATE_ROOT");
    QVERIFY(Update::transportAllowed(QUrl("https://updates.velmora.app/x")));
    QVERIFY(!Update::transportAllowed(QUrl("http://updates.velmora.app/x")));
    QVERIFY(!Update::transportAllowed(QUrl("ftp://updates.velmora.app/x")));
    // Overriding the root lifts the https rule for addresses on that root, so a local server can
    // do without a certificate.
    home.setEnv("QX_UPDATE_ROOT", "http://127.0.0.1:5");
    QVERIFY(Update::transportAllowed(QUrl("http://127.0.0.1:5/x")));
}

void UpdateManifestTest::ourServer_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ours");
    QTest::newRow("domain") << "https://velmora.app/u" << true;
    QTest::newRow("sub-domain, upper case") << "https://Updates.VELMORA.app/u" << true;
    QTest::newRow("plain http") << "http://updates.velmora.app/u" << false;
    // The host must be the domain itself or end in it after a dot; a bare ends-with test would let
    // this one through.
    QTest::newRow("look-alike") << "https://evilvelmora.app/u" << false;
    QTest::newRow("suffix of other") << "https://velmora.app.evil.com/u" << false;
}

// Only a request to the maker's server trusts the bundled roots, after the system's.
void UpdateManifestTest::ourServer()
{
    QFETCH(QString, url);
    QFETCH(bool, ours);
    QCOMPARE(ServerSsl::isOurServer(QUrl(url)), ours);
    QNetworkRequest request{QUrl(url)};
    // Taken before prepare() so that for other hosts the configuration can be shown to be
    // untouched.
    const QSslConfiguration before = request.sslConfiguration();
    ServerSsl::prepare(request);
    if (!ours) {
        QCOMPARE(request.sslConfiguration(), before);
        return;
    }
    const QList<QSslCertificate> trusted = request.sslConfiguration().caCertificates();
    const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    const QList<QSslCertificate> roots = ServerSsl::bundledRoots();
    // With no roots, the checks below would also pass for a prepare() that added nothing.
    QVERIFY(!roots.isEmpty());
    // The sizes must add up exactly, so a root that the system already has is listed twice, not
    // merged.
    QCOMPARE(trusted.size(), system.size() + roots.size());
    QCOMPARE(trusted.mid(0, system.size()), system);
    QCOMPARE(trusted.mid(system.size()), roots);
}

void UpdateManifestTest::bundledRootsAreIsrgCertificates()
{
    // Debian 12 ships ISRG Root X1 and X2 only; the other two are skipped.
    const QList<QSslCertificate> certs = ServerSsl::bundledRoots();
    QCOMPARE(certs.size(), 2);
    for (const QSslCertificate& cert : certs) {
        QVERIFY(cert.issuerInfo(QSslCertificate::Organization).join("").contains("Internet Security Research Group"));
        // A root is its own issuer; an intermediate or cross-signed certificate would name another
        // one here.
        QCOMPARE(cert.issuerInfo(QSslCertificate::CommonName), cert.subjectInfo(QSslCertificate::CommonName));
    }
    QCOMPARE(certs[0].subjectInfo(QSslCertificate::CommonName), QStringList{"ISRG Root X1"});
}

QTEST_GUILESS_MAIN(UpdateManifestTest)
#include "tst_updatemanifest.moc"
