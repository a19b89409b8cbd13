/*
 * Checks how CursorFeature prepares cursor commands, and their undo, from a published selection
 * and workspace. The helpers build those two documents, published() joins them in a snapshot, and
 * run() sends a request through prepare_commit. The staged result carries a summary with forward
 * and inverse changes and an attached CursorCommand. The undo tests feed that inverse to recover()
 * along with a snapshot that imitates the state after the commit. No commit runs here, so each
 * test writes the later state by hand.
 */
#include "kelvanor-application/features/cursor_feature.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::application {
namespace {

// The defaults describe a cursor at 10 inside an available range of 0 to 100, at revision 9. Each
// parameter is something a test has to move: the revision for conflicts, the value for undo, the
// range for bounds and the offset for a change to the selected lap.
Json selection(std::uint64_t revision = 9, double value = 10.0, Json available = {0.0, 100.0},
               double offset = 0.0) {
    return Json{{"status", "complete"},
                {"revision", revision},
                {"selected",
                 {{{"id", "lap-1"},
                   {"source", "s"},
                   {"time_offset_seconds", offset},
                   {"distance_offset_meters", 0.0},
                   {"identity_status", "available"}}}},
                {"reference", nullptr},
                {"cursor",
                 {{"axis", "time"},
                  {"value", value},
                  {"explicit_visible_range", nullptr},
                  {"comparison_range", nullptr},
                  {"available_range", std::move(available)}}}};
}

// Pages and items per page are separate because each has its own limit. Revision 4 differs from
// the selection's 9, so the two cannot be confused in a result.
Json workspace(std::size_t pages = 1, std::size_t items_per_page = 2) {
    Json list = Json::array();
    for (std::size_t i = 0; i < pages; ++i) {
        list.push_back({{"items", Json(std::vector<Json>(items_per_page, Json::object()))}});
    }
    return Json{{"revision", 4}, {"pages", std::move(list)}};
}

// Both documents are stored because prepare_commit needs them together. The default workspace is
// small enough to stay clear of the layout limits.
PublishedSnapshot published(Json selection_area, Json workspace_area = workspace()) {
    PublishedSnapshot snapshot;
    snapshot.documents["selection"] = std::make_shared<const Json>(std::move(selection_area));
    snapshot.documents["workspace"] = std::make_shared<const Json>(std::move(workspace_area));
    return snapshot;
}

ChangeOutcome run(const PublishedSnapshot& snapshot, const std::string& operation, Json arguments) {
    return CursorFeature().prepare_commit(
        snapshot, MutationRequest{"cursor", operation, std::move(arguments)});
}

TEST(CursorFeatureTest, CoordinatesMustLieInsideTheAvailableRange) {
    const auto snapshot = published(selection());
    // Every ordered comparison with NaN is false, so a check that only refuses when start >= end
    // would let it through. The case below requires that such a range is refused.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        bool accepted;
    };
    // The bounds of the available range are inclusive for a seek: 0.0 and 100.0 pass, 100.001 does
    // not. A range must have its start strictly below its end, so 10 to 10 is refused as well as
    // 20 to 10. Leaving the range out clears the viewport and is accepted.
    const std::vector<Case> cases = {
        {"seek to the start", "seek", {{"expected_revision", 9}, {"value", 0.0}}, true},
        {"seek to the end", "seek", {{"expected_revision", 9}, {"value", 100.0}}, true},
        {"seek past the end", "seek", {{"expected_revision", 9}, {"value", 100.001}}, false},
        {"a viewport", "set_viewport", {{"expected_revision", 9}, {"range", {10.0, 20.0}}}, true},
        {"an empty range",
         "set_viewport",
         {{"expected_revision", 9}, {"range", {10.0, 10.0}}},
         false},
        {"a reversed range",
         "set_comparison_range",
         {{"expected_revision", 9}, {"range", {20.0, 10.0}}},
         false},
        {"a range not a number",
         "set_comparison_range",
         {{"expected_revision", 9}, {"range", {nan, 10.0}}},
         false},
        {"clearing without a range", "set_viewport", {{"expected_revision", 9}}, true},
    };
    for (const auto& c : cases) {
        auto staged = run(snapshot, c.operation, c.arguments);
        EXPECT_EQ(staged.has_value(), c.accepted) << c.name;
    }
    // Without an available range there is nothing to check coordinates against, so setting a
    // viewport is refused. Clearing it with null brings no coordinates and must still work.
    const auto no_range = published(selection(9, 10.0, nullptr));
    EXPECT_TRUE(
        run(no_range, "set_viewport", {{"expected_revision", 9}, {"range", nullptr}}).has_value());
    EXPECT_EQ(run(no_range, "set_viewport", {{"expected_revision", 9}, {"range", {1.0, 2.0}}})
                  .error()
                  .message,
              "No analysis coordinate range is available.");
}

