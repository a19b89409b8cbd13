/*
 * Checks how a request is changed in place: one function copies script settings to preview queries
 * and to math or aggregation entries given as source text, the other writes a snapshot's identity
 * into the request and returns a separate context object. The settings cases compare whole
 * documents, so an extra member fails as surely as a missing one. The last test relies on Json
 * keeping its members in insertion order.
 */
#include "kelvanor-application/telemetry_sources/request_preparation.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

TEST(RequestPreparationTest, ScriptSettingsReachEveryScriptOfARequest) {
    const Json settings = {{"threshold", 3}};
    struct Case {
        const char* name;
        Json request;
        Json expected;
    };
    const std::vector<Case> cases = {
        {"a preview query",
         {{"query", "preview"}, {"script", "s"}},
         {{"query", "preview"}, {"script", "s"}, {"settings", settings}}},
        {"previews nested in a batch",
         {{"queries", {{{"query", "preview"}}, {{"query", "raw"}}}}},
         {{"queries", {{{"query", "preview"}, {"settings", settings}}, {{"query", "raw"}}}}}},
        {"math entries with source text only",
         {{"math", {{{"source", "x"}}, {{"path", "p"}}}}},
         {{"math", {{{"source", "x"}, {"settings", settings}}, {{"path", "p"}}}}}},
        {"aggregation scripts with source text only",
         {{"aggregations", {"mean", {{"script", {{"source", "x"}}}}, {{"script", "lib/a.luau"}}}}},
         {{"aggregations",
           {"mean",
            {{"script", {{"source", "x"}, {"settings", settings}}}},
            {{"script", "lib/a.luau"}}}}}},
    };
    for (const auto& c : cases) {
        Json request = c.request;
        apply_script_settings(request, settings);
        EXPECT_EQ(request, c.expected) << c.name;
        // Both calls work on the same copy in turn, so a change made by either one shows in the
        // single comparison that follows.
        Json untouched = c.request;
        apply_script_settings(untouched, Json::object());
        apply_script_settings(untouched, nullptr);
        EXPECT_EQ(untouched, c.request) << c.name << ": empty or absent settings change nothing";
    }
}

TEST(RequestPreparationTest, SettingsThatLookLikeQueriesDoNotMakeTheWalkGoOn) {
    // The settings themselves hold a preview query and a math entry with source text. If the walk
    // went down into what it had just inserted, it would find these and put settings inside
    // settings.
    const Json settings = {{"query", "preview"}, {"math", {{{"source", "x"}}}}};
    Json request = {{"query", "preview"}};
    apply_script_settings(request, settings);
    EXPECT_EQ(request, (Json{{"query", "preview"}, {"settings", settings}}));
}

TEST(RequestPreparationTest, SourceFieldsKeepTheirPlaceInTheRequest) {
    CatalogSnapshot snapshot;
    snapshot.metadata = std::make_shared<const Json>(Json{{"download", {{"id", 1}}}});
    auto boundary = std::make_shared<AcceptedBoundary>();
    boundary->source_id = Uuid::random_v4();
    boundary->last_ordinal = 12;
    boundary->published_at = 99;
    snapshot.boundary = boundary;
    snapshot.snapshot_id = Uuid::random_v4();

    // The caller's own source is overwritten where it stands: it is still the second member, ahead
    // of limit, although its value becomes the boundary's id.
    Json request = {{"query", "raw"}, {"source", "the caller's"}, {"limit", 1}};
    const Json context = describe_snapshot_into_request(snapshot, 1500, request);
    EXPECT_EQ(request.begin().key(), "query");
    EXPECT_EQ(std::next(request.begin()).key(), "source");
    EXPECT_EQ(request["source"], boundary->source_id.to_string());
    // The snapshot above is given no native revision and no analysis context, and the request then
    // reads null for both.
    EXPECT_EQ(request["native_revision"], nullptr);
    EXPECT_EQ(request["analysis_context"], nullptr);
    EXPECT_EQ(context["download"], (Json{{"id", 1}}));
    EXPECT_EQ(context["snapshot_reuse_age_ms"], 1500);
    EXPECT_EQ(context["context_revision"], nullptr);
    EXPECT_EQ(context["sealed_at_unix_ms"], 99);
    // back() is the value of the last member, so this also fixes where that member stands in the
    // context.
    EXPECT_EQ(context.back(), "published_at_capture");
}

}  // namespace
}  // namespace kelvanor::application
