#pragma once
// Actions that only the keyboard shortcuts name here: lap highlighting and nudging, leaving an
// expanded view, the math editor's commands and expanding the view under the pointer. The views
// that answer them listen for these types; none carries data.

#include <string_view>

#include "ui-framework/action.hpp"

namespace kelvanor::desk {

namespace actions {
struct HighlightPreviousLap : kui::ActionOf<HighlightPreviousLap> {
    static constexpr std::string_view action_name = "actions::HighlightPreviousLap";
};
struct HighlightNextLap : kui::ActionOf<HighlightNextLap> {
    static constexpr std::string_view action_name = "actions::HighlightNextLap";
};
struct CycleHighlightedLapPrevious : kui::ActionOf<CycleHighlightedLapPrevious> {
    static constexpr std::string_view action_name = "actions::CycleHighlightedLapPrevious";
};
struct CycleHighlightedLapNext : kui::ActionOf<CycleHighlightedLapNext> {
    static constexpr std::string_view action_name = "actions::CycleHighlightedLapNext";
};
struct OffsetHighlightedLapLeft : kui::ActionOf<OffsetHighlightedLapLeft> {
    static constexpr std::string_view action_name = "actions::OffsetHighlightedLapLeft";
};
struct OffsetHighlightedLapRight : kui::ActionOf<OffsetHighlightedLapRight> {
    static constexpr std::string_view action_name = "actions::OffsetHighlightedLapRight";
};
struct ExitFullscreen : kui::ActionOf<ExitFullscreen> {
    static constexpr std::string_view action_name = "actions::ExitFullscreen";
};
}  // namespace actions

namespace math_channel_editor {
struct SaveScript : kui::ActionOf<SaveScript> {
    static constexpr std::string_view action_name = "math_channel_editor::SaveScript";
};
struct RunPreview : kui::ActionOf<RunPreview> {
    static constexpr std::string_view action_name = "math_channel_editor::RunPreview";
};
struct CancelPreview : kui::ActionOf<CancelPreview> {
    static constexpr std::string_view action_name = "math_channel_editor::CancelPreview";
};
}  // namespace math_channel_editor

struct ToggleExpandedView : kui::ActionOf<ToggleExpandedView> {
    static constexpr std::string_view action_name = "ToggleExpandedView";
};

}  // namespace kelvanor::desk
