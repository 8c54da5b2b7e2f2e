// Which pipelines each surface links: its own group before its first frame, nothing while
// it stays off. Each case runs in a fresh process, where the program's context is new.
#include "GpuTestSupport.h"
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "lofi/LofiWindow.h"
#include "overlay/FrostOverlay.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Screens.h"
#include "platform/audio/AudioDevice.h"
#include "room/RoomScene.h"
#include "room/RoomWindow.h"
#include "shaders/GPU.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>

namespace {

// The room: burning, out from the start, or put out after its first frames; or burning, and
// after its first frames its pile hovered, a fade to another time begun, or its fire smoking.
enum class Surface { lofi, room, roomOut, roomPutOut, roomHover, roomFade, roomSmoke, fireplace, overlay };

const char* groupName(PipelineGroup group)
{
    switch (group) {
    case PipelineGroup::fireplace: return "fireplace";
    case PipelineGroup::room: return "room";
    case PipelineGroup::roomKept: return "roomKept";
    case PipelineGroup::overlay: return "overlay";
    case PipelineGroup::lofi: return "lofi";
    }
    return "?";
}

// What the context holds now, as one line: the groups linked whole, the count, and how many
// were linked only where a frame first read them (too late: inside that frame).
void report()
{
    const GPU& gpu = GPU::shared();
    std::string groups;
    for (int g = 0; g < pipelineGroupCount; ++g)
        if (gpu.isLinked(PipelineGroup(g)))
            groups += std::string(groups.empty() ? "" : " ") + groupName(PipelineGroup(g));
    std::string names;
    for (const std::string& name : gpu.linkedPipelineNames())
        names += " " + name;
    // The names after the figures, so that a failure says which passes were held.
    std::fprintf(stderr, "groups [%s] linked %d read-linked %d:%s\n", groups.c_str(), gpu.pipelinesLinked(),
                 gpu.pipelinesLinkedOnFirstRead(), names.c_str());
    std::fflush(stderr);
}

ScreenInfo firstScreen()
{
    const auto screens = Screens::all();
    if (screens.empty()) {
        std::fprintf(stderr, "no screen\n");
        std::_Exit(2);
    }
    return screens.front();
}

// Makes the surface, shows it when asked, lets it draw `frames` frames, then reports and
// ends the process. With `settle`, a burning room goes on drawing until one of its release
// windows passed as in a quiet run (below).
[[noreturn]] void run(Surface surface, bool shown, int frames, bool settle = false)
{
    // Generous: hundreds of frames on a loaded machine.
    const auto wait = [](auto done) {
        if (!gputest::spinUntil(done, 300000)) {
            std::fprintf(stderr, "no frame\n");
            std::_Exit(3);
        }
    };
    GPU::shared();   // the context, before any surface
    Defaults defaults;
    ManualClock wall { 1.7e9 };
    FireModel model { defaults, wall };
    model.fuel = 4500;
    model.lit = true;
    model.catchUp = 1;
    model.frost = 1.2;
    switch (surface) {
    case Surface::lofi: {
        LofiSpec spec;
        spec.id = QStringLiteral("probe");
        struct Script final : LofiScript {
            void frame(Sketch& n, Sketch&, float, float, float, float, const LofiOn&) override
            {
                n.rect(0, 0, 40, 40, { 0, 0, 1 }, 1);
            }
        };
        spec.make = [] { return std::make_unique<Script>(); };
        QImage plate(320, 180, QImage::Format_RGB32);
        plate.fill(QColor(200, 120, 40));
        auto window = LofiWindow::make(firstScreen(), LofiRenderer::make(spec, plate));
        if (!window)
            std::_Exit(4);
        if (shown) {
            window->orderFront();
            wait([&] { return window->framesDrawn() >= frames; });
        }
        report();
        std::_Exit(0);
    }
    case Surface::room:
    case Surface::roomOut:
    case Surface::roomPutOut:
    case Surface::roomHover:
    case Surface::roomFade:
    case Surface::roomSmoke: {
        model.lit = surface != Surface::roomOut;
        auto window = std::make_unique<RoomWindow>(firstScreen(), RoomScene::load(QStringLiteral("lodge")), model, nullptr);
        window->roomView().show(QStringLiteral("night"));
        if (shown) {
            window->orderFront();
            wait([&] { return window->framesDrawn() >= frames; });
            if (settle && surface == Surface::room) {
                // On a loaded machine a frame can fall back on passes the room does not draw
                // with at rest, and a window in which one did keeps them to the next release. A few more windows: what is held after two releases in a
                // row that held the same is what the room holds at rest.
                int held = GPU::shared().pipelinesLinked();
                for (int k = 0; k < 6; ++k) {
                    const int next = (window->framesDrawn() / RoomWindow::releaseEveryFrames + 1)
                        * RoomWindow::releaseEveryFrames + 1;
                    wait([&] { return window->framesDrawn() >= next; });
                    const int now = GPU::shared().pipelinesLinked();
                    if (now == held)
                        break;
                    held = now;
                }
                // Passes listed only while the light is not steady (a late frame's): held
                // to the next release wherever a window had one, so not counted as at rest.
                static const std::set<std::string> lateOnly { "roomFireStillDraw", "roomFireKeptNoBedDraw",
                                                              "roomFireKeptPlainDraw" };
                const auto names = GPU::shared().linkedPipelineNames();
                const auto late = std::count_if(names.begin(), names.end(),
                                                [](const std::string& n) { return lateOnly.count(n) > 0; });
                std::fprintf(stderr, "at rest %d\n", int(names.size() - late));
            }
            if (surface == Surface::roomPutOut) {
                // Its light fades for seconds: the passes of the room unlit are linked
                // in the meantime, not in the frame that first draws it so.
                model.lit = false;
                const int then = window->framesDrawn();
                wait([&] { return window->framesDrawn() >= then + 3; });
                if (!GPU::shared().roomBaseCold.isLinked() || !GPU::shared().fireLayerSmokeOnly.isLinked())
                    std::fprintf(stderr, "the fire out is not linked\n");
            }
            // Passes the room stopped listing while it did not draw with them: listed again
            // with the state that draws them, so linked before its first frame so drawn.
            const GPU& gpu = GPU::shared();
            const LazyPipeline* needed = nullptr;
            if (surface == Surface::roomHover) {
                window->roomView().setHover(RoomView::Hit::pile);
                needed = &gpu.roomBaseRect;
            } else if (surface == Surface::roomFade) {
                window->roomView().show(QStringLiteral("day"));
                needed = &gpu.roomBaseRect;
            } else if (surface == Surface::roomSmoke) {
                model.smoke = 0.8;
                needed = &gpu.fireLayerHazeSmoke;
            }
            if (needed) {
                if (needed->isLinked())
                    std::_Exit(6);   // not let go before: the case shows nothing
                const int then = window->framesDrawn();
                wait([&] { return window->framesDrawn() >= then + 3; });
                if (!needed->isLinked())
                    std::_Exit(7);
            }
        }
        report();
        std::_Exit(0);
    }
    case Surface::fireplace: {
        FireAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::make_unique<NullAudioDevice>();
        setup.findLoop = [](const QString&) { return std::optional<QString>(); };
        FireAudio audio(std::move(setup));
        TolvekWindow window(model, audio, &defaults, [] { return Screens::all(); });
        if (shown) {
            window.show();
            wait([&] { return window.tolvekView().framesDrawn() >= frames; });
        }
        report();
        std::_Exit(0);
    }
    case Surface::overlay: {
        FrostOverlayWindow window(firstScreen(), nullptr, {});
        window.setCompositing(true);
        window.frostView().level = 1.5f;
        window.frostView().setEffect(ScreenEffect::snow);
        window.frostView().snowRate = 1;
        if (shown) {
            window.orderFront();
            wait([&] { return window.frostView().framesDrawn() >= frames; });
        } else {
            window.orderOut();
        }
        report();
        std::_Exit(0);
    }
    }
    std::_Exit(5);
}

} // namespace

