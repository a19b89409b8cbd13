#pragma once
// What an assistant may close: a Settings window showing a page's own settings holds controls
// for its event filters and detectors, which the assistant's cleanup retires only within bounds
// (32 filter rules of at most 64 event types and 16,384-byte texts each, 16 detectors).

#include "kelvanor-application/records/workspace_document/page_row_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t cleanup_filter_rule_limit = 32;
inline constexpr std::size_t cleanup_detector_limit = 16;
inline constexpr std::size_t cleanup_event_type_limit = 64;
inline constexpr std::size_t cleanup_text_limit = 16'384;

inline constexpr const char* cleanup_capacity_text =
    "Close Settings in Kelvanor; its controls exceed bounded assistant cleanup capacity.";

bool event_settings_within_cleanup_bounds(
    const application::records::workspace_document::PageEventConfig& events);

// True unless the window's open Settings holds the controls of a page (shown now or earlier)
// whose event settings exceed the bounds.
bool settings_controls_within_cleanup_bounds(kui::Window& window, kui::App& app);

}  // namespace kelvanor::desk
