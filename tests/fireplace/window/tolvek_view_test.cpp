// The fireplace view's mouse handling, hit test and per-frame record, without a window:
// a panel double stands in for the window, the fire sound runs on a null device.
#include "fireplace/FireAudio.h"
#include "fireplace/FireModel.h"
#include "fireplace/TolvekWindow.h"
#include "platform/Clock.h"
#include "platform/Defaults.h"
#include "platform/audio/AudioDevice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Hit = TolvekView::Hit;
using Drag = TolvekView::Drag;

// The window as the view sees it: an origin it moves, the cursor it is given.
struct PanelDouble final : TolvekView::Panel {
    QPointF at { 500, 300 };
    std::vector<QPointF> moves;
    std::optional<Qt::CursorShape> cursor;
    QPointF origin() const override { return at; }
    void setOrigin(QPointF globalOrigin) override
    {
        at = globalOrigin;
        moves.push_back(globalOrigin);
    }
    void setCursorShape(Qt::CursorShape shape) override { cursor = shape; }
};

// Which one-shot sounds the fire played since the rig was made.
struct Heard {
    bool thunk = false, strike = false, whoosh = false, fizzle = false, poke = false;
    bool any() const { return thunk || strike || whoosh || fizzle || poke; }
};

struct ViewRig {
    Defaults defaults;
    ManualClock wall { 1'700'000'000 };
    ManualClock media { 100 };
    FireModel model { defaults, wall };
    NullAudioDevice* device = nullptr;
    std::unique_ptr<FireAudio> audio;
    PanelDouble panel;
    std::unique_ptr<TolvekView> view;
    int moved = 0;

    ViewRig()
    {
        auto made = std::make_unique<NullAudioDevice>();
        device = made.get();
        FireAudio::Setup setup;
        setup.defaults = &defaults;
        setup.device = std::move(made);
        setup.clock = &media;
        setup.findLoop = [](const QString&) { return std::optional<QString>(); };
        audio = std::make_unique<FireAudio>(std::move(setup));
        view = std::make_unique<TolvekView>(QRectF(0, 0, 260, 200), model, *audio, media);
        view->attach(&panel, nullptr);
        view->onMoved = [this] { ++moved; };
    }

    // The render thread takes the triggers at its next buffer.
    Heard heard()
    {
        device->pull(64);
        const FireSynth& s = audio->synthState();
        Heard h;
        h.thunk = s.thunkEnv > 0;
        h.strike = s.strikeEnv > 0;
        h.whoosh = s.whooshEnv > 0;
        h.fizzle = s.fizzEnv > 0;
        h.poke = s.pokeBoost > 0.75f;   // a poke sets 1, a log 0.5
        return h;
    }

    // A press at `from`, moves along the way to `to` (the pointer's global position moves
    // by the same amount), and a release there.
    void drag(QPointF from, QPointF to, int steps = 4)
    {
        const QPointF global0 = panel.at + from;
        view->mouseDown(from, global0);
        for (int i = 1; i <= steps; ++i) {
            const QPointF p = from + (to - from) * (double(i) / steps);
            view->mouseDragged(p, global0 + (p - from));
        }
        view->mouseUp(to, global0 + (to - from));
    }
};

} // namespace

TEST(TolvekView, HitRawValuesAreZeroToThreeAndOnlyThoseConvertBack)
{
    EXPECT_EQ(TolvekView::rawValue(Hit::none), 0.0f);
    EXPECT_EQ(TolvekView::rawValue(Hit::pile), 1.0f);
    EXPECT_EQ(TolvekView::rawValue(Hit::matchbox), 2.0f);
    EXPECT_EQ(TolvekView::rawValue(Hit::fire), 3.0f);
    for (Hit hit : { Hit::none, Hit::pile, Hit::matchbox, Hit::fire })
        EXPECT_EQ(TolvekView::hitFromRawValue(TolvekView::rawValue(hit)), hit);
    for (float other : { -1.0f, 0.5f, 2.0001f, 4.0f, NAN })
        EXPECT_EQ(TolvekView::hitFromRawValue(other), std::nullopt) << other;
}

