#pragma once
// The order of a list's items as the widget kit's list data shows them: the indices 0..n-1
// sorted by `compare` on the items they stand for, equal items keeping their index order. Short
// lists (up to 20 items) are insertion-sorted.

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <vector>

namespace kelvanor::desk {

inline constexpr std::size_t stable_order_insertion_limit = 20;

// `less(a, b)`: item a sorts before item b.
template <class Less>
std::vector<std::size_t> stable_order(std::size_t n, Less less) {
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (n > stable_order_insertion_limit) {
        std::stable_sort(order.begin(), order.end(), less);
        return order;
    }
    for (std::size_t i = 1; i < n; ++i)
        for (std::size_t j = i; j > 0 && less(order[j], order[j - 1]); --j)
            std::swap(order[j], order[j - 1]);
    return order;
}

}  // namespace kelvanor::desk
