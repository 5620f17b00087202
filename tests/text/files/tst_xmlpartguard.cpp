/*
 * Feeds small XML parts through XmlPartGuard and compares the bytes that come out, and the guard's
 * verdicts, with what each data row expects. The two table-driven tests wrap every part in a
 * Trickle and repeat the read at three step sizes, so a result must not depend on where reads
 * happen to break. One table covers dropped doctypes and the bounds on attributes and namespaces,
 * the other the declared encodings. The last test reads from a QBuffer and raises the stop flag
 * between two reads.
 */
#include "text/files/XmlPartGuard.h"

#include <QBuffer>
#include <QStringEncoder>
#include <QTest>

#include <atomic>
#include <cstring>

namespace {

// A source that hands out its bytes a few at a time, so that every mark the
// guard looks for is split between reads somewhere.
class Trickle : public QIODevice
{
public:
    Trickle(QByteArray bytes, qint64 step) : m_bytes(std::move(bytes)), m_step(step) { open(ReadOnly); }
    bool isSequential() const override { return true; }

protected:
    // With a step of 3 and large enough requests, ten bytes arrive as 3, 3, 3 and 1. The next call
    // returns -1 for the end, since 0 on a sequential device can mean only that nothing has come
    // yet.
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = qMin(qMin(maxSize, m_step), qint64(m_bytes.size()) - m_at);
        if (n <= 0)
            return -1;
        std::memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_step;
    qint64 m_at = 0;
};

// Each attribute brings its own leading space, so the result can follow a tag name or another
// attribute directly: attributes(2) gives ` a0="0" a1="1"`.
QByteArray attributes(int count, const QByteArray& name = "a")
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += ' ' + name + QByteArray::number(i) + "=\"" + QByteArray::number(i) + '"';
    return out;
}

// Writes no byte order mark; a row that wants one puts it in front itself.
QByteArray utf16(const QByteArray& latin1, bool bigEndian)
{
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    return encoder.encode(QString::fromLatin1(latin1));
}

} // namespace

class XmlPartGuardTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a test with its table by the _data suffix, so the two must be renamed
    // together.
    void passesAndDrops_data();
    void passesAndDrops();
    void declaredEncodings_data();
    void declaredEncodings();
    void stopEndsThePart();
};

