/*
 * Checks how a script aggregation's channel input is tied to a recorded channel, then read while a
 * held source is aggregated. Each test builds a small in-memory file with built_file, wraps a Luau
 * source and an optional binding into a spec, and runs it through one of two routes. The first
 * test prepares the script and binds its inputs directly, so that the exact refusal text can be
 * compared. The other two go through aggregate_held_source and look at the JSON reply: the sums,
 * the reported columns and the window limits. Preparation has to come before binding, because
 * binding takes the prepared script together with the file.
 */
#include "kelvanor-analysis-core/series/script_channel_binding.hpp"

#include <gtest/gtest.h>

#include "kelvanor-analysis-core/series/range_aggregation.hpp"
#include "series_fixture.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;

// The latest instant there is, so no case here can run out of time and every refusal comes from
// the rule under test.
constexpr telemetry::ExecutionInstant no_deadline = telemetry::ExecutionInstant::max();

// One channel input `other` (declared as given) read beside each sample:
// the sum of value times other.
std::string product_script(const std::string& other_declaration) {
    // The declaration is spliced into the inputs table, so one script serves required, optional
    // and defaulted inputs. The guard on s.channels.other matters because an absent channel value
    // is nil in Luau, and multiplying by nil raises an error. A run that never adds anything gives
    // 0, not nil.
    return R"(return {
  kind = "aggregation",
  name = "weighted",
  inputs = { )" +
           other_declaration + R"( },
  init = function(inputs) return { total = 0 } end,
  on_sample = function(state, s, inputs)
    if s.channels.other then state.total += s.value * s.channels.other end
  end,
  result = function(state) return state.total end,
})";
}

// A null binding leaves spec.inputs without an entry for "other", which is how a case says that
// nothing was bound. The declaration's default then applies, or the input is refused if it has
// none.
ScriptAggregationSpec spec_of(std::string source, Json binding = nullptr) {
    ScriptAggregationSpec spec{.path = std::nullopt,
                               .source = std::move(source),
                               .modules = {},
                               .arguments = {},
                               .inputs = {},
                               .settings = {}};
    if (!binding.is_null()) {
        spec.inputs.emplace("other", std::move(binding));
    }
    return spec;
}

