import QtQuick

// A volume slider of the mock menu: the filled part `filled` points wide.
Item {
    id: slider
    property real filled: 100
    width: parent ? parent.width : 252
    height: 20

    Image {
        id: quiet
        x: 40
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        sourceSize: Qt.size(20, 20)
        source: "image://welcome/icon/speaker-quiet/00000080"
    }
    Rectangle {
        id: track
        anchors.left: quiet.right
        anchors.leftMargin: 8
        anchors.right: loud.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        height: 4
        radius: 2
        color: Qt.rgba(0, 0, 0, 0.5 * 0.18)
        Rectangle {
            width: Math.min(slider.filled, track.width)
            height: 4
            radius: 2
            color: Qt.rgba(0, 0, 0, 0.5 * 0.55)
        }
    }
    Image {
        id: loud
        anchors.right: parent.right
        anchors.rightMargin: 22
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        sourceSize: Qt.size(20, 20)
        source: "image://welcome/icon/speaker-loud/00000080"
    }
}
