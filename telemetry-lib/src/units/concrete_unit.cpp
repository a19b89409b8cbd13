/*
 * Converts numbers between the units of a kind and that kind's canonical unit, such as meters per
 * second for speed or degrees for angles. A unit is a kind plus a sub-unit index, and the index
 * selects the conversion and the symbol, so enum order and table order must agree. Single values
 * go through a switch on the kind to a helper that switches on the sub-unit; whole columns are
 * changed in place with the same arithmetic. Raw numbers enter through from_indices, which checks
 * them against the table of counts, and the list of units is built through it too.
 */
#include "telemetry-lib/units/concrete_unit.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "telemetry-lib/util/geo_constants.hpp"

namespace kelvanor::telemetry {
namespace {

// Entries stand in CanonicalUnit order, from Speed with 4 to Percentage with 2, then None and
// Custom with 0. Count and Rpm have 1 rather than 0 because they do own a sub-unit. The same sizes
// recur in the symbol lists and in the counts given to convert_column, so a new sub-unit has to be
// added in those places as well.
constexpr std::array<std::uint8_t, canonical_unit_count> sub_unit_counts = {
    4, 6, 4, 2, 2, 3, 3, 3, 4, 3, 1, 1, 2, 0, 0,
};

// Conversions below use exactly the operation and constant given for each unit
// (a division stays a division), so that converted values agree to the last bit
// with files written elsewhere.

double speed_to_canonical(SpeedUnit unit, double x) {
    // Without a default case a compiler can warn when a new enumerator has no conversion. As an
    // example, 90 km/h becomes 90 / 3.6 = 25 m/s.
    switch (unit) {
        case SpeedUnit::MetersPerSecond:
            return x;
        case SpeedUnit::KilometersPerHour:
            return x / 3.6;
        case SpeedUnit::MilesPerHour:
            return x * 0.44704;
        case SpeedUnit::Knots:
            return x * 0.5144444444444445;
    }
    // Reached only by a value that matches no enumerator, which leaves the number unchanged. The
    // last line of the other conversion helpers works the same way.
    return x;
}

// Undoes speed_to_canonical by turning each operation round, so 25 m/s becomes 25 * 3.6 = 90 km/h.
// Both directions round, so a round trip may differ from the start value in the last bits.
double speed_from_canonical(SpeedUnit unit, double x) {
    switch (unit) {
        case SpeedUnit::MetersPerSecond:
            return x;
        case SpeedUnit::KilometersPerHour:
            return x * 3.6;
        case SpeedUnit::MilesPerHour:
            return x / 0.44704;
        case SpeedUnit::Knots:
            return x / 0.5144444444444445;
    }
    return x;
}

// Going between two units that are not canonical takes two steps through meters: 2 miles give 2 *
// 1609.344 = 3218.688 m here, and distance_from_canonical then gives 3.218688 km.
double distance_to_canonical(DistanceUnit unit, double x) {
    switch (unit) {
        case DistanceUnit::Millimeters:
            return x / 1000;
        case DistanceUnit::Centimeters:
            return x / 100;
        case DistanceUnit::Meters:
            return x;
        case DistanceUnit::Kilometers:
            return x * 1000;
        case DistanceUnit::Feet:
            return x * 0.3048;
        case DistanceUnit::Miles:
            return x * 1609.344;
    }
    return x;
}

double distance_from_canonical(DistanceUnit unit, double x) {
    switch (unit) {
        case DistanceUnit::Millimeters:
            return x * 1000;
        case DistanceUnit::Centimeters:
            return x * 100;
        case DistanceUnit::Meters:
            return x;
        case DistanceUnit::Kilometers:
            return x / 1000;
        // Feet multiply by a rounded reciprocal of 0.3048, while miles divide by the same factor
        // used on the way in. Making the two alike could change the last bit of converted values.
        case DistanceUnit::Feet:
            return x * 3.280839895013123;
        case DistanceUnit::Miles:
            return x / 1609.344;
    }
    return x;
}

// Seconds are canonical: 1500 ms become 1500 / 1000 = 1.5 s, and 2 minutes become 120 s.
double time_to_canonical(TimeUnit unit, double x) {
    switch (unit) {
        case TimeUnit::Microseconds:
            return x / 1000000;
        case TimeUnit::Milliseconds:
            return x / 1000;
        case TimeUnit::Seconds:
            return x;
        case TimeUnit::Minutes:
            return x * 60;
    }
    return x;
}

double time_from_canonical(TimeUnit unit, double x) {
    switch (unit) {
        case TimeUnit::Microseconds:
            return x * 1000000;
        case TimeUnit::Milliseconds:
            return x * 1000;
        case TimeUnit::Seconds:
            return x;
        case TimeUnit::Minutes:
            return x / 60;
    }
    return x;
}

// Angles and angular velocities share their radian factors.

double acceleration_to_canonical(AccelerationUnit unit, double x) {
    switch (unit) {
        case AccelerationUnit::MetersPerSecondSquared:
            return x;
        // This multiplies by a rounded 1 / 3.6, where the speed helper divides by 3.6. The two can
        // round differently for the same number, so one should not be replaced by the other.
        case AccelerationUnit::KilometersPerHourPerSecond:
            return x * 0.2777777777777778;
        case AccelerationUnit::GForce:
            return x * 9.80665;
    }
    return x;
}

double acceleration_from_canonical(AccelerationUnit unit, double x) {
    switch (unit) {
        case AccelerationUnit::MetersPerSecondSquared:
            return x;
        case AccelerationUnit::KilometersPerHourPerSecond:
            return x / 0.2777777777777778;
        case AccelerationUnit::GForce:
            return x / 9.80665;
    }
    return x;
}

// Liters are canonical: 250 ml become 0.25 l, and 10 US gallons become 37.85411784 l.
double volume_to_canonical(VolumeUnit unit, double x) {
    switch (unit) {
        case VolumeUnit::Milliliters:
            return x / 1000;
        case VolumeUnit::Liters:
            return x;
        case VolumeUnit::UsGallons:
            return x * 3.785411784;
    }
    return x;
}

double volume_from_canonical(VolumeUnit unit, double x) {
    switch (unit) {
        case VolumeUnit::Milliliters:
            return x * 1000;
        case VolumeUnit::Liters:
            return x;
        case VolumeUnit::UsGallons:
            return x / 3.785411784;
    }
    return x;
}

// Kilograms are canonical, although grams come first in the sub-unit order: 500 g become 0.5 kg.
double weight_to_canonical(WeightUnit unit, double x) {
    switch (unit) {
        case WeightUnit::Grams:
            return x / 1000;
        case WeightUnit::Kilograms:
            return x;
        case WeightUnit::Pounds:
            return x * 0.45359237;
    }
    return x;
}

double weight_from_canonical(WeightUnit unit, double x) {
    switch (unit) {
        case WeightUnit::Grams:
            return x * 1000;
        case WeightUnit::Kilograms:
            return x;
        case WeightUnit::Pounds:
            return x / 0.45359237;
    }
    return x;
}

// Bar is canonical: 1013 mbar become 1.013 bar, and 250 kPa become 250 / 100 = 2.5 bar.
double pressure_to_canonical(PressureUnit unit, double x) {
    switch (unit) {
        case PressureUnit::Millibar:
            return x / 1000;
        case PressureUnit::Bar:
            return x;
        case PressureUnit::Kilopascal:
            return x / 100;
        case PressureUnit::Psi:
            return x * 0.0689475729317831;
    }
    return x;
}

double pressure_from_canonical(PressureUnit unit, double x) {
    switch (unit) {
        case PressureUnit::Millibar:
            return x * 1000;
        case PressureUnit::Bar:
            return x;
        case PressureUnit::Kilopascal:
            return x * 100;
        case PressureUnit::Psi:
            return x / 0.0689475729317831;
    }
    return x;
}

double temperature_to_canonical(TemperatureUnit unit, double x) {
    switch (unit) {
        case TemperatureUnit::Celsius:
            return x;
        case TemperatureUnit::Fahrenheit:
            // The offset has to come off before scaling: 212 °F gives 180, and 180 *
            // 0.5555555555555556 is about 100 °C. As temperatures carry an offset, a difference
            // between two readings can't be converted with this helper.
            return (x + (-32.0)) * 0.5555555555555556;
        case TemperatureUnit::Kelvin:
            return x + (-273.15);
    }
    return x;
}

double temperature_from_canonical(TemperatureUnit unit, double x) {
    switch (unit) {
        case TemperatureUnit::Celsius:
            return x;
        case TemperatureUnit::Fahrenheit:
            // The order is reversed here, scale first and offset last: 100 °C gives 180 + 32 = 212
            // °F.
            return x * 1.8 + 32.0;
        case TemperatureUnit::Kelvin:
            return x + 273.15;
    }
    return x;
}

template <typename Sub>
Sub sub_as(std::uint8_t index) {
    // The cast checks nothing. It gives the right enumerator only when Sub is the enum that
    // belongs to the unit's kind, which the switches on kind_ see to.
    return static_cast<Sub>(index);
}

}  // namespace

// The canonical unit is often not sub-unit 0: meters and seconds have index 2, kilograms, liters
// and bar index 1. Naming the enumerator keeps this independent of those positions, and
// is_canonical relies on the result.
ConcreteUnit ConcreteUnit::canonical_of(CanonicalUnit kind) {
    switch (kind) {
        case CanonicalUnit::Speed:
            return SpeedUnit::MetersPerSecond;
        case CanonicalUnit::Distance:
            return DistanceUnit::Meters;
        case CanonicalUnit::Time:
            return TimeUnit::Seconds;
        case CanonicalUnit::Angle:
            return AngleUnit::Degrees;
        case CanonicalUnit::AngularVelocity:
            return AngularVelocityUnit::DegreesPerSecond;
        case CanonicalUnit::Acceleration:
            return AccelerationUnit::MetersPerSecondSquared;
        case CanonicalUnit::Volume:
            return VolumeUnit::Liters;
        case CanonicalUnit::Weight:
            return WeightUnit::Kilograms;
        case CanonicalUnit::Pressure:
            return PressureUnit::Bar;
        case CanonicalUnit::Temperature:
            return TemperatureUnit::Celsius;
        case CanonicalUnit::Count:
            return CountUnit::Count;
        case CanonicalUnit::Rpm:
            return RpmUnit::RevolutionsPerMinute;
        case CanonicalUnit::Percentage:
            return PercentageUnit::UnitFraction;
        case CanonicalUnit::None:
            return none();
        case CanonicalUnit::Custom:
            return custom();
    }
    // A kind outside the enumeration ends up as the unit without a kind.
    return none();
}

// Builds a unit from untyped numbers, giving nullopt for a pair that names no unit. Both values
// are compared at their full 64 bits before they are narrowed, so a sub-unit of 256 is refused
// instead of wrapping to 0.
std::optional<ConcreteUnit> ConcreteUnit::from_indices(std::uint64_t kind, std::uint64_t sub_unit) {
    // This has to come before the table lookup, which would otherwise read past its end.
    if (kind >= canonical_unit_count)
        return std::nullopt;
    const auto count = sub_unit_counts[kind];
    // Kinds without sub-units accept 0 alone, so that each has a single representation. With Speed
    // (4 sub-units) index 3 is knots and 4 is refused; with None index 0 passes and 1 is refused.
    if (count == 0 ? sub_unit != 0 : sub_unit >= count)
        return std::nullopt;
    ConcreteUnit unit;
    unit.kind_ = static_cast<CanonicalUnit>(kind);
    unit.sub_unit_ = static_cast<std::uint8_t>(sub_unit);
    return unit;
}

// Converts one value by handing it to the helper of the unit's kind. Kinds with no second unit to
// convert from return the number as it came.
double ConcreteUnit::to_canonical(double x) const {
    switch (kind_) {
        case CanonicalUnit::Speed:
            return speed_to_canonical(sub_as<SpeedUnit>(sub_unit_), x);
        case CanonicalUnit::Distance:
            return distance_to_canonical(sub_as<DistanceUnit>(sub_unit_), x);
        case CanonicalUnit::Time:
            return time_to_canonical(sub_as<TimeUnit>(sub_unit_), x);
        case CanonicalUnit::Angle:
        case CanonicalUnit::AngularVelocity:
            // Sub-unit 1 is the radian form for both kinds.
            return sub_unit_ == 1 ? x * degrees_per_radian : x;
        case CanonicalUnit::Acceleration:
            return acceleration_to_canonical(sub_as<AccelerationUnit>(sub_unit_), x);
        case CanonicalUnit::Volume:
            return volume_to_canonical(sub_as<VolumeUnit>(sub_unit_), x);
        case CanonicalUnit::Weight:
            return weight_to_canonical(sub_as<WeightUnit>(sub_unit_), x);
        case CanonicalUnit::Pressure:
            return pressure_to_canonical(sub_as<PressureUnit>(sub_unit_), x);
        case CanonicalUnit::Temperature:
            return temperature_to_canonical(sub_as<TemperatureUnit>(sub_unit_), x);
        case CanonicalUnit::Percentage:
            // Percentages are canonical as fractions, so 25 per cent become 0.25.
            return sub_as<PercentageUnit>(sub_unit_) == PercentageUnit::Percent ? x / 100 : x;
        case CanonicalUnit::Count:
        case CanonicalUnit::Rpm:
        case CanonicalUnit::None:
        case CanonicalUnit::Custom:
            return x;
    }
    return x;
}

// Tells whether to_canonical would leave values unchanged. The four kinds listed have no
// alternative unit, so they need no comparison; the others are compared with canonical_of for
// their kind.
bool ConcreteUnit::is_canonical() const {
    switch (kind_) {
        case CanonicalUnit::Count:
        case CanonicalUnit::Rpm:
        case CanonicalUnit::None:
        case CanonicalUnit::Custom:
            return true;
        default:
            return *this == canonical_of(kind_);
    }
}

namespace {

// Converts a column with one sub-unit fixed at compile time, so that the
// conversion's operation is chosen once and the loop is a plain run of it.
template <typename Sub, std::size_t count, typename Convert>
void convert_column(std::uint8_t sub_unit, std::span<double> values, Convert convert) {
    // The fold over || compares sub_unit with 0, 1, 2 and so on. The first match converts the
    // whole column and yields true, which stops the rest: with sub-unit 1 of 4, index 0 fails,
    // index 1 runs the loop, and 2 and 3 are not tried. If nothing matches, the column stays as it
    // was, so count must cover every sub-unit of the kind.
    [&]<std::size_t... index>(std::index_sequence<index...>) {
        (void)((sub_unit == index &&
                (std::ranges::for_each(values,
                                       [&](double& x) { x = convert(static_cast<Sub>(index), x); }),
                 true)) ||
               ...);
    }
    (std::make_index_sequence<count>{});
}

}  // namespace

// Converts a whole column in place, with the same helpers as the single-value overload so that
// both give equal results. The values don't record that they were converted, so a second call on
// the same column would convert them again.
void ConcreteUnit::to_canonical(std::span<double> values) const {
    // Besides saving work, this return is what the angle and percentage cases below depend on.
    // They scale without looking at sub_unit_, so without it degrees would be multiplied as if
    // they were radians, and fractions divided by 100.
    if (is_canonical()) {
        return;
    }
    switch (kind_) {
        case CanonicalUnit::Speed:
            // The number must equal this kind's entry in sub_unit_counts; a smaller one would
            // leave the last sub-units unconverted without any error. The same goes for the calls
            // below.
            return convert_column<SpeedUnit, 4>(
                sub_unit_, values, [](auto sub, double x) { return speed_to_canonical(sub, x); });
        case CanonicalUnit::Distance:
            return convert_column<DistanceUnit, 6>(sub_unit_, values, [](auto sub, double x) {
                return distance_to_canonical(sub, x);
            });
        case CanonicalUnit::Time:
            return convert_column<TimeUnit, 4>(
                sub_unit_, values, [](auto sub, double x) { return time_to_canonical(sub, x); });
        case CanonicalUnit::Acceleration:
            return convert_column<AccelerationUnit, 3>(sub_unit_, values, [](auto sub, double x) {
                return acceleration_to_canonical(sub, x);
            });
        case CanonicalUnit::Volume:
            return convert_column<VolumeUnit, 3>(
                sub_unit_, values, [](auto sub, double x) { return volume_to_canonical(sub, x); });
        case CanonicalUnit::Weight:
            return convert_column<WeightUnit, 3>(
                sub_unit_, values, [](auto sub, double x) { return weight_to_canonical(sub, x); });
        case CanonicalUnit::Pressure:
            return convert_column<PressureUnit, 4>(sub_unit_, values, [](auto sub, double x) {
                return pressure_to_canonical(sub, x);
            });
        case CanonicalUnit::Temperature:
            return convert_column<TemperatureUnit, 3>(sub_unit_, values, [](auto sub, double x) {
                return temperature_to_canonical(sub, x);
            });
        case CanonicalUnit::Angle:
        case CanonicalUnit::AngularVelocity:
            // Only the radian forms are left.
            for (double& x : values) {
                x = x * degrees_per_radian;
            }
            return;
        case CanonicalUnit::Percentage:
            // Only per cent is left.
            for (double& x : values) {
                x = x / 100;
            }
            return;
        case CanonicalUnit::Count:
        case CanonicalUnit::Rpm:
        case CanonicalUnit::None:
        case CanonicalUnit::Custom:
            return;
    }
}

// Takes a value in the canonical unit of this kind and returns it in this unit. To change units,
// call to_canonical on the source unit first and then this on a target of the same kind; the kinds
// are not compared here.
double ConcreteUnit::from_canonical(double x) const {
    switch (kind_) {
        case CanonicalUnit::Speed:
            return speed_from_canonical(sub_as<SpeedUnit>(sub_unit_), x);
        case CanonicalUnit::Distance:
            return distance_from_canonical(sub_as<DistanceUnit>(sub_unit_), x);
        case CanonicalUnit::Time:
            return time_from_canonical(sub_as<TimeUnit>(sub_unit_), x);
        case CanonicalUnit::Angle:
        case CanonicalUnit::AngularVelocity:
            // Sub-unit 1 is radians, or radians per second, so 180 degrees become about 3.14159.
            return sub_unit_ == 1 ? x * radians_per_degree : x;
        case CanonicalUnit::Acceleration:
            return acceleration_from_canonical(sub_as<AccelerationUnit>(sub_unit_), x);
        case CanonicalUnit::Volume:
            return volume_from_canonical(sub_as<VolumeUnit>(sub_unit_), x);
        case CanonicalUnit::Weight:
            return weight_from_canonical(sub_as<WeightUnit>(sub_unit_), x);
        case CanonicalUnit::Pressure:
            return pressure_from_canonical(sub_as<PressureUnit>(sub_unit_), x);
        case CanonicalUnit::Temperature:
            return temperature_from_canonical(sub_as<TemperatureUnit>(sub_unit_), x);
        case CanonicalUnit::Percentage:
            return sub_as<PercentageUnit>(sub_unit_) == PercentageUnit::Percent ? x * 100 : x;
        case CanonicalUnit::Count:
        case CanonicalUnit::Rpm:
        case CanonicalUnit::None:
        case CanonicalUnit::Custom:
            return x;
    }
    return x;
}

// The views point at literals with static storage, so they outlive the unit. Indexing is unchecked
// and relies on sub_unit_ being in range for the kind, as from_indices ensures. An empty result is
// normal for Count, None, Custom and fractions.
std::string_view ConcreteUnit::symbol() const {
    // Symbols per kind in sub-unit order; "°" is U+00B0 and "²" U+00B2.
    static constexpr std::string_view speed[] = {"m/s", "km/h", "mph", "kn"};
    static constexpr std::string_view distance[] = {"mm", "cm", "m", "km", "ft", "mi"};
    static constexpr std::string_view time[] = {"us", "ms", "s", "min"};
    static constexpr std::string_view angle[] = {"\u00B0", "rad"};
    static constexpr std::string_view angular_velocity[] = {"\u00B0/s", "rad/s"};
    // The symbol "g" stands for g-force here and for grams in the weight list, so a symbol alone
    // does not identify a unit.
    static constexpr std::string_view acceleration[] = {"m/s\u00B2", "km/h/s", "g"};
    static constexpr std::string_view volume[] = {"ml", "l", "gal"};
    static constexpr std::string_view weight[] = {"g", "kg", "lb"};
    static constexpr std::string_view pressure[] = {"mbar", "bar", "kPa", "psi"};
    static constexpr std::string_view temperature[] = {"\u00B0C", "\u00B0F", "K"};
    static constexpr std::string_view percentage[] = {"", "%"};
    switch (kind_) {
        case CanonicalUnit::Speed:
            return speed[sub_unit_];
        case CanonicalUnit::Distance:
            return distance[sub_unit_];
        case CanonicalUnit::Time:
            return time[sub_unit_];
        case CanonicalUnit::Angle:
            return angle[sub_unit_];
        case CanonicalUnit::AngularVelocity:
            return angular_velocity[sub_unit_];
        case CanonicalUnit::Acceleration:
            return acceleration[sub_unit_];
        case CanonicalUnit::Volume:
            return volume[sub_unit_];
        case CanonicalUnit::Weight:
            return weight[sub_unit_];
        case CanonicalUnit::Pressure:
            return pressure[sub_unit_];
        case CanonicalUnit::Temperature:
            return temperature[sub_unit_];
        case CanonicalUnit::Rpm:
            return "rpm";
        case CanonicalUnit::Percentage:
            return percentage[sub_unit_];
        case CanonicalUnit::Count:
        case CanonicalUnit::None:
        case CanonicalUnit::Custom:
            return {};
    }
    return {};
}

// Returns 0 for None and Custom. The kind is used as an index without a check, so it must be a
// real enumerator.
std::uint8_t sub_unit_count(CanonicalUnit kind) {
    return sub_unit_counts[static_cast<std::size_t>(kind)];
}

// The list is built on the first call and kept for the rest of the program, so the returned span
// stays valid. Units come out by kind and then by sub-unit.
std::span<const ConcreteUnit> all_concrete_units() {
    static const auto units = [] {
        // 40 is the sum of sub_unit_counts, which is 38, plus one entry each for None and Custom.
        // It must be changed together with that table, since next is not checked against it.
        std::array<ConcreteUnit, 40> list{};
        std::size_t next = 0;
        for (std::uint8_t kind = 0; kind < canonical_unit_count; ++kind) {
            // Raising 0 to 1 gives None and Custom their one entry, with sub-unit 0.
            const std::uint8_t count = std::max<std::uint8_t>(sub_unit_counts[kind], 1);
            for (std::uint8_t sub = 0; sub < count; ++sub) {
                // Both indices stay within the bounds that from_indices tests, so the optional
                // holds a value.
                list[next++] = *ConcreteUnit::from_indices(kind, sub);
            }
        }
        return list;
    }();
    return units;
}

}  // namespace kelvanor::telemetry