TEST(ScriptChannelBinding, EachInputIsBoundToARecordedChannelOrRefusedWithItsReason) {
    // Besides value and weight, built_file adds the roles speed, heading, latitude, longitude and
    // distance under system "test". That is why the cases can bind speed and distance without
    // building them, while throttle has no channel to find.
    const auto file = testing::built_file({0, 1, 2}, {{"value", {1, 2, 3}}, {"weight", {2, 2, 2}}});
    const std::string required = R"({ name = "other", kind = "channel" })";
    const std::string optional = R"({ name = "other", kind = "channel", optional = true })";
    const std::string defaulted =
        R"({ name = "other", kind = "channel", default = { channel = "weight" } })";
    // The shared tail of two refusals. The display name comes before it, so "Time" and "Delta T"
    // give two full messages from one text.
    const std::string per_lap =
        " is calculated per lap; row ranges read recorded channels only. Use a lap aggregation "
        "(a value or table widget) instead.";
    // A non-empty refusal decides the case and bound is then not looked at. When both strings are
    // empty, binding must succeed and return an empty list.
    struct Case {
        const char* name;
        std::string declaration;
        Json binding;
        std::string bound;  // "system/name", or empty for none
        std::string refusal;
    };
    // The name "nope" appears twice on purpose: a required input refuses it with a reason, while
    // an optional one is left unbound without an error. "Weight" is refused although "weight"
    // exists, so names are matched by exact case.
    const std::vector<Case> cases = {
        {"a recorded channel",
         required,
         {{"channel", {{"system", "test"}, {"name", "weight"}}}},
         "test/weight",
         ""},
        {"a predefined mandatory slot", required, {{"predefined", "speed"}}, "test/speed", ""},
        {"the recorded distance", required, {{"predefined", "distance"}}, "test/distance", ""},
        {"the declared default", defaulted, nullptr, "test/weight", ""},
        {"time",
         required,
         {{"predefined", "time"}},
         "",
         "Input 'other' of weighted: Time" + per_lap},
        {"a computed quantity",
         required,
         {{"predefined", "delta_t"}},
         "",
         "Input 'other' of weighted: Delta T" + per_lap},
        {"an unmapped role",
         required,
         {{"predefined", "throttle"}},
         "",
         "Input 'other' of weighted: Channel is unavailable in this outing."},
        {"another letter case",
         required,
         {{"channel", {{"system", "test"}, {"name", "Weight"}}}},
         "",
         "Input 'other' of weighted: Channel is unavailable in this outing."},
        {"an unknown predefined name",
         required,
         {{"predefined", "nope"}},
         "",
         "Input 'other' of weighted: Unknown predefined channel 'nope'."},
        {"no binding and no default", required, nullptr, "",
         "Input 'other' of weighted: Bind a channel or declare a default."},
        {"a default the outing lacks",
         R"({ name = "other", kind = "channel", default = { channel = "oil" } })", nullptr, "",
         "Input 'other' of weighted: Recorded channel 'oil' is unavailable."},
        {"an optional input left unbound", optional, {{"predefined", "nope"}}, "", ""},
    };
    for (const auto& c : cases) {
        // Preparation must succeed even for the cases that end in a refusal. It is not given the
        // file, so whether a channel exists in this outing can only be settled by the binding step
        // after it.
        const auto prepared =
            prepare_aggregation_script(spec_of(product_script(c.declaration), c.binding),
                                       standard_analysis_limits, no_deadline);
        // GoogleTest evaluates the streamed text only when the assertion fails, so error() is not
        // called on a successful result. A failed ASSERT also leaves the whole test, so the later
        // cases do not run.
        ASSERT_TRUE(prepared) << c.name << ": " << prepared.error().message;
        const auto bound = bind_script_channel_inputs(*prepared, file);
        if (!c.refusal.empty()) {
            ASSERT_FALSE(bound) << c.name;
            EXPECT_EQ(bound.error().code, application::ErrorCode::invalid_arguments);
            EXPECT_EQ(bound.error().message, c.refusal) << c.name;
            continue;
        }
        ASSERT_TRUE(bound) << c.name << ": " << bound.error().message;
        if (c.bound.empty()) {
            EXPECT_TRUE(bound->empty()) << c.name;
            continue;
        }
        ASSERT_EQ(bound->size(), 1u) << c.name;
        EXPECT_EQ((*bound)[0].input, "other");
        // System and name are joined with a slash to match the form used in Case::bound, for
        // example "test/weight".
        EXPECT_EQ((*bound)[0].channel.system + "/" + (*bound)[0].channel.name, c.bound) << c.name;
    }
    // A script with a path is named by it.
    auto spec = spec_of(product_script(required), {{"predefined", "time"}});
    spec.path = "weighted.luau";
    const auto prepared = prepare_aggregation_script(spec, standard_analysis_limits, no_deadline);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(bind_script_channel_inputs(*prepared, file).error().message,
              "Input 'other' of weighted.luau: Time" + per_lap);
}

