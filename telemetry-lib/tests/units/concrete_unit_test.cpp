/*
 * Checks the conversion of recorded values into the canonical unit of their kind and back, along
 * with the symbols, indices and names of the units. Results are compared as exact doubles, because
 * converting one value and converting a whole column must agree to the last bit. A unit is
 * identified by two numbers, its kind and its sub-unit within that kind, and the list of units,
 * the index lookup and the name tables all depend on that numbering.
 */
#include "telemetry-lib/units/concrete_unit.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <vector>

#include "telemetry-lib/units/unit_names.hpp"

namespace kelvanor::telemetry {
namespace {

// ConcreteUnit converts implicitly from the unit enums, so a table can list enumerators directly.
struct ConversionCase {
    ConcreteUnit unit;
    double recorded;
    double canonical;
};

TEST(ConcreteUnit, ConvertsIntoCanonicalExactly) {
    // The expected values are written as the operation that gives the same double: 36.0 / 3.6
    // divides, while km/h per second multiplies by 0.2777777777777778. Swapping a division for a
    // multiplication by the reciprocal can change the last bit and fail here.
    const ConversionCase cases[] = {
        {SpeedUnit::KilometersPerHour, 36.0, 36.0 / 3.6},
        {SpeedUnit::MilesPerHour, 1.0, 0.44704},
        {SpeedUnit::Knots, 2.0, 2.0 * 0.5144444444444445},
        {DistanceUnit::Millimeters, 1.0, 0.001},
        {DistanceUnit::Feet, 10.0, 3.048},
        {DistanceUnit::Miles, 1.0, 1609.344},
        {TimeUnit::Microseconds, 1.0, 1.0 / 1000000},
        {TimeUnit::Minutes, 2.0, 120.0},
        {AngleUnit::Radians, 1.0, 57.29577951308232},
        {AngularVelocityUnit::RadiansPerSecond, 2.0, 2.0 * 57.29577951308232},
        {AccelerationUnit::GForce, 1.0, 9.80665},
        {AccelerationUnit::KilometersPerHourPerSecond, 3.6, 3.6 * 0.2777777777777778},
        {VolumeUnit::UsGallons, 1.0, 3.785411784},
        {WeightUnit::Grams, 1500.0, 1.5},
        {WeightUnit::Pounds, 1.0, 0.45359237},
        {PressureUnit::Kilopascal, 250.0, 2.5},
        {PressureUnit::Psi, 1.0, 0.0689475729317831},
        {TemperatureUnit::Fahrenheit, 0.0, -17.77777777777778},
        {TemperatureUnit::Kelvin, 0.0, -273.15},
        {PercentageUnit::Percent, 1.0, 0.01},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.unit.to_canonical(c.recorded), c.canonical) << sub_unit_name(c.unit);
    }
}

TEST(ConcreteUnit, AColumnConvertsBitForBitAsEachValueDoes) {
    const std::vector<double> recorded = {3.0, 7.0, 98.6, 212.0, -0.0, 1e300, 123.456, -40.0};
    for (ConcreteUnit unit : all_concrete_units()) {
        // The column is converted in place, so each unit starts from a fresh copy of the recorded
        // values.
        std::vector<double> column = recorded;
        unit.to_canonical(std::span(column));
        for (std::size_t i = 0; i < recorded.size(); ++i) {
            const double one = unit.to_canonical(recorded[i]);
            // Comparing bytes tells -0.0 from 0.0, which == treats as equal. A column loop that
            // rounds differently from the single-value path, say through a fused multiply-add,
            // would fail here too.
            EXPECT_EQ(std::memcmp(&column[i], &one, sizeof one), 0)
                << static_cast<int>(unit.kind()) << "/" << static_cast<int>(unit.sub_unit())
                << " at " << recorded[i];
        }
    }
}

TEST(ConcreteUnit, ConvertsOutOfCanonical) {
    // The scale comes before the offset on the way out: 100 * 9 / 5 + 32 = 212. Adding 32 first
    // would give 237.6.
    EXPECT_EQ(ConcreteUnit(TemperatureUnit::Fahrenheit).from_canonical(100.0), 212.0);
    EXPECT_EQ(ConcreteUnit(TemperatureUnit::Kelvin).from_canonical(0.0), 273.15);
    EXPECT_EQ(ConcreteUnit(SpeedUnit::KilometersPerHour).from_canonical(10.0), 36.0);
    EXPECT_EQ(ConcreteUnit(PercentageUnit::Percent).from_canonical(0.5), 50.0);
    EXPECT_EQ(ConcreteUnit(AngleUnit::Radians).from_canonical(180.0), 180.0 * 0.017453292519943295);
}

TEST(ConcreteUnit, RoundTripIsNotAlwaysBitExact) {
    const ConcreteUnit feet = DistanceUnit::Feet;
    // 10 ft becomes 3.048 m, and converting that back misses 10 by a few units in the last place.
    // Code that needs the recorded value exactly has to keep it, not recompute it from the
    // canonical one.
    EXPECT_EQ(feet.from_canonical(feet.to_canonical(10.0)), 9.999999999999998);
}

TEST(ConcreteUnit, NonFiniteValuesPassThrough) {
    const double inf = std::numeric_limits<double>::infinity();
    for (ConcreteUnit unit : all_concrete_units()) {
        // NaN is unequal to itself, so it needs isnan, while the infinities below can be compared
        // directly.
        EXPECT_TRUE(std::isnan(unit.to_canonical(NAN))) << sub_unit_name(unit);
        EXPECT_TRUE(std::isnan(unit.from_canonical(NAN))) << sub_unit_name(unit);
    }
    EXPECT_EQ(ConcreteUnit(SpeedUnit::KilometersPerHour).to_canonical(inf), inf);
    EXPECT_EQ(ConcreteUnit(TemperatureUnit::Fahrenheit).to_canonical(-inf), -inf);
}

TEST(ConcreteUnit, UnitsWithoutScaleLeaveValuesAlone) {
    const ConcreteUnit unchanged[] = {CountUnit::Count, RpmUnit::RevolutionsPerMinute,
                                      PercentageUnit::UnitFraction, ConcreteUnit::none(),
                                      ConcreteUnit::custom()};
    for (ConcreteUnit unit : unchanged) {
        EXPECT_EQ(unit.to_canonical(12.345), 12.345);
        EXPECT_EQ(unit.from_canonical(12.345), 12.345);
    }
}

TEST(ConcreteUnit, Symbols) {
    EXPECT_EQ(ConcreteUnit(SpeedUnit::KilometersPerHour).symbol(), "km/h");
    EXPECT_EQ(ConcreteUnit(AngleUnit::Degrees).symbol(), "\u00B0");
    EXPECT_EQ(ConcreteUnit(AngularVelocityUnit::DegreesPerSecond).symbol(), "\u00B0/s");
    EXPECT_EQ(ConcreteUnit(AccelerationUnit::MetersPerSecondSquared).symbol(), "m/s\u00B2");
    EXPECT_EQ(ConcreteUnit(TemperatureUnit::Celsius).symbol(), "\u00B0C");
    EXPECT_EQ(ConcreteUnit(TimeUnit::Microseconds).symbol(), "us");
    EXPECT_EQ(ConcreteUnit(PressureUnit::Kilopascal).symbol(), "kPa");
    // Acceleration in g and weight in grams share the symbol "g", so a symbol alone does not
    // identify a unit; the kind is needed as well.
    EXPECT_EQ(ConcreteUnit(AccelerationUnit::GForce).symbol(), "g");
    EXPECT_EQ(ConcreteUnit(WeightUnit::Grams).symbol(), "g");
    EXPECT_EQ(ConcreteUnit(RpmUnit::RevolutionsPerMinute).symbol(), "rpm");
    EXPECT_EQ(ConcreteUnit(PercentageUnit::Percent).symbol(), "%");
    // Four units have an empty symbol, so an empty result is a normal answer and does not tell
    // them apart.
    for (ConcreteUnit unit :
         {ConcreteUnit(CountUnit::Count), ConcreteUnit(PercentageUnit::UnitFraction),
          ConcreteUnit::none(), ConcreteUnit::custom()}) {
        EXPECT_EQ(unit.symbol(), "");
    }
}

TEST(ConcreteUnit, KindsAndCanonicalUnits) {
    EXPECT_EQ(ConcreteUnit(SpeedUnit::Knots).kind(), CanonicalUnit::Speed);
    EXPECT_EQ(ConcreteUnit::canonical_of(CanonicalUnit::Distance), DistanceUnit::Meters);
    EXPECT_EQ(ConcreteUnit::canonical_of(CanonicalUnit::Percentage), PercentageUnit::UnitFraction);
    EXPECT_EQ(ConcreteUnit::canonical_of(CanonicalUnit::Custom), ConcreteUnit::custom());
    // The canonical unit of every kind converts nothing.
    for (std::uint8_t kind = 0; kind < canonical_unit_count; ++kind) {
        // Walking the kinds by number also shows that canonical_of and kind() are inverses: kind
        // 13 gives none(), whose kind is 13 again.
        const auto canonical = ConcreteUnit::canonical_of(static_cast<CanonicalUnit>(kind));
        EXPECT_EQ(canonical.to_canonical(-3.25), -3.25);
        EXPECT_EQ(static_cast<std::uint8_t>(canonical.kind()), kind);
    }
}

TEST(ConcreteUnit, FromIndicesRefusesWhatDoesNotExist) {
    EXPECT_EQ(ConcreteUnit::from_indices(12, 1), ConcreteUnit(PercentageUnit::Percent));
    EXPECT_EQ(ConcreteUnit::from_indices(13, 0), ConcreteUnit::none());
    // Kinds end at 14, so 15 is refused. Speed has sub-units 0 to 3, which makes (0, 4) one past
    // the end, and kind 14 has no sub-unit 1. A refused pair gives an empty result, not a nearby
    // unit.
    EXPECT_FALSE(ConcreteUnit::from_indices(15, 0));
    EXPECT_FALSE(ConcreteUnit::from_indices(0, 4));
    EXPECT_FALSE(ConcreteUnit::from_indices(14, 1));
}

TEST(ConcreteUnit, AllUnitsListsFortyDistinctUnitsInOrder) {
    const auto units = all_concrete_units();
    ASSERT_EQ(units.size(), 40u);
    EXPECT_EQ(units.front(), SpeedUnit::MetersPerSecond);
    // The four speed units fill positions 0 to 3, so the first distance unit is at 4. A unit added
    // to an earlier kind shifts these positions and the total of 40.
    EXPECT_EQ(units[4], DistanceUnit::Millimeters);
    EXPECT_EQ(units[38], ConcreteUnit::none());
    EXPECT_EQ(units[39], ConcreteUnit::custom());
    for (std::size_t i = 1; i < units.size(); ++i) {
        const auto previous = std::pair(int(units[i - 1].kind()), int(units[i - 1].sub_unit()));
        const auto current = std::pair(int(units[i].kind()), int(units[i].sub_unit()));
        // Pairs compare by kind first and then by sub-unit. Strictly less between neighbours
        // proves both the order and that no unit is listed twice.
        EXPECT_LT(previous, current);
    }
}

TEST(UnitNames, NamesReadBack) {
    for (ConcreteUnit unit : all_concrete_units()) {
        if (!unit.has_sub_unit())
            continue;
        const auto names = sub_unit_names(unit.kind());
        // The sub-unit number is used as an index into the name table of its kind, so the two must
        // keep the same order. ASSERT stops the test before an index past the end is read.
        ASSERT_LT(unit.sub_unit(), names.size());
        EXPECT_EQ(names[unit.sub_unit()], sub_unit_name(unit));
        EXPECT_EQ(canonical_unit_from_name(canonical_unit_name(unit.kind())), unit.kind());
    }
    EXPECT_EQ(canonical_unit_from_name("None"), CanonicalUnit::None);
    EXPECT_EQ(time_unit_name(TimeUnit::Minutes), "Minutes");
    EXPECT_EQ(sub_unit_name(ConcreteUnit(SpeedUnit::Knots)), "Knots");
    // Names must match in case too: lowercase "speed" finds no kind.
    EXPECT_FALSE(canonical_unit_from_name("speed"));
}

}  // namespace
}  // namespace kelvanor::telemetry
