#pragma once
// Whether any popup of the kit (a select's list, a popover, a menu) is open anywhere in the app:
// the kit's global state (where selects and popovers register), or what an app installs as the
// query global.

#include "ui-framework/app.hpp"

#include <functional>

namespace orsolt::ui {

struct OpenPopupQuery {
    std::function<bool(const kui::App&)> has_open_popup;
};

bool has_open_popup(const kui::App& app);

}  // namespace orsolt::ui
