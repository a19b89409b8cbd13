/*
 * Describes the cursor mode buttons of one toolbox from a fixed table, filling in the scope for
 * the ids and marking the button of the current mode as selected.
 */
#include "kelvanor-desk/files_panel/cursor_mode_buttons.hpp"

#include <array>

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

struct ButtonRow {
    std::string_view id_part;
    std::string_view label;
    std::string_view icon;
    std::uint8_t mode;
};

// Buttons are returned in this order, which differs from the order of the mode numbers, so a
// position must not be used as a mode.
constexpr std::array<ButtonRow, 3> button_rows{{
    {"track-distance", "Track Distance cursor", "figma-track", 2},
    {"laptime", "Laptime cursor", "figma-timer", 0},
    {"distance", "Distance cursor", "figma-ruler-dimension-line", 1},
}};

}  // namespace

std::vector<CursorModeButton> cursor_mode_buttons(std::string_view scope,
                                                  std::uint8_t current_mode) {
    std::vector<CursorModeButton> buttons;
    buttons.reserve(button_rows.size());
    // With `current_mode` 0 the second row is selected; a value above 2 selects none.
    for (const ButtonRow& row : button_rows)
        buttons.push_back({.id = fmt::format("{}-toolbox-{}", row.id_part, scope),
                           .label = row.label,
                           .icon = row.icon,
                           .mode = row.mode,
                           .selected = row.mode == current_mode});
    return buttons;
}

}  // namespace kelvanor::desk
