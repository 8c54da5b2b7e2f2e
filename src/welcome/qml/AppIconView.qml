import QtQuick

Image {
    property real size: 84
    width: size
    height: size
    smooth: true
    source: "image://welcome/appicon"
}
