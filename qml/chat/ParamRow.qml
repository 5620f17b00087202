import QtQuick
import Velmora

// One row of a parameter card's open form: a section heading, or a label
// with its hint and the control that shows and changes the parameter.
Column {
    id: rowItem

    required property var modelData
    required property var card
    readonly property var r: modelData
    readonly property var value: card.p[r.key]
    readonly property bool isWeight: r.type === "weight"

    Component.onCompleted: objectName = "row_" + (r.key !== undefined ? r.key : "head")

    UiText {
        objectName: "heading"
        visible: rowItem.r.type === "head"
        text: visible ? String(rowItem.r.label).toUpperCase() : ""
        size: 11
        weight: Font.DemiBold
        color: Theme.muted
        font.letterSpacing: 0.66
        leftPadding: 14
        topPadding: 12
        bottomPadding: 4
    }

    Item {
        objectName: "paramRow"
        visible: rowItem.r.type !== "head"
        width: rowItem.width
        height: visible ? Math.max(labelCol.implicitHeight, ctl.height) + 18 : 0

        Column {
            id: labelCol
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: rowItem.isWeight ? parent.width - 28 - 120 - 12 - ctl.width - 12
                                    : parent.width - 28 - ctl.width - 12
            spacing: 1

            Row {
                spacing: 6

                Rectangle {
                    objectName: "totTag"
                    visible: rowItem.r.tot !== undefined && rowItem.r.tot !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: totText.implicitWidth + 8
                    height: 15
                    radius: 4
                    color: Theme.tot

                    UiText {
                        id: totText
                        objectName: "totText"
                        anchors.centerIn: parent
                        text: rowItem.r.tot !== undefined ? rowItem.r.tot : ""
                        size: 10
                        weight: Font.Bold
                        color: "white"
                    }
                }

                UiText {
                    objectName: "label"
                    text: rowItem.r.label !== undefined ? rowItem.r.label : ""
                    size: 13
                    weight: Font.Medium
                }
            }

            UiText {
                objectName: "hint"
                width: labelCol.width
                visible: text !== ""
                text: rowItem.r.hint !== undefined ? rowItem.r.hint : ""
                size: 11.5
                color: Theme.muted2
                wrapMode: Text.Wrap
            }
        }

        Rectangle {
            objectName: "weightBar"
            visible: rowItem.isWeight
            anchors.right: ctl.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            width: 120
            height: 6
            radius: 3
            color: Theme.track

            Rectangle {
                objectName: "weightFill"
                height: 6
                radius: 3
                color: Theme.primary
                width: 120 * Math.min(100, Number(rowItem.value) || 0) / 100

                Behavior on width {
                    NumberAnimation {
                        duration: 200
                    }
                }
            }
        }

        Item {
            id: ctl
            objectName: "ctl"
            readonly property int which: rowItem.r.type === "seg" ? 1 : rowItem.r.type === "toggle" ? 2
                                                                  : rowItem.r.type === "text" ? 3 : 0
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            width: children[which].implicitWidth
            height: children[which].implicitHeight

            Stepper {
                objectName: "stepper"
                visible: ctl.which === 0
                cell: rowItem.isWeight ? 28 : 30
                valueWidth: rowItem.isWeight ? 40 : rowItem.r.type === "num" ? 56 : 44
                value: rowItem.isWeight ? rowItem.card.valueText(rowItem.value) + "%"
                                        : rowItem.r.type === "num" ? rowItem.card.numText(rowItem.value)
                                                                   : rowItem.card.valueText(rowItem.value)
                label: String(rowItem.r.label ?? "")
                onDecrement: rowItem.step(-1)
                onIncrement: rowItem.step(1)
            }

            Segmented {
                objectName: "segmented"
                visible: ctl.which === 1
                options: (rowItem.r.opts || []).map(o => ({ value: o, label: String(o) }))
                current: rowItem.value
                label: String(rowItem.r.label ?? "")
                onSelected: value => rowItem.card.controller.setParam(rowItem.r.key, value)
            }

            ToggleSwitch {
                objectName: "toggle"
                visible: ctl.which === 2
                checked: rowItem.value === true
                Accessible.name: String(rowItem.r.label ?? "")
                onToggled: rowItem.card.controller.setParam(rowItem.r.key, !checked)
            }

            Rectangle {
                objectName: "textBox"
                visible: ctl.which === 3
                implicitWidth: 220
                implicitHeight: 30
                radius: 8
                color: Theme.surface
                border.width: 1
                border.color: textInput.activeFocus ? Theme.primarySoft : Theme.border

                TextInput {
                    id: textInput
                    objectName: "textInput"
                    anchors.fill: parent
                    anchors.leftMargin: 9
                    anchors.rightMargin: 9
                    verticalAlignment: TextInput.AlignVCenter
                    clip: true
                    selectByMouse: true
                    color: Theme.text
                    font.family: Theme.font
                    font.pointSize: 12.5 * Theme.pt
                    text: rowItem.card.valueText(rowItem.value)
                    activeFocusOnTab: true
                    Accessible.role: Accessible.EditableText
                    Accessible.name: String(rowItem.r.label ?? "")
                    Accessible.focusable: true
                    onEditingFinished: rowItem.card.controller.setParam(rowItem.r.key, text)
                }
            }
        }

        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }

    function step(direction) {
        const key = r.key
        if (r.type === "num")
            card.stepNumber(r, direction)
        else if (r.type === "weight")
            card.controller.stepParam(key, 5 * direction, 0, 100)
        else
            card.controller.stepParam(key, r.step * direction, r.min, r.max)
    }
}
