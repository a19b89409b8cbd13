/*
 * Turns indices into positions counted from a window's start: with start 10, the indices 8, 10, 13
 * give 0, 3.
 */
#include "kelvanor-analysis-core/series/window_indices.hpp"

namespace kelvanor::analysis {

std::vector<std::uint64_t> window_relative_indices(const std::vector<std::uint64_t>& indices,
                                                   std::uint64_t start) {
    std::vector<std::uint64_t> relative;
    relative.reserve(4);
    for (const std::uint64_t index : indices) {
        // Earlier indices are dropped, since the unsigned subtraction would wrap.
        if (index >= start) {
            relative.push_back(index - start);
        }
    }
    return relative;
}

}  // namespace kelvanor::analysis
