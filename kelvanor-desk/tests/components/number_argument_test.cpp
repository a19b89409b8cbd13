// The numbers a script's number field shows and accepts, and the unit it shows them in.

#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"

namespace kelvanor::desk {
namespace {

using settings_units::UnitSet;
using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

TEST(NumberArgument, TypedTextReportsOnlyFiniteNumbers) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"-", std::nullopt},   {"1e", std::nullopt},  {"inf", std::nullopt},
        {"NaN", std::nullopt}, {"", std::nullopt},    {"  ", std::nullopt},
        {"12.", 12.0},         {"12.5", 12.5},        {"-3", -3.0},
        {"2e3", 2000.0},       {"12a", std::nullopt}, {" 5", std::nullopt},
        {"5 ", std::nullopt},  {"\t5", std::nullopt}, {"1e400", std::nullopt},
        {"+2.5", 2.5},         {"+-2", std::nullopt},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_argument_number(text), expected) << "'" << text << "'";
}

TEST(NumberArgument, ShownNumbersAreInTheDisplayUnitRoundedToNineDecimals) {
    const ConcreteUnit ms(telemetry::TimeUnit::Milliseconds);
    EXPECT_EQ(shown_argument_number(0.3, ms), 300.0);
    EXPECT_EQ(argument_default_text(shown_argument_number(0.3, ms), ms), "300 ms");
    EXPECT_EQ(argument_default_text(1.0, std::nullopt), "1");
    EXPECT_EQ(shown_argument_number(0.1 + 0.2, std::nullopt), 0.3);
    // Too large to round: shown unrounded rather than as infinity.
    EXPECT_EQ(shown_argument_number(1e300, std::nullopt), 1e300);
    EXPECT_DOUBLE_EQ(argument_slider_step(0, 1), 0.01);
    EXPECT_EQ(argument_slider_step(2, 2), std::ldexp(1.0, -52));
}

TEST(NumberArgument, TheUnitListFollowsTheKind) {
    EXPECT_EQ(argument_units_of(CanonicalUnit::Percentage),
              (std::vector<ConcreteUnit>{telemetry::PercentageUnit::UnitFraction,
                                         telemetry::PercentageUnit::Percent}));
    EXPECT_EQ(argument_units_of(CanonicalUnit::Count).size(), 1u);
    EXPECT_TRUE(argument_units_of(CanonicalUnit::None).empty());
    EXPECT_TRUE(argument_units_of(CanonicalUnit::Custom).empty());
    EXPECT_EQ(argument_unit_state_name(ConcreteUnit(telemetry::SpeedUnit::KilometersPerHour)),
              "Speed(KilometersPerHour)");
    EXPECT_EQ(argument_unit_state_name(std::nullopt), "");
}

TEST(NumberArgument, TheRememberedUnitCountsOnlyForItsOwnKind) {
    const std::string key = argument_unit_key("speed.luau", "smoothing");
    EXPECT_EQ(key, std::string("speed.luau\x1fsmoothing"));
    ArgumentUnits units;
    units.units.emplace(key, ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    EXPECT_EQ(argument_display_unit(units, key, CanonicalUnit::Speed, UnitSet::Metric),
              ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    // Another kind under the same key keeps its kind's default.
    EXPECT_EQ(argument_display_unit(units, key, CanonicalUnit::Time, UnitSet::Metric),
              ConcreteUnit(telemetry::TimeUnit::Seconds));
    EXPECT_EQ(argument_display_unit(units, "other", CanonicalUnit::Speed, UnitSet::Imperial),
              ConcreteUnit(telemetry::SpeedUnit::MilesPerHour));
    EXPECT_EQ(argument_display_unit(units, "other", CanonicalUnit::Speed, UnitSet::Metric),
              ConcreteUnit(telemetry::SpeedUnit::KilometersPerHour));
}

}  // namespace
}  // namespace kelvanor::desk
