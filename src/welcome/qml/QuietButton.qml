import QtQuick

Item {
    id: button
    property string text: ""
    signal clicked()
    width: label.implicitWidth + 24
    height: 38
    opacity: area.pressed ? 0.6 : 1

    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: 14
        font.weight: Font.Medium
        color: darkAppearance ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
