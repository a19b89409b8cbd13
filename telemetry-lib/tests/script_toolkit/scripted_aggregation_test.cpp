/*
 * Pins how a script-backed aggregation record behaves from declaration to evaluation. A record is
 * built from a ScriptMeta plus source text, extended by builder calls that return changed copies,
 * moved to a new declaration by rebind, and finally wrapped in an AggregationChoice or prepared
 * and run over samples. The declarations are written by hand, so most source texts here need not
 * be working scripts; just the last test prepares and runs one.
 */
#include <gtest/gtest.h>

#include <string>

#include "telemetry-lib/scripting/aggregation/aggregation_choice.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// The unit text value*s is what the label test expects back as
// AggregationResultUnit::ValueTimesSeconds, so changing it here breaks that check.
ScriptMeta declaration(std::vector<ScriptInputDecl> inputs, std::string name = "N") {
    ScriptMeta meta;
    meta.kind = ScriptKind::Aggregation;
    meta.name = std::move(name);
    meta.unit = "value*s";
    meta.inputs = std::move(inputs);
    return meta;
}

// A setting name ties the number to an entry of the settings snapshot; the rebind test relies on
// this to decide which entries survive.
ScriptInputDecl number_input(std::string name, std::optional<std::string> setting = {}) {
    NumberInputDecl number;
    number.setting = std::move(setting);
    return {std::move(name), std::nullopt, number};
}

ScriptInputDecl channel_input(std::string name) {
    return {std::move(name), std::nullopt, ChannelInputDecl{}};
}

TEST(ScriptedAggregation, LabelsAndNumberText) {
    auto record = ScriptedAggregation::from_declaration(declaration({}), "return {}", "a.luau");
    EXPECT_EQ(record.label(), "N");
    EXPECT_EQ(record.unit, AggregationResultUnit::ValueTimesSeconds);
    EXPECT_EQ(record.with_number("t", 0.95).label(), "N (t=0.95)");
    EXPECT_EQ(record.with_number("t", 2).label(), "N (t=2)");
    EXPECT_EQ(record.with_number("t", 0.123456).label(), "N (t=0.1235)");
    // Arguments are listed by name, not in the order they were set: b is set first, yet a leads
    // the label.
    EXPECT_EQ(record.with_number("b", 1).with_number("a", -0.5).label(), "N (a=-0.5, b=1)");
    // Numbers are rounded to four decimals, then trailing zeros and a bare point go. The sign
    // outlives the rounding, so -0.00004 gives -0, and 1000000.5 is written without an exponent.
    const std::pair<double, const char*> numbers[] = {
        {0.0, "0"},          {-0.0, "-0"},     {-0.00004, "-0"}, {0.00004, "0"},
        {0.00005, "0.0001"}, {-3.25, "-3.25"}, {100, "100"},     {1e6 + 0.5, "1000000.5"},
    };
    for (const auto& [value, text] : numbers)
        EXPECT_EQ(format_number_argument(value), text) << value;
}

TEST(ScriptedAggregation, BuildersCopyOnWrite) {
    auto record = ScriptedAggregation::from_declaration(declaration({}), "return {}", std::nullopt)
                      .with_number("t", 1);
    // Clearing a channel that was not set must leave the arguments as they were.
    auto same = record.with_channel("c", std::nullopt);
    EXPECT_EQ(*same.channels, *record.channels);
    auto changed = record.with_channel("c", Channel(BaseChannel::Speed));
    EXPECT_NE(changed.fingerprint(), record.fingerprint());
    EXPECT_EQ(record.channels->size(), 0u);
    // The copy must not go on using the prepared state of the record it came from, since its
    // arguments differ.
    EXPECT_NE(changed.prepared, record.prepared);
    EXPECT_EQ(changed.channel_argument("c"), Channel(BaseChannel::Speed));
    // An empty value removes the argument, so the lookup finds nothing.
    EXPECT_EQ(changed.with_arg("t", std::nullopt).number_argument("t"), std::nullopt);
    // Setting the value already held is no change, so the fingerprint has to stay equal.
    EXPECT_EQ(record.fingerprint(), record.with_number("t", 1).fingerprint());
}

