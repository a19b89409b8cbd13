#pragma once
// Which sector rows of the track editor offer a usable delete button: never the first, so one
// sector always stays.

#include <cstddef>

namespace kelvanor::desk {

// Row 0 shows its delete button disabled.
inline bool sector_row_deletable(std::size_t index) {
    return index != 0;
}

}  // namespace kelvanor::desk