TEST(TolvekView, HitTestTriesPileThenMatchboxThenFire)
{
    struct Case {
        QPointF p;
        Hit hit;
    };
    const Case cases[] = {
        { { 200, 40 }, Hit::pile },       { { 170, 12 }, Hit::pile },     // the pile's own corner
        { { 241.9, 79.9 }, Hit::pile },   { { 242, 40 }, Hit::none },     // right edge is outside
        { { 150, 14 }, Hit::matchbox },   { { 132, 4 }, Hit::matchbox },
        { { 169, 20 }, Hit::none },       // between the matchbox and the pile
        { { 92, 30 }, Hit::fire },        { { 36, 0 }, Hit::fire },       { { 147.9, 59.9 }, Hit::fire },
        { { 140, 10 }, Hit::matchbox },   // where the fire and the matchbox overlap: the matchbox
        { { 92, 60 }, Hit::none },        { { 10, 190 }, Hit::none },     { { 250, 190 }, Hit::none },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TolvekView::hitTest(c.p), c.hit) << c.p.x() << ", " << c.p.y();
}

TEST(TolvekView, ALogFromThePileIntoTheFireAddsFuelAndThuds)
{
    struct Case {
        const char* name;
        double fuel;
        QPointF drop;
        double fuelAfter;
        bool thunk;
    };
    const Case cases[] = {
        { "onto the fire", 1000, { 92, 30 }, 2800, true },
        { "at (30, 140), far above the fire but in the drop zone", 1000, { 30, 140 }, 2800, true },
        { "on an empty fireplace", 0, { 100, 20 }, 1800, true },
        { "outside the drop zone", 1000, { 20, 100 }, 1000, false },
        { "back on the pile", 1000, { 200, 40 }, 1000, false },
        { "onto a full fireplace", 5340, { 92, 30 }, 5340, false },
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.model.fuel = c.fuel;
        rig.drag({ 200, 40 }, c.drop);
        EXPECT_DOUBLE_EQ(rig.model.fuel, c.fuelAfter) << c.name;
        const Heard heard = rig.heard();
        EXPECT_EQ(heard.thunk, c.thunk) << c.name;
        EXPECT_FALSE(heard.strike || heard.whoosh || heard.fizzle) << c.name;
        EXPECT_FLOAT_EQ(rig.view->burst(), c.thunk ? 1.0f : 0.0f) << c.name;
        EXPECT_EQ(rig.view->drag(), Drag::none) << c.name;
        EXPECT_TRUE(rig.panel.moves.empty()) << c.name;
        EXPECT_EQ(rig.moved, 0) << c.name;
    }
}

TEST(TolvekView, AMatchStruckOnTheMatchboxAndCarriedToTheFire)
{
    struct Case {
        const char* name;
        double fuel;
        bool lit;
        QPointF release;
        bool strike, whoosh, fizzle, litAfter;
        float burst;
    };
    // The match starts at (150, 14); the fire's drop zone is x 26-162, y 0-150.
    const Case cases[] = {
        { "released 10 points away: never struck", 1000, false, { 150, 24 }, false, false, false, false, 0 },
        { "struck and carried to an unlit fire with fuel", 1000, false, { 92, 40 }, true, true, false, true, 0.8f },
        { "struck, fire without fuel", 0, false, { 92, 40 }, true, false, true, false, 0 },
        { "struck, over a fire already burning", 1000, true, { 92, 40 }, true, false, false, true, 0 },
        { "struck, let go on the woodpile", 1000, false, { 210, 60 }, true, false, true, false, 0 },
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.model.fuel = c.fuel;
        rig.model.lit = c.lit;
        rig.drag({ 150, 14 }, c.release, 6);
        const Heard heard = rig.heard();
        EXPECT_EQ(heard.strike, c.strike) << c.name;
        EXPECT_EQ(heard.whoosh, c.whoosh) << c.name;
        EXPECT_EQ(heard.fizzle, c.fizzle) << c.name;
        EXPECT_FALSE(heard.thunk || heard.poke) << c.name;
        EXPECT_EQ(rig.model.lit, c.litAfter) << c.name;
        EXPECT_FLOAT_EQ(rig.view->burst(), c.burst) << c.name;
        EXPECT_FALSE(rig.view->matchLit()) << c.name;
        EXPECT_EQ(rig.view->drag(), Drag::none) << c.name;
    }
}

