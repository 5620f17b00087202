#include "app/Startup.h"
#include "app/editor/EditorText.h"
#include "app/scripts/ScriptStore.h"
#include "script/library/ScriptText.h"
#include "support/TempHome.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqml.h>

#include <memory>

namespace {

QString codes(const QString& text)
{
    QStringList units;
    for (const QChar c : text)
        units.append(QString::number(c.unicode(), 16).rightJustified(4, u'0'));
    return units.join(u' ');
}

} // namespace

// The script editor keeps every character a script may hold: what it saves
// is what it was given and what was typed, pasted or undone there, character
// for character, and what it copies is the script's own text. Driven by key
// events in a real window over the real store.
class EditorTextTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyCharacterIsKept_data();
    void everyCharacterIsKept();
    void aGlyphNextToASignIsItself_data();
    void aGlyphNextToASignIsItself();
    void aScriptOpenedAfterASignKeepsItsGlyphs();
    void aMouseSelectionIsPastedExactly();
    void aLongScriptComesInWhole();

private:
    // A new script of `text`, shown in the editor straight after what it showed.
    void open(const QString& text);
    void keys(QKeySequence::StandardKey key);
    // The point in the window at the cursor position `position`.
    QPoint pointAt(int position);
    // The store's text once the edit is written.
    QString saved();

    std::unique_ptr<TempHome> m_home;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QQuickItem* m_box = nullptr;
    QQuickItem* m_editor = nullptr;
    ScriptStore* m_store = nullptr;
    QString m_id;
};

void EditorTextTest::initTestCase()
{
    m_home = std::make_unique<TempHome>();
    Startup::loadFonts();
    m_engine = std::make_unique<QQmlEngine>();
    m_engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(m_engine.get());
    component.setData("import QtQuick\nimport Velmora\n"
                      "Window { width: 900; height: 640; visible: true\n"
                      "  ScriptEditor { objectName: \"box\"; anchors.fill: parent; scriptId: \"\"; info: ({});\n"
                      "    sessionCopy: false; readOnly: false; loading: false; marks: []; taskCheck: ({}) } }",
                      QUrl::fromLocalFile(m_home->filePath(QStringLiteral("Editor.qml"))));
    QVERIFY2(component.isReady(), qPrintable(component.errorString()));
    m_window.reset(qobject_cast<QQuickWindow*>(component.create()));
    QVERIFY(m_window);
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_box = m_window->findChild<QQuickItem*>(QStringLiteral("box"));
    m_editor = m_window->findChild<QQuickItem*>(QStringLiteral("editor"));
    QVERIFY(m_box && m_editor);
    m_store = m_engine->singletonInstance<ScriptStore*>(qmlTypeId("Velmora", 1, 0, "ScriptStore"));
    QVERIFY(m_store);
}

void EditorTextTest::cleanupTestCase()
{
    m_window.reset();
    m_engine.reset();
}

void EditorTextTest::open(const QString& text)
{
    m_id = m_store->create();
    QVERIFY(m_store->setText(m_id, text));
    m_box->setProperty("scriptId", m_id);
    m_box->setProperty("loading", true);
    QMetaObject::invokeMethod(m_box, "show", Q_ARG(QVariant, m_store->text(m_id)));
    m_box->setProperty("loading", false);
    m_editor->setProperty("cursorPosition", 0);
}

void EditorTextTest::keys(QKeySequence::StandardKey key)
{
    const QKeyCombination combination = QKeySequence(key)[0];
    QTest::keyClick(m_window.get(), combination.key(), combination.keyboardModifiers());
}

QPoint EditorTextTest::pointAt(int position)
{
    QRectF r;
    QMetaObject::invokeMethod(m_editor, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, position));
    return m_editor->mapToScene(QPointF(r.x() + 1, r.center().y())).toPoint();
}

QString EditorTextTest::saved()
{
    m_store->flushEdits();
    return m_store->text(m_id);
}

