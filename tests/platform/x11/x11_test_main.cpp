// The X11 tests run on a private Xvfb display with openbox, started here once per process
// (not for the listing of tests at build time).
#include "TestDisplay.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    if (!GTEST_FLAG_GET(list_tests)) {
        QString why;
        if (!TestDisplay::start(1920, 1080, &why))
            fprintf(stderr, "X11 tests skipped: %s\n", qPrintable(why));
    }
    setenv("QT_QPA_PLATFORM", TestDisplay::available() ? "xcb" : "offscreen", 1);
    int result = 0;
    {
        QGuiApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    TestDisplay::stop();
    return result;
}
