#pragma once
// One layer's coverage, one byte per device pixel, row by row: what a trace's stroke or fill
// covers before it is given a colour.

#include <cstdint>
#include <vector>

namespace kelvanor::desk::traces {

struct AlphaMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
    // The rows that hold coverage, so compositing skips the empty rest.
    int first_row = 0;
    int end_row = 0;
};

}  // namespace kelvanor::desk::traces
