/*
 * Covers the pieces around a lofi scene: finding its picture and spec, scripts that draw and raise
 * flags, the slot that passes those flags on, and the replaceable clock. A script writes its flags
 * in frame(). The slot is handed that flags object and gives its values to whoever reads, even on
 * another thread or after the script is destroyed. Slot and clock both take null to go back to
 * their defaults.
 */
#include "lofi/Lofi.h"

#include "platform/Clock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

void touch(const QString& path)
{
    // Opening a file for writing does not create its parent folders, so they are made first.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT here leaves only this helper; the calling test runs on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("jpg");
}

TEST(LofiSpec, ImageFileLooksInTheInstalledScenesThenTheDevelopmentFolder)
{
    QTemporaryDir installed, dev;
    ASSERT_TRUE(installed.isValid() && dev.isValid());
    const QString inst = installed.path() + "/Scenes/street.jpg";
    const QString devFile = dev.path() + "/scenes/street/street.jpg";

    EXPECT_EQ(LofiSpec::imageFile("street", installed.path(), dev.path()), std::nullopt);
    touch(devFile);
    EXPECT_EQ(LofiSpec::imageFile("street", installed.path(), dev.path()), devFile);
    EXPECT_EQ(LofiSpec::imageFile("street", std::nullopt, dev.path()), devFile);
    touch(inst);
    // Both files exist now, and the installed one wins.
    EXPECT_EQ(LofiSpec::imageFile("street", installed.path(), dev.path()), inst);
    // Without an installed resource folder only the development file counts.
    EXPECT_EQ(LofiSpec::imageFile("street", std::nullopt, dev.path()), devFile);
    // A folder of that name is no painting.
    QDir().mkpath(dev.path() + "/scenes/study/study.jpg");
    EXPECT_EQ(LofiSpec::imageFile("study", std::nullopt, dev.path()), std::nullopt);
}

TEST(LofiSpec, NamedTakesTheFirstMatch)
{
    LofiSpec a, b, c;
    a.id = "street";
    b.id = "rooftop";
    b.title = "first";
    c.id = "rooftop";
    c.title = "second";
    const std::vector<LofiSpec> list{a, b, c};
    // Stops the test before the next line would dereference an empty optional.
    ASSERT_TRUE(LofiSpec::named("rooftop", list));
    EXPECT_EQ(LofiSpec::named("rooftop", list)->title, "first");
    EXPECT_EQ(LofiSpec::named("nowhere", list), std::nullopt);
}

class Counting final : public LofiScript {
public:
    void frame(Sketch& n, Sketch&, float, float, float, float, const LofiOn& on) override
    {
        // Assigned on every frame rather than only raised, so a frame without neon lowers it
        // again.
        flags->zap = on.has("neon");
        n.px(1, 1, {1, 1, 1}, 1);
    }
};

TEST(LofiScript, BaseDrawsNothingAndDoesNotSway)
{
    LofiScript base;
    Sketch n, a;
    LofiOn on{{"sway", "neon"}};
    base.frame(n, a, 320, 180, 1, 0.05f, on);
    EXPECT_TRUE(n.prims.empty());
    EXPECT_TRUE(a.prims.empty());
    EXPECT_EQ(base.sway(0.3f, on), 0);
    EXPECT_EQ(base.flags->values(), LofiFlags::Values{});
}

TEST(LofiScript, EachScriptHasItsOwnFlags)
{
    Counting one, two;
    Sketch n, a;
    one.frame(n, a, 320, 180, 0, 0.05f, LofiOn{{"neon"}});
    EXPECT_TRUE(one.flags->zap);
    EXPECT_FALSE(two.flags->zap);
    EXPECT_NE(one.flags, two.flags);
    one.flags->clear();
    EXPECT_EQ(one.flags->values(), LofiFlags::Values{});
}

// The sound engine keeps reading a scene's flags after the scene's window (and script) is
// gone, until it has been handed the next one.
TEST(LofiFlagsSlot, FlagsOutliveTheirScript)
{
    LofiFlagsSlot slot;
    EXPECT_EQ(slot.read(), LofiFlags::Values{});
    auto script = std::make_unique<Counting>();
    script->flags->fireOn = true;
    slot.set(script->flags);
    // Destroys the script before the read, so the flags survive only through the slot's own hold
    // on them.
    script.reset();
    EXPECT_TRUE(slot.read().fireOn);
    slot.set(nullptr);
    EXPECT_EQ(slot.read(), LofiFlags::Values{});
}

TEST(LofiFlagsSlot, SwapsWhileAnotherThreadReads)
{
    LofiFlagsSlot slot;
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::thread audio([&] {
        while (!stop.load()) {
            const auto v = slot.read();
            // Every object handed over has crossOn set and nothing else.
            if (v.zap || v.flick || v.fireOn)
                std::abort();
            reads.fetch_add(1);
        }
    });
    // Waits for the first read, since otherwise all the swaps could finish before the reader
    // thread has started.
    while (reads.load() == 0)
        std::this_thread::yield();
    for (int i = 0; i < 2000; ++i) {
        auto script = std::make_unique<LofiScript>();
        script->flags->crossOn = true;
        slot.set(script->flags);
    }  // each script, and its flags once the slot lets go, is freed here
    // Must come before join(), as the reader loops until it sees this.
    stop = true;
    audio.join();
    EXPECT_TRUE(slot.read().crossOn);
}

TEST(LofiClock, ReadsTheInjectedClock)
{
    ManualClock clock(1'700'000'123.5);
    LofiClock::use(&clock);
    EXPECT_EQ(LofiClock::now(), 1'700'000'123.5);
    clock.advance(60);
    EXPECT_EQ(LofiClock::now(), 1'700'000'183.5);
    // Drops the pointer to the local clock before that clock goes out of scope, since the setting
    // is static and outlives this test.
    LofiClock::use(nullptr);
    EXPECT_GT(LofiClock::now(), 1'600'000'000.0);  // the real wall clock
}

} // namespace
