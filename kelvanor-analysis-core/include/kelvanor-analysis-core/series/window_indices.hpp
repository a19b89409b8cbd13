#pragma once

// Sample indices of a whole source seen from a window cut out of it.

#include <cstdint>
#include <vector>

namespace kelvanor::analysis {

// Each index at or after `start`, as a position in the window starting
// there, in list order; indices before the window are left out. The list need
// not be sorted, and nothing is removed at the window's far end.
std::vector<std::uint64_t> window_relative_indices(const std::vector<std::uint64_t>& indices,
                                                   std::uint64_t start);

}  // namespace kelvanor::analysis
