#pragma once
// The tooltip of a lap table row's offset reset control.

#include "ui-framework/app.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {

inline constexpr const char* reset_offset_text = "Reset offset";

// The kit's tooltip holding "Reset offset".
kui::AnyView reset_offset_tooltip(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
