import QtQuick

Item {
    width: parent ? parent.width : 252
    height: 9
    Rectangle {
        x: 10
        y: 4
        width: parent.width - 20
        height: 1
        color: Qt.rgba(0, 0, 0, 0.1)
    }
}