void XmlPartGuardTest::passesAndDrops_data()
{
    // Rows must stream real QByteArrays: Qt Test stores a bare literal as a QString, which does
    // not fit the column. Rows that do not add a QByteArray to their literals therefore wrap them.
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<QByteArray>("passed");
    QTest::addColumn<bool>("overBounds");

    const QByteArray doc = "<w:document xmlns:w=\"w\"><w:t>текст</w:t></w:document>";
    QTest::newRow("ordinary part") << "<?xml version=\"1.0\"?>\r\n" + doc << "<?xml version=\"1.0\"?>\r\n" + doc
                                   << false;
    // The declaration goes whole, whatever its literals and comments hold.
    QTest::newRow("doctype with entities")
        << "<?xml version=\"1.0\"?><!-- before --><!DOCTYPE w:document [<!ENTITY e \"a>]b\">"
           "<!-- ]> ' --><!ENTITY f 'c\"]>'>]>"
               + doc
        << "<?xml version=\"1.0\"?><!-- before -->" + doc << false;
    // Only the declaration itself goes; the line break after it stays.
    QTest::newRow("external doctype") << "<!DOCTYPE a SYSTEM \"a.dtd\">\n" + doc << "\n" + doc << false;
    QTest::newRow("doctype in a comment") << "<!-- <!DOCTYPE a [<!ENTITY e 'x'>]> -->" + doc
                                          << "<!-- <!DOCTYPE a [<!ENTITY e 'x'>]> -->" + doc << false;
    // Past the first element a doctype is the reader's error, not a declaration.
    QTest::newRow("doctype inside the document")
        << QByteArray("<a><!DOCTYPE b [<!ENTITY e 'x'>]>&e;</a>") << QByteArray("<a><!DOCTYPE b [<!ENTITY e 'x'>]>&e;</a>")
        << false;
    // Differs from the keyword in its last letter only, so the bytes matched up to there must
    // still come out.
    QTest::newRow("a declaration that is no doctype") << "<!DOCTYPO a>" + doc << "<!DOCTYPO a>" + doc << false;

    // Attributes are counted by their quoted values, whatever the values hold.
    const QByteArray full = "<a" + attributes(XmlPartGuard::maxAttributes - 2) + " q=\"<b c='d'>\" r='\"/>'/>";
    // The generated attributes plus q and r make exactly maxAttributes. Neither c='d' inside q nor
    // the /> inside r may count or end the tag.
    QTest::newRow("attributes up to the bound") << full + "<z/>" << full + "<z/>" << false;
    // Already at the bound and left unclosed, so each row below adds the one attribute too many
    // and its own ending.
    const QByteArray flood = "<a" + attributes(XmlPartGuard::maxAttributes);
    // The output stops just before the quote that opens the excess value; what came earlier is
    // still delivered.
    QTest::newRow("one attribute past the bound")
        << "<w:t>kept</w:t>" + flood + " x=\"1\"/><w:t>lost</w:t>" << "<w:t>kept</w:t>" + flood + " x=" << true;
    QTest::newRow("attributes in a comment, a section and an instruction")
        << "<r><!--" + flood + " x='1'/>--><![CDATA[" + flood + " x='1'/>]]><?pi" + flood + " x='1'?></r>"
        << "<r><!--" + flood + " x='1'/>--><![CDATA[" + flood + " x='1'/>]]><?pi" + flood + " x='1'?></r>"
        << false;

    // Namespaces count while their element is open.
    const QByteArray half = attributes(XmlPartGuard::maxNamespacesInScope / 2, "xmlns:p");
    // Three halves would exceed the bound if they added up, but each sibling gives its share back,
    // whether closed by /> or by an end tag.
    QTest::newRow("namespaces of closed siblings")
        << "<r><a" + half + "/><b" + half + "></b><c" + half + ">t</c></r>"
        << "<r><a" + half + "/><b" + half + "></b><c" + half + ">t</c></r>" << false;
    // The default namespace counts too: for an even bound, 1 + half + half is one too many. The
    // cut falls after the last attribute of b, before its closing bracket.
    QTest::newRow("namespaces piled up by nesting")
        << "<r xmlns=\"d\"><a" + half + "><b" + half + ">t</b></a></r>" << "<r xmlns=\"d\"><a" + half + "><b" + half
        << true;
    // Needs maxNamespacesInScope to be no larger than maxAttributes, or b would break the other
    // bound.
    QTest::newRow("names that only begin like xmlns")
        << "<r><a" + half + "><b" + attributes(XmlPartGuard::maxNamespacesInScope, "xmlnsx") + ">t</b></a></r>"
        << "<r><a" + half + "><b" + attributes(XmlPartGuard::maxNamespacesInScope, "xmlnsx") + ">t</b></a></r>"
        << false;

    // Scanned in the units Qt reads: the same marks in UTF-16, either order.
    for (const bool bigEndian : {false, true}) {
        const char* order = bigEndian ? "big-endian" : "little-endian";
        QTest::addRow("UTF-16 %s doctype", order)
            << utf16("<!DOCTYPE d [<!ENTITY e 'x'>]><a>t</a>", bigEndian) << utf16("<a>t</a>", bigEndian) << false;
        // The literal a256 is the attribute with index maxAttributes, so this row holds only while
        // that bound is 256.
        QTest::addRow("UTF-16 %s flood", order)
            << utf16("<a" + attributes(XmlPartGuard::maxAttributes + 1) + "/>", bigEndian)
            << utf16("<a" + attributes(XmlPartGuard::maxAttributes) + " a256=", bigEndian) << true;
    }
}

void XmlPartGuardTest::passesAndDrops()
{
    QFETCH(QByteArray, part);
    QFETCH(QByteArray, passed);
    QFETCH(bool, overBounds);

    // The first step is longer than any part here and splits nothing. Steps of 1 and 3 also break
    // UTF-16 units in half.
    for (const qint64 step : {qint64(1 << 20), qint64(1), qint64(3)}) {
        Trickle source(part, step);
        XmlPartGuard guard(&source, nullptr);
        QCOMPARE(guard.readAll(), passed);
        // Asked after the whole read, because the excess may sit near the end of the part.
        QCOMPARE(guard.overBounds(), overBounds);
    }
}

