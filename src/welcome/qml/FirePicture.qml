import QtQuick

// The cold fireplace, lighting itself a moment after the page is shown: it stays cold for
// 0.7 s, then the burning painting fades in over 1.8 s. Every visit lights it again.
Item {
    id: fire
    property string cold: ""
    property string lit: ""
    property bool shown: false
    property real burning: 0

    function light() {
        lighting.stop()
        burning = 0
        lighting.start()
    }
    onShownChanged: if (shown) light()
    Component.onCompleted: if (shown) light()

    SequentialAnimation {
        id: lighting
        PauseAnimation { duration: 700 }
        NumberAnimation { target: fire; property: "burning"; to: 1; duration: 1800; easing.type: Easing.InOutQuad }
    }

    Picture { anchors.fill: parent; key: fire.cold }
    Picture { anchors.fill: parent; key: fire.lit; opacity: fire.burning }
    BottomFade { anchors.fill: parent }
}
