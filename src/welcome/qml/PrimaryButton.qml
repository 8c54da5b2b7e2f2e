import QtQuick

// The inverse of the page: a dark pill with light text in the light appearance, a light
// one with dark text in the dark appearance.
Item {
    id: button
    property string text: ""
    property real buttonHeight: 38
    property real fontSize: 14
    signal clicked()
    width: label.implicitWidth + 44
    height: buttonHeight
    opacity: area.pressed ? 0.8 : 1

    Rectangle {
        anchors.fill: parent
        radius: button.buttonHeight * 0.32
        color: darkAppearance ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: button.text
        font.pixelSize: button.fontSize
        font.weight: Font.DemiBold
        color: darkAppearance ? Qt.rgba(0.12, 0.12, 0.12, 1) : "white"
    }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
