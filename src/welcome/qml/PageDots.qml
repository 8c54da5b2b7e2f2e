import QtQuick

Row {
    id: dots
    property int count: 4
    property int current: 0
    spacing: 7
    Accessible.ignored: true
    Repeater {
        model: dots.count
        Rectangle {
            required property int index
            width: 7
            height: 7
            radius: 3.5
            color: index === dots.current
                   ? (darkAppearance ? Qt.rgba(1, 1, 1, 0.85) : Qt.rgba(0, 0, 0, 0.85))
                   : (darkAppearance ? Qt.rgba(1, 1, 1, 0.18) : Qt.rgba(0, 0, 0, 0.14))
            Behavior on color { ColorAnimation { duration: 320; easing.type: Easing.InOutQuad } }
        }
    }
}
