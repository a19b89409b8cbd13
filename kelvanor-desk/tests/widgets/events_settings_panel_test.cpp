/*
 * Checks how an events widget's saved filter is shown as two selects, and how a chosen index is
 * turned back into a filter. The setters return a changed widget and leave the one passed in as it
 * was, so each call below starts from the same filter.
 */
#include "kelvanor-desk/widgets/events_settings_panel.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// Named apart from the views' own namespace, which tests built beside this one use.
namespace widget_records = application::records::widgets;

TEST(EventsSettingsPanel, TheSelectsShowTheCurrentLabelsAndEveryChoice) {
    EXPECT_FALSE(events_settings_panel(nullptr).has_value()) << "a closed widget shows nothing";
    SavedEventsWidget widget;
    widget.filter.scope = widget_records::EventScope::VisibleRange;
    widget.filter.source = 7;
    auto panel = events_settings_panel(&widget);
    ASSERT_TRUE(panel.has_value());
    EXPECT_EQ(panel->scope.id, "events-scope");
    EXPECT_EQ(panel->scope.current, "Visible range");
    EXPECT_EQ(panel->scope.items.size(), 4u);
    EXPECT_EQ(panel->source.current, "Scripts") << "a source past the third";
    EXPECT_EQ(with_event_scope(widget, 3).filter.scope, widget_records::EventScope::All);
    // With four choices the last index is 3, so 4 keeps the present scope.
    EXPECT_EQ(with_event_scope(widget, 4).filter.scope, widget_records::EventScope::VisibleRange);
    EXPECT_EQ(with_event_source(widget, 1).filter.source, 1);
}

}  // namespace
}  // namespace kelvanor::desk
