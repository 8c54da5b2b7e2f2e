import QtQuick

// The four pages: a picture area on top, the texts under it, the page dots and the buttons
// at the foot. A page change cross-fades picture and texts (0.32 s, ease in and out).
Item {
    id: page
    readonly property int current: tour.page
    readonly property color primaryInk: darkAppearance ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
    readonly property color secondaryInk: darkAppearance ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
    readonly property var copy: [
        ["Welcome to Velmora.",
         "Lofi scenes for your Linux desktop, with rain on the window, city lights and calm sounds to work and study by. Here’s a quick look around."],
        ["Twenty-four scenes that move.",
         "A rainy alley, a night train, a Christmas market in the snow, a cabin under the northern lights. Rain runs down the glass, neon flickers and steam curls off the mug, and each scene has its own sounds, from rain on the window to church bells in the snow."],
        ["Or light a fire yourself.",
         "Eight fireplace rooms across the seasons that follow the sun. Let the fire go out and the cold creeps in: frost in winter, fogged-up glass in spring and autumn."],
        ["It all lives in the system tray.",
         "Look for the cup in your panel’s system tray, or for a small “Velmora” window on a desktop without one. Pick a scene there, and switch every effect and sound on or off, each with its own volume. Velmora remembers your choices."]
    ]

    function primary() {
        if (current < 3)
            tour.go(current + 1)
        else
            tour.finish()
    }

    Component {
        id: welcomePicture
        FadedPicture { key: "lofi:study/-/0/1640" }
    }
    Component {
        id: scenesPicture
        Item {
            ScenesGrid {
                anchors.horizontalCenter: parent.horizontalCenter
                y: 28
                perRow: 6
            }
        }
    }
    Component {
        id: firePicture
        FirePicture {
            objectName: "firePicture"
            cold: "pixelcabin/night/0/1640"
            lit: "pixelcabin/night/1/1640"
            shown: page.current === 2
        }
    }
    Component {
        id: menuPicture
        Item {
            MenuBarMock {
                x: 40
                y: 34
                width: parent.width - 80
                height: parent.height - 34
                wall: "lofi:train/-/0/1200"
            }
        }
    }

    Repeater {
        model: 4
        Item {
            id: layer
            required property int index
            anchors.fill: parent
            opacity: page.current === index ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }

            Item {
                id: area
                width: parent.width
                height: 318
                clip: true
                Loader {
                    anchors.fill: parent
                    sourceComponent: [welcomePicture, scenesPicture, firePicture, menuPicture][layer.index]
                }
            }

            Column {
                objectName: "text" + layer.index
                x: 40
                // 22 below the picture on pages 1 to 3; where the texts are too tall for
                // that (a wide font wraps the fire page's body into more lines), they rise
                // into the picture's faded foot rather than onto the buttons: the spacer
                // above the footer keeps its 8.
                y: layer.index === 0 ? area.height : Math.min(area.height + 22, footer.y - 8 - height)
                width: parent.width - 80
                spacing: 12

                Item {
                    // The icon rises into the bottom of the picture.
                    visible: layer.index === 0
                    width: parent.width
                    height: 84 - 66 + 4
                    AppIconView {
                        y: -66
                        anchors.horizontalCenter: parent.horizontalCenter
                        size: 84
                    }
                }
                Text {
                    objectName: "title" + layer.index
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: page.copy[layer.index][0]
                    font.pixelSize: 28
                    font.weight: Font.Bold
                    font.letterSpacing: -0.4
                    color: page.primaryInk
                }
                Text {
                    objectName: "body" + layer.index
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(560, parent.width)
                    text: page.copy[layer.index][1]
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: 15
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 20.5
                    color: page.secondaryInk
                }
                Item {
                    visible: layer.index === 2
                    width: parent.width
                    height: steps.height + 10
                    FireSteps {
                        id: steps
                        y: 10
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: Math.min(640, parent.width)
                    }
                }
            }
        }
    }

    Item {
        id: footer
        objectName: "footer"
        x: 32
        width: parent.width - 64
        height: 38
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 26

        PageDots {
            anchors.verticalCenter: parent.verticalCenter
            count: 4
            current: page.current
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            QuietButton {
                objectName: "back"
                text: qsTr("Back")
                opacity: page.current > 0 ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 320; easing.type: Easing.InOutQuad } }
                onClicked: tour.go(page.current - 1)
            }
            PrimaryButton {
                objectName: "primary"
                text: page.current < 3 ? qsTr("Continue") : qsTr("Get Started")
                buttonHeight: 38
                fontSize: 14
                onClicked: page.primary()
            }
        }
    }
}
