import QtQuick
import QtQuick.Window

Window {
    id: root

    property string view: "chat"

    width: 1440
    height: 900
    visible: true
    title: "Velmora"
    color: "#f6f5f2"

    Column {
        anchors.centerIn: parent
        spacing: 12

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "search"
                font.family: "Material Symbols Rounded"
                font.pixelSize: 40
                color: "#3b4a8a"
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Velmora"
                font.family: "Onest"
                font.weight: Font.DemiBold
                font.pixelSize: 40
                color: "#1f2430"
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Изследователски асистент"
            font.family: "Onest"
            font.pixelSize: 18
            color: "#5b6070"
        }
    }
}
