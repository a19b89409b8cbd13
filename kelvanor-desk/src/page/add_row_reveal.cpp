/*
 * Decides from the pointer, the page and row rectangles and a hold flag whether the add-row
 * control at the page bottom is shown. The previous result feeds into the next one, so small
 * movements around a limit do not make the control flicker. The result tells the caller whether
 * either stored flag changed.
 */
#include "kelvanor-desk/page/add_row_reveal.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {

namespace {

constexpr float smallest_scale = 1.1920929e-7F;
constexpr float narrow_zone_px = 16.0F;
constexpr float large_room_on_px = 44.0F;
constexpr float large_room_off_px = 40.0F;
constexpr float shown_slack_px = 4.0F;

// Comparisons in the total order of floats, so a NaN coordinate never lands inside.
bool less(float a, float b) {
    return std::strong_order(a, b) < 0;
}
bool at_most(float a, float b) {
    return std::strong_order(a, b) <= 0;
}

}  // namespace

bool RevealRect::contains(float px, float py) const {
    // The left and top edges are inside, the right and bottom ones outside: with y 0 and height
    // 100, 0 is in and 100 is out.
    return at_most(x, px) && less(px, x + width) && at_most(y, py) && less(py, y + height);
}

bool update_add_row_reveal(AddRowReveal& state, std::chrono::steady_clock::time_point now) {
    const float scale = std::max(state.scale, smallest_scale);
    const float page_bottom = state.page.y + state.page.height;

    std::optional<float> distance;
    // With the page bottom at 800, the pointer at 740 and a scale of 2, the distance is 30.
    if (state.pointer && state.page.contains(state.pointer->first, state.pointer->second))
        distance = (page_bottom - state.pointer->second) / scale;
    float free = 0.0F;
    if (state.rows)
        free = std::max(page_bottom - (state.rows->y + state.rows->height), 0.0F) / scale;
    const bool over_control = state.pointer && state.control &&
                              state.control->contains(state.pointer->first, state.pointer->second);

    // Room starts at 44 and ends below 40, so a free height of 42 keeps the previous answer.
    const bool room = state.room_below ? free >= large_room_off_px : free >= large_room_on_px;
    const float zone = room ? free : narrow_zone_px;
    const bool held = state.hold && *state.hold;
    // A shown control gets 4 more: in the narrow zone a distance of 18 keeps it shown but does not
    // reveal a hidden one.
    const bool in_zone = distance && *distance >= 0.0F &&
                         *distance < (state.revealed ? zone + shown_slack_px : zone);
    // The control's own area counts only while it is shown, so a pointer there cannot reveal it by
    // itself.
    const bool revealed = held || (state.revealed && over_control) || in_zone;

    if (revealed == state.revealed && room == state.room_below)
        return false;
    // A change of room alone returns true but leaves this time as it was. The comparison has to
    // come before the new value is stored.
    if (revealed != state.revealed)
        state.last_change = now;
    state.revealed = revealed;
    state.room_below = room;
    return true;
}

}  // namespace kelvanor::desk
