#pragma once
// The button that hides a page's video column or shows it again: over the videos while they
// are shown, and on the thin strip or bar that stands for them while they are hidden.

#include <string>
#include <string_view>

#include "ui-framework/element.hpp"
#include "ui-framework/interactivity.hpp"

namespace kelvanor::desk::root {

inline constexpr std::string_view show_videos_label = "Show videos";
inline constexpr std::string_view hide_videos_label = "Hide videos";
// What the bar that stands for hidden videos above the side column's rows says.
inline constexpr std::string_view hidden_videos_bar_label = "Videos";

// The button's width and height: 32 px square at 14 px per rem.
inline constexpr float video_toggle_button_rems = 2.2857143F;

// `hidden`: the page's videos are hidden now, so the button shows them.
kui::AnyElement video_toggle_button(std::string id, bool hidden, kui::ClickHandler press);

}  // namespace kelvanor::desk::root
