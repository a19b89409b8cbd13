#pragma once
// The measuring step with which a form sizes its select fields to the widest text they show:
// the text shaped in the body type at the window's text size, against the widest found so far.

#include <string_view>

#include "ui-framework/app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

// The larger of `width_so_far` and the text's width, in pixels. Widths compare in the total
// order of floats, so a width so far that is not a number is never passed over silently.
float widest_label_width(float width_so_far, std::string_view text, const kui::Window& window,
                         kui::App& app);

}  // namespace kelvanor::desk
