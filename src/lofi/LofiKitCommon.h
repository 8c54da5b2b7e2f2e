#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

// Small pieces the effects kit shares: a non-owning callable reference (so that a scene's
// lambda reaches an effect's step without a heap allocation in the frame), the spawn
// countdown every timed effect runs and the ageing of particles.

template <class Signature>
class FnRef;

// A reference to any callable with the given signature; it must outlive the call it is
// passed to (scenes pass lambdas or plain functions straight into a step).
template <class R, class... Args>
class FnRef<R(Args...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FnRef> &&
                                                std::is_invocable_r_v<R, F&, Args...>>>
    FnRef(F&& f) {  // NOLINT: implicit, so that callables convert at the call
        using T = std::remove_reference_t<F>;
        if constexpr (std::is_function_v<T>) {
            target_.fn = reinterpret_cast<void (*)()>(&f);
            call_ = [](Target t, Args... a) -> R {
                return reinterpret_cast<T*>(t.fn)(std::forward<Args>(a)...);
            };
        } else {
            target_.obj = const_cast<void*>(static_cast<const void*>(&f));
            call_ = [](Target t, Args... a) -> R { return (*static_cast<T*>(t.obj))(std::forward<Args>(a)...); };
        }
    }

    R operator()(Args... a) const { return call_(target_, std::forward<Args>(a)...); }

private:
    union Target {
        void* obj;
        void (*fn)();
    };
    Target target_{};
    R (*call_)(Target, Args...) = nullptr;
};

// Counts a spawn timer down by dt and, while it is below 0, adds the next interval and calls
// spawn(), so a long frame catches up. interval() gives each interval (a random one draws
// afresh each time). When periodOk is false (a period of 0 or less, or nowhere to spawn) the
// timer holds and nothing spawns: such a period could never bring the timer back above 0.
// An interval too small to move the timer at all stops the catch-up for the same reason.
template <class Interval, class Spawn>
void runSpawnTimer(float& t, float dt, bool periodOk, Interval&& interval, Spawn&& spawn) {
    if (!periodOk)
        return;
    t -= dt;
    while (t < 0) {
        const float next = t + interval();
        if (!(next > t))
            break;
        t = next;
        spawn();
    }
}

// Ages every particle by dt and removes, keeping the order of the rest, those whose age has
// reached their life.
template <class Vec, class Age, class Life>
void ageAndCull(Vec& v, float dt, Age age, Life life) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto& p = v[i];
        age(p) += dt;
        if (age(p) >= life(p))
            continue;
        if (w != i)
            v[w] = std::move(p);
        ++w;
    }
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(w), v.end());
}
