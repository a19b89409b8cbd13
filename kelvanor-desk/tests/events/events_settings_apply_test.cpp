/*
 * Checks that settings are written into a persisted events widget as a whole or not at all, and
 * that its filter is published as JSON with fixed key order. The first test applies good settings
 * and then a refused list to the same widget, so the values of the first call prove that the
 * second left no trace.
 */
#include "kelvanor-desk/events/events_settings_apply.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace widgets = application::records::widgets;

TEST(EventsSettingsApply, NewSettingsReachTheWidgetAndARefusedListChangesNothing) {
    widgets::PersistedEventsWidget widget;
    widgets::EventsSettings settings;
    settings.scope = widgets::EventScope::All;
    settings.source = widgets::EventSource::recorded;
    settings.filters = {widgets::EventFilter{.types = {"pit.entry"}}};
    ASSERT_TRUE(apply_events_settings(widget, settings));
    EXPECT_EQ(widget.filter.scope, widgets::EventScope::All);
    // The settings name the source by an enum, while the stored filter keeps it as a number:
    // recorded is 1.
    EXPECT_EQ(widget.filter.source, 1);
    ASSERT_EQ(widget.filter.event.size(), 1u);

    widgets::EventsSettings refused;
    // One more than the 32 allowed, the smallest list that is refused.
    refused.filters.resize(33);
    const auto error = apply_events_settings(widget, refused);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().message, "Use at most 32 alternative event filters.");
    EXPECT_EQ(widget.filter.scope, widgets::EventScope::All) << "the widget keeps its settings";
    EXPECT_EQ(widget.filter.event.size(), 1u);
}

TEST(EventsSettingsApply, ThePublishedFilterListsScopeSourceAndEventInOrder) {
    widgets::Filter filter;
    filter.scope = widgets::EventScope::VisibleRange;
    filter.source = 1;
    filter.event = {widgets::EventFilter{.types = {"a"}}};
    // The filter is written under its own key into an object that the caller supplies.
    application::Json out = application::Json::object();
    write_published_filter(filter, out);
    const application::Json& published = out["filter"];
    std::vector<std::string> keys;
    // Collecting the keys by iteration checks their order too, which looking them up by name would
    // not show. The scope is published as its name, the source as its number.
    for (auto it = published.begin(); it != published.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"scope", "source", "event"}));
    EXPECT_EQ(published["scope"], "VisibleRange");
    EXPECT_EQ(published["source"], 1);
    EXPECT_EQ(published["event"][0]["types"][0], "a");
}

}  // namespace
}  // namespace kelvanor::desk
