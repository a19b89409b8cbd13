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

// A finished script without a finite number, or a cell without a channel, has nothing to show:
// the table writes "…" there, other views the dash.
TEST(TableScriptCells, ACellWithoutANumberShowsTheTextItsViewGives) {
    const std::optional<ts::Channel> speed = ts::Channel(ts::BaseChannel::Speed);
    const auto none = ts::AggregationResultUnit::None;
    struct Case {
        const char* name;
        AggregateCell cell;
        std::optional<ts::Channel> channel;
    };
    const std::vector<Case> cases = {
        {"nil", AggregateReady{std::nullopt}, speed},
        {"not finite", AggregateReady{std::numeric_limits<double>::quiet_NaN()}, speed},
        {"no channel", AggregateReady{3.0}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_script_cell(c.cell, c.channel, none, script_cell_running_text).text,
                  "\u2026")
            << c.name;
        EXPECT_EQ(shown_script_cell(c.cell, c.channel, none).text, "-") << c.name;
        EXPECT_FALSE(shown_script_cell(c.cell, c.channel, none).value) << c.name;
    }
    EXPECT_EQ(shown_script_cell(AggregateCellFailed{}, speed, none).text, "error");
}

}  // namespace
}  // namespace kelvanor::desk