TEST(CursorFeatureTest, PublicationsAndRevisionsAreCheckedFirst) {
    // The operation is unknown and the arguments are empty, yet the answer concerns the pending
    // selection. The publication status is therefore checked before the request is looked at.
    Json incomplete = selection();
    incomplete["status"] = "pending";
    EXPECT_EQ(run(published(incomplete), "frobnicate", Json::object()).error().message,
              "A complete selection publication is required.");
    auto stale = run(published(selection()), "seek", {{"expected_revision", 8}, {"value", 1.0}});
    ASSERT_FALSE(stale.has_value());
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    // The conflict reports the published revision, 9, and not the 8 that was sent, so the caller
    // learns what it is now up against.
    EXPECT_EQ(stale.error().details.at("actual_revision"), 9);
    // mutate_publication receives the selection alone, without the workspace that cursor commands
    // also depend on, so it refuses even a complete selection.
    EXPECT_EQ(CursorFeature()
                  .mutate_publication(selection(), {"cursor", "seek", Json::object()})
                  .error()
                  .message,
              "A coherent workspace and selection snapshot is required.");

    const Json seek = {{"expected_revision", 9}, {"value", 1.0}};
    // 16 pages of 8 items make exactly 128 layout objects, the most allowed, so the pages
    // themselves are not counted. 17 pages of one item hold only 17 objects and still fail, which
    // shows a separate limit of 16 pages. One page of 129 items breaks the object limit alone.
    EXPECT_TRUE(run(published(selection(), workspace(16, 8)), "seek", seek).has_value());
    EXPECT_EQ(run(published(selection(), workspace(17, 1)), "seek", seek).error().code,
              ErrorCode::invalid_arguments);
    EXPECT_EQ(run(published(selection(), workspace(1, 129)), "seek", seek).error().message,
              "Cursor commands support at most 128 layout objects.");
}

// The commit refuses once the workspace or the pages' layout moved, so the revision of the
// workspace, which counts both, is recorded as the snapshot published it, by a change and by its
// undo alike.
TEST(CursorFeatureTest, ACommandRecordsTheWorkspaceAndLayoutItWasPreparedFrom) {
    const Json seek = {{"expected_revision", 9}, {"value", 30.0}};
    Json moved = workspace();
    // 12 matches neither the default workspace revision 4 nor the selection revision 9, so finding
    // it in the command shows which document it was read from.
    moved["revision"] = 12;
    auto staged = run(published(selection(), moved), "seek", seek);
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    // The pointer is borrowed from the attachment, so staged must stay alive for as long as
    // command is used.
    const auto* command = staged->attached.as<CursorCommand>().get();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->workspace_revision, 12u);
    EXPECT_EQ(command->layout_revision, 12u);
    EXPECT_FALSE(command->recovery);

    // The snapshot imitates the state after the seek: the selection has moved to revision 10 and
    // the cursor stands at 30. The inverse was staged at revision 9, so undo does not demand the
    // old revision.
    auto undone = CursorFeature().recover(published(selection(10, 30.0), moved),
                                          RecoveryRecord{"cursor", staged->summary["inverse"], {}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(undone->attached.as<CursorCommand>()->layout_revision, 12u);
    EXPECT_TRUE(undone->attached.as<CursorCommand>()->recovery);
}

TEST(CursorFeatureTest, UndoRefusesOnceTheCursorOrTheLapsMovedOn) {
    auto staged = run(published(selection()), "seek", {{"expected_revision", 9}, {"value", 30.0}});
    ASSERT_TRUE(staged.has_value());
    // The recovery size is the length of both changes as serialized text, so a field added to
    // either one raises it.
    EXPECT_EQ(staged->summary["recovery_bytes"],
              staged->summary["forward"].dump().size() + staged->summary["inverse"].dump().size());
    const Json inverse = staged->summary["inverse"];
    const CursorFeature feature;

    // The cursor still stands at 30, where the change left it, so the undo is accepted. Its own
    // forward change leads back to 10, the value before the seek.
    auto undone =
        feature.recover(published(selection(10, 30.0)), RecoveryRecord{"cursor", inverse, {}});
    ASSERT_TRUE(undone.has_value()) << undone.error().message;
    EXPECT_EQ(undone->summary["forward"]["after"]["value"], 10.0);

    // A cursor at 42 is not the 30 that the action left, so someone has moved it since. Undoing
    // now would overwrite that later move.
    EXPECT_EQ(feature.recover(published(selection(10, 42.0)), RecoveryRecord{"cursor", inverse, {}})
                  .error()
                  .message,
              "The affected cursor or range changed after this action.");
    // The cursor is still at 30, but the lap's time offset went from 0 to 0.5. The old position
    // would no longer mean the same point in the lap, so undo is refused with a message of its
    // own.
    EXPECT_EQ(feature
                  .recover(published(selection(10, 30.0, {0.0, 100.0}, 0.5)),
                           RecoveryRecord{"cursor", inverse, {}})
                  .error()
                  .message,
              "Selected laps, reference or offsets changed; cursor recovery was not applied.");
}

}  // namespace
}  // namespace kelvanor::application
