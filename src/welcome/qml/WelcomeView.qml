import QtQuick

// The tour window's content: the page colour behind the page, fixed at 820 x 580.
Rectangle {
    id: root
    width: 820
    height: 580
    color: darkAppearance ? Qt.rgba(0.12, 0.12, 0.12, 1) : "white"
    focus: true
    Keys.onReturnPressed: tourPage.primary()
    Keys.onEnterPressed: tourPage.primary()

    TourPage {
        id: tourPage
        anchors.fill: parent
    }
}
