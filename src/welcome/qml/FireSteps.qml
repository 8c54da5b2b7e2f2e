import QtQuick

// How to use the fire, in three numbered steps.
Row {
    id: steps
    spacing: 28
    readonly property color ember: Qt.rgba(0.93, 0.42, 0.13, 1)
    readonly property real stepWidth: (width - 2 * spacing) / 3

    Repeater {
        model: [
            { title: "Strike a match", text: "Drag one from the matchbox to the fireplace." },
            { title: "Add logs", text: "Drag them in from the basket." },
            { title: "Burn a file", text: "Drag one from your file manager onto the flames." }
        ]
        Row {
            required property int index
            required property var modelData
            width: steps.stepWidth
            spacing: 10
            Rectangle {
                width: 18
                height: 18
                radius: 9
                color: steps.ember
                Text {
                    anchors.centerIn: parent
                    text: index + 1
                    color: "white"
                    font.pixelSize: 11
                    font.weight: Font.Bold
                }
            }
            Column {
                width: parent.width - 28
                spacing: 3
                Text {
                    width: parent.width
                    text: modelData.title
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: darkAppearance ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85)
                }
                Text {
                    width: parent.width
                    text: modelData.text
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: darkAppearance ? Qt.rgba(1, 1, 1, 0.55) : Qt.rgba(0, 0, 0, 0.5)
                }
            }
        }
    }
}
