/*
 * Keeps two independent sector ids, the hovered one and the positioned one, and returns from each
 * change whether the state really changed.
 */
#include "kelvanor-desk/track_editor/sector_row_state.hpp"

namespace kelvanor::desk {
namespace {

bool set(std::optional<std::uint64_t>& field, std::uint64_t sector) {
    if (field == sector)
        return false;
    field = sector;
    return true;
}

// Clears only if the field still holds this sector: when 7 is entered before 5 is left, the late
// leave of 5 keeps 7.
bool clear_if(std::optional<std::uint64_t>& field, std::uint64_t sector) {
    if (field != sector)
        return false;
    field.reset();
    return true;
}

}  // namespace

bool enter_sector_row(SectorRowFocus& focus, std::uint64_t sector) {
    return set(focus.hovered, sector);
}

bool leave_sector_row(SectorRowFocus& focus, std::uint64_t sector) {
    return clear_if(focus.hovered, sector);
}

bool open_sector_position(SectorRowFocus& focus, std::uint64_t sector) {
    return set(focus.positioned, sector);
}

bool close_sector_position(SectorRowFocus& focus, std::uint64_t sector) {
    return clear_if(focus.positioned, sector);
}

// An empty optional equals no index, so it highlights nothing.
bool sector_row_highlighted(std::size_t index, std::optional<std::size_t> selected,
                            std::optional<std::size_t> focused) {
    return index == selected || index == focused;
}

}  // namespace kelvanor::desk
