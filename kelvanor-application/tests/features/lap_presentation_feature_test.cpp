/*
 * Checks how LapPresentationFeature stages a change of a lap's color or offsets, and how it undoes
 * one. selection() builds a snapshot with a single selected lap, and configure() sends a patch for
 * that lap through prepare_commit. The staged summary holds an inverse patch, which the undo test
 * passes to recover() together with a snapshot showing the lap as the change left it.
 */
#include "kelvanor-application/features/lap_presentation_feature.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// Fixed ids let the snapshot and the request name the same lap without sharing a fixture. The
// parsed value is dereferenced without a check, so the text must stay a valid UUID.
const Uuid lap = *parse_uuid("0a0a0a0a-0000-4000-8000-00000000000a");
const Uuid source = *parse_uuid("0b0b0b0b-0000-4000-8000-00000000000b");

// The two parameters are the values a later edit could move, the color and the time offset. Color
// 2 is the starting point that an undo has to restore.
PublishedSnapshot selection(std::uint64_t color_index = 2, double time_offset = 0.0) {
    PublishedSnapshot snapshot;
    snapshot.documents["selection"] =
        std::make_shared<const Json>(Json{{"revision", 6},
                                          {"color_count", 8},
                                          {"status", "complete"},
                                          {"selected",
                                           {{{"id", lap.to_string()},
                                             {"source", source.to_string()},
                                             {"color_index", color_index},
                                             {"time_offset_seconds", time_offset},
                                             {"distance_offset_meters", 0.0}}}}});
    return snapshot;
}

// The default revision 6 matches the one in selection(). Pass another, such as 5, to reach the
// conflict check.
ChangeOutcome configure(const PublishedSnapshot& snapshot, Json patch, std::uint64_t revision = 6) {
    return LapPresentationFeature().prepare_commit(snapshot,
                                                   MutationRequest{"lap_presentation",
                                                                   "configure",
                                                                   {{"expected_revision", revision},
                                                                    {"lap", lap.to_string()},
                                                                    {"patch", std::move(patch)}}});
}

TEST(LapPresentationFeatureTest, ChangesAreCheckedAgainstThePublishedSelection) {
    const auto snapshot = selection();
    auto staged = configure(snapshot, {{"color_index", 5}});
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    EXPECT_EQ(staged->summary["recovery_bytes"], 512);
    // The inverse patch holds the old color 2 and leaves the offset null because the change did
    // not touch it. Undo can therefore ignore a later edit of the offset.
    EXPECT_EQ(staged->summary["inverse"]["patch"]["color_index"], 2);
    EXPECT_EQ(staged->summary["inverse"]["patch"]["time_offset_seconds"], nullptr);

    // Indices start at 0, so with a color_count of 8 the last valid one is 7 and 8 is the first
    // refused.
    EXPECT_EQ(configure(snapshot, {{"color_index", 8}}).error().message,
              "Choose a color_index from selection.inspect's color_count.");
    // An empty patch is refused rather than staged as a change that does nothing.
    EXPECT_EQ(configure(snapshot, Json::object()).error().message,
              "Provide a color or an offset to change.");
    EXPECT_EQ(configure(snapshot, {{"color_index", 1}}, 5).error().code, ErrorCode::conflict);
    // This entry point is given no selection document, so there is no lap to compare the request
    // with.
    EXPECT_EQ(LapPresentationFeature()
                  .mutate_publication(nullptr, {"lap_presentation", "configure", {}})
                  .error()
                  .message,
              "Presentation requires published selection context.");
}

// The selected entry is read as the lap's presentation itself: a key it lacks is named as
// missing, not taken for a null.
TEST(LapPresentationFeatureTest, ASelectedLapWithoutAnOffsetIsRefusedNamingIt) {
    auto snapshot = selection();
    // The snapshot shares its documents as const, so the test edits a copy and then puts it in
    // place of the original.
    Json document = *snapshot.documents["selection"];
    document["selected"][0].erase("distance_offset_meters");
    snapshot.documents["selection"] = std::make_shared<const Json>(std::move(document));
    // The patch sets only the color, yet the missing distance offset still stops it, because the
    // whole entry is read before the change is applied.
    const auto refused = configure(snapshot, {{"color_index", 5}});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error().message, "missing field `distance_offset_meters`");
}

TEST(LapPresentationFeatureTest, UndoRefusesOnceTheColourMovedOn) {
    auto staged = configure(selection(), {{"color_index", 5}});
    ASSERT_TRUE(staged.has_value());
    const LapPresentationFeature feature;
    const Json inverse = staged->summary["inverse"];
    // selection(5) shows the lap with the color the change gave it. The revision is still 6 in
    // each undo snapshot, so the color alone decides between acceptance and refusal.
    auto undone = feature.recover(selection(5), RecoveryRecord{"lap_presentation", inverse, {}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(undone->summary["forward"]["after"]["color_index"], 2);
    EXPECT_TRUE(feature.recover(selection(5, 3.0), RecoveryRecord{"lap_presentation", inverse, {}})
                    .has_value())
        << "an offset the change did not set may have moved";
    // Color 7 is neither the 5 that the change set nor the 2 before it, so someone has chosen
    // another since. Undoing would discard that choice.
    EXPECT_EQ(feature.recover(selection(7), RecoveryRecord{"lap_presentation", inverse, {}})
                  .error()
                  .message,
              "The affected lap presentation changed after this action.");
}

}  // namespace
}  // namespace kelvanor::application
