// The room's input rules in one table: matches struck on the matchbox, logs carried to the
// fire, and files dragged over it, each a run of gestures with the sounds it must make.
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/Screens.h"
#include "platform/audio/AudioDevice.h"
#include "room/RoomHotspotWindow.h"
#include "room/RoomScene.h"
#include "room/RoomView.h"
#include "room/RoomWindow.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Where a gesture happens: a place in the room, moved by (dx, dy) points.
enum class Anchor { matchbox, basket, fireCentre, fireLeftEdge };
// The offset is added to the anchor's point in the view's coordinates, with y growing downwards;
// left at zero, the gesture falls on the anchor itself.
struct At {
    Anchor anchor;
    double dx = 0, dy = 0;
};

// fileEnters starts a new drag and then also asks for the drop action as fileMoves does; fileMoves
// alone carries on the drag already begun.
enum class Gesture { press, drag, release, fileEnters, fileMoves };
struct Step {
    Gesture gesture;
    At at;
};

// One row of the table: the fire's state before the steps, the steps in order, then what must hold
// afterwards. The rows are filled in by position, so a new field has to go into each of them at
// the same place.
struct Case {
    const char* name;
    bool lit;
    double fuel;
    std::vector<Step> steps;
    // Compared as a whole map, so a sound not listed here must not start at all, and an empty map
    // demands silence.
    std::map<std::string, int> sounds;   // how often each sound started over the steps
    // Sampled just before the release; rows without a release gesture leave it false.
    bool matchLitBeforeRelease;
    bool litAfter;
    double fuelAdded;
    float burstAfter;
};

// The sounds the synthesiser started in the buffer just pulled: those whose envelope rose.
std::vector<std::string> started(const FireSynth& before, const FireSynth& after)
{
    std::vector<std::string> names;
    // Only a strict rise counts, so an envelope that holds its level or dies away over the buffer
    // adds no name. Each sound is named at most once per buffer, even if it was started twice in
    // it.
    if (after.strikeEnv > before.strikeEnv)
        names.push_back("strike");
    if (after.thunkEnv > before.thunkEnv)
        names.push_back("thunk");
    if (after.whooshEnv > before.whooshEnv)
        names.push_back("whoosh");
    if (after.fizzEnv > before.fizzEnv)
        names.push_back("fizzle");
    return names;
}

} // namespace

