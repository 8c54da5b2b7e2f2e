import QtQuick

// One row of the menu in the menu-bar mock (always drawn as a light menu).
Item {
    id: row
    property string title: ""
    property bool on: false
    property bool dim: false
    property bool highlighted: false
    property string key: ""
    property bool chevron: false
    property real indent: 0
    readonly property color ink: highlighted ? "white" : dim ? Qt.rgba(0, 0, 0, 0.5) : Qt.rgba(0, 0, 0, 0.85)
    readonly property string inkHex: highlighted ? "ffffffff" : dim ? "000000" + "80" : "000000" + "d9"

    width: parent ? parent.width : 252
    height: 22

    Rectangle {
        x: 5
        width: parent.width - 10
        height: parent.height
        radius: 5
        color: row.highlighted ? accentColor : "transparent"
    }
    Row {
        x: 5 + 4
        width: parent.width - 10 - 4 - 12
        height: parent.height
        Item {
            width: 18
            height: parent.height
            Image {
                anchors.centerIn: parent
                width: 10
                height: 10
                sourceSize: Qt.size(20, 20)
                opacity: row.on ? 1 : 0
                source: "image://welcome/icon/checkmark/" + row.inkHex
            }
        }
        Item { width: row.indent; height: 1; visible: row.indent > 0 }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            font.pixelSize: 13
            color: row.ink
        }
    }
    Text {
        anchors.right: parent.right
        anchors.rightMargin: 5 + 12
        anchors.verticalCenter: parent.verticalCenter
        visible: row.key !== ""
        text: row.key
        font.pixelSize: 13
        color: row.ink
        opacity: 0.5
    }
    Image {
        anchors.right: parent.right
        anchors.rightMargin: 5 + 12
        anchors.verticalCenter: parent.verticalCenter
        visible: row.chevron
        width: 10
        height: 10
        sourceSize: Qt.size(20, 20)
        opacity: 0.6
        source: "image://welcome/icon/chevron/" + row.inkHex
    }
}
