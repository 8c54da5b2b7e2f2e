#pragma once

#include "lofi/Lofi.h"

#include <gtest/gtest.h>

#include <cstdint>

// How many draws the random stream has taken since a given state: the state is replayed
// forward until it matches (-1 when it does not within a million draws).
inline int drawsBetween(std::uint64_t from, std::uint64_t to) {
    std::uint64_t s = from;
    for (int n = 0; n < 1000000; ++n) {
        if (s == to)
            return n;
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
    }
    return -1;
}

// Counts the draws from its making to each call.
struct DrawCounter {
    std::uint64_t start = Rnd::state();
    int operator()() const { return drawsBetween(start, Rnd::state()); }
};

inline int kindOf(const LofiPrim& p) { return static_cast<int>(p.rot.z); }
inline int maskOf(const LofiPrim& p) { return static_cast<int>(p.rot.w); }

// Every test starts the stream from the same place, so failures reproduce.
class KitTest : public ::testing::Test {
protected:
    void SetUp() override { Rnd::reset(); }
    void TearDown() override { Rnd::reset(); }
};
