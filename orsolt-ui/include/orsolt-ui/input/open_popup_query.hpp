#pragma once
// Whether any popup of the kit (a select's list, a popover, a menu) is open anywhere in the app:
// a popover in the kit's record of open popups, or what the kit's global state answers through
// the query it installs as an app global.

#include "ui-framework/app.hpp"

#include <functional>

namespace orsolt::ui {

struct OpenPopupQuery {
    std::function<bool(const kui::App&)> has_open_popup;
};

bool has_open_popup(const kui::App& app);

}  // namespace orsolt::ui
