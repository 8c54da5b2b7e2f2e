#pragma once

#include <QString>

// Whether the X display this process is to use answers, asked before the toolkit connects
// (Qt ends the process with an abort when it cannot).
namespace DisplayCheck {

// True when DISPLAY names an X display that takes a connection. Otherwise false, and one
// line for the user in *why naming the display that did not answer (or that none is set);
// under Wayland the line says how Velmora runs there, through XWayland.
// The connection stays open until release(): call it once the toolkit has connected.
bool answers(QString* why);
void release();

// The line for a DISPLAY value and a WAYLAND_DISPLAY value (either may be empty) when no
// display answered.
QString noDisplayLine(const QString& display, const QString& wayland);

} // namespace DisplayCheck