void EditorTextTest::everyCharacterIsKept_data()
{
    QTest::addColumn<QString>("chars");
    // The characters arrive by a key that carries them and committed by an
    // input method; those the text area takes no key for are pasted only.
    QTest::addColumn<bool>("typable");
    // The script's line ends as stored: "\n", "\r\n" or "\r".
    QTest::addColumn<QString>("lineEnd");
    const QString lf = QStringLiteral("\n");
    QTest::newRow("no-break space") << QStringLiteral("а\u00A0б") << true << lf;
    QTest::newRow("tab") << QStringLiteral("а\tб") << false << lf;
    QTest::newRow("line separator") << QStringLiteral("а\u2028б") << true << lf;
    QTest::newRow("paragraph separator") << QStringLiteral("а\u2029б") << true << lf;
    QTest::newRow("separators side by side") << QStringLiteral("\u2028\u2029\u2028") << true << lf;
    QTest::newRow("zero-width and bidi marks")
        << QStringLiteral("\u200B\u200C\u200D\u200E\u200F\u202A\u202B\u202C\u202D\u202E\u2066\u2067\u2068\u2069\uFEFF")
        << true << lf;
    QTest::newRow("astral characters") << QStringLiteral("😀𝔸𠜎") << true << lf;
    QTest::newRow("frame marks") << QStringLiteral("\uFDD0а\uFDD1") << true << lf;
    QTest::newRow("the signs' own glyphs") << QStringLiteral("¬¶□") << true << lf;
    QTest::newRow("object replacement, NEL, form feed") << QStringLiteral("\uFFFC\u0085\u000C") << false << lf;
    QTest::newRow("NUL") << QStringLiteral("а") + QChar(0) + QStringLiteral("б") << false << lf;
    QTest::newRow("CRLF line ends") << QStringLiteral("а\u00A0\u2028б") << true << QStringLiteral("\r\n");
    QTest::newRow("lone CR line ends") << QStringLiteral("а\u00A0б") << true << QStringLiteral("\r");
}

void EditorTextTest::everyCharacterIsKept()
{
    QFETCH(QString, chars);
    QFETCH(bool, typable);
    QFETCH(QString, lineEnd);
    // Enough lines that the string stands in the second block of the editor.
    QStringList lines{QStringLiteral("МЕТОД „Знаци“")};
    for (int i = 0; i < EditorText::RowsPerBlock + 3; ++i)
        lines.append(QStringLiteral("ЛОГ %1").arg(i));
    lines.append(QStringLiteral("х = \"") + chars + QStringLiteral("\""));
    lines.append(QStringLiteral("ЛОГ х"));
    const QString given = lines.join(lineEnd) + lineEnd;
    const QString held = Script::ScriptText::withLineFeeds(given);

    m_id = m_store->create();
    QVERIFY(m_store->setText(m_id, given));
    QCOMPARE(m_store->text(m_id), held);
    // Opened as the script view opens a script.
    m_box->setProperty("scriptId", m_id);
    m_box->setProperty("loading", true);
    QMetaObject::invokeMethod(m_box, "show", Q_ARG(QVariant, m_store->text(m_id)));
    m_box->setProperty("loading", false);
    QVariant shown;
    QMetaObject::invokeMethod(m_box, "text", Q_RETURN_ARG(QVariant, shown));
    QCOMPARE(codes(shown.toString()), codes(held));
    QCOMPARE(m_editor->property("lineCount").toInt(), int(held.count(u'\n')) + 1);
    // A session's copy is shown as given, its line ends each one line.
    m_box->setProperty("loading", true);
    QMetaObject::invokeMethod(m_box, "show", Q_ARG(QVariant, given));
    QCOMPARE(m_editor->property("lineCount").toInt(), int(held.count(u'\n')) + 1);
    QMetaObject::invokeMethod(m_box, "show", Q_ARG(QVariant, held));
    m_box->setProperty("loading", false);

    // A key typed inside the string, right after the characters.
    const int inside = int(held.indexOf(chars) + chars.size());
    m_editor->forceActiveFocus();
    m_editor->setProperty("cursorPosition", inside);
    QTest::keyClick(m_window.get(), 'z');
    QString expected = QString(held).insert(inside, u'z');
    QCOMPARE(codes(saved()), codes(expected));

    if (typable) {
        QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, chars, Qt::NoModifier);
        expected.insert(inside + 1, chars);
        QCOMPARE(codes(saved()), codes(expected));
        QInputMethodEvent commit;
        commit.setCommitString(chars);
        QGuiApplication::sendEvent(m_window.get(), &commit);
        expected.insert(inside + 1 + chars.size(), chars);
        QCOMPARE(codes(saved()), codes(expected));
    }

    // Pasted from elsewhere, with a line end of the other kind; then undone.
    const QString beforePaste = expected;
    const int at = m_editor->property("cursorPosition").toInt();
    QGuiApplication::clipboard()->setText(chars + lineEnd + chars);
    keys(QKeySequence::Paste);
    expected.insert(at, chars + u'\n' + chars);
    QCOMPARE(codes(saved()), codes(expected));
    keys(QKeySequence::Undo);
    QCOMPARE(codes(saved()), codes(beforePaste));
    keys(QKeySequence::Redo);
    QCOMPARE(codes(saved()), codes(expected));

    // Copied whole, and cut and pasted back: the script's own text.
    keys(QKeySequence::SelectAll);
    keys(QKeySequence::Copy);
    QCOMPARE(codes(QGuiApplication::clipboard()->text()), codes(expected));
    keys(QKeySequence::Cut);
    QCOMPARE(saved(), QString());
    keys(QKeySequence::Paste);
    QCOMPARE(codes(saved()), codes(expected));
    m_store->remove(m_id);
}

