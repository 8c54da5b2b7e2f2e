#pragma once

#include <QApplication>

// One application for the whole test program, on the offscreen platform with the software
// scene graph at a backing scale of 2: the pages render with no display, as the offline
// renders do.
inline QApplication& welcomeTestApp()
{
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        qputenv("QT_SCALE_FACTOR", "2");
        static int argc = 1;
        static char name[] = "velmora_welcome_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}
