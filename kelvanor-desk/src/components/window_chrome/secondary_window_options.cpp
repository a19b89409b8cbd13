/*
 * Fills in the options for a secondary window, scaling its design size with the font size and
 * centring it on the primary display when that is known.
 */
#include "kelvanor-desk/components/window_chrome/secondary_window_options.hpp"

#include <string>
#include <utility>

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "orsolt-ui/design/token_lookups.hpp"

namespace kelvanor::desk {

kui::WindowOptions secondary_window_options(kui::SharedString title, kui::Size design_size,
                                            kui::Size design_minimum, float font_size_px,
                                            const std::optional<kui::Bounds>& primary_display) {
    // At a font size 1.5 times the design rem, a 600 by 400 design becomes 900 by 600.
    const float scale = font_size_px / orsolt::ui::design::design_px_per_rem;
    kui::WindowOptions options;
    options.title = std::move(title);
    options.size = {design_size.width * scale, design_size.height * scale};
    options.minimum_size = kui::Size{design_minimum.width * scale, design_minimum.height * scale};
    // A display without an area gives no usable centre, so the position is left unset. On a 1920
    // by 1080 display at the origin, a 900 by 600 window goes to 510, 240.
    if (primary_display && primary_display->size.width > 0 && primary_display->size.height > 0) {
        const kui::Point centre = primary_display->center();
        options.position =
            kui::Point{centre.x - options.size.width / 2, centre.y - options.size.height / 2};
    }
    options.app_id = std::string(application_identifier);
    return options;
}

}  // namespace kelvanor::desk
