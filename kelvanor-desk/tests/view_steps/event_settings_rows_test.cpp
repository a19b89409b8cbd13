/*
 * Checks that reading a list of row entities gives one filter snapshot per row, in row order, with
 * the set fields carried over and the unset ones left empty.
 */
#include "kelvanor-desk/events/event_settings_rows.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

TEST(EventSettingsRows, AddingARowSnapshotsEveryRowTheNewOneLast) {
    kui::TestApp t;
    EventSettingsRow first;
    first.filter.min_value = 1.0;
    first.filter.types = {"lockup"};
    first.filter.unit = "bar";
    std::vector<kui::Entity<EventSettingsRow>> rows{t.app().new_entity_with(first)};
    // A default row stands for the one just added, so its snapshot must show no types, empty text
    // and no bounds or unit.
    rows.push_back(t.app().new_entity_with(EventSettingsRow{}));
    const auto snapshots = event_settings_row_snapshots(t.app(), rows);
    ASSERT_EQ(snapshots.size(), 2U);
    EXPECT_EQ(snapshots[0].min_value, 1.0);
    EXPECT_EQ(snapshots[0].max_value, std::nullopt);
    EXPECT_EQ(snapshots[0].types, std::vector<std::string>{"lockup"});
    EXPECT_EQ(snapshots[0].unit, "bar");
    EXPECT_TRUE(snapshots[1].types.empty());
    EXPECT_EQ(snapshots[1].text, "");
    EXPECT_FALSE(snapshots[1].min_value || snapshots[1].max_value || snapshots[1].unit);
}

}  // namespace
}  // namespace kelvanor::desk
