/*
 * Checks aggregation scripts at two levels. The first test sends a script beside a built-in
 * aggregation through aggregate_held_source and reads both summaries of each column, including one
 * where the script throws midway. The second calls prepare_aggregation_script directly, without
 * any series, to show which sources, arguments and bindings are refused before a sample is
 * involved. Both build their requests with spec_of, mostly from the same summing script.
 */
#include "kelvanor-analysis-core/series/aggregation_script_preparation.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kelvanor-analysis-core/series/range_aggregation.hpp"
#include "series_fixture.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// The latest representable instant, so no test here can fail by running out of time.
constexpr telemetry::ExecutionInstant no_deadline = telemetry::ExecutionInstant::max();

// Sums the samples times `scale`; `fail_on` makes on_sample throw on line 7
// once a sample reaches that value.
const std::string sum_script = R"(return {
  kind = "aggregation",
  name = "scaled sum",
  unit = "value*s",
  inputs = { { name = "scale", kind = "number", default = 1, min = 0, max = 10 } },
  init = function(inputs) return { total = 0 } end,
  on_sample = function(state, s, inputs) if s.value > 100 then error("too large") end
    state.total += s.value * inputs.scale end,
  result = function(state) return state.total end,
})";

// The source is given inline with no path, which is why the refusals below speak of "The
// aggregation script"; once a path is set, the message names that instead.
ScriptAggregationSpec spec_of(std::string source,
                              std::map<std::string, double, std::less<>> args = {}) {
    return {.path = std::nullopt,
            .source = std::move(source),
            .modules = {},
            .arguments = std::move(args),
            .inputs = {},
            .settings = {}};
}

TEST(AggregationScript, AScriptSummarisesTheSameSeriesAsTheBuiltInAggregations) {
    const auto file = testing::built_file({0, 1, 2}, {{"value", {1, 2, 3}}, {"wild", {1, 500, 3}}});
    // The order of this list fixes the summary indexes: 0 is the maximum and 1 the script, in
    // every column.
    std::vector<RequestedAggregation> aggregations = {
        telemetry::Aggregation::Max,
        spec_of(sum_script, {{"scale", 2.0}}),
    };
    const auto result =
        aggregate_held_source(file.storage(), 0, 3, {{"test", "value"}, {"test", "wild"}},
                              aggregations, standard_analysis_limits, no_deadline);
    ASSERT_TRUE(result) << result.error().message;
    // The samples 1, 2 and 3 scaled by 2 sum to 12. Comparing the dumped text also pins the key
    // order and the float form 12.0.
    const Json& scripted = (*result)["columns"][0]["summaries"][1];
    EXPECT_EQ(scripted.dump(),
              R"({"aggregation":{"script":null,"name":"scaled sum","unit_mode":"value*s",)"
              R"("arguments":{"scale":2.0}},"unit":"s","value":12.0,"status":"complete"})");
    // A failing script is reported in its own summary; the query goes on.
    const Json& failed = (*result)["columns"][1]["summaries"];
    // The maximum still covers the whole "wild" column, although the script stopped at its 500,
    // the first sample over 100.
    EXPECT_EQ(failed[0]["value"], 500.0);
    EXPECT_EQ(failed[1]["status"], "error");
    EXPECT_TRUE(failed[1]["value"].is_null());
    EXPECT_EQ(failed[1]["line"], 7);
    EXPECT_NE(failed[1]["error"].get<std::string>().find("too large"), std::string::npos);
}

TEST(AggregationScript, PreparationRefusesWhatTheScriptDoesNotDeclare) {
    // NaN compares false with both bounds, so a range check written only as "below min or above
    // max" would let it pass.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string math_script =
        "return { kind = 'math', name = 'm', on_sample = function() return 1 end }";
    // The trailing "--" opens a Luau comment, so the padding up to exactly 524288 bytes is ignored
    // by the parser and the script stays valid. Padding without it would be a syntax error, not a
    // test of size.
    std::string at_limit = sum_script + "\n--";
    at_limit.resize(524'288, 'x');
    struct Case {
        std::string name;
        ScriptAggregationSpec spec;
        std::string message;  // empty: accepted
    };
    std::vector<Case> cases;
    cases.push_back({"source at the limit", spec_of(at_limit), ""});
    cases.push_back({"one byte over", spec_of(at_limit + "x"),
                     "The aggregation script exceeds the script source limit."});
    cases.push_back({"a math script", spec_of(math_script),
                     "The aggregation script is a math script, not an aggregation script."});
    // The declared range includes its ends: 10.0 is accepted and 10.5 is refused.
    cases.push_back({"argument at its maximum", spec_of(sum_script, {{"scale", 10.0}}), ""});
    cases.push_back({"argument over its maximum", spec_of(sum_script, {{"scale", 10.5}}),
                     "Input 'scale' is outside its declared numeric range."});
    cases.push_back({"NaN argument", spec_of(sum_script, {{"scale", nan}}),
                     "Input 'scale' is outside its declared numeric range."});
    cases.push_back({"undeclared argument", spec_of(sum_script, {{"gain", 1.0}}),
                     "Unknown input 'gain' of The aggregation script."});
    // Here "scale" goes into the channel bindings instead of the numeric arguments, which is
    // refused even though the input is declared and 1.0 lies in its range.
    auto bound_number = spec_of(sum_script);
    bound_number.path = "sum.luau";
    bound_number.inputs.emplace("scale", Json{{"number", 1.0}});
    cases.push_back({"a number input bound", bound_number,
                     "Input 'scale' of sum.luau is not a channel input, or is bound to a number."});
    for (const auto& c : cases) {
        const auto prepared =
            prepare_aggregation_script(c.spec, standard_analysis_limits, no_deadline);
        if (c.message.empty()) {
            EXPECT_TRUE(prepared) << c.name << ": " << prepared.error().message;
        } else {
            ASSERT_FALSE(prepared) << c.name;
            // All refusals share one error code, so the message is what tells them apart.
            EXPECT_EQ(prepared.error().code, application::ErrorCode::invalid_arguments) << c.name;
            EXPECT_EQ(prepared.error().message, c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace kelvanor::analysis
