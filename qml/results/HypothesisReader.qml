import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Templates as T
import Velmora

// The reader of the results: a modal page over the window with one entry of
// the ranking (a hypothesis, a scripted method's candidate or a demo row) or
// the research overview. Arrow keys step through the ranking, the whole is
// copied as Markdown with TeX, and an open page follows a running session.
// The entry is fetched again on every change of the results, not bound:
// ids repeat from one session to the next.
Popup {
    id: reader

    // The session controller (results, ranking, dropped, hypothesis(id),
    // overview(), methodName, resultsChanged, sessionSwitched) and the script library
    // (saveAsFunctions); HypothesisView gives the application's own.
    property var source: null
    property var store: null

    property string hypId
    property bool overviewMode: false
    property bool allGames: false
    property string savedId
    property string savedName
    property var h: ({})
    property string overviewText
    property bool copied: false

    readonly property var results: source && source.results ? source.results : ({})
    // The ids of the ranking, then of the dropped: the order the reader steps through.
    readonly property var order: ids(source ? source.ranking : null).concat(ids(source ? source.dropped : null))
    readonly property int pos: overviewMode ? -1 : order.indexOf(hypId)
    readonly property int activeCount: source && source.ranking ? source.ranking.count : 0
    readonly property var games: h.games || []
    readonly property int rank: Number(h.rank) || 0

    signal openScript(string id)

    // Read again whenever a row changes.
    function ids(rows) {
        return rows && rows.revision >= 0 ? rows.values("id").map(id => String(id ?? "")) : []
    }

    function reload() {
        h = hypId !== "" && !overviewMode && source ? (source.hypothesis(hypId) || {}) : {}
        overviewText = overviewMode && source ? (source.overview() || "") : ""
    }

    function show(id) {
        overviewMode = false
        hypId = id
        allGames = false
        savedId = ""
        savedName = ""
        scroll.contentY = 0
        reload()
    }

    function openHypothesis(id) {
        show(id)
        open()
    }

    function openOverview() {
        overviewMode = true
        hypId = ""
        scroll.contentY = 0
        reload()
        open()
    }

    function go(delta) {
        const k = pos + delta
        if (k >= 0 && k < order.length)
            show(order[k])
    }

    function copyAll() {
        RichText.copyMarkdown(markdown())
        copied = true
        copiedTimer.restart()
    }

    // Saves the shown code as a new functions script; a blank code saves
    // nothing and clears what an earlier save showed.
    function saveCode() {
        const name = (h.id ? String(h.id) : "Програма") + " от " + (source ? source.methodName || "" : "")
        const saved = store ? store.saveAsFunctions(name, h.title ?? "", h.code ?? "") : null
        savedId = saved && saved.id ? String(saved.id) : ""
        savedName = saved && saved.name ? String(saved.name) : ""
    }

    function openSaved() {
        const id = savedId
        close()
        openScript(id)
    }

    // The Markdown form of what is shown.
    function markdown() {
        if (overviewMode)
            return overviewText
        const has = value => value !== undefined && value !== null && String(value) !== ""
        const blocks = ["## " + (has(h.id) ? h.id + " · " : "") + (h.title ?? "")]
        if (has(h.direction))
            blocks.push("**Посока:** " + h.direction)
        if (h.demo !== true) {
            const figures = ["**" + (h.scripted === true ? (h.measure || "Мярка") : "Elo") + "** "
                             + (h.scripted === true ? Decimals.measure(h.elo) : Decimals.number(Number(h.elo) || 0))]
            if (has(h.score))
                figures.push("**Оценка** " + Decimals.text(h.score) + "/10")
            if ((Number(h.matches) || 0) > 0)
                figures.push("**Победи** " + (Number(h.wins) || 0) + "/" + Number(h.matches))
            if (has(h.origin))
                figures.push("**Произход** " + h.origin)
            for (const fact of h.facts || [])
                figures.push("**" + (fact.k ?? "") + "** " + Decimals.text(fact.v))
            blocks.push(figures.join(" · "))
        }
        const section = (heading, text) => {
            if (has(text))
                blocks.push("### " + heading + "\n\n" + text)
        }
        section(h.scripted === true ? (h.statementLabel || "Описание") : "Твърдение", h.statement)
        if (has(h.code))
            blocks.push("### Код\n\n```\n" + h.code + "\n```")
        for (const part of h.sections || [])
            section(part.heading ?? "", part.text)
        section("Обосновка", h.rationale)
        section("Как да се провери", h.test)
        section("Очакван ефект", h.effect)
        section("Верига от допускания", (h.assumptions || []).map((step, i) => (i + 1) + ". " + step).join("\n"))
        section("Рецензия" + (has(h.score) ? " (оценка " + Decimals.text(h.score) + " от 10)" : ""), h.review)
        section("Литература", (h.evidence || []).map(work => {
            const year = Number(work.year) || 0
            const by = [work.authors ?? "", year > 0 ? String(year) : ""].filter(part => part !== "")
            return "- " + (work.title ?? "") + " — " + by.join(", ") + ". " + (work.url ?? "")
        }).join("\n"))
        return blocks.join("\n\n")
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(920, parent ? parent.width - 64 : 920)
    height: parent ? parent.height - 56 : 600
    padding: 0
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onHypIdChanged: reload()
    onOverviewModeChanged: reload()

    // A row opened by Enter has the keys again when the reader closes.
    FocusReturn {
        popup: reader
    }

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(20 / 255, 26 / 255, 36 / 255, 0.42)
    }

    background: Rectangle {
        radius: 14
        color: Theme.surface
    }

    Connections {
        target: reader.source
        ignoreUnknownSignals: true

        function onResultsChanged() {
            reader.reload()
        }

        function onSessionSwitched() {
            reader.close()
        }
    }

    Timer {
        id: copiedTimer
        interval: 1600
        onTriggered: reader.copied = false
    }

    contentItem: Item { // qmllint disable deferred-property-id
        focus: true
        Keys.onLeftPressed: reader.go(-1)
        Keys.onRightPressed: reader.go(1)

        Item {
            id: bar
            objectName: "bar"
            width: parent.width
            height: 56

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 12
                spacing: 10

                Rectangle {
                    visible: reader.overviewMode
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: 32
                    implicitHeight: 32
                    radius: 8
                    color: Theme.selected

                    Icon {
                        anchors.centerIn: parent
                        name: "article"
                        size: 19
                        color: Theme.primary
                    }
                }

                UiText {
                    objectName: "overviewTitle"
                    visible: reader.overviewMode
                    Layout.alignment: Qt.AlignVCenter
                    Layout.fillWidth: true
                    // Whole pixels: a width a fraction short of the text cuts its last letters.
                    Layout.preferredWidth: Math.ceil(implicitWidth)
                    Layout.maximumWidth: Math.ceil(implicitWidth)
                    text: reader.results.overviewTitle || "Изследователски обзор"
                    size: 15
                    weight: Font.DemiBold
                    elide: Text.ElideRight
                }

                Rectangle {
                    objectName: "rankBadge"
                    visible: !reader.overviewMode && reader.rank > 0
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: Math.ceil(rankText.implicitWidth) + 16
                    implicitHeight: 28
                    radius: 8
                    color: reader.rank <= 3 ? Theme.primary : Theme.track

                    UiText {
                        id: rankText
                        anchors.centerIn: parent
                        text: "#" + reader.rank
                        size: 13
                        weight: Font.DemiBold
                        tabular: true
                        color: reader.rank <= 3 ? "white" : Theme.text3
                    }
                }

                UiText {
                    objectName: "idLine"
                    visible: !reader.overviewMode
                    Layout.alignment: Qt.AlignVCenter
                    text: (reader.h.id ?? "") + (reader.rank > 0 ? "  ·  " + reader.rank + " от " + reader.activeCount : "")
                    size: 13
                    weight: Font.DemiBold
                    tabular: true
                    color: Theme.text3
                }

                Tag {
                    objectName: "verdictTag"
                    readonly property string status: reader.h.status ?? ""
                    readonly property string verdict: reader.h.verdict ?? ""
                    readonly property var tones: {
                        if (verdict === "accept")
                            return [Theme.okBg, Theme.okFg]
                        if (verdict === "revise")
                            return [Theme.warnBg, Theme.warnFg]
                        if (verdict === "reject" || status === "rejected")
                            return [Theme.errBg, Theme.errFg]
                        return [Theme.cutBg, Theme.muted]
                    }

                    visible: !reader.overviewMode && text !== ""
                    Layout.alignment: Qt.AlignVCenter
                    text: status === "merged" || status === "rejected" || !reader.h.verdictLabel
                          ? (reader.h.statusLabel ?? "") : reader.h.verdictLabel
                    padX: 8
                    padY: 2
                    color: tones[0]
                    fg: tones[1]
                }

                Item {
                    Layout.fillWidth: true
                }

                Btn {
                    objectName: "copy"
                    Layout.alignment: Qt.AlignVCenter
                    implicitHeight: 30
                    radius: 8
                    padLeft: 8
                    padRight: 10
                    spacing: 5
                    iconSize: 16
                    fontSize: 12.5
                    weight: Font.Normal
                    bg: "transparent"
                    hoverBg: Qt.rgba(127 / 255, 140 / 255, 160 / 255, 0.16)
                    borderColor: Theme.border
                    hoverBorderColor: Theme.border
                    icon: reader.copied ? "check" : "content_copy"
                    text: reader.copied ? "Копирано" : "Копирай"
                    fg: reader.copied ? Theme.okFg : Theme.text3
                    tip: reader.overviewMode ? "Копирай целия обзор" : "Копирай цялата хипотеза — с формулите в LaTeX"
                    onClicked: reader.copyAll()
                }

                Rectangle {
                    visible: !reader.overviewMode
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: 1
                    implicitHeight: 20
                    color: Theme.border2
                }

                IconButton {
                    objectName: "previous"
                    visible: !reader.overviewMode
                    Layout.alignment: Qt.AlignVCenter
                    icon: "chevron_left"
                    iconColor: reader.pos > 0 ? Theme.text3 : Theme.disabledLine
                    tip: "Предишна (←)"
                    onClicked: reader.go(-1)
                }

                IconButton {
                    objectName: "next"
                    visible: !reader.overviewMode
                    Layout.alignment: Qt.AlignVCenter
                    icon: "chevron_right"
                    iconColor: reader.pos >= 0 && reader.pos < reader.order.length - 1 ? Theme.text3 : Theme.disabledLine
                    tip: "Следваща (→)"
                    onClicked: reader.go(1)
                }

                IconButton {
                    objectName: "close"
                    Layout.alignment: Qt.AlignVCenter
                    icon: "close"
                    tip: "Затвори (Esc)"
                    onClicked: reader.close()
                }
            }

            Rectangle {
                y: parent.height - 1
                width: parent.width
                height: 1
                color: Theme.border2
            }
        }

        Flickable {
            id: scroll
            objectName: "scroll"
            y: bar.height
            width: parent.width
            height: parent.height - bar.height - 8
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.VerticalFlick
            contentWidth: width
            contentHeight: pageColumn.height + 64

            ScrollBar.vertical: ScrollBar {}

            WheelScroll {
                view: scroll
            }

            FocusFollower {
                flickable: scroll
            }

            Column {
                id: pageColumn
                objectName: "page"
                y: 26
                width: Math.min(760, scroll.width - 56)
                x: Math.max(28, (scroll.width - 760) / 2)
                spacing: 24

                // A table wider than the page keeps the width its words need
                // and scrolls sideways, as in a chat message.
                ScrollingMathText {
                    objectName: "overviewScroll"
                    textName: "overviewText"
                    visible: reader.overviewMode
                    width: parent.width
                    source: reader.overviewText
                    size: 14.5
                }

                ReaderSummary {
                    objectName: "summary"
                    visible: !reader.overviewMode
                    entry: reader.h
                    savedId: reader.savedId
                    savedName: reader.savedName
                    onSaveRequested: reader.saveCode()
                    onOpenSavedRequested: reader.openSaved()
                }

                ReaderDetails {
                    id: details
                    objectName: "details"
                    visible: !reader.overviewMode && filled
                    entry: reader.h
                    entryGames: reader.games
                    allGames: reader.allGames
                    onShowRequested: id => reader.show(id)
                    onAllGamesFlipped: reader.allGames = !reader.allGames
                }
            }
        }
    }
}