TEST(TolvekView, TheMatchLightsOnlyPastSixteenPointsAndStaysLit)
{
    ViewRig rig;
    rig.view->mouseDown({ 150, 14 }, { 650, 314 });
    EXPECT_EQ(rig.view->drag(), Drag::match);
    EXPECT_EQ(rig.view->strikeStart(), QPointF(150, 14));
    rig.view->mouseDragged({ 150, 30 }, {});   // 16 points: not yet
    EXPECT_FALSE(rig.view->matchLit());
    EXPECT_FALSE(rig.heard().strike);
    rig.view->mouseDragged({ 150, 30.5 }, {});
    EXPECT_TRUE(rig.view->matchLit());
    EXPECT_TRUE(rig.heard().strike);
    rig.view->mouseDragged({ 151, 15 }, {});   // back near the start: still burning
    EXPECT_TRUE(rig.view->matchLit());
}

TEST(TolvekView, ADraggedItemIsKeptTenPointsInsideTheView)
{
    ViewRig rig;
    rig.view->mouseDown({ 200, 40 }, {});
    EXPECT_EQ(rig.view->dragPos(), QPointF(200, 40));
    EXPECT_EQ(rig.panel.cursor, Qt::ClosedHandCursor);
    const std::pair<QPointF, QPointF> cases[] = {
        { { -30, 500 }, { 10, 190 } }, { { 300, -5 }, { 250, 10 } }, { { 120, 80 }, { 120, 80 } }, { { 5, 5 }, { 10, 10 } }
    };
    for (const auto& [p, expected] : cases) {
        rig.view->mouseDragged(p, {});
        EXPECT_EQ(rig.view->dragPos(), expected);
    }
    rig.view->mouseUp({ 5, 5 }, {});   // outside the drop zone: the log vanishes
    EXPECT_EQ(rig.panel.cursor, Qt::ArrowCursor);
    EXPECT_DOUBLE_EQ(rig.model.fuel, FireModel::logSeconds);
}

TEST(TolvekView, AClickOnTheFirePokesItAndALongerDragMovesThePanel)
{
    struct Case {
        const char* name;
        bool lit;
        QPointF press, release;
        bool poke, moved;
    };
    const Case cases[] = {
        { "2 points on a lit fire: a poke", true, { 92, 30 }, { 93, 31 }, true, false },
        { "no movement on a lit fire: a poke", true, { 60, 10 }, { 60, 10 }, true, false },
        { "4 points: the panel moves instead", true, { 92, 30 }, { 94, 32 }, false, true },
        { "a click on an unlit fire", false, { 92, 30 }, { 92, 30 }, false, false },
        { "a click beside the fire", true, { 20, 150 }, { 20, 150 }, false, false },
        { "pressed beside the fire, released on it", true, { 150, 62 }, { 149, 60 }, false, false },
    };
    for (const Case& c : cases) {
        ViewRig rig;
        rig.model.lit = c.lit;
        rig.model.catchUp = 0.5;
        const QPointF start = rig.panel.at;
        rig.drag(c.press, c.release);
        EXPECT_EQ(rig.heard().poke, c.poke) << c.name;
        EXPECT_DOUBLE_EQ(rig.model.catchUp, c.poke ? 0.6 : 0.5) << c.name;
        EXPECT_FLOAT_EQ(rig.view->burst(), c.poke ? 0.6f : 0.0f) << c.name;
        EXPECT_EQ(rig.moved, c.moved ? 1 : 0) << c.name;
        EXPECT_EQ(rig.panel.at, c.moved ? start + (c.release - c.press) : start) << c.name;
        EXPECT_EQ(rig.view->drag(), Drag::none) << c.name;
    }
}

