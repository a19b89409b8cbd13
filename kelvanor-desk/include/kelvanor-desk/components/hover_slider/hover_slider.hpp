#pragma once
// A trigger (typically an icon button) that reveals a vertical slider in a floating panel while
// the pointer rests over the trigger or the panel. The panel rises from the trigger's bottom
// edge and covers its lower part, so the pointer can travel from the trigger into the panel
// without ever leaving both. The component owns no value: the slider edits the caller's slider
// state, which the caller reads as its own quantity (a volume, a playback speed).
//
// A value rebuilt at every draw. The two hover flags last as window state under the base id
// ("hover-slider" when none is given): callers that show several give each its own id, or
// they share one hover.

#include <memory>
#include <optional>
#include <string>

#include "orsolt-ui/slider/slider_state.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

inline constexpr const char* hover_slider_default_id = "hover-slider";

struct HoverSlider {
    kui::AnyElement trigger;
    kui::Entity<orsolt::ui::SliderState> slider;
    std::optional<std::string> id = std::nullopt;
    // Told at every draw whether the panel is shown (the owner may keep its controls visible
    // meanwhile).
    std::shared_ptr<bool> visibility = nullptr;

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;
};

}  // namespace kelvanor::desk
