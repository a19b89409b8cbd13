#pragma once
// The markers lap lists draw next to a lap: a blinking dot on the lap a live outing is still
// recording ("Live lap"), and a wrapper that tells a partial lap ("Partial lap") over the
// caller's own content. The dot blinks as an animation of the framework, full for the first half
// of each period and dimmed for the second; where the desktop asks for less motion it is steady.

#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"

namespace kelvanor::desk {

inline constexpr const char* live_lap_text = "Live lap";
inline constexpr const char* partial_lap_text = "Partial lap";
inline constexpr float live_lap_dimmed_opacity = 0.25F;

// The dot's opacity at progress `t` (0 to 1) of one blink period.
float live_lap_dot_opacity(float t);

kui::AnyElement live_lap_indicator(kui::ElementId id, kui::Window& window, kui::App& app);
kui::AnyElement partial_lap_marker(kui::ElementId id, kui::AnyElement content);

}  // namespace kelvanor::desk