TEST(TolvekView, APanelDragFollowsThePointerOnceItHasMovedMoreThanThreePoints)
{
    ViewRig rig;
    rig.view->mouseDown({ 20, 150 }, { 520, 450 });
    EXPECT_EQ(rig.view->drag(), Drag::window);
    EXPECT_EQ(rig.view->winStartMouse(), QPointF(520, 450));
    EXPECT_EQ(rig.view->winStartOrigin(), QPointF(500, 300));
    rig.view->mouseDragged({}, { 522, 451 });   // 3 points: not yet
    EXPECT_FALSE(rig.view->winMoved());
    EXPECT_TRUE(rig.panel.moves.empty());
    rig.view->mouseDragged({}, { 602, 351 });
    EXPECT_TRUE(rig.view->winMoved());
    EXPECT_EQ(rig.panel.at, QPointF(582, 201));
    rig.view->mouseDragged({}, { 521, 450 });   // back near the start: still moving
    EXPECT_EQ(rig.panel.at, QPointF(501, 300));
    rig.view->mouseUp({ 20, 150 }, { 521, 450 });
    EXPECT_EQ(rig.moved, 1);
    EXPECT_FALSE(rig.view->dragging());
}

TEST(TolvekView, APanelDragWithoutAWindowStartsFromTheOrigin)
{
    ViewRig rig;
    rig.view->attach(nullptr, nullptr);
    rig.view->mouseDown({ 20, 150 }, { 40, 50 });
    EXPECT_EQ(rig.view->winStartOrigin(), QPointF(0, 0));
    rig.view->mouseDragged({}, { 90, 50 });
    rig.view->mouseUp({}, { 90, 50 });
    EXPECT_EQ(rig.moved, 1);
}

TEST(TolvekView, TheRecordFollowsTheFireAndTheDrag)
{
    ViewRig rig;
    struct Case {
        double fuel;
        float logs;
        float topLog;
    };
    // Logs on the fire and how much of the top one is left.
    const Case cases[] = { { 0, 0, 0 },        { 1, 1, 1.0f / 1800 }, { 1800, 1, 1 },  { 1801, 2, 1.0f / 1800 }, { 0.1, 1, 0.1f / 1800 },
                           { 3000, 2, 2.0f / 3 }, { 3600, 2, 1 },     { 5400, 3, 1 },  { 5399, 3, 1799.0f / 1800 } };
    for (const Case& c : cases) {
        rig.model.fuel = c.fuel;
        const FireUniforms u = rig.view->uniforms(QSize(520, 400), 100);
        EXPECT_EQ(u.logs, c.logs) << c.fuel;
        EXPECT_NEAR(u.topLog, c.topLog, 1e-6) << c.fuel;
    }
    // 3000 s: two logs, the back one at 85 % of its radius.
    rig.model.fuel = 3000;
    EXPECT_NEAR(0.55 + 0.45 * rig.view->uniforms(QSize(260, 200), 100).topLog, 0.85, 1e-6);

    const FireUniforms u = rig.view->uniforms(QSize(520, 400), 103.5);
    EXPECT_EQ(u.sizePx.x, 520);
    EXPECT_EQ(u.sizePx.y, 400);
    EXPECT_EQ(u.scale, 2);
    EXPECT_FLOAT_EQ(u.time, 3.5f);
    EXPECT_EQ(u.pile, 6);
    EXPECT_EQ(u.dragKind, 0);
    EXPECT_EQ(u.cutOut, 0);
    EXPECT_EQ(u.pad2, 0);

    rig.view->hover = Hit::matchbox;
    rig.view->cold = 0.4f;
    rig.view->mouseDown({ 150, 14 }, {});
    rig.view->mouseDragged({ 150, 40 }, {});
    FireUniforms m = rig.view->uniforms(QSize(260, 200), 100);
    EXPECT_EQ(m.dragKind, 2);
    EXPECT_EQ(m.matchLit, 1);
    EXPECT_EQ(m.dragPos.x, 150);
    EXPECT_EQ(m.dragPos.y, 40);
    EXPECT_EQ(m.hover, 2);
    EXPECT_FLOAT_EQ(m.cold, 0.4f);
    rig.view->mouseUp({ 250, 190 }, {});
    rig.view->mouseDown({ 200, 40 }, {});
    EXPECT_EQ(rig.view->uniforms(QSize(260, 200), 100).dragKind, 1);
    rig.view->mouseUp({ 200, 40 }, {});
    rig.view->mouseDown({ 10, 190 }, {});   // a panel drag draws nothing
    EXPECT_EQ(rig.view->uniforms(QSize(260, 200), 100).dragKind, 0);
}

