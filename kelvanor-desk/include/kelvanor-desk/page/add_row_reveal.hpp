#pragma once
// When a page shows its "Add Row" control: while the pointer is near the bottom of the page, in
// a zone that is 16 logical pixels high, or the whole free space under the rows when that space
// is large. Two hysteresis pairs keep the control from flickering: the free space counts as
// large from 44 pixels until it drops below 40, and a shown control stays shown 4 pixels beyond
// the zone that showed it.

#include <chrono>
#include <memory>
#include <optional>

namespace kelvanor::desk {

struct RevealRect {
    float x = 0.0F;
    float y = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
    // Left and top edges inside, right and bottom outside.
    bool contains(float px, float py) const;
};

struct AddRowReveal {
    RevealRect page{};
    std::chrono::steady_clock::time_point last_change{};
    std::optional<RevealRect> rows{};  // only y and height are used
    std::optional<RevealRect> control{};
    std::shared_ptr<bool> hold = std::make_shared<bool>(false);
    float scale = 1.0F;
    std::optional<std::pair<float, float>> pointer{};
    bool revealed = false;
    bool room_below = false;
};

// Recomputes `revealed` and `room_below`; true when either changed (the page then re-renders).
bool update_add_row_reveal(AddRowReveal& state, std::chrono::steady_clock::time_point now =
                                                    std::chrono::steady_clock::now());

}  // namespace kelvanor::desk
