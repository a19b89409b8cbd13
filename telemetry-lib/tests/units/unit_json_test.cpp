/*
 * Fixes the JSON form of units in both directions: the exact text written, the forms accepted on
 * reading, and the exact message for refused input. A unit with a sub-unit is a one-member object
 * such as {"Time":"Milliseconds"}, while None and Custom are bare strings. The unit functions work
 * on parsed Json values, so each literal goes through the JSON reader first and each result
 * through the JSON writer.
 */
#include "telemetry-lib/units/unit_json.hpp"

#include <gtest/gtest.h>

#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::telemetry {
namespace {

using json::Json;

// Dereferences the read result unchecked, so the text must be well-formed JSON. Texts that are
// wrong only as units are fine here, since the unit functions refuse them later.
Json parse(std::string_view text) {
    return *json::read_json(text);
}

TEST(UnitJson, WrittenForms) {
    EXPECT_EQ(json::write_json(unit_to_json(SpeedUnit::KilometersPerHour)),
              R"({"Speed":"KilometersPerHour"})");
    EXPECT_EQ(json::write_json(unit_to_json(TimeUnit::Milliseconds)), R"({"Time":"Milliseconds"})");
    EXPECT_EQ(json::write_json(unit_to_json(CountUnit::Count)), R"({"Count":"Count"})");
    EXPECT_EQ(json::write_json(unit_to_json(RpmUnit::RevolutionsPerMinute)),
              R"({"Rpm":"RevolutionsPerMinute"})");
    EXPECT_EQ(json::write_json(unit_to_json(PercentageUnit::Percent)),
              R"({"Percentage":"Percent"})");
    EXPECT_EQ(json::write_json(unit_to_json(ConcreteUnit::none())), R"("None")");
    EXPECT_EQ(json::write_json(unit_to_json(ConcreteUnit::custom())), R"("Custom")");
    EXPECT_EQ(json::write_json(canonical_unit_to_json(CanonicalUnit::AngularVelocity)),
              R"("AngularVelocity")");
    EXPECT_EQ(json::write_json(time_unit_to_json(TimeUnit::Microseconds)), R"("Microseconds")");
}

TEST(UnitJson, EveryUnitReadsBack) {
    for (ConcreteUnit unit : all_concrete_units()) {
        EXPECT_EQ(unit_from_json(unit_to_json(unit)), unit);
        EXPECT_EQ(canonical_unit_from_json(canonical_unit_to_json(unit.kind())), unit.kind());
    }
    const auto percent = unit_from_json(parse(R"({"Percentage":"Percent"})"));
    ASSERT_TRUE(percent);
    // Kinds count from zero in the order the unknown-variant message below lists them: Speed is 0,
    // Rpm 11, Percentage 12. The round trip above goes through names and would not notice a
    // reordering; this number does.
    EXPECT_EQ(static_cast<int>(percent->kind()), 12);
    EXPECT_EQ(percent->sub_unit(), 1);
    EXPECT_EQ(unit_from_json(parse(R"({"None":null})")), ConcreteUnit::none());
    EXPECT_EQ(time_unit_from_json(parse(R"("Minutes")")), TimeUnit::Minutes);
    // Every name without data may also be a one-member object with null.
    EXPECT_EQ(unit_from_json(parse(R"({"Speed":{"Knots":null}})")), ConcreteUnit(SpeedUnit::Knots));
    EXPECT_EQ(time_unit_from_json(parse(R"({"Seconds":null})")), TimeUnit::Seconds);
    EXPECT_EQ(canonical_unit_from_json(parse(R"({"Pressure":null})")), CanonicalUnit::Pressure);
}

TEST(UnitJson, RefusesUnknownNamesAndShapes) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {R"("Sped")",
         "unknown variant `Sped`, expected one of `Speed`, `Distance`, `Time`, `Angle`, "
         "`AngularVelocity`, `Acceleration`, `Volume`, `Weight`, `Pressure`, `Temperature`, "
         "`Count`, `Rpm`, `Percentage`, `None`, `Custom`"},
        {R"({"Speed":"Meters"})",
         "unknown variant `Meters`, expected one of `MetersPerSecond`, `KilometersPerHour`, "
         "`MilesPerHour`, `Knots`"},
        {R"("Speed")", "invalid type: unit variant, expected newtype variant"},
        {R"({"Speed":3})", "invalid type: integer `3`, expected string or map"},
        {R"({"Speed":{"Knots":1}})", "invalid type: integer `1`, expected unit variant"},
        {R"({"Speed":{"Kn":null}})",
         "unknown variant `Kn`, expected one of `MetersPerSecond`, `KilometersPerHour`, "
         "`MilesPerHour`, `Knots`"},
        {R"({"None":"x"})", "invalid type: string \"x\", expected unit variant"},
        {R"({"Speed":"Knots","Time":"Seconds"})",
         "invalid length 2, expected map with a single key"},
        {R"(7)", "invalid type: integer `7`, expected string or map"},
        {R"(null)", "invalid type: null, expected string or map"},
    };
    for (const auto& c : cases) {
        const auto unit = unit_from_json(parse(c.text));
        // The message exists only on failure, so an accepted text must end the test before error()
        // is read.
        ASSERT_FALSE(unit) << c.text;
        EXPECT_EQ(unit.error().message, c.message) << c.text;
    }
    // Names are matched with their exact case: "Seconds" reads, "seconds" does not.
    EXPECT_FALSE(time_unit_from_json(parse(R"("seconds")")));
    // Null is the one payload a name without data may carry; even its own name is refused.
    EXPECT_FALSE(time_unit_from_json(parse(R"({"Seconds":"Seconds"})")));
    EXPECT_FALSE(canonical_unit_from_json(parse(R"({"Speed":"Knots"})")));
}

}  // namespace
}  // namespace kelvanor::telemetry
