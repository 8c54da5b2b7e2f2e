// The display check against a server that resets itself whenever its last client leaves, as
// a plain X session's does: a program started just as another one ends must still find it.
#include "TestDisplay.h"
#include "platform/x11/DisplayCheck.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

class BareDisplay : public testing::Test {
protected:
    void SetUp() override
    {
        name_ = TestDisplay::startBare(&pid_);
        if (name_.isEmpty())
            GTEST_SKIP() << "Xvfb could not start";
        was_ = qgetenv("DISPLAY");
        qputenv("DISPLAY", name_);
    }
    void TearDown() override
    {
        DisplayCheck::release();
        if (!name_.isEmpty()) {
            qputenv("DISPLAY", was_);
            TestDisplay::endBare(&pid_);
        }
    }

    // A client that comes and goes, as another program that ends: it leaves the server
    // without clients, and the server resets.
    bool connectOnce() const // true when the server took the connection
    {
        xcb_connection_t* c = xcb_connect(name_.constData(), nullptr);
        const bool ok = xcb_connection_has_error(c) == 0;
        if (ok)
            free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
        return ok;
    }

    QByteArray name_, was_;
    pid_t pid_ = 0;
};

} // namespace

// Each round races a server reset: without a second try one start in 6 to 20 failed.
TEST_F(BareDisplay, AStartJustAsTheLastClientLeavesFindsTheDisplay)
{
    int failed = 0;
    for (int round = 0; round < 60; ++round) {
        connectOnce();
        QString why;
        if (!DisplayCheck::answers(&why))
            ++failed;
        DisplayCheck::release();
    }
    EXPECT_EQ(failed, 0) << "starts that found the display not answering";
}

// The check's own connection, closed before the toolkit connects, would be the server's last
// client and set it resetting under the toolkit's connection.
TEST_F(BareDisplay, TheCheckKeepsTheServerUntilTheToolkitHasConnected)
{
    int failed = 0;
    for (int round = 0; round < 40; ++round) {
        QString why;
        ASSERT_TRUE(DisplayCheck::answers(&why)) << why.toStdString();
        if (!connectOnce()) // the toolkit's connection
            ++failed;
        DisplayCheck::release();
    }
    EXPECT_EQ(failed, 0) << "toolkit connections refused after the check";
}

// A display with no server answers no try, and the line names it.
TEST_F(BareDisplay, ADisplayWithoutAServerDoesNotAnswer)
{
    qputenv("DISPLAY", ":4093");
    QString why;
    EXPECT_FALSE(DisplayCheck::answers(&why));
    EXPECT_NE(why.indexOf(QStringLiteral(":4093")), -1) << why.toStdString();
}
