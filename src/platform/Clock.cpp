#include "platform/Clock.h"

#include <chrono>

namespace {

class SteadyClock final : public Clock {
public:
    double now() const override
    {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
};

class SystemClock final : public Clock {
public:
    double now() const override
    {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
};

} // namespace

const Clock& Clock::media()
{
    static const SteadyClock clock;
    return clock;
}

const Clock& Clock::wall()
{
    static const SystemClock clock;
    return clock;
}
