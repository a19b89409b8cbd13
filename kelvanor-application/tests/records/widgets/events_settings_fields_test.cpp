/*
 * Checks two operations that take a list of field names, one comparing event settings and one
 * copying between them, and the equality of filter lists. The two treat an unknown name
 * differently: comparing answers false, copying passes over it. Small builders give known settings
 * that the tests then vary, and the copying test uses the filter list equality for its own check.
 */
#include "kelvanor-application/records/widgets/events_settings_fields.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kelvanor::application::records::widgets {
namespace {

using Names = std::vector<std::string>;

EventFilter speed_filter() {
    return {.types = {"overspeed"}, .text = "pit", .min_value = 80.0, .unit = "km/h"};
}

EventsSettings settings(EventScope scope, std::vector<EventFilter> filters) {
    return {.scope = scope, .source = EventSource::recorded, .filters = std::move(filters)};
}

TEST(EventFilterLists, EqualOnlyPositionByPosition) {
    const EventFilter a = speed_filter();
    EventFilter other_unit = a;
    other_unit.unit.reset();
    EventFilter with_max = a;
    with_max.max_value = 120.0;
    // NaN is unequal even to itself, so a list holding this filter differs from its own copy.
    EventFilter nan_min = a;
    nan_min.min_value = std::nan("");
    EventFilter two_types = a;
    two_types.types.push_back("brake");
    struct Case {
        const char* name;
        std::vector<EventFilter> left, right;
        bool equal;
    };
    const Case cases[] = {
        {"both empty", {}, {}, true},
        {"same filters", {a, with_max}, {a, with_max}, true},
        {"other order", {a, with_max}, {with_max, a}, false},
        {"other length", {a}, {a, a}, false},
        {"unit absent in one", {a}, {other_unit}, false},
        {"bound absent in one", {a}, {with_max}, false},
        {"a NaN bound never equals itself", {nan_min}, {nan_min}, false},
        {"a further type", {a}, {two_types}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(event_filter_lists_equal(c.left, c.right), c.equal) << c.name;
    }
}

TEST(EventsSettingsFields, ComparingChecksOnlyTheNamedFieldsAndRefusesUnknownNames) {
    const EventsSettings a = settings(EventScope::SelectedLaps, {speed_filter()});
    const EventsSettings b = settings(EventScope::All, {speed_filter()});
    // The two settings differ in scope alone. No names means nothing to compare and gives true,
    // and a repeated name changes nothing.
    EXPECT_TRUE(events_settings_fields_equal(a, b, Names{}));
    EXPECT_TRUE(events_settings_fields_equal(a, b, Names{"filters"}));
    EXPECT_TRUE(events_settings_fields_equal(a, b, Names{"filters", "source", "filters"}));
    EXPECT_FALSE(events_settings_fields_equal(a, b, Names{"scope"}));
    // Both sides are the same object, so the false result can come only from the unknown name; the
    // next check shows that a capital letter makes a name unknown.
    EXPECT_FALSE(events_settings_fields_equal(a, a, Names{"source", "colour"}));
    EXPECT_FALSE(events_settings_fields_equal(a, a, Names{"Scope"}));
    EXPECT_FALSE(
        events_settings_fields_equal(a, settings(EventScope::SelectedLaps, {}), Names{"filters"}));
}

TEST(EventsSettingsFields, CopyingReplacesOnlyTheNamedFieldsAndSkipsUnknownNames) {
    EventsSettings target = settings(EventScope::SelectedLaps, {});
    // Set apart from the source's recorded, so that a copy of an unnamed field would show.
    target.source = EventSource::scripts;
    const EventsSettings source = settings(EventScope::All, {speed_filter(), speed_filter()});
    // Naming filters twice has to leave two filters in the target, as copying replaces the list
    // and does not append.
    copy_events_settings_fields(target, source, Names{"filters", "colour", "filters"});
    EXPECT_EQ(target.scope, EventScope::SelectedLaps);
    EXPECT_EQ(target.source, EventSource::scripts);
    EXPECT_TRUE(event_filter_lists_equal(target.filters, source.filters));
    copy_events_settings_fields(target, source, Names{"scope", "source"});
    EXPECT_EQ(target.scope, EventScope::All);
    EXPECT_EQ(target.source, EventSource::recorded);
}

}  // namespace
}  // namespace kelvanor::application::records::widgets
