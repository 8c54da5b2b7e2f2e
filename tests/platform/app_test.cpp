/*
 * Checks that one holder at a time gets the instance lock for a path, and that clock readings
 * behave.
 */
#include "platform/App.h"
#include "platform/Clock.h"

#include <QLockFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(App, OneInstanceHoldsTheLock)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("velmora.lock"));
    auto first = App::acquireSingleInstance(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(App::acquireSingleInstance(path));
    // Giving up the first holder frees the path, so the next attempt succeeds.
    first.reset();
    EXPECT_TRUE(App::acquireSingleInstance(path));
}

TEST(Clock, MediaClockIsMonotonicAndManualClockMovesByHand)
{
    const double a = Clock::media().now();
    const double b = Clock::media().now();
    // Two quick readings may be equal.
    EXPECT_LE(a, b);
    EXPECT_GT(Clock::wall().now(), 1.7e9); // after 2023
    ManualClock manual(10);
    manual.advance(0.05);
    EXPECT_DOUBLE_EQ(manual.now(), 10.05);
}