void EditorTextTest::aGlyphNextToASignIsItself_data()
{
    // Where the character shown as a sign stands in the script.
    QTest::addColumn<QString>("script");
    // Where the glyph goes in: right after the sign, or before a sign that
    // starts a block of the document (the cursor then takes the format of
    // the character after it).
    QTest::addColumn<int>("at");
    QTest::addColumn<QString>("glyph");
    // How it comes in: "key", "held key", "input method" or "paste".
    QTest::addColumn<QString>("way");
    QStringList lines{QStringLiteral("МЕТОД „Знаци“")};
    for (int i = 1; i < EditorText::RowsPerBlock; ++i)
        lines.append(QStringLiteral("ЛОГ %1").arg(i));
    const QString head = lines.join(u'\n') + u'\n';
    const struct {
        const char* name;
        char16_t standsFor;
        char16_t glyph;
    } signs[] = {{"line separator", 0x2028, u'¬'},
                 {"paragraph separator", 0x2029, u'¶'},
                 {"frame start mark", 0xFDD0, u'□'},
                 {"frame end mark", 0xFDD1, u'□'}};
    for (const char* way : {"key", "held key", "input method", "paste"}) {
        for (const auto& sign : signs) {
            const QString inText = head + QStringLiteral("х = \"а") + QChar(sign.standsFor) + QStringLiteral("б\"\n");
            QTest::addRow("%s after a %s", way, sign.name)
                << inText << int(inText.indexOf(QChar(sign.standsFor))) + 1 << QString(QChar(sign.glyph)) << way;
        }
        // The block's first line starts with the sign.
        const QString atStart = head + QChar(0x2028) + QStringLiteral("# бележка\n");
        QTest::addRow("%s before a sign that starts a block", way)
            << atStart << int(head.size()) << QStringLiteral("¬") << way;
    }
}

// Typed after a sign, the sign's own glyph is the glyph the scientist typed,
// not the character the sign stands for; so it stays through undo and redo.
void EditorTextTest::aGlyphNextToASignIsItself()
{
    QFETCH(QString, script);
    QFETCH(int, at);
    QFETCH(QString, glyph);
    QFETCH(QString, way);
    open(script);
    m_editor->forceActiveFocus();
    m_editor->setProperty("cursorPosition", at);
    if (way == u"key") {
        QTest::sendKeyEvent(QTest::Click, m_window.get(), Qt::Key_unknown, glyph, Qt::NoModifier);
    } else if (way == u"held key") {
        for (const bool repeated : {false, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, glyph, repeated);
            QGuiApplication::sendEvent(m_window.get(), &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, glyph);
        QGuiApplication::sendEvent(m_window.get(), &release);
        glyph += glyph;
    } else if (way == u"input method") {
        QInputMethodEvent commit;
        commit.setCommitString(glyph);
        QGuiApplication::sendEvent(m_window.get(), &commit);
    } else {
        QGuiApplication::clipboard()->setText(glyph);
        keys(QKeySequence::Paste);
    }
    // Compared from the line typed into, where a wrong character shows.
    const int line = int(script.lastIndexOf(u'\n', at - 1)) + 1;
    const QString expected = QString(script).insert(at, glyph);
    QCOMPARE(codes(saved().mid(line)), codes(expected.mid(line)));
    QCOMPARE(saved(), expected);
    keys(QKeySequence::Undo);
    QCOMPARE(saved(), script);
    keys(QKeySequence::Redo);
    QCOMPARE(codes(saved().mid(line)), codes(expected.mid(line)));
    QCOMPARE(saved(), expected);
    // The sign deleted and brought back by undo is the sign again.
    keys(QKeySequence::Undo);
    qsizetype sign = 0;
    while (!QStringView(u"\u2028\u2029\uFDD0\uFDD1").contains(script.at(sign)))
        ++sign;
    m_editor->setProperty("cursorPosition", int(sign) + 1);
    QTest::keyClick(m_window.get(), Qt::Key_Backspace);
    keys(QKeySequence::Undo);
    QCOMPARE(codes(saved().mid(line)), codes(script.mid(line)));
    m_store->remove(m_id);
}

// Opened while the cursor stands after a sign of the script before, a
// script's own glyphs stay what they are.
void EditorTextTest::aScriptOpenedAfterASignKeepsItsGlyphs()
{
    const QString before = QStringLiteral("МЕТОД „Преди“\nх = \"а\u2028б\"\n");
    open(before);
    const QString first = m_id;
    m_editor->forceActiveFocus();
    m_editor->setProperty("cursorPosition", int(before.indexOf(u'\u2028')) + 1);
    const QString glyphs = QStringLiteral("МЕТОД „Знаци“\nх = \"¬¶□\"\n");
    open(glyphs);
    QTest::keyClick(m_window.get(), 'z');
    QCOMPARE(codes(saved()), codes(u'z' + glyphs));
    m_store->remove(m_id);
    m_store->remove(first);
}

// Under X a text selected with the mouse is offered for a middle click: it
// is the script's own text, and a middle click puts it in held exactly, the
// glyph of a sign too.
void EditorTextTest::aMouseSelectionIsPastedExactly()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        QSKIP("no selection to paste on this platform: run under X");
    const QString chars = QStringLiteral("а\u2028\u00A0б");
    const QString script = QStringLiteral("МЕТОД „Знаци“\nх = \"") + chars + QStringLiteral("\"\n");
    open(script);
    const int from = int(script.indexOf(chars));
    const int to = from + int(chars.size());
    QTest::mousePress(m_window.get(), Qt::LeftButton, Qt::NoModifier, pointAt(from));
    QTest::mouseMove(m_window.get(), pointAt((from + to) / 2));
    QTest::mouseMove(m_window.get(), pointAt(to));
    QTest::mouseRelease(m_window.get(), Qt::LeftButton, Qt::NoModifier, pointAt(to));
    QCOMPARE(codes(clipboard->text(QClipboard::Selection)), codes(chars));

    const int end = to + 1; // after the closing mark
    QTest::mouseClick(m_window.get(), Qt::MiddleButton, Qt::NoModifier, pointAt(end));
    QString expected = QString(script).insert(end, chars);
    QCOMPARE(codes(saved()), codes(expected));
    clipboard->setText(QStringLiteral("¬"), QClipboard::Selection);
    QTest::mouseClick(m_window.get(), Qt::MiddleButton, Qt::NoModifier, pointAt(from + 2));
    expected.insert(from + 2, u'¬');
    QCOMPARE(codes(saved()), codes(expected));
    keys(QKeySequence::Undo);
    keys(QKeySequence::Undo);
    QCOMPARE(codes(saved()), codes(script));
    m_store->remove(m_id);
}

