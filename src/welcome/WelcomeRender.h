#pragma once

#include <QString>
#include <QStringList>

// Draws every tour page into a PNG file without showing the tour: 820 x 580 points at a
// backing scale of 2, with every picture decoded first. Needs no display.
namespace WelcomeRender {

struct Job {
    QString name;  // the file's name without ".png"
    int page = 0;
    bool dark = false;
    double waitSeconds = 0.6;  // the fire page waits for its picture to light
};

// page0 ... page3 in the light appearance, then page0-dark.
QStringList jobNames();

// Sets up the offscreen platform and the software scene graph, then renders into `dir`
// (made when missing), printing "wrote <name>" per page. Call before any Qt application
// object exists; returns the process's exit status (1 when a page could not be written).
int main(const QString& dir);

// The rendering itself, inside a running Qt GUI application. A page that cannot be written
// is said on stderr and ends the rendering: false.
bool run(const QString& dir);

} // namespace WelcomeRender
