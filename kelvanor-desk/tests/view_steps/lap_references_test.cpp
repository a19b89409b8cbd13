/*
 * Follows two laps through handles that hold only downgraded references. One lap is then replaced
 * and the other released while the handles stay as they were, and the revisions read before and
 * after are compared position by position.
 */
#include "kelvanor-desk-model/lap_data/lap_references.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

telemetry::LapPtr snapshot() {
    return std::make_shared<const telemetry::Lap>();
}

struct LapReferencesTest : ::testing::Test {
    kui::TestApp t;
    kui::App& app = t.app();
    // Runs ahead of the test body, so the update handling is in place before the first lap is
    // created.
    void SetUp() override { install_lap_data_updates(app); }
};

TEST_F(LapReferencesTest, RevisionsRiseWithReplacementsAndVanishWithTheSource) {
    auto kept = create_prepared_lap(app, snapshot(), application::Uuid::random_v4());
    // Optional so that reset() can drop this entity midway while the second handle still refers to
    // it.
    std::optional<kui::Entity<RevisionedLap>> released =
        create_prepared_lap(app, snapshot(), application::Uuid::random_v4());
    LapHandle first;
    first.recorded = kept.downgrade();
    LapHandle second;
    second.recorded = released->downgrade();
    const LapHandle laps[] = {first, second};
    const auto before = lap_source_revisions(app, laps);
    ASSERT_EQ(before.size(), 2U);
    EXPECT_TRUE(before[0] && before[1]);
    EXPECT_EQ(lap_source_revisions(app, laps), before);  // no change, equal revisions
    replace_lap(app, kept, snapshot(), {});
    released.reset();
    // Lets pending work finish before the revisions are read again.
    t.run_until_parked();
    const auto after = lap_source_revisions(app, laps);
    EXPECT_GT(*after[0], *before[0]);
    EXPECT_EQ(after[1], std::nullopt);
    EXPECT_TRUE(lap_source_revisions(app, {}).empty());

    SelectedLaps selection;
    selection.entries = {{first, 3, 1.0, 2.0}};
    const auto references = selected_lap_references(selection);
    ASSERT_EQ(references.size(), 1U);
    EXPECT_EQ(references[0].recorded.id(), kept.id());
}

}  // namespace
}  // namespace kelvanor::desk
