/*
 * Follows one lap entity through replacements of its data. Each replacement swaps the snapshot,
 * raises the revision by one and appends a change to a bounded history, from which changes_since
 * merges what a reader at an older revision has missed. The tests also cover the ranking used to
 * merge change kinds, and the notices that replacing and completing a lap send out.
 */
#include "kelvanor-desk-model/lap_data/revisioned_lap.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// Each call allocates a new empty lap, so two snapshots differ by pointer even though their
// contents are the same.
telemetry::LapPtr snapshot() {
    return std::make_shared<const telemetry::Lap>();
}

LapChangeRange range(std::uint64_t start, std::uint64_t end, std::uint64_t before,
                     std::uint64_t after, std::uint8_t kind = 0, std::uint8_t flag = 0) {
    return {
        .start = start, .end = end, .before = before, .after = after, .kind = kind, .flag = flag};
}

struct LapDataTest : ::testing::Test {
    kui::TestApp app;
    void SetUp() override { install_lap_data_updates(app); }
    kui::Entity<RevisionedLap> outing_lap() { return create_outing_lap(app, snapshot(), 7); }
};

TEST_F(LapDataTest, ChangesSinceMergesEveryLaterReplacement) {
    auto lap = outing_lap();
    EXPECT_EQ(lap.read(app).revision, 0u);
    EXPECT_EQ(changes_since(lap.read(app), 0), std::nullopt);
    // These become revisions 1, 2 and 3. Merged from 0 they give the smallest start (5), the
    // largest end (40), before from the oldest change (100) and after from the newest (130). The
    // kinds 3, 1 and 0 merge to 1, and the flag is 1 because one of the changes has it.
    replace_lap(app, lap, snapshot(), range(10, 20, 100, 110, 3, 0));
    replace_lap(app, lap, snapshot(), range(15, 40, 110, 120, 1, 1));
    replace_lap(app, lap, snapshot(), range(5, 12, 120, 130, 0, 0));
    const auto& held = lap.read(app);
    EXPECT_EQ(changes_since(held, 0), range(5, 40, 100, 130, 1, 1));
    // A reader at revision 2 has missed revision 3 alone, so that change comes back unmerged.
    EXPECT_EQ(changes_since(held, 2), range(5, 12, 120, 130, 0, 0));
    EXPECT_EQ(changes_since(held, 3), std::nullopt);
    // A revision ahead of the lap's own is answered like the current one, with no change.
    EXPECT_EQ(changes_since(held, 9), std::nullopt);
}

TEST_F(LapDataTest, KindsMergeByTheirRank) {
    struct Case {
        std::uint8_t a, b, merged;
    };
    // The rank is not the numeric order. From highest to lowest these pairs give 4, 2, 1, 3, 0, so
    // 1 wins over 3 and 2 wins over 1.
    for (const auto& c :
         {Case{1, 3, 1}, Case{3, 0, 3}, Case{0, 4, 4}, Case{4, 2, 4}, Case{2, 1, 2}, Case{0, 0, 0}})
        EXPECT_EQ(merge_change_kinds(c.a, c.b), c.merged) << int(c.a) << "+" << int(c.b);
}

TEST_F(LapDataTest, TheHistoryKeepsOnlyTheLatestChanges) {
    auto lap = outing_lap();
    // One replacement more than the history holds, which pushes out revision 1. Change i covers
    // [i, i + 1), so the merged range shows which changes went into it.
    for (std::uint64_t i = 1; i <= lap_change_history_limit + 1; ++i)
        replace_lap(app, lap, snapshot(), range(i, i + 1, i, i + 1));
    const auto& held = lap.read(app);
    ASSERT_EQ(held.history.size(), lap_change_history_limit);
    EXPECT_EQ(held.history.front().revision, 2u);
    EXPECT_EQ(held.history.back().revision, lap_change_history_limit + 1);
    // Revision 1 is needed to answer this and has been dropped, so there is no range although the
    // lap has changed. An empty answer alone does not prove that a reader is up to date; its
    // revision has to be compared too.
    EXPECT_EQ(changes_since(held, 0), std::nullopt);
    EXPECT_EQ(changes_since(held, 1),
              range(2, lap_change_history_limit + 2, 2, lap_change_history_limit + 2));
}

TEST_F(LapDataTest, AReplacementIsAnnouncedOnTheLapAndTheHubAndReopensTheLap) {
    auto lap = app.app().new_entity_with(RevisionedLap{.lap = snapshot(), .complete = true});
    EXPECT_TRUE(lap.read(app).complete);
    int notified = 0;
    std::vector<std::uint64_t> on_lap;
    std::vector<kui::EntityId> on_hub;
    // observe counts plain notices, while the two subscriptions receive typed LapDataUpdate
    // events. A single replacement has to reach all three.
    auto observed = app.app().observe(lap, [&](const auto&, kui::App&) { ++notified; });
    auto lap_events = app.app().subscribe<LapDataUpdate>(
        lap, [&](const auto&, const LapDataUpdate& u, kui::App&) { on_lap.push_back(u.revision); });
    auto hub_events = app.app().subscribe<LapDataUpdate>(
        app.app().global<LapDataUpdatesEntity>().entity,
        [&](const auto&, const LapDataUpdate& u, kui::App&) { on_hub.push_back(u.lap); });

    const auto next = snapshot();
    replace_lap(app, lap, next, range(0, 5, 5, 10));
    EXPECT_FALSE(lap.read(app).complete);
    EXPECT_EQ(lap_snapshot(app, lap), next);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(on_lap, std::vector<std::uint64_t>{1});
    // The hub's listener is not bound to one lap, so it relies on the lap id carried by the event.
    EXPECT_EQ(on_hub, std::vector<kui::EntityId>{lap.id()});

    mark_complete(app, lap);
    mark_complete(app, lap);  // already complete: no second notice
    EXPECT_TRUE(lap.read(app).complete);
    EXPECT_EQ(notified, 2);
}

}  // namespace
}  // namespace kelvanor::desk
