#include "settings/settings_cleanup_bounds.hpp"

#include "settings/settings_row_controls.hpp"

namespace kelvanor::desk {
namespace {

bool rule_within_bounds(const application::records::widgets::EventFilter& rule) {
    if (rule.types.size() > cleanup_event_type_limit || rule.text.size() > cleanup_text_limit)
        return false;
    if (rule.unit && rule.unit->size() > cleanup_text_limit)
        return false;
    for (const auto& type : rule.types)
        if (type.size() > cleanup_text_limit)
            return false;
    return true;
}

}  // namespace

bool event_settings_within_cleanup_bounds(
    const application::records::workspace_document::PageEventConfig& events) {
    if (events.marker_filter.size() > cleanup_filter_rule_limit ||
        events.detectors.size() > cleanup_detector_limit)
        return false;
    for (const auto& rule : events.marker_filter)
        if (!rule_within_bounds(rule))
            return false;
    return true;
}

bool settings_controls_within_cleanup_bounds(kui::Window& window, kui::App& app) {
    const SettingsViewRef view = settings_view_of(window, app);
    if (!view || view->page != SettingsPage::Page)
        return true;
    const auto page = shown_telemetry_page(*view, window, app);
    return !page || event_settings_within_cleanup_bounds(page->read(app).events);
}

}  // namespace kelvanor::desk
