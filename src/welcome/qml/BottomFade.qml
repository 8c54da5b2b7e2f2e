import QtQuick

// Fades the lower half of a picture into the page colour.
Rectangle {
    readonly property color paper: darkAppearance ? Qt.rgba(0.12, 0.12, 0.12, 1) : "white"
    gradient: Gradient {
        GradientStop { position: 0.5; color: Qt.rgba(paper.r, paper.g, paper.b, 0) }
        GradientStop { position: 1.0; color: paper }
    }
}
