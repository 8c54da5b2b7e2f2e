#pragma once

#include <cstddef>
#include <utility>
#include <vector>

// Removes element i of a particle list by moving the last one into its place: O(1), and
// the order of particles does not matter. A loop over the list that removes element i
// looks at i again, which now holds what was last.
template <typename T>
void removeByMovingLast(std::vector<T>& list, std::size_t i)
{
    if (i + 1 < list.size())
        list[i] = std::move(list.back());
    list.pop_back();
}
