import QtQuick
import QtTest
import Velmora

// The script view's schema preview where the main window puts it, between
// the script list, the script bar and the window's edges, at the view's size
// in a 1440×900 and in a 900×640 window, with real built-in schemas. It
// opens readable (card text at least 11 px) from the top left, where the
// flow starts; opened and zoomed in, not one pixel of the schema shows
// outside the preview, and no part of the preview shows black. Run with the
// software renderer and, in an X server, with OpenGL. When asked
// (VELMORA_DIAGRAM_IMAGES), each view is also written to a picture.
TestCase {
    id: testCase
    name: "SchemaPreviewClip"
    width: 1208
    height: 856
    when: windowShown
    visible: true

    readonly property color around: "#3a5f8c"

    LibraryContent {
        id: library
    }

    // The script list, the script bar and the rest of the window, in one
    // colour the schema never uses.
    Rectangle {
        id: frame
        width: testCase.width
        height: testCase.height
        color: testCase.around

        SchemaPreview {
            id: preview
            x: 250
            y: 50
            width: frame.width - 250
            height: frame.height - 50
        }
    }

    function test_previewHoldsItsPane_data() {
        const rows = []
        for (const name of ["FunSearch", "SciMON", "AI co-scientist"]) {
            rows.push({tag: name + " 1440", name: name, w: 1208, h: 856, size: "1440"})
            rows.push({tag: name + " 900", name: name, w: 668, h: 596, size: "900"})
        }
        return rows
    }

    // Pixels of the window outside the preview that are not the neighbours'
    // colour, and black pixels inside it. The picture checked is the one
    // written when asked.
    function strays(name) {
        waitForRendering(frame)
        const image = grabImage(frame)
        if (diagramImageDir !== "")
            image.save(diagramImageDir + "/" + name + ".png")
        const inside = (x, y) => x >= preview.x && x < preview.x + preview.width && y >= preview.y
                       && y < preview.y + preview.height
        const found = []
        for (let y = 0; y < frame.height; ++y) {
            for (let x = 0; x < frame.width; ++x) {
                const pixel = image.pixel(x, y)
                const stray = inside(x, y) ? Qt.colorEqual(pixel, "black") : !Qt.colorEqual(pixel, testCase.around)
                if (stray) {
                    found.push(x + "," + y)
                    if (found.length > 5)
                        return found
                }
            }
        }
        return found
    }

    // Right after the window changes size, an X server may show a frame of
    // the old size: a stray that lasts is a fault, a passing one is not.
    function holdsItsPane(name) {
        let found = strays(name)
        for (let i = 0; i < 10 && found.length > 0; ++i) {
            wait(100)
            found = strays(name)
        }
        compare(found, [])
    }

    function test_previewHoldsItsPane(data) {
        testCase.width = data.w
        testCase.height = data.h
        const method = library.methods.find(m => m.name === data.name)
        verify(method, data.name)
        const schema = ScriptStore.schema(method.id)
        verify(schema.present && schema.nodes.length > 0, data.name)
        preview.schema = schema
        preview.info = ScriptStore.info(method.id)
        preview.reset()
        const flick = preview.flick
        const drawing = findChild(preview, "drawing")

        // Readable: the cards' smallest text (11.5) at 11 px or more; where
        // the schema does not fit, it shows from its start and scrolls.
        verify(preview.sc * 11.5 >= 11 - 1e-9, "scale " + preview.sc)
        if (preview.schemaW * preview.sc > flick.width - 40) {
            fuzzyCompare(drawing.x, 20, 1e-6)
            verify(flick.contentWidth > flick.width)
        }
        if (preview.schemaH * preview.sc > flick.height - 40) {
            fuzzyCompare(drawing.y, 20, 1e-6)
            verify(flick.contentHeight > flick.height)
        }
        compare(flick.contentX, 0)
        compare(flick.contentY, 0)
        const file = "preview-" + method.id.replace(/[^a-z0-9-]/g, "-") + "-" + data.size
        holdsItsPane(file)

        // Zoomed in and scrolled to the middle, the schema reaches past the
        // preview on two opposite sides at least.
        preview.userScale = 2
        flick.contentX = (flick.contentWidth - flick.width) / 2
        flick.contentY = (flick.contentHeight - flick.height) / 2
        const box = drawing.mapToItem(frame, 0, 0, drawing.width * drawing.scale, drawing.height * drawing.scale)
        verify(box.x < preview.x && box.x + box.width > preview.x + preview.width
               || box.y < preview.y && box.y + box.height > preview.y + preview.height,
               "the schema fits the preview: nothing to clip")
        holdsItsPane(file + "-zoomed")
    }
}
