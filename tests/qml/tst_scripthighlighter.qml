import QtQuick
import QtTest
import Velmora

// The script colouring as a QML text control attaches it: to the control's
// document, with the open script's checks.
TestCase {
    id: testCase
    name: "ScriptHighlighterFromQml"
    width: 300
    height: 100

    TextEdit {
        id: edit
        text: "АКО x > 1\n  ПИШИ „да“\nКРАЙ"
    }

    ScriptHighlighter {
        id: highlighter
        document: edit.textDocument
    }

    SignalSpy {
        id: documents
        target: highlighter
        signalName: "documentChanged"
    }

    SignalSpy {
        id: checks
        target: highlighter
        signalName: "diagnosticsChanged"
    }

    function test_attachesAndTakesChecks() {
        compare(highlighter.document, edit.textDocument)
        documents.clear()
        highlighter.document = edit.textDocument
        compare(documents.count, 0)
        highlighter.document = null
        compare(documents.count, 1)
        highlighter.document = edit.textDocument
        compare(documents.count, 2)

        checks.clear()
        const list = [{line: 2, column: 3, offset: 12, length: 4, message: "Непознато име", warning: false}]
        highlighter.diagnostics = list
        compare(checks.count, 1)
        compare(highlighter.diagnostics[0].offset, 12)
        highlighter.diagnostics = [{line: 2, column: 3, offset: 12, length: 4, message: "Непознато име",
                                    warning: false}]
        compare(checks.count, 1)
    }
}