TEST(TolvekView, ALitFireBurningLowAlwaysSmokesALittle)
{
    ViewRig rig;
    struct Case {
        bool lit;
        double fuel, catchUp, smoke;
        float expected;
    };
    const Case cases[] = {
        { true, 3000, 1, 0, 0 },       // burning well: no smoke of its own
        { true, 3000, 0, 0, 0.35f },   // just lit: intensity 0.25
        { true, 0, 0, 0.1, 0.35f },    // on embers
        { true, 3000, 0, 0.8, 0.8f },
        { false, 3000, 0, 0, 0 },
        { false, 3000, 0, 1, 1 },      // just put out
    };
    for (const Case& c : cases) {
        rig.model.lit = c.lit;
        rig.model.fuel = c.fuel;
        rig.model.ember = c.fuel > 0 ? 0 : 100;
        rig.model.catchUp = c.catchUp;
        rig.model.smoke = c.smoke;
        const FireUniforms u = rig.view->uniforms(QSize(260, 200), 100);
        EXPECT_FLOAT_EQ(u.smoke, c.expected) << c.lit << " " << c.fuel << " " << c.catchUp << " " << c.smoke;
        EXPECT_EQ(u.lit, c.lit ? 1 : 0);
        EXPECT_FLOAT_EQ(u.intensity, float(rig.model.intensity()));
    }
}

TEST(TolvekView, TheFlareFadesOnDrawnFramesAtNinePointNinePerSecond)
{
    ViewRig rig;
    rig.model.fuel = 100;
    rig.drag({ 200, 40 }, { 92, 30 });
    ASSERT_FLOAT_EQ(rig.view->burst(), 1);
    rig.media.advance(0.05);
    EXPECT_NEAR(rig.view->nextFrame(QSize(260, 200)).burst, 1 - 0.9 * 0.05, 1e-6);
    rig.media.advance(5);   // a long pause counts as 0.1 s
    EXPECT_NEAR(rig.view->nextFrame(QSize(260, 200)).burst, 1 - 0.9 * 0.15, 1e-6);
    rig.media.advance(0.1);
    for (int i = 0; i < 20; ++i) {
        rig.media.advance(0.1);
        rig.view->nextFrame(QSize(260, 200));
    }
    EXPECT_EQ(rig.view->burst(), 0);
}

TEST(TolvekView, TheShaderClockRunsFromTheViewsBirthAndWrapsHourly)
{
    ViewRig rig;
    EXPECT_FLOAT_EQ(rig.view->uniforms(QSize(260, 200), 100 + 12.25).time, 12.25f);
    EXPECT_FLOAT_EQ(rig.view->uniforms(QSize(260, 200), 100 + 3600 + 1.5).time, 1.5f);
}
