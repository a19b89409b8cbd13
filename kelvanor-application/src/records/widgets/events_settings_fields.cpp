/*
 * Compares and copies a chosen subset of EventsSettings fields, picked by the names scope, source
 * and filters. Equality asks field_equal about one name after another and stops at the first
 * difference, while copying assigns the same three fields. The two treat other names differently,
 * and a new field must be added to both chains.
 */
#include "kelvanor-application/records/widgets/events_settings_fields.hpp"

#include <optional>

namespace kelvanor::application::records::widgets {
namespace {

bool filters_equal(const EventFilter& a, const EventFilter& b) {
    // std::optional compares the held doubles with ==, so a NaN bound differs.
    return a.types == b.types && a.text == b.text && a.min_value == b.min_value &&
           a.max_value == b.max_value && a.unit == b.unit;
}

// Whether one named field is equal in both; nothing for a name that is no field.
std::optional<bool> field_equal(const EventsSettings& a, const EventsSettings& b,
                                const std::string& name) {
    if (name == "scope") {
        return a.scope == b.scope;
    }
    if (name == "source") {
        return a.source == b.source;
    }
    if (name == "filters") {
        return event_filter_lists_equal(a.filters, b.filters);
    }
    return std::nullopt;
}

}  // namespace

bool event_filter_lists_equal(const std::vector<EventFilter>& a,
                              const std::vector<EventFilter>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Order counts: the same filters in another order are unequal.
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!filters_equal(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

bool events_settings_fields_equal(const EventsSettings& a, const EventsSettings& b,
                                  std::span<const std::string> names) {
    for (const auto& name : names) {
        const auto equal = field_equal(a, b, name);
        // An unknown name counts as a difference, even when a and b are the same object; an empty
        // list of names gives true.
        if (!equal || !*equal) {
            return false;
        }
    }
    return true;
}

void copy_events_settings_fields(EventsSettings& target, const EventsSettings& source,
                                 std::span<const std::string> names) {
    for (const auto& name : names) {
        // Unknown names are passed over here, so copying by "scope" and "other" sets scope, yet
        // comparing by those two names afterwards still gives false.
        if (name == "scope") {
            target.scope = source.scope;
        } else if (name == "source") {
            target.source = source.source;
        } else if (name == "filters") {
            target.filters = source.filters;
        }
    }
}

}  // namespace kelvanor::application::records::widgets