void XmlPartGuardTest::declaredEncodings_data()
{
    QTest::addColumn<QByteArray>("part");
    QTest::addColumn<bool>("refused");

    const QByteArray doc = "<a>t</a>";
    const auto declared = [&](const QByteArray& encoding) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>" + doc;
    };
    QTest::newRow("UTF-7") << declared("UTF-7") << true;
    QTest::newRow("a name Qt does not know") << declared("x-unknown") << true;
    // Qt's converters do know this name, so being known to Qt is not enough to be accepted.
    QTest::newRow("the machine's locale") << declared("Locale") << true;
    QTest::newRow("UTF-8") << declared("UTF-8") << false;
    QTest::newRow("utf8, Qt's spelling") << declared("utf8") << false;
    QTest::newRow("ISO-8859-1") << declared("ISO-8859-1") << false;
    QTest::newRow("no declaration") << doc << false;
    QTest::newRow("no encoding") << "<?xml version='1.0' standalone='yes'?>" + doc << false;
    QTest::newRow("an instruction, not a declaration") << "<?xml-stylesheet href='x' encoding='UTF-7'?>" + doc
                                                        << false;
    // An accepted mark is passed on with the rest, not stripped.
    QTest::newRow("UTF-8 mark") << "\xEF\xBB\xBF" + declared("UTF-8") << false;
    QTest::newRow("UTF-8 mark, UTF-16 declared") << "\xEF\xBB\xBF" + declared("UTF-16") << true;
    QTest::newRow("UTF-16 declared over UTF-8") << declared("UTF-16") << true;
    // Without a mark Qt reads plain UTF-16 in the machine's order (little-endian here).
    QTest::newRow("UTF-16LE, no mark") << utf16(declared("UTF-16"), false) << false;
    QTest::newRow("UTF-16BE, no mark") << utf16(declared("UTF-16"), true) << true;
    QTest::newRow("UTF-16BE, its mark") << "\xFE\xFF" + utf16(declared("UTF-16"), true) << false;
    QTest::newRow("UTF-16BE named") << utf16(declared("UTF-16BE"), true) << false;
    QTest::newRow("UTF-16LE named big-endian") << utf16(declared("UTF-16BE"), false) << true;
    QTest::newRow("UTF-16 declared UTF-8") << utf16(declared("UTF-8"), false) << true;
    // If the first one counted, UTF-8 would let this part through.
    QTest::newRow("the last of two wins") << "<?xml version='1.0' encoding='UTF-8' encoding='UTF-7'?>" + doc << true;
    QTest::newRow("a declaration past the bound")
        << "<?xml version='1.0'" + QByteArray(2000, ' ') + "encoding='UTF-7'?>" + doc << true;
    // The reader refuses a part that ends inside its declaration by itself.
    QTest::newRow("a part that ends in its declaration") << QByteArray("<?xml version='1.0' encoding='UTF-7'") << false;
}

void XmlPartGuardTest::declaredEncodings()
{
    QFETCH(QByteArray, part);
    QFETCH(bool, refused);

    for (const qint64 step : {qint64(1 << 20), qint64(1), qint64(3)}) {
        Trickle source(part, step);
        XmlPartGuard guard(&source, nullptr);
        // A refused part yields no bytes at all, not even its declaration, unlike a part over the
        // bounds, which keeps its beginning.
        QCOMPARE(guard.readAll(), refused ? QByteArray() : part);
        QCOMPARE(guard.badEncoding(), refused);
    }
}

void XmlPartGuardTest::stopEndsThePart()
{
    // Far longer than the two reads below, so the -1 cannot come from reaching the end.
    const QByteArray part = "<a>" + QByteArray(4 << 20, 'x') + "</a>";
    QBuffer source;
    source.setData(part);
    source.open(QIODevice::ReadOnly);
    // Declared before the guard, which is given its address, so that it outlives the guard.
    std::atomic<bool> stop{false};
    XmlPartGuard guard(&source, &stop);
    char first[8192];
    QCOMPARE(guard.read(first, sizeof first), qint64(sizeof first));
    stop = true;
    // The flag must act at once: bytes read ahead into a buffer would otherwise still satisfy this
    // call.
    QCOMPARE(guard.read(first, sizeof first), qint64(-1));
    // A stop is kept apart from a broken bound.
    QVERIFY(!guard.overBounds());
}

QTEST_GUILESS_MAIN(XmlPartGuardTest)
#include "tst_xmlpartguard.moc"
