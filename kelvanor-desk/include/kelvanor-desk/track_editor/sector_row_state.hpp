#pragma once
// What the sector rows of the track editor change on the editor as the pointer and the position
// popover move over them: the hovered sector (entering a row names it; leaving clears it only
// while it still names that row), the positioned sector (opening a row's popover names it;
// closing clears it only while it still names that row), and which row is highlighted and which
// rows offer a usable delete button (never the first, so one sector always stays).

#include <cstddef>
#include <cstdint>
#include <optional>

namespace kelvanor::desk {

struct SectorRowFocus {
    std::optional<std::uint64_t> hovered;     // sector row id
    std::optional<std::uint64_t> positioned;  // the sector whose position popover is open
};

// Each returns whether the editor changed (and repaints).
bool enter_sector_row(SectorRowFocus& focus, std::uint64_t sector);
bool leave_sector_row(SectorRowFocus& focus, std::uint64_t sector);
bool open_sector_position(SectorRowFocus& focus, std::uint64_t sector);
bool close_sector_position(SectorRowFocus& focus, std::uint64_t sector);

// The row at index i is highlighted when it is the selected sector or the focused one.
bool sector_row_highlighted(std::size_t index, std::optional<std::size_t> selected,
                            std::optional<std::size_t> focused);

// Row 0 keeps an invisible delete button in its place.
inline bool sector_row_deletable(std::size_t index) {
    return index != 0;
}

}  // namespace kelvanor::desk