// The value column has a gap at row 2 where weight has a sample, so the test shows which of the
// two channels decides whether a row counts.
TEST(ScriptChannelBinding, AnAggregateReadsTheBoundChannelBesideEachSampleAndReportsOnlyItsOwn) {
    const std::vector<double> times = {0, 1, 2, 3, 4, 5};
    const std::vector<std::optional<double>> value = {1, 2, std::nullopt, 4, 5, 6};
    const std::vector<std::optional<double>> weight = {0.5, 2, 4, 1, 7, 3};
    const auto file = testing::built_file(times, {{"value", value}, {"weight", weight}});
    // The order matters below: the built-in Max becomes summaries[0] and the script becomes
    // summaries[1].
    const std::vector<RequestedAggregation> aggregations = {
        telemetry::Aggregation::Max,
        spec_of(product_script(R"({ name = "other", kind = "channel" })"),
                {{"channel", {{"system", "test"}, {"name", "weight"}}}}),
    };
    // Only value is requested. The weight channel enters the window through the script's binding
    // alone, which is what lets the column count below tell the two apart.
    const auto result = aggregate_held_source(file.storage(), 0, 6, {{"test", "value"}},
                                              aggregations, standard_analysis_limits, no_deadline);
    ASSERT_TRUE(result) << result.error().message;
    const Json& columns = (*result)["columns"];
    ASSERT_EQ(columns.size(), 1u) << "the bound channel is not reported";
    const Json& scripted = columns[0]["summaries"][1];
    // Comparing the dumped text also pins the key order, system before name, and not just the
    // contents.
    EXPECT_EQ(scripted["channel_inputs"].dump(), R"({"other":{"system":"test","name":"weight"}})");
    // Computed from the samples: value times weight on every row that has a value.
    double expected = 0;
    // By hand the sum is 0.5 + 4 + 4 + 35 + 18 = 61.5. Row 2 adds nothing, although its weight is
    // 4. The weight is dereferenced without a check, so it must stay free of gaps if the data is
    // changed.
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (value[i]) {
            expected += *value[i] * *weight[i];
        }
    }
    EXPECT_EQ(scripted["status"], "complete") << scripted.dump();
    EXPECT_DOUBLE_EQ(scripted["value"].get<double>(), expected) << scripted.dump();
    // The full key list is compared in order, so an added, dropped or moved field in a scripted
    // summary fails here.
    std::vector<std::string> keys;
    for (const auto& item : scripted.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"aggregation", "unit", "channel_inputs", "value",
                                              "status"}));

    // With no channel asked for, the bound channel alone fills the window: nothing to report,
    // and no failure; with no channel at all the window is refused.
    const auto unasked = aggregate_held_source(file.storage(), 0, 6, {}, aggregations,
                                               standard_analysis_limits, no_deadline);
    ASSERT_TRUE(unasked) << unasked.error().message;
    // The reply still carries columns as an empty array, so a reader need not handle a missing
    // key.
    EXPECT_EQ((*unasked)["columns"].dump(), "[]");
    // The built-in Max binds nothing, so this window holds zero channels and falls below the
    // minimum of one.
    const auto none = aggregate_held_source(file.storage(), 0, 6, {}, {telemetry::Aggregation::Max},
                                            standard_analysis_limits, no_deadline);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().message,
              "Use 1–32 channels, 1–2000000 rows and at most 8000000 values. Narrow the range for "
              "a larger source.");
}

TEST(ScriptChannelBinding, BoundChannelsCountTowardTheWindowLimitsOnceEach) {
    // 28 channels beside the five role channels: 33 in all.
    std::vector<testing::BuiltChannel> built;
    // Three of the five role channels are requested. Longitude and distance are left out so that
    // the cases can bind them as extras. With c0 to c27 the request comes to 3 + 28 = 31 channels,
    // one below the limit of 32.
    std::vector<telemetry::ChannelName> requested = {
        {"test", "speed"}, {"test", "heading"}, {"test", "latitude"}};
    for (int i = 0; i < 28; ++i) {
        built.push_back({"c" + std::to_string(i), {1, 2}});
        requested.push_back({"test", "c" + std::to_string(i)});
    }
    const auto file = testing::built_file({0, 1}, built);
    const auto script = [&](const char* channel) -> RequestedAggregation {
        return spec_of(product_script(R"({ name = "other", kind = "channel" })"),
                       {{"channel", {{"system", "test"}, {"name", channel}}}});
    };
    struct Case {
        const char* name;
        std::vector<RequestedAggregation> aggregations;
        bool accepted;
    };
    // 31 requested channels.
    const std::vector<Case> cases = {
        {"one extra channel bound twice", {script("distance"), script("distance")}, true},
        {"a requested channel and one extra", {script("c0"), script("distance")}, true},
        {"two extra channels", {script("longitude"), script("distance")}, false},
    };
    // Distance bound twice counts once: 31 + 1 = 32, accepted. Binding c0 costs nothing because it
    // is already requested, so adding distance again gives 32. Longitude and distance together
    // give 33, which is refused.
    for (const auto& c : cases) {
        const auto result = aggregate_held_source(file.storage(), 0, 2, requested, c.aggregations,
                                                  standard_analysis_limits, no_deadline);
        if (!c.accepted) {
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().message,
                      "Use 1–32 channels, 1–2000000 rows and at most 8000000 values. Narrow the "
                      "range for a larger source.");
            continue;
        }
        ASSERT_TRUE(result) << c.name << ": " << result.error().message;
        const Json& columns = (*result)["columns"];
        // Bound extras take up room in the window but get no column. The columns follow the order
        // of the request: speed is at 0, and c27 is at 3 + 27 = 30.
        ASSERT_EQ(columns.size(), requested.size()) << c.name;
        EXPECT_EQ(columns[0]["name"]["name"], "speed") << c.name;
        EXPECT_EQ(columns[30]["name"]["name"], "c27") << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::analysis
