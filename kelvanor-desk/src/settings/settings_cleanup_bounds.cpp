#include "settings/settings_cleanup_bounds.hpp"

#include <algorithm>

#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/settings/settings_window.hpp"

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

namespace {

// Controls of a page that is gone hold nothing the page's settings could add to.
bool controls_within_cleanup_bounds(const SharedPageEventsEntry& controls, const kui::App& app) {
    const auto page = controls ? controls->page.upgrade() : std::nullopt;
    return !page || event_settings_within_cleanup_bounds(page->read(app).events);
}

}  // namespace

bool settings_controls_within_cleanup_bounds(kui::Window& window, kui::App& app) {
    const SettingsViewRef view = settings_view_of(window, app);
    if (!view)
        return true;
    // The close retires the controls of every page the dialog has shown, whichever tab is shown
    // now.
    if (!controls_within_cleanup_bounds(view->page_controls, app))
        return false;
    return std::ranges::all_of(view->page_controls_cache, [&](const auto& cached) {
        return controls_within_cleanup_bounds(cached.second, app);
    });
}

}  // namespace kelvanor::desk
