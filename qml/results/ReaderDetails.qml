import QtQuick
import Velmora

// The lower half of an entry's page in the reader: a candidate's own
// sections, the five text sections of a hypothesis, its literature, its
// tournament games and the hypotheses it was evolved from.
Column {
    id: details

    // The reader's entry, its games and whether all of them are shown.
    required property var entry
    required property var entryGames
    required property bool allGames
    readonly property var h: entry || ({})
    readonly property var sections: h.sections || []
    readonly property var assumptions: h.assumptions || []
    readonly property var evidence: h.evidence || []
    readonly property var games: entryGames || []
    readonly property var parents: h.parents || []
    readonly property var shownGames: allGames ? games : games.slice(0, 4)
    readonly property string score: h.score ?? ""
    // The chain of assumptions as a numbered list.
    readonly property string chain: assumptions.map((step, i) => (i + 1) + ". " + step).join("\n")
    // Whether any block below has something to show.
    readonly property bool filled: sections.length > 0 || filledText(h.rationale) || filledText(h.test)
                                   || filledText(h.effect) || assumptions.length > 0 || filledText(h.review)
                                   || evidence.length > 0 || games.length > 0 || parents.length > 0

    signal showRequested(string id)
    signal allGamesFlipped()

    function filledText(value) {
        return typeof value === "string" && value !== ""
    }

    width: parent ? parent.width : 0
    spacing: 24

    Repeater {
        objectName: "candidateSections"
        model: details.sections

        ReaderSection {
            id: candidateSection

            required property var modelData

            heading: modelData.heading ?? ""

            MathText {
                width: parent.width
                source: candidateSection.modelData.text ?? ""
            }
        }
    }

    ReaderSection {
        objectName: "rationale"
        heading: "Обосновка"
        shown: rationaleText.source !== ""

        MathText {
            id: rationaleText
            width: parent.width
            source: details.h.rationale ?? ""
        }
    }

    ReaderSection {
        objectName: "test"
        heading: "Как да се провери"
        shown: testText.source !== ""

        MathText {
            id: testText
            width: parent.width
            source: details.h.test ?? ""
        }
    }

    ReaderSection {
        objectName: "effect"
        heading: "Очакван ефект"
        shown: effectText.source !== ""

        MathText {
            id: effectText
            width: parent.width
            source: details.h.effect ?? ""
        }
    }

    ReaderSection {
        objectName: "assumptions"
        heading: "Верига от допускания"
        note: "пътят в дървото на ToT"
        shown: assumptionsText.source !== ""

        MathText {
            id: assumptionsText
            width: parent.width
            source: details.chain
        }
    }

    ReaderSection {
        objectName: "review"
        heading: "Рецензия"
        note: details.score !== "" ? "оценка " + Decimals.text(details.score) + " от 10" : ""
        shown: reviewText.source !== ""

        MathText {
            id: reviewText
            width: parent.width
            source: details.h.review ?? ""
        }
    }

    ReaderSection {
        objectName: "literature"
        heading: "Литература"
        note: details.evidence.length + " труда от OpenAlex"
        shown: details.evidence.length > 0

        Rectangle {
            width: parent.width
            height: works.height + 2
            radius: 10
            color: Theme.surface
            border.width: 1
            border.color: Theme.border3

            Column {
                id: works
                x: 1
                y: 1
                width: parent.width - 2

                Repeater {
                    model: details.evidence

                    WorkRow {
                        count: details.evidence.length // qmllint disable unqualified
                    }
                }
            }
        }
    }

    ReaderSection {
        objectName: "tournament"
        heading: "Турнир"
        note: (Number(details.h.wins) || 0) + " победи, " + (Number(details.h.losses) || 0) + " загуби"
        shown: details.games.length > 0

        Repeater {
            model: details.shownGames

            GameCard {
                onOpenOpponent: id => details.showRequested(id)
            }
        }

        Btn {
            objectName: "gamesToggle"
            visible: details.games.length > 4
            height: 28
            radius: 7
            padLeft: 8
            padRight: 10
            spacing: 4
            iconSize: 16
            icon: details.allGames ? "expand_less" : "expand_more"
            text: details.allGames ? "По-малко" : "Всички " + details.games.length + " мача"
            fontSize: 12
            weight: Font.Normal
            fg: Theme.primary
            bg: "transparent"
            hoverBg: Theme.selectedSoft
            borderColor: "transparent"
            hoverBorderColor: "transparent"
            onClicked: details.allGamesFlipped()
        }
    }

    ReaderSection {
        objectName: "origin"
        heading: "Произход"
        note: details.h.origin ?? ""
        shown: details.parents.length > 0

        Repeater {
            model: details.parents

            UiText {
                required property var modelData

                width: parent.width
                text: (modelData.id ?? "") + " · " + RichText.plain(modelData.title ?? "")
                size: 13
                color: parentMouse.containsMouse ? Theme.primary : Theme.text2
                wrapMode: Text.WordWrap

                MouseArea {
                    id: parentMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: details.showRequested(String(modelData.id ?? "")) // qmllint disable unqualified
                }
            }
        }
    }
}
