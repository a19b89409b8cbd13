// One aggregation of a range query: a built-in kind by name, or a script
// with its spec, read from the forms the desktop program and tools write.
#include "kelvanor-application/records/worker/range_aggregation.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "telemetry-lib/util/json_reader.hpp"

namespace kelvanor::application::records::worker {
namespace {

using Kind = UntaggedEnum<RangeAggregation>;

// Repeated keys are let through at parse time, so that cases such as `arguments` with two `k`
// entries reach the record reader. The parse result is dereferenced directly, which makes
// well-formed JSON a precondition for the text.
std::expected<RangeAggregation, std::string> read_aggregation(const std::string& text) {
    return read_value<Kind>(*telemetry::json::read_json(text, {.refuse_duplicate_keys = false}));
}

TEST(RangeAggregationForm, ANameOrAScriptAndNothingThatLooksLikeEither) {
    // Being untagged, the enum tries its forms and reports one fixed message when none fits. A row
    // can therefore show that a text is refused, but not which member caused it.
    constexpr const char* none = "data did not match any variant of untagged enum RangeAggregation";
    struct Case {
        const char* text;
        const char* error;  // empty: reads
    };
    // A `label` beside `script` is skipped, but inside the script it is refused. In the array form
    // the path comes first and may be null, so an array of one element lacks the source. An
    // argument must be a number, not the text `1`. An input takes either a number or a predefined
    // name, not both, and a setting needs its `value` while its `unit` may be left out.
    const std::vector<Case> cases = {
        {R"("mean")", ""},
        {R"({"mean":null})", ""},
        {R"({"script":{"source":"return {}"}})", ""},
        {R"({"script":{"source":"s"},"label":"x"})", ""},
        {R"({"script":[null,"s"]})", ""},
        {R"({"script":{"source":"s","arguments":{"k":1,"k":2}}})", ""},
        {R"({"script":{"source":"s","inputs":{"a":{"number":2},"b":{"predefined":"speed"}}}})", ""},
        {R"("average")", none},
        {R"({"mean":1})", none},
        {R"({"script":{"source":"s","label":"x"}})", none},
        {R"({"script":["lib/a.luau"]})", none},
        {R"({"script":{"source":"s","arguments":{"k":"1"}}})", none},
        {R"({"script":{"source":"s","inputs":{"a":{"number":2,"predefined":"speed"}}}})", none},
        {R"({"script":{"source":"s","channel_inputs":null}})", none},
        {R"({"script":{"source":"s","settings":{"k":{"value":2,"unit":"m"},"j":{"value":1}}}})",
         ""},
        {R"({"script":{"source":"s","settings":{"k":5}}})", none},
        {R"({"script":{"source":"s","settings":{"k":{"unit":"m"}}}})", none},
    };
    for (const Case& c : cases) {
        const auto read = read_aggregation(c.text);
        // The error is a plain C string here, so emptiness is tested on its first character;
        // comparing pointers would not compare the text.
        if (*c.error == '\0') {
            EXPECT_TRUE(read) << c.text << ": " << read.error();
        } else {
            ASSERT_FALSE(read) << c.text;
            EXPECT_EQ(read.error(), c.error) << c.text;
        }
    }
}

TEST(RangeAggregationForm, AScriptWithOnlyItsSourceTakesEveryDefault) {
    const auto read = read_aggregation(R"({"script":{"source":"return {}"}})");
    ASSERT_TRUE(read) << read.error();
    // std::get throws if the built-in form had been chosen, so this also checks that an object
    // with `script` becomes a script aggregation.
    const auto& spec = std::get<ScriptRangeAggregation>(read->value).script;
    EXPECT_FALSE(spec.path);
    EXPECT_EQ(spec.modules.main(), nullptr);
    EXPECT_TRUE(spec.modules.sources().empty());
    EXPECT_TRUE(spec.arguments.empty());
    EXPECT_TRUE(spec.inputs.empty());
    EXPECT_TRUE(spec.settings.empty());
    EXPECT_FALSE(spec.channel_inputs);
    // Of two `k` entries the last counts: 1 is replaced by 2.
    const auto twice = read_aggregation(R"({"script":{"source":"s","arguments":{"k":1,"k":2}}})");
    ASSERT_TRUE(twice);
    EXPECT_EQ(std::get<ScriptRangeAggregation>(twice->value).script.arguments.at("k"), 2.0);
    // The key inside each input decides its form: `number` gives a number binding and `predefined`
    // a binding by name.
    const auto bound = read_aggregation(
        R"({"script":{"source":"s","inputs":{"a":{"number":2},"b":{"predefined":"speed"}}}})");
    ASSERT_TRUE(bound);
    const auto& inputs = std::get<ScriptRangeAggregation>(bound->value).script.inputs;
    EXPECT_EQ(std::get<script_queries::NumberBinding>(inputs.at("a").value).number, 2.0);
    EXPECT_EQ(std::get<script_queries::PredefinedBinding>(inputs.at("b").value).predefined,
              "speed");
}

}  // namespace
}  // namespace kelvanor::application::records::worker
