#pragma once

#include "shell/StatusMenu.h"

#include <QString>

class MenuActions;
class QAction;
class QMenu;

// The status menu's records turned into a Qt menu. Titles are shown as given: an "&" in
// a title (a version, a scene's name) stays an "&" and never becomes a keyboard mnemonic.
// Toggles show a check box, choices among several (speed, amount, scene, room, time of
// day) a radio mark; volume items hold a VolumeSliderView.
namespace StatusMenuView {

// Appends the items to the (empty) menu; every item and slider acts through `actions`,
// which must outlive the menu.
void fill(QMenu& menu, const MenuItems& items, MenuActions& actions);

// The text Qt is given for a title: every "&" doubled.
QString escaped(const QString& title);

// The item's own title as the model gives it (without escaping or indentation).
QString titleOf(const QAction& action);

// Indentation of one level under a group header.
inline const QString indentText = QStringLiteral("\u2003\u2002");

} // namespace StatusMenuView
