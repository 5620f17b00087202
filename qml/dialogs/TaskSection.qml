import QtQuick
import Velmora

// The task a searching method runs over: its own task, or a choice among
// the library's tasks (those with errors greyed and not choosable).
Column {
    id: section

    // Whether the method searches over a task, the task its script names
    // ("" when none), the library's tasks and the chosen one.
    required property bool wantsTask
    required property string ownTask
    required property var tasks
    required property string taskId

    signal taskChosen(string taskId)

    width: parent ? parent.width : 0
    spacing: 6
    visible: wantsTask

    FieldLabel {
        objectName: "taskLabel"
        text: "Задача"
        note: section.ownTask !== "" ? "от скрипта на метода" : "върху какво се търси"
    }

    Rectangle {
        objectName: "ownTaskBox"
        visible: section.ownTask !== ""
        width: parent.width
        height: 40
        radius: 9
        color: Theme.canvas
        border.width: 1
        border.color: Theme.border3

        Icon {
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            name: "flag"
            size: 18
            color: Theme.primary
        }

        UiText {
            objectName: "ownTaskName"
            x: 40
            width: parent.width - 52
            anchors.verticalCenter: parent.verticalCenter
            text: section.ownTask
            size: 13
            elide: Text.ElideRight
        }
    }

    UiText {
        objectName: "noTasks"
        visible: section.ownTask === "" && section.tasks.length === 0
        width: parent.width
        text: "Няма нито една задача. Задача се пише в изгледа „Скрипт“ — скрипт, който започва със ЗАДАЧА „име“."
        size: 12.5
        color: Theme.errFg
        wrapMode: Text.WordWrap
    }

    Repeater {
        objectName: "taskRows"
        model: section.ownTask === "" ? section.tasks : []

        Rectangle {
            id: taskRow

            required property var modelData
            readonly property bool chosen: String(modelData.id ?? "") === section.taskId
            readonly property bool broken: (Number(modelData.errors) || 0) > 0
            readonly property string note: broken ? "Задачата има грешки — отворете я в изгледа „Скрипт“."
                                                  : (modelData.description ?? "")

            width: section.width // qmllint disable unqualified
            height: inner.implicitHeight + 20
            radius: 9
            // Tab reaches a task that can be chosen; Space and Enter choose it.
            activeFocusOnTab: !broken || activeFocus
            Accessible.role: Accessible.RadioButton
            Accessible.name: String(modelData.name ?? "")
            Accessible.description: note
            Accessible.checkable: true
            Accessible.checked: chosen
            Accessible.focusable: true
            Keys.onSpacePressed: event => choose(event)
            Keys.onReturnPressed: event => choose(event)
            Keys.onEnterPressed: event => choose(event)

            function choose(event) {
                event.accepted = true
                if (!broken)
                    section.taskChosen(String(modelData.id ?? "")) // qmllint disable unqualified
            }
            color: chosen ? Theme.selectedSoft : Theme.surface
            border.width: 1
            border.color: chosen ? Theme.primaryBorder : Theme.border

            Row {
                id: inner
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10

                Icon {
                    objectName: "radio"
                    name: taskRow.chosen ? "radio_button_checked" : "radio_button_unchecked"
                    size: 19
                    color: taskRow.broken ? Theme.faint : taskRow.chosen ? Theme.primary : Theme.muted2
                }

                Column {
                    width: inner.width - 19 - inner.spacing
                    spacing: 3

                    UiText {
                        objectName: "taskName"
                        width: parent.width
                        text: (taskRow.modelData.name ?? "") + (taskRow.modelData.builtin === true ? "" : " · собствена")
                        size: 13
                        weight: Font.DemiBold
                        color: taskRow.broken ? Theme.faint : Theme.text
                        elide: Text.ElideRight
                    }

                    UiText {
                        objectName: "taskNote"
                        visible: taskRow.note !== ""
                        width: parent.width
                        text: taskRow.note
                        size: 12
                        color: taskRow.broken ? Theme.errFg : Theme.muted
                        wrapMode: Text.WordWrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                    }
                }
            }

            MouseArea {
                anchors.fill: parent
                enabled: !taskRow.broken
                cursorShape: taskRow.broken ? Qt.ArrowCursor : Qt.PointingHandCursor
                onClicked: section.taskChosen(String(taskRow.modelData.id ?? "")) // qmllint disable unqualified
            }

            FocusRing {
                targetRadius: taskRow.radius
            }
        }
    }
}
