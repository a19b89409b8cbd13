#pragma once
// Whether any popup of the kit (a select's list, a popover, a menu) is open anywhere in the app.
// The kit's global state installs the answer as an app global; an app without one has no popup
// open.

#include "ui-framework/app.hpp"

#include <functional>

namespace orsolt::ui {

struct OpenPopupQuery {
    std::function<bool(const kui::App&)> has_open_popup;
};

bool has_open_popup(const kui::App& app);

}  // namespace orsolt::ui
