/*
 * Checks separate steps of the script library: picking the visible rows, turning titles into
 * names, reading the first summary from preview responses and handing request batches to workers.
 */
#include "kelvanor-desk-model/math_channels/script_library_steps.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::Json;

TEST(ScriptLibrarySteps, VisibleRowsFollowTheFilteredListWithTheirUsage) {
    LibraryListState state{.filtered = {4, 1, 7}, .usage = {{1, {{"lap.luau"}}}}};
    // The requested range runs past the three filtered entries, so it is cut to positions 1 and 2,
    // which hold entries 1 and 7.
    const auto rows = library_row_entries(state, 1, 5);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0].position, 1U);
    EXPECT_EQ(rows[0].entry, 1U);
    ASSERT_NE(rows[0].usage, nullptr);
    EXPECT_EQ(rows[0].usage->required_by, std::vector<std::string>{"lap.luau"});
    EXPECT_EQ(rows[1].entry, 7U);
    // Usage is looked up by entry, and entry 7 has none, which shows as a null pointer.
    EXPECT_EQ(rows[1].usage, nullptr);
}

TEST(ScriptLibrarySteps, BuilderNamesKeepLettersAndDigitsOfAnyScript) {
    // Each character that is neither a letter nor a digit becomes its own dash, so the space and
    // bracket before "s" give two.
    EXPECT_EQ(builder_name_chars("lap time (s)"), "lap-time--s-");
    // The full name is also lowercased, with runs of dashes merged and those at the ends dropped.
    EXPECT_EQ(builder_name("Lap Time (s)"), "lap-time-s");
    // The escapes are UTF-8 letters outside ASCII; the capital one must be lowercased and the
    // other kept.
    EXPECT_EQ(builder_name("\xC3\x96lw\xC3\xA4rme 2"), "\xC3\xB6lw\xC3\xA4rme-2");
    EXPECT_EQ(builder_name("%/* !"), "");
}

TEST(ScriptLibrarySteps, FirstSummariesAreNullWhereTheShapeDiffers) {
    const std::optional<Json> responses[] = {
        Json{{"result",
              {{"columns", Json::array({{{"summaries", Json::array({{{"mean", 2}}})}}})}}}},
        Json{{"result", {{"columns", Json::array()}}}}, Json{{"other", 1}}, std::nullopt};
    // A response of another shape gives a JSON null that is present, while an absent response
    // stays absent, so callers can tell the two apart.
    const auto summaries = preview_first_summaries(responses);
    ASSERT_EQ(summaries.size(), 4U);
    EXPECT_EQ(*summaries[0], (Json{{"mean", 2}}));
    EXPECT_TRUE(summaries[1]->is_null());
    EXPECT_TRUE(summaries[2]->is_null());
    EXPECT_FALSE(summaries[3].has_value());
}

TEST(ScriptLibrarySteps, BatchesGoToTheirWorkersInWorkerOrder) {
    const std::vector<AggregateWorkerSender> workers{
        std::make_shared<AggregateWorkerChannel>(), std::make_shared<AggregateWorkerChannel>(),
        std::make_shared<AggregateWorkerChannel>(), std::make_shared<AggregateWorkerChannel>()};
    std::map<std::size_t, std::vector<Json>> batches{{3, {Json(3)}}, {0, {Json(0), Json(1)}}};
    const auto handed = aggregate_worker_batches(std::move(batches), workers);
    // Workers 1 and 2 have no batch and get no entry, so the second item belongs to worker 3.
    ASSERT_EQ(handed.size(), 2U);
    EXPECT_EQ(handed[0].sender, workers[0]);
    EXPECT_EQ(handed[0].requests.size(), 2U);
    EXPECT_EQ(handed[1].sender, workers[3]);
    EXPECT_EQ(workers[3].use_count(), 2);  // the batch holds one more sender
}

}  // namespace
}  // namespace kelvanor::desk
