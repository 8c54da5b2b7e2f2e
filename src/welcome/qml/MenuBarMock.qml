import QtQuick

// A drawn imitation of a Linux desktop with Velmora's menu open under its cup in the
// panel's system tray: where to look, and what the menu offers. Static; nothing reacts to
// the pointer.
Item {
    id: mock
    property string wall: ""
    readonly property real corner: 14

    // The "screen": the wall picture, pre-masked to the rounded shape.
    Picture {
        anchors.fill: parent
        radius: mock.corner
        key: mock.wall
    }

    // The desktop's panel along the top: a translucent dark strip whose top corners follow
    // the screen's, with the applications button at the left, and at the right the system
    // tray, where Velmora's cup is lit up as under the pointer, then the clock.
    Item {
        width: parent.width
        height: 26
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + mock.corner
            radius: mock.corner
            color: Qt.rgba(0, 0, 0, 0.28)
        }
        Grid {
            objectName: "applicationsButton"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            columns: 3
            spacing: 2
            Repeater {
                model: 9
                Rectangle { width: 3; height: 3; radius: 0.8; color: "white" }
            }
        }
        Row {
            anchors.right: parent.right
            anchors.rightMargin: 16
            height: parent.height
            spacing: 14
            Rectangle {
                objectName: "tray"
                anchors.verticalCenter: parent.verticalCenter
                width: trayIcons.width + 8
                height: 22
                radius: 6
                color: Qt.rgba(1, 1, 1, 0.12)
                Row {
                    id: trayIcons
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 20
                        Image {
                            anchors.centerIn: parent
                            width: 13
                            height: 13
                            sourceSize: Qt.size(26, 26)
                            source: "image://welcome/icon/network/ffffffff"
                        }
                    }
                    Item {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 22
                        height: 20
                        Image {
                            anchors.centerIn: parent
                            width: 14
                            height: 14
                            sourceSize: Qt.size(28, 28)
                            source: "image://welcome/icon/speaker-loud/ffffffff"
                        }
                    }
                    Rectangle {
                        objectName: "trayCup"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 26
                        height: 20
                        radius: 5
                        color: Qt.rgba(1, 1, 1, 0.35)
                        Image {
                            anchors.centerIn: parent
                            width: 14
                            height: 14
                            sourceSize: Qt.size(28, 28)
                            source: "image://welcome/icon/cup/ffffffff"
                        }
                    }
                }
            }
            Text {
                id: clock
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Fri 22:15")
                color: "white"
                font.pixelSize: 12
                font.weight: Font.Medium
            }
        }
    }

    // The open menu, always a light one, with a soft shadow below it.
    Item {
        id: menu
        // Popped up under the cup: its right edge under the cup's.
        x: parent.width - 16 - clock.width - 14 - 4 - width
        y: 30
        width: 252
        height: items.height + 10

        BorderImage {
            // The shadow picture's margin; its border adds the corner and the blur's reach.
            readonly property int margin: 28
            x: -margin
            y: -margin + 10
            width: parent.width + 2 * margin
            height: parent.height + 2 * margin
            border { left: margin + 28; right: margin + 28; top: margin + 28; bottom: margin + 28 }
            source: "image://welcome/shadow/10/18/0.3"
        }
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: Qt.rgba(0.965, 0.965, 0.965, 0.9)
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.1)
        }
        Column {
            id: items
            y: 5
            width: parent.width

            MenuRow { title: "Night Train · Pixel Art"; dim: true }
            MenuDivider {}
            MenuRow { title: "Effects"; chevron: true }
            MenuDivider {}
            MenuRow { title: "Sounds"; on: true; key: "Ctrl+S" }
            MenuRow { title: "Wheels on the Rails"; on: true; indent: 14 }
            MenuSlider { filled: 120 }
            MenuRow { title: "Carriage Hum"; on: true; indent: 14 }
            MenuSlider { filled: 90 }
            MenuRow { title: "Rain"; highlighted: true; indent: 14 }
            MenuRow { title: "Vinyl Crackle"; indent: 14 }
            MenuDivider {}
            MenuRow { title: "Scene"; chevron: true }
        }
    }

    // The screen's edge.
    Rectangle {
        anchors.fill: parent
        radius: mock.corner
        color: "transparent"
        border.width: 1
        border.color: darkAppearance ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    }
}
