#pragma once

#include <algorithm>
#include <thread>
#include <vector>

// Runs band(from, to) over rows [0, rows) split into a few bands, one per thread (up to
// four, this thread taking the first), and returns once every band is done. For the
// pictures a user waits on at start; each band must touch only its own rows.
template<typename Band>
void inRowBands(int rows, const Band& band)
{
    const int bands = std::clamp(int(std::thread::hardware_concurrency()), 1, 4);
    std::vector<std::thread> helpers;
    for (int i = 1; i < bands; ++i)
        helpers.emplace_back([&band, from = rows * i / bands, to = rows * (i + 1) / bands] { band(from, to); });
    band(0, rows / bands);
    for (std::thread& helper : helpers)
        helper.join();
}