TEST(PipelineLinkingDeathTest, EachSurfaceLinksItsOwnGroupBeforeItsFirstFrame)
{
    // Frames enough for the tier chooser to have decided (its warm-up and measured frames).
    const int frames = DrawTiers::TierChooser::warmUpFrames + DrawTiers::TierChooser::measuredFrames + 2;
    const struct {
        const char* name;
        Surface surface;
        bool shown;
        const char* tier;   // VELMORA_DRAW_TIER, "" for the chooser's own choice
        const char* expected;
    } cases[] = {
        { "lofi scene", Surface::lofi, true, "", "groups \\[lofi\\] linked 26 read-linked 0" },
        { "lofi window not shown", Surface::lofi, false, "", "groups \\[\\] linked 0 read-linked 0" },
        // The lodge: its own window and fire, not the open fire's nor the rain's, no paper
        // while none burns; the kept frame's passes for the fire burning, or for it out.
        { "room, full tier", Surface::room, true, "full", "groups \\[\\] linked 7 read-linked 0" },
        { "room, economical tier", Surface::room, true, "economical", "groups \\[\\] linked 15 read-linked 0" },
        { "room, fire out", Surface::roomOut, true, "economical", "groups \\[\\] linked 13 read-linked 0" },
        { "room, fire put out", Surface::roomPutOut, true, "economical", "groups \\[\\] linked 17 read-linked 0" },
        { "room window not shown", Surface::room, false, "economical", "groups \\[\\] linked 0 read-linked 0" },
        { "fireplace window", Surface::fireplace, true, "", "groups \\[fireplace\\] linked 13 read-linked 0" },
        { "fireplace window not shown", Surface::fireplace, false, "", "groups \\[\\] linked 0 read-linked 0" },
        { "overlay", Surface::overlay, true, "", "groups \\[overlay\\] linked 11 read-linked 0" },
        { "overlay hidden", Surface::overlay, false, "", "groups \\[\\] linked 0 read-linked 0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                if (*c.tier)
                    qputenv("VELMORA_DRAW_TIER", c.tier);
                else
                    qunsetenv("VELMORA_DRAW_TIER");
                run(c.surface, c.shown, frames);
            },
            testing::ExitedWithCode(0), c.expected);
    }
}

