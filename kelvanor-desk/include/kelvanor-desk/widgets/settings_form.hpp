#pragma once
// The frame of the widgets' settings views: a titled section of fields, and a field that puts
// its label to the left of a control of fixed width.

#include <string_view>

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk::widgets {

inline constexpr float settings_control_width_px = 200.0F;

// A column headed by the title, with 8 px between its rows.
kui::Div settings_section(std::string_view title);
kui::Div settings_field(std::string_view label, kui::AnyElement control);

}  // namespace kelvanor::desk::widgets