// A long script is shown a few screens first, in a frame of their own, and
// the rest in turns of the event loop; meanwhile keys change nothing, and
// what comes in at the end is the whole text, its signs too.
void EditorTextTest::aLongScriptComesInWhole()
{
    QStringList lines{QStringLiteral("МЕТОД „Дълъг“")};
    for (int i = 1; i < 3 * EditorText::FillFromRows; ++i)
        lines.append(i % 1000 == 0 ? QStringLiteral("х%1 = \"а\u2028б\"").arg(i) : QStringLiteral("ЛОГ %1").arg(i));
    const QString text = lines.join(u'\n') + u'\n';
    m_id = m_store->create();
    QVERIFY(m_store->setText(m_id, text));
    const auto* exact = m_box->findChild<EditorText*>();
    QVERIFY(exact);
    m_box->setProperty("scriptId", m_id);
    int linesInFirstFrame = -1;
    const QMetaObject::Connection firstFrame =
        connect(m_window.get(), &QQuickWindow::frameSwapped, m_editor, [this, &linesInFirstFrame] {
            if (linesInFirstFrame < 0)
                linesInFirstFrame = m_editor->property("lineCount").toInt();
        });
    m_box->setProperty("loading", true);
    QMetaObject::invokeMethod(m_box, "show", Q_ARG(QVariant, text));
    m_box->setProperty("loading", false);
    QVERIFY(exact->filling());
    QCOMPARE(m_editor->property("lineCount").toInt(), EditorText::FirstRows);
    QVERIFY(m_editor->property("readOnly").toBool());
    m_editor->forceActiveFocus();
    QTest::keyClick(m_window.get(), 'z');
    QTRY_VERIFY_WITH_TIMEOUT(!exact->filling(), 20000);
    disconnect(firstFrame);
    QCOMPARE(linesInFirstFrame, EditorText::FirstRows);
    QVERIFY(!m_editor->property("readOnly").toBool());
    QCOMPARE(m_editor->property("lineCount").toInt(), int(lines.size()) + 1);
    QVariant shown;
    QMetaObject::invokeMethod(m_box, "text", Q_RETURN_ARG(QVariant, shown));
    QCOMPARE(shown.toString(), text);
    QCOMPARE(saved(), text);
    m_editor->setProperty("cursorPosition", 0);
    QTest::keyClick(m_window.get(), 'z');
    QCOMPARE(saved(), u'z' + text);
    m_store->remove(m_id);
}

QTEST_MAIN(EditorTextTest)
#include "tst_editortext.moc"
