#pragma once
// The tooltips of a lap table row's offset reset control: "Reset offset" over the full chip, and
// over the compact arrow the same words beside the offset it resets, in the mono font.

#include <string>

#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"
#include "ui-framework/view.hpp"

namespace kelvanor::desk {

inline constexpr const char* reset_offset_text = "Reset offset";

// The kit's tooltip holding "Reset offset".
kui::AnyView reset_offset_tooltip(kui::Window& window, kui::App& app);

// The compact chip's tooltip body: "Reset offset" and, 6 px on, `offset_text` (the chip's value,
// one space and its unit) in Noto Sans Mono.
kui::AnyElement reset_offset_tooltip_content(const std::string& offset_text, kui::Window& window);

// The compact chip's tooltip, its body built afresh each time it shows.
kui::TooltipBuilder compact_reset_offset_tooltip(std::string offset_text);

}  // namespace kelvanor::desk
