// The lofi scene's window on a throw-away desktop: hidden entirely behind a maximised
// window it sends nothing to the screen, and seen again it draws at once.
#include "TestDisplay.h"
#include "lofi/LofiRenderer.h"
#include "lofi/LofiWindow.h"
#include "platform/Screens.h"

#include <QElapsedTimer>
#include <QImage>

#include <cstdint>

namespace {

// Raises the sound's burst flags on every frame, as a flickering sign does.
class BurstScript final : public LofiScript {
public:
    void frame(Sketch& n, Sketch&, float W, float H, float t, float, const LofiOn&) override
    {
        n.rect(0, 0, W * 0.5f, H * 0.5f, {1, 1, 1}, 0.5f + 0.5f * std::sin(t));
        flags->zap = true;
        flags->flick = true;
        flags->crossOn = true;
        flags->fireOn = true;
    }
};

std::unique_ptr<LofiWindow> sceneWindow()
{
    LofiSpec spec;
    spec.id = QStringLiteral("probe");
    spec.make = [] { return std::make_unique<BurstScript>(); };
    QImage painting(320, 180, QImage::Format_RGB32);
    painting.fill(QColor(60, 50, 40));
    const auto screens = Screens::all();
    if (screens.empty())
        return nullptr;
    return LofiWindow::make(screens.front(), LofiRenderer::make(spec, painting));
}

class LofiDeskTest : public X11Test {};

} // namespace

TEST_F(LofiDeskTest, ACoveredSceneSendsNothingAndDrawsAtOnceWhenSeenAgain)
{
    auto window = sceneWindow();
    ASSERT_TRUE(window);
    // One frame a second: a frame on being seen again comes well before the timer's.
    window->setPreferredFramesPerSecond(1);
    window->view().setForcedTier(DrawTiers::Tier::economical);
    window->orderFront();
    ASSERT_TRUE(TestDisplay::waitFor([&] { return window->isExposed() && window->framesDrawn() > 0; }, 20000));
    EXPECT_FALSE(window->isOccluded());
    EXPECT_TRUE(window->view().keptFrame());
    LofiFlags& flags = *window->view().renderer().script->flags;
    EXPECT_TRUE(flags.zap && flags.crossOn);

    // An ordinary window, maximised over the whole screen.
    ForeignClient& client = ForeignClient::shared();
    const xcb_window_t other = client.create({QRect(300, 200, 400, 300)});
    ASSERT_TRUE(TestDisplay::run({QStringLiteral("wmctrl"), QStringLiteral("-i"), QStringLiteral("-r"),
                                  QString::number(other), QStringLiteral("-b"),
                                  QStringLiteral("add,maximized_vert,maximized_horz")}));
    ASSERT_TRUE(TestDisplay::waitFor([&] { return window->isOccluded(); }, 10000))
        << "the maximised window did not hide the scene";
    EXPECT_FALSE(window->timerActive());
    EXPECT_FALSE(window->isPaused()) << "the window stops by itself, not by a pause";
    // Nothing is drawn meanwhile: the kept frame is not held.
    EXPECT_FALSE(window->view().keptFrame());
    // The bursts end with the drawing; what burns keeps burning.
    EXPECT_FALSE(flags.zap);
    EXPECT_FALSE(flags.flick);
    EXPECT_FALSE(flags.crossOn);
    EXPECT_TRUE(flags.fireOn);

    const int presents = window->presents();
    const int frames = window->framesDrawn();
    TestDisplay::settle(3500);
    EXPECT_EQ(window->presents(), presents) << "a hidden scene sent frames to the screen";
    EXPECT_EQ(window->framesDrawn(), frames);

    // Uncovered: the next frame goes out whole, long before the one-second timer's.
    const std::uint64_t pixelsBefore = window->view().presentedPixels();
    client.destroy(other);
    ASSERT_TRUE(TestDisplay::waitFor([&] { return !window->isOccluded(); }, 10000));
    QElapsedTimer seen;
    seen.start();
    ASSERT_TRUE(TestDisplay::waitFor([&] { return window->presents() > presents; }, 10000));
    EXPECT_LT(seen.elapsed(), 900) << "drawn by the timer, not on being seen again";
    const QSize whole = window->view().drawableSize();
    ASSERT_FALSE(window->view().lastPresented().empty());
    // On a loaded machine the timer's next frame (only what moved) can follow before this
    // looks: then what went out since holds the whole frame at least.
    if (window->presents() == presents + 1)
        EXPECT_EQ(window->view().lastPresented().front(), QRect(QPoint(0, 0), whole));
    EXPECT_GE(window->view().presentedPixels() - pixelsBefore, std::uint64_t(whole.width()) * std::uint64_t(whole.height()));
    EXPECT_TRUE(window->view().keptFrame());
    EXPECT_TRUE(window->timerActive());
    window->orderOut();
}
