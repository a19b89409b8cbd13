#include "kelvanor-desk/widgets/table_script_cells.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;

// A script's value takes the decimals of what its result is, whatever the channel shows.
TEST(TableScriptCells, AValuesDecimalsFollowTheScriptsResultUnit) {
    const std::optional<ts::Channel> speed = ts::Channel(ts::BaseChannel::Speed);
    struct Case {
        double value;
        ts::AggregationResultUnit unit;
        const char* text;
    };
    const std::vector<Case> cases = {
        {12.0, ts::AggregationResultUnit::None, "12"},
        {12.5, ts::AggregationResultUnit::None, "12.500"},
        {-12.5, ts::AggregationResultUnit::None, "-12.500"},
        {12.5, ts::AggregationResultUnit::Seconds, "12.50"},
        {-0.125, ts::AggregationResultUnit::Seconds, "-0.12"},
    };
    for (const Case& c : cases) {
        const ShownScriptCell shown = shown_script_cell(AggregateReady{c.value}, speed, c.unit);
        EXPECT_EQ(shown.text, c.text) << c.value;
        EXPECT_EQ(shown.value, c.value);
    }
    // A result in the channel's unit is written as the channel's own cells are.
    EXPECT_EQ(shown_script_cell(AggregateReady{12.5}, speed, ts::AggregationResultUnit::Value).text,
              table_value_text(12.5, speed));
}

// Each state of a script's answer has its own text: the ellipsis only while it runs with
// no number yet, a value so far while it runs on, the dash once it has no number to show.
TEST(TableScriptCells, EachStateOfAnAnswerShowsItsOwnText) {
    const std::optional<ts::Channel> speed = ts::Channel(ts::BaseChannel::Speed);
    const auto none = ts::AggregationResultUnit::None;
    struct Case {
        const char* name;
        AggregateCell cell;
        std::optional<ts::Channel> channel;
        const char* text;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {
        {"running", AggregatePending{std::nullopt}, speed, "\u2026", std::nullopt},
        {"running with a value so far", AggregatePending{3.0}, speed, "3", 3.0},
        {"running with no number so far", AggregatePending{std::numeric_limits<double>::infinity()},
         speed, "\u2026", std::nullopt},
        {"finished", AggregateReady{3.0}, speed, "3", 3.0},
        {"nil", AggregateReady{std::nullopt}, speed, "-", std::nullopt},
        {"not finite", AggregateReady{std::numeric_limits<double>::quiet_NaN()}, speed, "-",
         std::nullopt},
        {"no channel", AggregateReady{3.0}, std::nullopt, "-", std::nullopt},
        {"failed", AggregateCellFailed{}, speed, "error", std::nullopt},
    };
    for (const Case& c : cases) {
        const ShownScriptCell shown = shown_script_cell(c.cell, c.channel, none);
        EXPECT_EQ(shown.text, c.text) << c.name;
        EXPECT_EQ(shown.value, c.value) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
