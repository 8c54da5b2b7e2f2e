#pragma once

#include "overlay/OverlayParticles.h"
#include "overlay/ParticleRandom.h"
#include "overlay/WindowSurfaces.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// The snow of one overlay window: flakes falling over the whole screen in a wind that rises
// into storms, caps of snow piling on window edges, the Dock, a custom dock's bar and the
// bottom of the screen, chunks shaken off when a window moves or goes, and snowballs the
// user picks up, rolls, and throws at the caps or into the fire, which hisses into steam.
//
// Pure simulation: the overlay view steps it once a frame with the seconds since the last
// one (the field reads no clock of its own; its time t only advances by step) and the
// screen's surfaces, then hands it to SnowRenderer. Random numbers come from the
// ParticleRandom given at creation (system-seeded by default). Main thread only; the fire
// callbacks are called synchronously from step() and must not change the field.
//
// Coordinates are overlay-local points, origin at the top left, y down; snow heights are
// measured up from an edge, so the snow top lies at y = edge - height. Seconds, points per
// second, square points.
class SnowField final : public OverlayParticles {
public:
    struct Flake {
        Float2 p;          // position
        float vy = 0;      // fall speed
        float r = 1;       // radius
        float phase = 0;   // phase of the sideways sway (radians)
        float sway = 0;    // amplitude of the sway (points per second)
        float a = 1;       // opacity
        float vx = 0;      // horizontal speed of the last step
    };

    struct Chunk {
        Float2 p;
        Float2 v;
        float r = 1;
        float a = 1;
        float snow = 0;    // area of snow it carries to the pile it lands on
    };

    struct Ball {
        Float2 p;                  // centre
        Float2 v;                  // velocity
        float area = 0;            // snow it holds (square points)
        float spin = 0;            // angle rolled through (radians)
        bool checkedFire = false;  // found hidden at the fire once: not offered to it again
        // max(sqrt(area / pi), 3): never below 3 points.
        float radius() const;
    };

    struct Puff {
        Float2 p;
        Float2 v;
        float r = 0;      // radius (grows)
        float a0 = 0;     // peak opacity
        float age = 0;    // below 0: still waiting to show
        float life = 0;
        float seed = 0;   // varies texture and sway
        // The opacity it is drawn with: fades in over 0.2 s and out towards the end of life.
        float opacity() const;
    };

    // The snow on one surface's top edge: columns 3 points apart, column j at
    // x = rect.left() + 3j, its edge line at y = rect.top() + drop[j], its snow top at
    // edge - h[j].
    class Pile {
    public:
        // A pile of empty columns on the surface's edge (its spans are left empty: the
        // caller sets them). phases: the three random phases of the cap's waviness.
        Pile(const SnowSurface& surface, const std::array<float, 3>& phases);

        QRectF rect;                              // the surface's rectangle when the pile was made
        std::vector<float> h;                     // snow height of each column (points)
        std::vector<SnowSurface::Span> spans;     // where snow lands and is drawn; sorted, disjoint
        float maxH = 0;                           // the surface's maxHeight
        float missing = 0;                        // seconds the surface has been absent
        std::vector<float> capacity;              // most snow each column takes from flakes
        std::vector<float> drop;                  // how far the edge lies below rect.top() (rounded corners)
        // The snow top lies between rect.top() - peak and rect.top() + deepestDrop; landing
        // tests skip piles whose band a particle does not cross. peak is brought up to date
        // at the start of every step and by every operation that raises a column.
        float peak = 0;
        float deepestDrop = 0;

        int columns() const { return int(h.size()); }
        float minX() const { return float(rect.left()); }
        float minY() const { return float(rect.top()); }
        // The snow top at x (truncated column); the edge line's top off the pile's ends.
        float surfaceY(float x) const;
        bool inSpans(double x) const;
        double total() const;   // sum of the column heights

        // These return the change of the pile's total they made (points of column height).
        // Snow of a landing flake (area `amount`) spread over seven columns around x, each
        // filling ever more slowly towards its capacity; never lowers a column.
        double deposit(float x, float amount);
        // Snow of a landing chunk (area), up to 1.4 times the capacity; never lowers a column.
        double settle(float x, float area);
        // The angle of repose: two passes of relaxPass().
        double relax();
        // One pass from left to right: neighbours more than 2.7 points apart move a quarter
        // of the excess from the higher to the lower column.
        double relaxPass();
    };