TEST(RoomInput, MatchesLogsAndFilesFollowTheRoomsRules)
{
    const std::vector<ScreenInfo> screens = Screens::all();
    ASSERT_FALSE(screens.empty());
    const auto scene = RoomScene::load(QStringLiteral("lodge"));
    ASSERT_TRUE(scene);
    const Step press { Gesture::press, { Anchor::matchbox } };
    // Each axis moves by only 12, less than 16, so this lights the match only if the straight-line
    // distance is what counts.
    const Step strike { Gesture::drag, { Anchor::matchbox, 12, 12 } };   // 16.97 points away
    // The rows sit close to either side of each limit: 16 points against 16.97 for striking, 29
    // against 31 for the firebox's left margin. In the dead-fire file row the first drag makes
    // three moves and the second two, yet only two fizzles are due, one for each fileEnters.
    const Case cases[] = {
        { "a match drawn exactly 16 points stays unlit and goes away silently", true, 3000,
          { press, { Gesture::drag, { Anchor::matchbox, 16, 0 } }, { Gesture::release, { Anchor::fireCentre } } },
          {}, false, true, 0, 0 },
        { "a match drawn past 16 points lights once; outside the fire it fizzles", false, 3000,
          { press, { Gesture::drag, { Anchor::matchbox, 16, 0 } }, strike, { Gesture::drag, { Anchor::matchbox, 60, 60 } },
            { Gesture::release, { Anchor::fireLeftEdge, -40, 0 } } },
          { { "strike", 1 }, { "fizzle", 1 } }, true, false, 0, 0 },
        { "a lit match carried into a burning fire goes out silently", true, 3000,
          { press, strike, { Gesture::drag, { Anchor::fireCentre } }, { Gesture::release, { Anchor::fireCentre } } },
          { { "strike", 1 } }, true, true, 0, 0 },
        { "a lit match carried into a fire that is out lights it", false, 3000,
          { press, strike, { Gesture::release, { Anchor::fireCentre } } },
          { { "strike", 1 }, { "whoosh", 1 } }, true, true, 0, 0.8f },
        { "a log released 29 points left of the firebox goes in", true, 1000,
          { { Gesture::press, { Anchor::basket } }, { Gesture::drag, { Anchor::fireLeftEdge, -29, 0 } },
            { Gesture::release, { Anchor::fireLeftEdge, -29, 0 } } },
          { { "thunk", 1 } }, false, true, FireModel::logSeconds, 1 },
        { "a log released 31 points left of the firebox is lost without a sound", true, 1000,
          { { Gesture::press, { Anchor::basket } }, { Gesture::drag, { Anchor::fireLeftEdge, -31, 0 } },
            { Gesture::release, { Anchor::fireLeftEdge, -31, 0 } } },
          {}, false, true, 0, 0 },
        { "a file dragged over a dead fire fizzles once per drag", false, 3000,
          { { Gesture::fileEnters, { Anchor::fireCentre } }, { Gesture::fileMoves, { Anchor::fireCentre } },
            { Gesture::fileMoves, { Anchor::fireCentre, 8, 4 } }, { Gesture::fileMoves, { Anchor::fireLeftEdge, -5, 0 } },
            { Gesture::fileEnters, { Anchor::fireCentre } }, { Gesture::fileMoves, { Anchor::fireCentre } },
            { Gesture::fileMoves, { Anchor::fireCentre, -6, 2 } } },
          { { "fizzle", 2 } }, false, false, 0, 0 },
        { "a file dragged over a burning fire is silent", true, 3000,
          { { Gesture::fileEnters, { Anchor::fireCentre } }, { Gesture::fileMoves, { Anchor::fireCentre } } },
          {}, false, true, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh stores for each row keep anything saved in one case out of the next. They are
        // declared before the model and the audio that use them, so they are destroyed after them.
        Defaults fireStore, audioStore;
        // Nothing moves these clocks on during the steps, so no fuel burns by the clock and the
        // fuel difference at the end is the log's alone.
        ManualClock wall { 1.7e9 }, media { 100 };
        FireModel model { fireStore, wall };
        model.fuel = c.fuel;
        model.lit = c.lit;
        model.catchUp = c.lit ? 1 : 0;
        auto device = std::make_unique<NullAudioDevice>();
        // The plain pointer has to be taken before the device is moved into the setup, which
        // leaves the unique_ptr empty; the test needs it to pull buffers by hand.
        NullAudioDevice* output = device.get();
        FireAudio::Setup setup;
        setup.defaults = &audioStore;
        setup.device = std::move(device);
        setup.clock = &media;
        FireAudio audio(std::move(setup));
        RoomWindow room(screens.front(), scene, model, &audio);
        RoomHotspotWindow hotspot(screens.front());
        hotspot.setRoom(&room);
        RoomView& view = room.roomView();
        view.show(QStringLiteral("night"));

        const QRectF fire = view.rect(scene->layout().firebox);
        const auto point = [&](const At& at) {
            QPointF base;
            switch (at.anchor) {
            case Anchor::matchbox: base = view.matchboxCenter(); break;
            case Anchor::basket: base = view.rect(scene->layout().basket).center(); break;
            case Anchor::fireCentre: base = fire.center(); break;
            // Keeps the firebox's middle height, so dx alone decides how far outside the firebox
            // the point lies.
            case Anchor::fireLeftEdge: base = QPointF(fire.left(), fire.center().y()); break;
            }
            return base + QPointF(at.dx, at.dy);
        };
        // Points are worked out in the room's coordinates, while the hotspot window measures from
        // its own corner. With the room at (0, 0) and the hotspot at (100, 900), this is (-100,
        // -900), and the room's point (150, 950) becomes (50, 50).
        const QPointF toHotspot = room.geometry().topLeft() - hotspot.geometry().topLeft();

        // One buffer goes by before the first step, so that a sound started while setting up is
        // not counted as the work of a gesture.
        output->pull(512);
        std::map<std::string, int> sounds;
        bool litBeforeRelease = false;
        for (const Step& step : c.steps) {
            const QPointF p = point(step.at);
            switch (step.gesture) {
            case Gesture::press: view.pointerDown(p); break;
            case Gesture::drag: view.pointerDragged(p); break;
            case Gesture::release:
                // Has to be read before pointerUp, which ends the drag and with it the match's
                // part in the scene.
                litBeforeRelease = view.matchLit();
                view.pointerUp(p);
                break;
            case Gesture::fileEnters:
                hotspot.dragEntered();
                [[fallthrough]];
            case Gesture::fileMoves:
                // Judged by the fire's state at the start of the row, which holds because no row
                // that drags a file changes whether the fire burns.
                EXPECT_EQ(hotspot.dragOperation(p + toHotspot), c.lit ? Qt::CopyAction : Qt::IgnoreAction);
                break;
            }
            // A copy taken after the gesture but before the pull: a sound asked for by the gesture
            // shows as a rise only across the buffer that follows. Taken after the pull, both
            // states would be equal and nothing would be counted.
            const FireSynth before = audio.synthState();
            output->pull(512);
            for (const std::string& sound : started(before, audio.synthState()))
                ++sounds[sound];
        }
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(litBeforeRelease, c.matchLitBeforeRelease);
        EXPECT_EQ(model.lit, c.litAfter);
        EXPECT_DOUBLE_EQ(model.fuel - c.fuel, c.fuelAdded);
        EXPECT_FLOAT_EQ(view.burst(), c.burstAfter);
        // Must hold for the file rows too: dragging a file over the room never counts as carrying
        // a match or a log.
        EXPECT_EQ(view.drag(), RoomView::Drag::none);
    }
}
