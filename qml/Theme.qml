pragma Singleton
import QtQuick
import Velmora

// The design tokens of the whole interface: colours, font families and the
// factor that turns a mock-up pixel size into a point size.
QtObject {
    // Accent
    readonly property color primary: "#2B5797"
    readonly property color primaryHover: "#3566AD"
    readonly property color primarySoft: "#4F7FC4"
    readonly property color primaryBorder: "#9DB6DA"

    // Text
    readonly property color text: "#1C2433"
    readonly property color text2: "#2A3344"
    readonly property color text3: "#3A4558"
    readonly property color muted: "#56627A"
    readonly property color muted2: "#6B7586"
    readonly property color faint: "#8A94A6"
    readonly property color placeholder: "#8F98A6"
    readonly property color disabledLine: "#AEB9C9"

    // Surfaces
    readonly property color surface: "#FFFFFF"
    readonly property color panel: "#F3F6FA"
    readonly property color canvas: "#F7F9FC"
    readonly property color chip: "#F5F7FA"
    readonly property color track: "#EEF2F7"
    readonly property color tabTrack: "#E4E9F0"
    readonly property color selected: "#E1E9F4"
    readonly property color selectedSoft: "#EEF3FA"
    readonly property color hoverSoft: "#F0F3F8"
    readonly property color hover: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.14)
    readonly property color hoverStrong: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.18)

    // Lines
    readonly property color border: "#D6DDE8"
    readonly property color border2: "#E4E9F0"
    readonly property color border3: "#DDE3EC"
    readonly property color divider: "#EDF1F6"
    readonly property color dashed: "#B8C3D3"
    readonly property color gridDot: "#D6DDE8"
    readonly property color edge: "#9AA6B8"

    // Status
    readonly property color okFg: "#1E7A4F"
    readonly property color okBg: "#E3F3EA"
    readonly property color okBorder: "#9BD3B5"
    readonly property color check: "#1E9E63"
    readonly property color warnFg: "#9A5E0A"
    readonly property color warnBg: "#FBF0DC"
    readonly property color errFg: "#B3261E"
    readonly property color errBg: "#FBE6E4"
    readonly property color errBorder: "#E5A29B"
    readonly property color danger: "#C42B1C"
    readonly property color tot: "#C47A12"
    readonly property color totText: "#A0620C"
    readonly property color cutBg: "#EEF1F5"

    // Indicator dots and status bar
    readonly property color dotGreen: "#3CC48A"
    readonly property color dotAmber: "#E0A33A"
    readonly property color dotGrey: "#AEB9C9"
    readonly property color dotIdle: "#C3CDDB"
    readonly property color statusBar: "#2E3238"
    readonly property color statusText: "#E6E9EE"
    readonly property color statusMuted: "#9AA3AF"

    // Fonts and scale
    readonly property string font: "Onest"
    readonly property string mono: "JetBrains Mono"
    readonly property string icons: "Material Symbols Rounded"
    // Onest with tabular figures as its default ones, made at build time:
    // this Qt cannot switch on the "tnum" feature.
    readonly property string fontTabular: "Onest Tabular"

    // Only the first screen counts, so a window moved to another screen keeps
    // its text sizes.
    readonly property real pt: {
        const screens = Qt.application.screens
        const density = screens.length > 0 ? screens[0].logicalPixelDensity : 96 / 25.4
        return 72 / (density * 25.4)
    }

    function runDot(state) {
        switch (state) {
        case RunState.Running:
            return dotGreen
        case RunState.Paused:
        case RunState.Queued:
            return dotGrey
        case RunState.Error:
            return danger
        }
        return dotAmber
    }

    // [background, text] of a result tag.
    function tone(name) {
        switch (name) {
        case "ok":
            return [okBg, okFg]
        case "warn":
        case "tot":
            return [warnBg, warnFg]
        case "cut":
            return [cutBg, muted2]
        case "info":
            return [selected, primary]
        default:
            return [cutBg, muted]
        }
    }
}
