import QtQuick

// A picture filling its place, cropped (never letterboxed), or a faint grey placeholder
// while it is missing. Rounded corners come pre-masked from the picture provider.
Item {
    id: pic
    property string key: ""
    property real radius: 0
    readonly property bool ready: art.revision >= 0 && key !== "" && art.has(key)

    Rectangle {
        anchors.fill: parent
        visible: !pic.ready
        radius: pic.radius
        color: Qt.rgba(0.5, 0.5, 0.5, 0.12)
    }
    Image {
        anchors.fill: parent
        visible: pic.ready
        smooth: true
        cache: false
        source: pic.ready && width > 0 && height > 0
                ? "image://welcome/pic/" + art.revision + "/" + Math.round(width) + "x" + Math.round(height)
                  + "/" + pic.radius + "/" + pic.key
                : ""
    }
}
