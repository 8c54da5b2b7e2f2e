#pragma once

#include <QKeySequence>
#include <QString>
#include <functional>
#include <vector>

class QMenuBar;
class QWidget;

// The menu bar of the welcome tour's window (the one time Velmora shows an ordinary
// window): the application menu, Edit and Window with their usual commands. Edit's
// commands go to whatever text field has the keyboard focus; Window's to the active window.
namespace MainMenu {

enum class Command { none, about, hide, quit, undo, redo, cut, copy, paste, selectAll, minimize, close };

struct Entry {
    QString title;           // empty for a separator
    Command command = Command::none;
    QKeySequence key;        // Ctrl with the letter; an upper-case letter adds Shift
};

struct Menu {
    QString title;
    std::vector<Entry> entries;
};

// The three menus in order. The application menu, untitled on some desktops, is titled
// "Velmora" here: a menu bar shows nothing for an untitled menu.
std::vector<Menu> table();

// Builds the menu bar for `window` (which owns it). `quit` ends the program through the
// same steps as the status menu's "Quit Velmora". The Window menu lists the program's
// open windows below its commands while it is open.
QMenuBar* build(QWidget* window, std::function<void()> quit);

// Runs a command for `window`.
void perform(Command command, QWidget* window, const std::function<void()>& quit);

} // namespace MainMenu
