/*
 * Tests the checks a command makes on laps and selections before it uses them: that live laps are
 * complete, that entries have published identities, and that selection JSON can be read. Each
 * function returns either the whole result or one error with a code and a message, so a single bad
 * entry refuses the entire call.
 */
#include "kelvanor-desk-model/lap_data/command_lap_reads.hpp"

#include <gtest/gtest.h>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// An empty lap is enough, since these tests depend on the state of the lap entities and not on
// their samples.
telemetry::LapPtr snapshot() {
    return std::make_shared<const telemetry::Lap>();
}

// `app` refers into `t`, so `t` has to be declared first. SetUp installs the lap data updates
// before a test creates its first lap.
struct CommandLapReadsTest : ::testing::Test {
    kui::TestApp t;
    kui::App& app = t.app();
    void SetUp() override { install_lap_data_updates(app); }
};

TEST_F(CommandLapReadsTest, ALapStillBeingPreparedRefusesAsItsUserSays) {
    const auto complete = create_prepared_lap(app, snapshot(), application::Uuid::random_v4());
    const auto growing = create_outing_lap(app, snapshot(), 7);
    const kui::Entity<RevisionedLap> ready[] = {complete};
    EXPECT_EQ(complete_live_laps(app, ready, LapReadinessUser::file_preparation)->size(), 1U);
    const kui::Entity<RevisionedLap> laps[] = {complete, growing};
    // The same two laps are passed for both users, so the user alone decides the error: staging
    // reports `unavailable`, file preparation reports `conflict`.
    const auto staging = complete_live_laps(app, laps, LapReadinessUser::track_command_staging);
    EXPECT_EQ(staging.error().code, application::ErrorCode::unavailable);
    EXPECT_EQ(staging.error().message, "An outing is still being prepared.");
    const auto preparing = complete_live_laps(app, laps, LapReadinessUser::file_preparation);
    EXPECT_EQ(preparing.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(preparing.error().message, "Loaded outings changed during file preparation.");
    EXPECT_TRUE(complete_live_laps(app, {}, LapReadinessUser::file_preparation)->empty());
}

// Identities come from two lookups passed in by the caller, and an empty answer means the entity
// has none. A missing outing id is accepted, but an outing id without an identity is an error.
TEST(TrackCommandEntries, OutingsAndLapsTakeTheirPublishedIdentities) {
    const application::Uuid outing_id = application::Uuid::random_v4();
    const application::Uuid lap_id = application::Uuid::random_v4();
    const PublishedIdentity outings = [&](kui::EntityId id) -> std::optional<application::Uuid> {
        return id == 1 ? std::optional(outing_id) : std::nullopt;
    };
    // Counts the lookups, because a wrongly made one for entry 99 would return nothing and could
    // go unnoticed in the result.
    int lap_reads = 0;
    const PublishedIdentity laps = [&](kui::EntityId id) -> std::optional<application::Uuid> {
        ++lap_reads;
        return id == 10 ? std::optional(lap_id) : std::nullopt;
    };
    const TrackCommandEntry good[] = {{1, true, 10, application::Json("a")},
                                      {std::nullopt, false, 99, application::Json("b")}};
    const auto resolved = resolve_track_command_entries(good, outings, laps);
    ASSERT_TRUE(resolved.has_value());
    EXPECT_EQ((*resolved)[0].outing, outing_id);
    EXPECT_EQ((*resolved)[0].lap, lap_id);
    EXPECT_EQ((*resolved)[1].lap, std::nullopt);  // not a lap entry: the lap is never read
    EXPECT_EQ((*resolved)[1].fields, application::Json("b"));
    EXPECT_EQ(lap_reads, 1);
    // Lap 10 is known here, so the refusal comes from outing 2 alone.
    const TrackCommandEntry unpublished[] = {{2, true, 10, nullptr}};
    EXPECT_EQ(resolve_track_command_entries(unpublished, outings, laps).error().message,
              "A selected outing has no published identity.");
    // The reverse: outing 1 is known and lap 11 is not.
    const TrackCommandEntry removed[] = {{1, true, 11, nullptr}};
    const auto refused = resolve_track_command_entries(removed, outings, laps);
    EXPECT_EQ(refused.error().message, "A selected lap was removed.");
    EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
}

TEST(ReadSelectionEntries, ReadsEveryEntryOrRefusesAtTheFirstBadOne) {
    const application::Json good{{"id", "00000000-0000-4000-8000-000000000001"},
                                 {"kind", "optimal_lap"},
                                 {"color_index", 2},
                                 {"time_offset_seconds", 1.5},
                                 {"distance_offset_meters", 0.0}};
    const auto read = read_selection_entries(application::Json::array({good}));
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->size(), 1U);
    EXPECT_EQ((*read)[0].color_index, 2U);
    EXPECT_EQ((*read)[0].time_offset_seconds, 1.5);
    // Placed after a good entry below, to show that entries already read are not returned once a
    // later one fails. The message must name the missing field.
    application::Json bad = good;
    bad.erase("id");
    const auto refused = read_selection_entries(application::Json::array({good, bad}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_NE(refused.error().message.find("id"), std::string::npos);
    EXPECT_TRUE(read_selection_entries(application::Json::array())->empty());
}

}  // namespace
}  // namespace kelvanor::desk
