import QtQuick

Item {
    property string key: ""
    Picture { anchors.fill: parent; key: parent.key }
    BottomFade { anchors.fill: parent }
}
