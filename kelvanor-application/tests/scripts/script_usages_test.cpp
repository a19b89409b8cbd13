/*
 * Tests the index that records where each library script is used, and the two answers built from
 * it: the usage query and the text of the delete confirmation. The tests fill a ScriptUsageIndex,
 * publish it into a ScriptUsageCell and ask with a workspace revision. An answer comes back when
 * that revision is the published one; an empty cell or a newer workspace gives an error instead of
 * outdated usages. An index past its limit is refused as a whole.
 */
#include "kelvanor-application/scripts/script_usages.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

// Files every usage under the single path math/brake.luau and numbers the locations from "Plot 0",
// so a test can tell from the text which usages were listed and which were cut.
std::shared_ptr<const ScriptUsageIndex> index_of(std::uint64_t revision, std::size_t usages,
                                                 UsageKind kind = UsageKind::embedded_math) {
    auto index = std::make_shared<ScriptUsageIndex>();
    index->workspace_revision = revision;
    for (std::size_t i = 0; i < usages; ++i) {
        add_script_usage(*index, "math/brake.luau",
                         {.page = Uuid::random_v4(),
                          .page_name = "Page",
                          .location = "Plot " + std::to_string(i),
                          .kind = kind,
                          .enabled = true});
    }
    return index;
}

TEST(ScriptUsages, ReadersAreToldToRetryUntilAnIndexForTheirWorkspaceIsPublished) {
    ScriptUsageCell cell;
    const auto early = script_usage_query_result(3, cell, "math/brake.luau");
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().code, ErrorCode::busy);
    EXPECT_EQ(early.error().retry_after_ms, 250u);
    EXPECT_EQ(early.error().message, "Script usage metadata is being prepared.");

    cell.publish(index_of(8, 2));
    cell.publish(index_of(7, 5));  // a late walk of an older workspace changes nothing
    EXPECT_EQ(cell.load()->workspace_revision, 8u);
    EXPECT_EQ(cell.load()->count, 2u);
    cell.publish(index_of(8, 3));  // a second walk of the same workspace does
    EXPECT_EQ(cell.load()->count, 3u);

    // The cell still holds revision 8, so a question about revision 9 is refused rather than
    // answered from the older walk.
    const auto stale = script_usage_query_result(9, cell, "math/brake.luau");
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().message,
              "The workspace changed; its script usage metadata is being updated.");

    const auto answer = script_usage_query_result(8, cell, "math/brake.luau");
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["count"], 3);
    EXPECT_EQ((*answer)["scope"], "open_workspace");
    // The path comes first only if the object keeps insertion order; sorted keys would put "count"
    // ahead of it.
    EXPECT_EQ(answer->begin().key(), "path");
    // A script without usages is a normal answer with an empty list and a count of 0, not an
    // error.
    const auto none = script_usage_query_result(8, cell, "math/other.luau");
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)["usages"], Json::array());
    EXPECT_EQ((*none)["count"], 0);
}

TEST(ScriptUsages, TheIndexStopsAtItsLimitAndCutsLongNames) {
    ScriptUsageCell cell;
    // The limit itself is still accepted. One usage more and the query fails outright, so a caller
    // never mistakes a shortened list for the full one.
    cell.publish(index_of(1, script_usage_limit));
    EXPECT_TRUE(script_usage_query_result(1, cell, "math/brake.luau"));
    cell.publish(index_of(2, script_usage_limit + 1));
    const auto over = script_usage_query_result(2, cell, "math/brake.luau");
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(over.error().message, "The workspace exceeds the 10,000 script-usage limit.");

    ScriptUsageIndex index;
    std::string long_name;
    for (int i = 0; i < 300; ++i)
        long_name += "\u00e9";  // two bytes each: the cut counts characters
    add_script_usage(index, "a.luau",
                     {.page = Uuid::random_v4(),
                      .page_name = long_name,
                      .location = {},
                      .kind = UsageKind::embedded_math,
                      .enabled = true});
    // The name is 300 characters in 600 bytes. The 512 bytes left are 256 whole characters, with
    // none split in the middle.
    EXPECT_EQ(index.usages["a.luau"][0].page_name.size(), 512u);
}

TEST(ScriptUsages, TheDeleteConfirmationListsTwentyUsagesAndWhatEachKeeps) {
    ScriptUsageCell cell;
    // index_of returns a pointer to const, so the index is copied before the detector usage is
    // added to it.
    auto index = std::make_shared<ScriptUsageIndex>(*index_of(4, 21));
    add_script_usage(*index, "events/lock.luau",
                     {.page = Uuid::random_v4(),
                      .page_name = "Page",
                      .location = "Detector",
                      .kind = UsageKind::library_detector,
                      .enabled = false});
    cell.publish(index);
    const auto many = script_delete_confirmation_text(4, cell, "math/brake.luau", "abc");
    ASSERT_TRUE(many);
    EXPECT_TRUE(many->starts_with(
        "Delete math/brake.luau?\nFile revision: abc\nOpen-workspace revision: 4\n21 usages in "
        "the open workspace:\n\u2022 Page / Plot 0 \u2014 keeps embedded source\n"));
    EXPECT_NE(many->find("\u2022 Page / Plot 19 "), std::string::npos);
    // Plots 0 to 19 are the twenty listed usages. Plot 20 is the twenty-first, which the text only
    // counts: 21 - 20 = 1 more.
    EXPECT_EQ(many->find("\u2022 Page / Plot 20 "), std::string::npos);
    EXPECT_NE(many->find("\u2026 and 1 more. The usage query returns the full list.\n"),
              std::string::npos);

    // The usage's kind decides how its line ends: embedded math keeps its source, while a library
    // detector will miss the file. A disabled usage is still listed, with a mark.
    const auto detector = script_delete_confirmation_text(4, cell, "events/lock.luau", "f00");
    ASSERT_TRUE(detector);
    EXPECT_NE(
        detector->find("\u2022 Page / Detector (disabled) \u2014 will report missing script\n"),
        std::string::npos);
    const auto unused = script_delete_confirmation_text(4, cell, "math/unused.luau", "0");
    ASSERT_TRUE(unused);
    EXPECT_EQ(*unused,
              "Delete math/unused.luau?\nFile revision: 0\nOpen-workspace revision: 4\nNo usages "
              "in the open workspace.\nPlots, widgets and detector configurations are retained. "
              "Saved layouts outside this workspace are not inspected. Session undo can restore "
              "the file.");
}

}  // namespace
}  // namespace kelvanor::application
