/*
 * Decides whether an event passes a filter: the conditions that are set must hold together, and an
 * unset one lets any event through.
 */
#include "telemetry-lib/telemetry_files/event_filter.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/unicode_text.hpp"

namespace kelvanor::telemetry {
namespace {

bool text_condition_holds(const std::string& needle, const TelemetryEvent& event) {
    // Case is ignored by lowering both sides, and a hit in either the type or the text is enough.
    const std::string lowered = unicode_text::to_lower(needle);
    if (unicode_text::to_lower(event.event_type).find(lowered) != std::string::npos) {
        return true;
    }
    return event.text && unicode_text::to_lower(*event.text).find(lowered) != std::string::npos;
}

}  // namespace

bool EventFilter::matches(const TelemetryEvent& event) const {
    if (!types.empty() && std::find(types.begin(), types.end(), event.event_type) == types.end()) {
        return false;
    }
    if (!text.empty() && !text_condition_holds(text, event)) {
        return false;
    }
    // Written as a negated comparison so that a NaN value fails the bound.
    if (min_value && (!event.value || !(event.value->value >= *min_value))) {
        return false;
    }
    if (max_value && (!event.value || !(event.value->value <= *max_value))) {
        return false;
    }
    if (unit && (!event.value || event.value->unit != *unit)) {
        return false;
    }
    return true;
}

}  // namespace kelvanor::telemetry
