import QtQuick
import QtQuick.Controls

// Every scene's painting as a small tile, in catalogue order, `perRow` to a row; the last
// row holds the rest and is centred like the others.
Column {
    id: grid
    property int perRow: 6
    readonly property var rows: {
        const out = []
        for (let i = 0; i < scenes.length; i += perRow)
            out.push(scenes.slice(i, i + perRow))
        return out
    }
    spacing: 10

    Repeater {
        model: grid.rows
        Row {
            required property var modelData
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 10
            Repeater {
                model: modelData
                Item {
                    id: cell
                    required property var modelData
                    width: 112
                    height: 63
                    Picture {
                        anchors.fill: parent
                        radius: 7
                        key: "lofi:" + cell.modelData.id + "/-/0/420"
                    }
                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: "transparent"
                        border.width: 1
                        border.color: darkAppearance ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.08)
                    }
                    MouseArea {
                        id: hover
                        anchors.fill: parent
                        hoverEnabled: true
                        acceptedButtons: Qt.NoButton
                    }
                    ToolTip.visible: hover.containsMouse
                    ToolTip.delay: 600
                    ToolTip.text: cell.modelData.title + " · " + cell.modelData.style
                }
            }
        }
    }
}