    // Every change of the snow on the piles, by cause, in points of column height summed
    // over columns (times 3 gives square points). After any sequence of operations the
    // change of snowTotal() equals change(); relaxed stays at rounding noise.
    struct Ledger {
        double landed = 0;     // flakes landing (+)
        double settled = 0;    // chunks landing (+)
        double splatted = 0;   // snowballs landing (+)
        double scooped = 0;    // taken up by the held ball (-)
        double melted = 0;     // (-)
        double shed = 0;       // piles whose window moved or went, replaced or removed (-)
        double expired = 0;    // piles removed after their grace without shedding (-)
        double cleared = 0;    // clear() (-)
        double relaxed = 0;    // angle of repose: moves snow, adds none
        std::int64_t flakesLanded = 0, chunksSettled = 0, ballsSplatted = 0;
        std::int64_t pilesShed = 0, chunksShed = 0, pilesExpired = 0;
        double change() const { return landed + settled + splatted + scooped + melted + shed + expired + cleared + relaxed; }
    };

    static constexpr int maxChunks = 400;
    static constexpr int maxPuffs = 160;

    explicit SnowField(QSizeF size, std::shared_ptr<ParticleRandom> random = {});
    // One field per overlay view, never copied or moved (the step's pile list points into it).
    SnowField(const SnowField&) = delete;
    SnowField& operator=(const SnowField&) = delete;

    // One simulation step: dt seconds since the last (at most 0.1 is simulated), the
    // snowfall rate (0: no new flakes; the view passes its snow rate times the amount), the
    // melt rate (0: none) and the screen's surfaces.
    void step(float dt, float rate, float melt, const std::vector<SnowSurface>& surfaces);
    // The height of the deepest snow column under or around the point (on it or within 3
    // points above or below), 0 when none. A snowball can be picked up above 1.5.
    float snowDepth(QPointF at) const;
    // Removes every flake, chunk, pile, ball and puff and empties the ground.
    void clear();
    // Anything alive: a ball (held or thrown), a puff, a flake, a chunk, or a column of
    // more than 0.05 points anywhere.
    bool isActive() const;

    // --- Snowballs. Overlay points, origin top left.
    // The overlay view's mouse handlers; time stamps in seconds of any one clock.
    // Down: picks up a ball where the snow is deeper than 1.5 points and no ball is held;
    // false when nothing was picked up (the panel should ignore the mouse again). The view
    // checks that its effect is snow first.
    bool mouseDown(QPointF at, double time);
    // Drag: carries the held ball to the point and keeps the last 0.12 s of the path.
    void mouseDragged(QPointF at, double time);
    // Up: carries the ball to the point and throws it with the speed of the pointer over
    // its last 0.1 s (0 when it rested longer, or the only recent sample is within 0.012 s).
    void mouseUp(QPointF at, double time);

    // The pick-up of a mouse-down: with no ball held and snow deeper than 1.5 at the point,
    // pointer = the point, a new ball at resting(point, 3) and one scoop(); true then.
    bool pickUp(QPointF at);
    // Moves the held ball towards the pointer position, in sub-steps of at most half its
    // radius (at least 2 points, at most 40 per call), rolling and scooping on the way.
    void carry(QPointF to);
    // Lets go of the held ball: a scrap (area 10 or less) vanishes, anything else is thrown
    // with the velocity (points per second, at most 2600).
    void release(Float2 velocity);
    // Where a ball of radius r sits for the point p: on the highest edge at most 16 points
    // below and 5 above the point, else hanging half its radius above it.
    Float2 resting(Float2 p, float r) const;
    // The held ball takes up the snow of the columns it overlaps (60 % sticks).
    void scoop();

    // --- OverlayParticles
    int vertexBound() const override;
    void writeVertices(SnowVertexWriter& out) override;
    GpuTexturePtr atlas() const override { return nullptr; }
    // Lying: the caps and their shadows on the piles and the ground.
    int lyingBound() const override;
    void writeLying(SnowVertexWriter& out) override;
    int movingBound() const override;
    void writeMoving(SnowVertexWriter& out) override;

