#pragma once
// Where a secondary window of the program (the scripts window, the lap details settings) opens:
// its design size and minimum scaled by the font size, centred on the primary display when one
// is known, grouped with the program's other windows.

#include <optional>

#include "ui-framework/geometry.hpp"
#include "ui-framework/window_options.hpp"

namespace kelvanor::desk {

kui::WindowOptions secondary_window_options(kui::SharedString title, kui::Size design_size,
                                            kui::Size design_minimum, float font_size_px,
                                            const std::optional<kui::Bounds>& primary_display);

}  // namespace kelvanor::desk
