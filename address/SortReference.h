#pragma once

#include <numeric>
#include <utility>
#include <vector>

namespace address {

// The exchange sort itself, swap for swap: every pair (j, i > j) compared, swapped when j's key
// is greater. Quadratic; the yardstick for sortOrder(). Keys may be names or their ranks.
template <class Key>
std::vector<int> exchangeSortOrder(std::vector<Key> keys)
{
    const int n = static_cast<int>(keys.size());
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    for (int j = 0; j < n - 1; ++j)
        for (int i = j + 1; i < n; ++i)
            if (keys[i] < keys[j]) {
                std::swap(keys[j], keys[i]);
                std::swap(order[j], order[i]);
            }
    return order;
}

} // namespace address
