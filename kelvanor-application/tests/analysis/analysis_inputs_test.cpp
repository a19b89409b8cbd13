/*
 * Checks the helpers that read query JSON to learn which recorded channels it names, which script
 * modules it needs and how it may be served. The channel helpers have three outcomes to keep
 * apart: an error for a refused selection, no list when the channels cannot be narrowed, and a
 * list that may be empty. operation_exact_channels gives the same kind of answer for one source of
 * an operation, chosen by its id.
 */
#include "kelvanor-application/analysis/analysis_inputs.hpp"

#include <gtest/gtest.h>

namespace kelvanor::application {
namespace {

const char* refused = "Select one to sixteen exact channels per query.";

Json channel(const char* system, const char* name) {
    return Json{{"system", system}, {"name", name}};
}

Json math_named(const char* name) {
    return Json::array({Json{{"name", name}, {"source", "return 1"}}});
}

// Unwraps both layers, the error and the optional list. If either is missing the expectation fails
// and an empty vector comes back, so the test goes on without dereferencing an absent value.
std::vector<ExactChannel> present(const std::expected<ExactChannels, ApplicationError>& answer) {
    EXPECT_TRUE(answer.has_value() && answer->has_value());
    return answer && *answer ? **answer : std::vector<ExactChannel>{};
}

TEST(AnalysisInputs, ExactChannelsOfQueries) {
    const Json speed = channel("ibt", "Speed");
    // The channel m belongs to the math the query itself declares, so it is left out of the answer
    // and Speed remains as the one recorded channel.
    const Json raw_with_math = {
        {"query", "raw"}, {"math", math_named("m")}, {"channels", {speed, channel("math", "m")}}};
    EXPECT_EQ(present(exact_query_channels({raw_with_math})),
              (std::vector<ExactChannel>{{"ibt", "Speed"}}));
    struct Absent {
        const char* name;
        std::vector<Json> queries;
    };
    // These calls succeed but hold no list, which is neither a refusal nor an empty list. The raw
    // query here differs from the one above by having no math. Seventeen queries also end here,
    // whereas seventeen channels in one query are refused below.
    const std::vector<Absent> absent = {
        {"no query", {}},
        {"seventeen queries", std::vector<Json>(17, Json{{"query", "laps"}})},
        {"raw without math", {Json{{"query", "raw"}, {"channels", {speed}}}}},
        {"a scripted aggregation",
         {Json{{"query", "plot"},
               {"math", math_named("m")},
               {"aggregations", {"mean", Json{{"script", Json::object()}}}},
               {"channels", {speed}}}}},
        {"events", {Json{{"query", "events"}}}},
        {"no kind", {Json{{"channels", {speed}}}}},
    };
    for (const auto& c : absent) {
        auto answer = exact_query_channels(c.queries);
        ASSERT_TRUE(answer.has_value()) << c.name;
        EXPECT_FALSE(answer->has_value()) << c.name;
    }
    // Seventeen channels are one over the limit, a bare string lacks the system and name, and the
    // last selection names no channels. They share one refusal text.
    const std::vector<std::vector<Json>> failing = {
        {Json{{"query", "resampled"}, {"channels", std::vector<Json>(17, speed)}}},
        {Json{{"query", "resampled"}, {"channels", {"Speed"}}}},
        {Json{{"query", "lap_channels"}, {"selection", Json::object()}}},
    };
    for (const auto& queries : failing) {
        EXPECT_EQ(exact_query_channels(queries).error().message, refused) << queries[0].dump();
    }
    // Once each, ordered by system then name; a predefined selection names nothing recorded.
    const auto batch = exact_query_channels(
        {Json{{"query", "resampled"}, {"channels", {channel("vbo", "b"), speed}}},
         Json{{"query", "resampled"}, {"channels", {speed, channel("ibt", "Brake")}}},
         Json{{"query", "lap_channels"},
              {"selection", {{"channels", {Json{{"predefined", "speed"}}}}}}},
         Json{{"query", "laps"}}});
    EXPECT_EQ(present(batch),
              (std::vector<ExactChannel>{{"ibt", "Brake"}, {"ibt", "Speed"}, {"vbo", "b"}}));
    // present() fails on an absent list, so this also shows that a predefined selection alone
    // gives a list that is there but empty.
    EXPECT_TRUE(present(exact_query_channels(
                            {Json{{"query", "lap_channels"},
                                  {"selection", {{"channels", {Json{{"predefined", "speed"}}}}}}}}))
                    .empty());
}

TEST(AnalysisInputs, ReferenceOperationsNarrowByTheirSide) {
    const Uuid target = Uuid::random_v4();
    const Uuid reference = Uuid::random_v4();
    const Json channels = {
        {"query", "channels"},
        {"channels", {channel("ibt", "Speed")}},
    };
    const Json arguments = {{"target", {{"source", target.to_string()}}},
                            {"reference", {{"source", reference.to_string()}}},
                            {"selection", channels}};
    // The selection applies to the target. Asked for the target's id it gives Speed, asked for the
    // reference's id it gives an empty list, and an id on neither side gives no list.
    EXPECT_EQ(present(operation_exact_channels("telemetry_reference", arguments, target)),
              (std::vector<ExactChannel>{{"ibt", "Speed"}}));
    EXPECT_TRUE(
        present(operation_exact_channels("telemetry_reference", arguments, reference)).empty());
    EXPECT_FALSE(
        operation_exact_channels("telemetry_reference", arguments, Uuid::random_v4())->has_value());
    // The same arguments and source under another operation name give no list, so the name decides
    // how the arguments are read.
    EXPECT_FALSE(operation_exact_channels("telemetry", arguments, target)->has_value());
}

TEST(AnalysisInputs, PreviewModulesAreListedOnce) {
    const Json preview = {{"query", "preview"}, {"script", "s"}};
    // The two equal previews collapse into one module, and the source of the math entry follows as
    // the second.
    const auto list =
        preview_modules("telemetry_batch", Json::object(), Uuid::random_v4(),
                        {preview, preview, Json{{"query", "raw"}, {"math", math_named("m")}}});
    ASSERT_EQ(list.size(), 2u);
    // A preview without overrides gets an empty object. The explicit null passed to
    // script_module_input further down stays null, while a null modules field is dropped.
    EXPECT_EQ(list[0].dump(), R"({"script":"s","overrides":{}})");
    EXPECT_EQ(list[1].dump(), R"({"script":"return 1","overrides":{}})");
    const Uuid target = Uuid::random_v4();
    const Json detector = {{"target", {{"source", target.to_string()}}},
                           {"selection", {{"script", "d"}}}};
    // With the detector operation the first module is taken from the selection's script and stored
    // under detector, not from the preview query passed beside it.
    EXPECT_EQ(preview_modules("telemetry_detector", detector, target, {preview})[0].dump(),
              R"({"detector":"d"})");
    EXPECT_EQ(
        script_module_input(Json{{"script", "s"}, {"overrides", nullptr}, {"modules", nullptr}})
            .dump(),
        R"({"script":"s","overrides":null})");
}

TEST(AnalysisInputs, HowASingleQueryMayBeServed) {
    EXPECT_TRUE(query_declares_math(Json{{"math", math_named("m")}}));
    EXPECT_FALSE(query_declares_math(Json{{"math", Json::array()}}));
    // The flag has to be the boolean true: the number 1 in the next check does not count. Plain
    // names such as mean are passed over.
    EXPECT_TRUE(aggregations_use_channel_inputs(
        Json{{"aggregations", {"mean", Json{{"script", {{"channel_inputs", true}}}}}}}));
    EXPECT_FALSE(aggregations_use_channel_inputs(
        Json{{"aggregations", {Json{{"script", {{"channel_inputs", 1}}}}}}}));
    // Taking the version as Json keeps its number type. The integer 1 qualifies, while 1.0 and the
    // string "1" do not.
    const auto laps = [](Json version) {
        return Json{{"query", "laps"},
                    {"analysis_context", {{"value", {{"lap_catalog", {{"version", version}}}}}}}};
    };
    EXPECT_TRUE(is_inspect_or_catalog_laps_query(Json{{"query", "inspect"}}));
    EXPECT_TRUE(is_inspect_or_catalog_laps_query(laps(1)));
    EXPECT_FALSE(is_inspect_or_catalog_laps_query(laps(1.0)));
    EXPECT_FALSE(is_inspect_or_catalog_laps_query(laps("1")));
}

TEST(AnalysisInputs, EntryNamesAreTheStringNamesOfObjectEntriesInOrder) {
    const Json entries = Json::array({Json{{"name", "a"}}, Json{{"name", 3}}, Json{{"kind", "b"}},
                                      "c", Json{{"name", nullptr}}, Json{{"name", "a"}}});
    // Entries whose name is a number, null or missing are skipped, as is the bare string, and the
    // repeated a is kept twice. The result holds views, not copies, so entries must outlive it.
    EXPECT_EQ(collect_entry_names(&entries), (std::vector<std::string_view>{"a", "a"}));
    const Json empty = Json::array();
    // An object is not a list of entries even though it has a name, so it yields nothing, as does
    // a null pointer.
    const Json object = Json{{"name", "a"}};
    EXPECT_TRUE(collect_entry_names(&empty).empty());
    EXPECT_TRUE(collect_entry_names(&object).empty());
    EXPECT_TRUE(collect_entry_names(nullptr).empty());
}

}  // namespace
}  // namespace kelvanor::application
