// A marker of several events opens a dialog listing each of them once, in row order.

#include "kelvanor-desk/events/cluster_events_dialog.hpp"

#include "support/root_window.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace kelvanor::desk {
namespace {

EventRow row_of(std::uint64_t outing, double timestamp, std::string type) {
    telemetry::TelemetryEvent event;
    event.id = "e-" + type;
    event.timestamp = timestamp;
    event.event_type = std::move(type);
    return {.event = std::make_shared<const telemetry::TelemetryEvent>(event), .outing = outing};
}

std::vector<EventRow> cluster() {
    const EventRow late = row_of(1, 5.0, "brake.late");
    // The same event twice (a lap shown twice): listed once.
    return {row_of(2, 1.0, "oil.low"), late, late, row_of(1, 3.0, "brake.early")};
}

TEST(ClusterEventsDialog, RowsAreInRowOrderAndEachEventOnce) {
    const std::vector<EventRow> rows = cluster_dialog_rows(cluster());
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].event->event_type, "brake.early");
    EXPECT_EQ(rows[1].event->event_type, "brake.late");
    EXPECT_EQ(rows[2].event->event_type, "oil.low");
}

// Whether a line of `text` was drawn in the last frame.
bool drawn(kui::Window& window, std::string_view text) {
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == text)
            return true;
    return false;
}

TEST(ClusterEventsDialog, TheDialogIsTitledByTheCountAndListsEveryEvent) {
    testing::RootWindow w;
    open_cluster_events_dialog(cluster(), w.window, w.app);
    w.settle();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(w.dialog_title(), "3 events");
    EXPECT_TRUE(drawn(w.window, "Event / Message"));
    for (const char* type : {"brake.early", "brake.late", "oil.low"})
        EXPECT_TRUE(drawn(w.window, type)) << type;
}

}  // namespace
}  // namespace kelvanor::desk
