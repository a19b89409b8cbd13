/*
 * Checks how free text becomes a unit, with tables of texts and the unit expected for each.
 * Parsing reports no error: blank text and "(null)" give none, and text that matches no known
 * spelling gives custom. The tables show that case and plain spaces are ignored, while inner tabs
 * count as part of the text.
 */
#include <gtest/gtest.h>

#include <string>

#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/units/unit_names.hpp"

namespace kelvanor::telemetry {
namespace {

// The expected unit is written as the enumerator of its kind and converts to ConcreteUnit, so a
// row names no kind separately.
struct ParseCase {
    std::string text;
    ConcreteUnit expected;
};

// Joins kind and sub-unit as "kind/sub-unit", so a failed row says which unit the text gave
// instead.
std::string describe(ConcreteUnit unit) {
    return std::string(canonical_unit_name(unit.kind())) + "/" + std::string(sub_unit_name(unit));
}

TEST(UnitParser, AcceptedSpellings) {
    const ParseCase cases[] = {
        {"km/h", SpeedUnit::KilometersPerHour},
        {"KM/H", SpeedUnit::KilometersPerHour},
        {"  km / h  ", SpeedUnit::KilometersPerHour},
        {"\u00A0km/h\u3000", SpeedUnit::KilometersPerHour},
        {"kts", SpeedUnit::Knots},
        {"m", DistanceUnit::Meters},
        {"min", TimeUnit::Minutes},
        {"us", TimeUnit::Microseconds},
        {"\u00B0", AngleUnit::Degrees},
        {"\u00BA", AngleUnit::Degrees},
        {"\u00B0/s", AngularVelocityUnit::DegreesPerSecond},
        {"m/s\u00B2", AccelerationUnit::MetersPerSecondSquared},
        {"m/s^2", AccelerationUnit::MetersPerSecondSquared},
        {"KilometresPerHourPerSecond", AccelerationUnit::KilometersPerHourPerSecond},
        {"G", AccelerationUnit::GForce},
        {"Gram", WeightUnit::Grams},
        {"usgallons", VolumeUnit::UsGallons},
        {"kPa", PressureUnit::Kilopascal},
        {"\u2103", TemperatureUnit::Celsius},
        {"\u2109", TemperatureUnit::Fahrenheit},
        {"K", TemperatureUnit::Kelvin},
        {"#", CountUnit::Count},
        {"rev/min", RpmUnit::RevolutionsPerMinute},
        {"%", PercentageUnit::Percent},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConcreteUnit::parse(c.text), c.expected)
            << c.text << " gave " << describe(ConcreteUnit::parse(c.text));
    }
}

TEST(UnitParser, EmptyAndNullGiveNone) {
    // Spaces inside the parentheses are dropped as well, but the parentheses are required: a bare
    // "null" gives custom, as the next test shows.
    for (std::string text : {"", "   ", "\t \n", "(null)", "(NULL)", " ( null ) "}) {
        EXPECT_EQ(ConcreteUnit::parse(text), ConcreteUnit::none()) << text;
    }
}

TEST(UnitParser, UnknownTextsGiveCustom) {
    // The last two rows are 27 bytes long, one more than the 26 letters of the accepted
    // "KilometresPerHourPerSecond". The row with the byte FF is not valid UTF-8 and must still
    // give custom.
    const std::string texts[] = {
        "km/hr",
        "null",
        "\u00B0C",  // "degc": a temperature takes the Celsius sign or a plain letter
        "\u00BAC",
        "\u00B0F",
        "\u00B0K",
        "revs/min",
        "\u00B5s",  // micro sign
        "km\t/h",   // inner tabs are kept
        "metres per second",
        "kilometersperhour",
        "V",
        "Nm",
        "Hz",
        "kW",
        "\xFF",
        std::string(27, 'm'),
        "kilometresperhourpersecondx",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(ConcreteUnit::parse(text), ConcreteUnit::custom()) << text;
    }
}

TEST(UnitParser, NoTextGivesUnitFraction) {
    // Includes the sub-unit's own name in lower case.
    for (std::string text : {"", "fraction", "unitfraction", "1"}) {
        EXPECT_NE(ConcreteUnit::parse(text), PercentageUnit::UnitFraction) << text;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