// A room window that has drawn a while lets go of the programs it no longer lists (the log
// noise's bake, the light terms' pass once made): fewer are held, and what it lists again
// (the fire put out) is linked before a frame, never where read.
TEST(PipelineLinkingDeathTest, ARoomWindowLetsGoOfWhatItNoLongerDrawsWith)
{
    const int frames = 2 * RoomWindow::releaseEveryFrames + 2;
    const struct {
        const char* name;
        Surface surface;
        const char* tier;
        const char* expected;
    } cases[] = {
        { "room, full tier", Surface::room, "full", "at rest 6\ngroups \\[\\] linked [0-9]+ read-linked 0" },
        { "room, economical tier", Surface::room, "economical", "at rest 9\ngroups \\[\\] linked [0-9]+ read-linked 0" },
        { "room, fire put out", Surface::roomPutOut, "economical", "groups \\[\\] linked 14 read-linked 0" },
        // The passes of states it was not in: the pile hovered, a fade, smoke.
        { "room, pile hovered", Surface::roomHover, "economical", "read-linked 0" },
        { "room, fading to day", Surface::roomFade, "economical", "read-linked 0" },
        { "room, smoking", Surface::roomSmoke, "economical", "read-linked 0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                qputenv("VELMORA_DRAW_TIER", c.tier);
                run(c.surface, true, frames, true);
            },
            testing::ExitedWithCode(0), c.expected);
    }
}
