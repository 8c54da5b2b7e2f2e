#pragma once

#include "fireplace/Declarations.h"
#include "platform/Clock.h"

class Defaults;

// The one fire state of the program: the wood left, whether it burns, how far the
// flames have caught, the embers, the charring, the smoke, the warmth of the room and
// the frost and mist on the glass. The tick advances it by the elapsed time times the
// time speed; it is saved to the settings store and, at the next launch, replayed over
// the time the program was away. Main thread only.
//
// Phases: out (not lit), flames (lit, fuel > 0), embers (lit, fuel = 0, ember > 0).
class FireModel final {
public:
    static constexpr double logSeconds = 1800;    // fuel of one log
    static constexpr double maxFuel = 5400;       // three logs
    static constexpr double fullFuel = 5340;      // addLog() refuses from here (under 60 s short)
    static constexpr double emberSeconds = 360;   // embers once the last wood burns away
    static constexpr double maxLevel = 2.45;      // highest frost or mist level
    static constexpr double maxAbsence = 172800;  // replay at most 48 hours
    static constexpr double replayStep = 10;      // seconds per replay step
    static constexpr double maxSpeed = 120;       // fastest time speed the program offers
    // How far a fire that is out may stray from its stored state's replay before it is written
    // again: under a percent of the glass's levels, less than 15 s of their drift.
    static constexpr double replaySlack = 0.01;

    // The state is saved to `defaults`, stamped with `wall` (seconds since 1970).
    explicit FireModel(Defaults& defaults, const Clock& wall = Clock::wall());
    FireModel(const FireModel&) = delete;
    FireModel& operator=(const FireModel&) = delete;

    // The process's fire, on the standard store and the system clock; made on first
    // use, safely under concurrent first use.
    static FireModel& shared();

    double fuel = logSeconds;  // seconds of burning left, 0…maxFuel
    bool lit = false;          // burns (flames or embers)
    double warmth = 0.3;       // room warmth, 0…1
    double ember = 0;          // seconds of embers left once the fuel is gone
    double catchUp = 0;        // how far the flames have caught, 0…1
    double charAmt = 0;        // charring of the logs, 0…1
    double smoke = 0;          // 0…1
    double frost = 0.65;       // frost level on the glass, 0…maxLevel
    double mist = 0;           // condensation level on the glass, 0…maxLevel
    ColdStyle cold = ColdStyle::frost;  // which level shows; set by the tick, not saved

    // Time multiplier (1, 20 or 120 from the menu). Setting it saves the state at once;
    // a value that is not a number in (0, maxSpeed] sets 1.
    double speed() const { return speed_; }
    void setSpeed(double speed);
    // The user's switch for frost and mist on the glass. Setting it saves at once.
    bool frostEnabled() const { return frostEnabled_; }
    void setFrostEnabled(bool enabled);

    // Moves the state on by that many seconds of fire time; nothing for seconds that
    // are not a positive finite number.
    void advance(double seconds);

    // How strongly the fire burns, 0…1.
    double intensity() const;
    // How much of the top log's share of fuel is left, 0…1.
    double topLogFraction() const;
    // The level `cold` selects (mist for mist, frost otherwise) as a whole percentage of maxLevel.
    int frostPercent() const;

    // Puts one log on and saves; false, changing nothing, when there is no room.
    bool addLog();
    // A snowball landed in the fire (amount 0…1). It never brightens the fire nor thins
    // its smoke; embers it drowns go out and are saved at once.
    void douse(double amount);
    // Lights a fire that is out and has fuel, and saves; false when nothing changed.
    bool light();
    // Puts a burning fire out and saves; false when it was out already.
    bool putOut();
    // Stirs a burning fire (not saved); false when it is out.
    bool poke();

    struct Replay {
        double seconds = 0;  // real seconds of absence replayed
        int steps = 0;       // advance() calls made for it
    };
    // Restores the saved state, replays the time since it was saved (at most 48 hours,
    // in steps of at most 10 s, whatever the time speed) and saves the result.
    // Stored values of the wrong type or out of range load their defaults. Without a
    // stored fuel nothing is restored or written.
    Replay load();
    // Writes the state and the current wall-clock time to the store, and the store to
    // disk at once (not with the next batch).
    void save();
    // The periodic save: writes the state only when it differs from the stored one. A fire
    // at rest (out, the room cold, the glass at its fullest) is not written again, so its
    // stamp stays at its last change, from which the next launch replays to the same state.
    // Nor is a fire that is out while it stays within replaySlack of what the next launch
    // would replay from the stored state (the room cooling, the glass frosting over).
    // True when it wrote.
    bool saveChanges();

private:
    // Every saved field but the stamp, into the store.
    void storeState();
    // Sets the fields from `store` as load() reads them; the stored stamp, 0 for none.
    double restore(const Defaults& store);
    // Advances over the wall-clock time since `savedAt` as load() does.
    Replay replayAbsence(double savedAt);
    // Whether the stored state, replayed to now, comes within replaySlack of this one.
    bool replaysFromStore() const;

    double speed_ = 1;
    bool frostEnabled_ = true;
    Defaults& defaults_;
    const Clock& wall_;
};