    // --- Written by others.
    // The fire's rectangle in this overlay's points (the controller: only while the overlay
    // shows snow and the fire is on its screen).
    std::optional<QRectF> fireTarget;
    // Whether that fire burns.
    bool fireLit = false;
    // Whether a point of the fire can be seen; absent: always.
    std::function<bool(QPointF)> fireVisible;
    // Called with the ball's radius and fireLit when a ball reaches the fire.
    std::function<void(float radius, bool lit)> onFire;
    // Simulation time until which vanished surfaces keep their snow (a change of
    // workspace sets it to t() + 1.5).
    float quietUntil = 0;
    // The ball being carried, and the pointer position while it is.
    std::optional<Ball> held;
    Float2 pointer;

    // --- Read by others.
    QSizeF size() const { return size_; }
    float t() const { return t_; }
    float windStreak() const { return windStreak_; }
    float spawnDebt() const { return spawnDebt_; }
    const std::vector<Flake>& flakes() const { return flakes_; }
    const std::vector<Chunk>& chunks() const { return chunks_; }
    const std::vector<Ball>& thrown() const { return thrown_; }
    const std::vector<Puff>& puffs() const { return puffs_; }
    const Pile& ground() const { return ground_; }
    // One pile per surface id, in id order.
    const std::map<std::int64_t, std::unique_ptr<Pile>>& piles() const { return piles_; }
    const Pile* pile(std::int64_t id) const;
    // Counts the changes of where snow is drawn other than by its heights: a pile made,
    // replaced or removed, a pile's or the ground's spans changed (a window moved over it,
    // hidden, or back). A view that redraws lying snow at a slow rate redraws at once when
    // this moves.
    std::uint64_t layoutChanges() const { return layoutChanges_; }

    // --- Tests, measurements and the developer modes.
    std::vector<Flake>& flakes() { return flakes_; }
    std::vector<Chunk>& chunks() { return chunks_; }
    std::vector<Ball>& thrown() { return thrown_; }
    std::vector<Puff>& puffs() { return puffs_; }
    Pile& ground() { return ground_; }
    Pile* pile(std::int64_t id);
    // The snow on all piles and the ground, summed over columns (points).
    double snowTotal() const;
    const Ledger& ledger() const { return ledger_; }
    // Sub-steps of the last carry().
    int lastCarrySteps() const { return lastCarrySteps_; }

private:
    void sync(const std::vector<SnowSurface>& surfaces, float dt);
    void shed(Pile& pile, Float2 velocity);
    std::unique_ptr<Pile> makePile(const SnowSurface& surface);
    void makePileList();
    void stepFlakes(float dt, float storm, float sA, float sB, float sC);
    void stepChunks(float dt);
    void stepBalls(float dt);
    void intoFire(const Ball& ball);
    void splat(const Ball& ball, Pile& pile, float x);
    void burst(const Ball& ball, float lumps, float carrying);
    Flake newFlake(float storm);
    Pile* landing(Float2 from, Float2 to) const;
    void writePile(const Pile& pile, SnowVertexWriter& out) const;
    // The vertices in their drawing order: flakes and chunks, the piles, then balls and puffs.
    void writeFalling(SnowVertexWriter& out) const;
    void writeOver(SnowVertexWriter& out) const;

    QSizeF size_;
    std::shared_ptr<ParticleRandom> random_;
    std::vector<Flake> flakes_;
    std::vector<Chunk> chunks_;
    std::map<std::int64_t, std::unique_ptr<Pile>> piles_;
    Pile ground_;
    float t_ = 0;
    float windStreak_ = 0;
    float spawnDebt_ = 0;
    std::vector<Ball> thrown_;
    std::vector<Puff> puffs_;

    // The piles of this step, ground first; kept to avoid an allocation per step.
    std::vector<Pile*> pileList_;
    std::vector<std::int64_t> seen_;
    // The pointer's recent path while a ball is carried: (time stamp, point).
    std::vector<std::pair<double, QPointF>> trail_;
    Ledger ledger_;
    int lastCarrySteps_ = 0;
    std::uint64_t layoutChanges_ = 0;
    std::vector<SnowSurface::Span> spansBefore_;   // sync's scratch
};
