import QtQuick
import Velmora

// Holds the results panel's place until it lands: the same signals and the
// panel's empty ranking.
Rectangle {
    id: root

    signal openHypothesis(string id)
    signal openOverview()

    color: Theme.panel

    Rectangle {
        width: 1
        height: parent.height
        color: Theme.border
    }

    Column {
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10

        UiText {
            text: "КЛАСАЦИЯ"
            size: 11
            weight: Font.DemiBold
            color: Theme.muted
            font.letterSpacing: 0.66
        }

        EmptyState {
            width: parent.width
            icon: "leaderboard"
            title: RunController.scripted ? (RunController.finished ? "Методът няма класация" : "Още няма класация")
                                          : "Още няма хипотези"
            subtitle: RunController.scripted ? "Появява се, щом методът стигне до КЛАСАЦИЯ."
                                             : RunController.demo
                                               ? "В примерното изследване класацията се появява след Турнира."
                                               : "Класацията се появява след Генерирането и се подрежда в турнира."
        }
    }
}