TEST(ScriptedAggregation, TheSourceRevisionIsTheSourcesDigestAndOutlivesTheBuilders) {
    const auto record =
        ScriptedAggregation::from_declaration(declaration({channel_input("c")}), "abc", "a.luau");
    // SHA-256 of "abc".
    const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_EQ(record.source_revision(), digest);
    const auto changed = record.with_channel("c", Channel(BaseChannel::Speed)).with_number("t", 1);
    EXPECT_NE(changed.fingerprint(), record.fingerprint());
    // Addresses are compared because equal text alone would also pass if the copy had hashed the
    // source again.
    EXPECT_EQ(&changed.source_revision(), &record.source_revision()) << "computed once";
    EXPECT_NE(
        ScriptedAggregation::rebind(record, declaration({}), "abd", "a.luau", {}).source_revision(),
        digest);
}

TEST(ScriptedAggregation, RebindKeepsWhatStillFits) {
    auto old = ScriptedAggregation::from_declaration(
                   declaration({number_input("a"), number_input("b"), channel_input("c")}), "old",
                   std::nullopt)
                   .with_number("a", 1)
                   .with_number("b", 2)
                   .with_channel("c", Channel(BaseChannel::Speed))
                   .with_settings_snapshot({{"gain", SettingValue::make(3, std::nullopt)},
                                            {"other", SettingValue::make(4, std::nullopt)}});
    // The new declaration keeps a as a number, turns b from a number into a channel and leaves c
    // alone. The 2 held by b no longer fits its kind and is dropped, not carried into the channel.
    // From the snapshot, gain stays because a now names it, while other goes because no input
    // does.
    auto next = ScriptedAggregation::rebind(
        old, declaration({number_input("a", "gain"), channel_input("b"), channel_input("c")}),
        "new", "x.luau", {});
    EXPECT_EQ(next.number_argument("a"), 1.0);
    EXPECT_EQ(next.number_argument("b"), std::nullopt);
    EXPECT_EQ(next.channel_argument("b"), std::nullopt);
    EXPECT_EQ(next.channel_argument("c"), Channel(BaseChannel::Speed));
    EXPECT_EQ(next.settings->size(), 1u);
    EXPECT_EQ(next.settings->count("gain"), 1u);
    EXPECT_EQ(*next.source, "new");
}

TEST(ScriptedAggregation, ChoicesCompareAndPrepare) {
    const char* source =
        "return { kind = 'aggregation', name = 'Scaled', inputs = { { name = 'k', kind = 'number', "
        "default = 1 } }, on_sample = function(state, s, inputs) state.v = s.value * inputs.k end, "
        "result = function(state) return state.v end }";
    auto meta = declaration({number_input("k")}, "Scaled");
    // Each call builds a separate object, so the equality below cannot come from comparing
    // pointers.
    auto from_file = [&](const char* file, double k) {
        return std::make_shared<const ScriptedAggregation>(
            ScriptedAggregation::from_declaration(meta, source, file).with_number("k", k));
    };
    // The value of k does not separate two choices, but the file does: the same text under another
    // file name is a different choice.
    EXPECT_EQ(AggregationChoice{from_file("a.luau", 1)}, AggregationChoice{from_file("a.luau", 2)});
    EXPECT_FALSE(AggregationChoice{from_file("a.luau", 1)} ==
                 AggregationChoice{from_file("b.luau", 1)});
    auto unnamed = [&](std::string name) {
        return std::make_shared<const ScriptedAggregation>(
            ScriptedAggregation::from_declaration(meta, source, std::nullopt)
                .with_display_name(name));
    };
    EXPECT_EQ(AggregationChoice{unnamed("x")}, AggregationChoice{unnamed("y")});
    EXPECT_EQ(AggregationChoice{Aggregation::Integral}.name(), "Integral");
    EXPECT_FALSE(AggregationChoice{Aggregation::Max} == AggregationChoice{unnamed("x")});
    EXPECT_EQ(AggregationChoice{unnamed("x")}.name(), "x");

    auto script = prepare_aggregation(*from_file("a.luau", 3), kStandardScriptLimits);
    ASSERT_TRUE(script) << script.error().fmt();
    // The script stores value times k, so the sample value 2 with k = 3 gives 6. The script's
    // default of 1 would give 2, so the result also shows that the argument reached the script.
    std::vector<TimedSample> samples{{0, 2}};
    EXPECT_EQ(script->evaluate_range(samples, {})->value, 6.0);
}

}  // namespace
}  // namespace kelvanor::telemetry::scripting
