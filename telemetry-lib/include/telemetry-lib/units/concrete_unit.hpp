#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "telemetry-lib/units/canonical_unit.hpp"

namespace kelvanor::telemetry {

// Sub-units of each kind, in their fixed index order. The first variant of each
// is not always the canonical one (see ConcreteUnit::canonical_of).
enum class SpeedUnit : std::uint8_t { MetersPerSecond, KilometersPerHour, MilesPerHour, Knots };
enum class DistanceUnit : std::uint8_t {
    Millimeters,
    Centimeters,
    Meters,
    Kilometers,
    Feet,
    Miles,
};
enum class TimeUnit : std::uint8_t { Microseconds, Milliseconds, Seconds, Minutes };
enum class AngleUnit : std::uint8_t { Degrees, Radians };
enum class AngularVelocityUnit : std::uint8_t { DegreesPerSecond, RadiansPerSecond };
enum class AccelerationUnit : std::uint8_t {
    MetersPerSecondSquared,
    KilometersPerHourPerSecond,
    GForce,
};
enum class VolumeUnit : std::uint8_t { Milliliters, Liters, UsGallons };
enum class WeightUnit : std::uint8_t { Grams, Kilograms, Pounds };
enum class PressureUnit : std::uint8_t { Millibar, Bar, Kilopascal, Psi };
enum class TemperatureUnit : std::uint8_t { Celsius, Fahrenheit, Kelvin };
enum class CountUnit : std::uint8_t { Count };
enum class RpmUnit : std::uint8_t { RevolutionsPerMinute };
enum class PercentageUnit : std::uint8_t { UnitFraction, Percent };

// What a number means as recorded or as shown: a kind and, for the first 13
// kinds, one of that kind's sub-units. None and Custom carry no sub-unit (and
// Custom carries no text: it only says the unit is not a known one).
// A small value; the default is None.
class ConcreteUnit {
  public:
    constexpr ConcreteUnit() = default;
    constexpr ConcreteUnit(SpeedUnit u) : ConcreteUnit(CanonicalUnit::Speed, u) {}
    constexpr ConcreteUnit(DistanceUnit u) : ConcreteUnit(CanonicalUnit::Distance, u) {}
    constexpr ConcreteUnit(TimeUnit u) : ConcreteUnit(CanonicalUnit::Time, u) {}
    constexpr ConcreteUnit(AngleUnit u) : ConcreteUnit(CanonicalUnit::Angle, u) {}
    constexpr ConcreteUnit(AngularVelocityUnit u)
        : ConcreteUnit(CanonicalUnit::AngularVelocity, u) {}
    constexpr ConcreteUnit(AccelerationUnit u) : ConcreteUnit(CanonicalUnit::Acceleration, u) {}
    constexpr ConcreteUnit(VolumeUnit u) : ConcreteUnit(CanonicalUnit::Volume, u) {}
    constexpr ConcreteUnit(WeightUnit u) : ConcreteUnit(CanonicalUnit::Weight, u) {}
    constexpr ConcreteUnit(PressureUnit u) : ConcreteUnit(CanonicalUnit::Pressure, u) {}
    constexpr ConcreteUnit(TemperatureUnit u) : ConcreteUnit(CanonicalUnit::Temperature, u) {}
    constexpr ConcreteUnit(CountUnit u) : ConcreteUnit(CanonicalUnit::Count, u) {}
    constexpr ConcreteUnit(RpmUnit u) : ConcreteUnit(CanonicalUnit::Rpm, u) {}
    constexpr ConcreteUnit(PercentageUnit u) : ConcreteUnit(CanonicalUnit::Percentage, u) {}

    static constexpr ConcreteUnit none() { return ConcreteUnit(); }
    static constexpr ConcreteUnit custom() {
        ConcreteUnit unit;
        unit.kind_ = CanonicalUnit::Custom;
        return unit;
    }

    // The unit in which values of this kind are stored.
    static ConcreteUnit canonical_of(CanonicalUnit kind);

    // The unit with these numbers; nothing when the kind or sub-unit does not
    // exist. None and Custom accept only sub-unit 0 (decoders pass 0 for them).
    static std::optional<ConcreteUnit> from_indices(std::uint64_t kind, std::uint64_t sub_unit);

    // Reads a unit text from a file header or a script. Never fails: an empty
    // text or "(null)" gives None, a text naming no known unit gives Custom.
    static ConcreteUnit parse(std::string_view text);

    constexpr CanonicalUnit kind() const { return kind_; }
    constexpr CanonicalUnit canonical() const { return kind_; }
    // Index into the kind's sub-unit enumeration; 0 for None and Custom.
    constexpr std::uint8_t sub_unit() const { return sub_unit_; }
    constexpr bool has_sub_unit() const {
        return kind_ != CanonicalUnit::None && kind_ != CanonicalUnit::Custom;
    }

    // A value recorded in this unit, in the canonical unit of its kind.
    double to_canonical(double value) const;
    // A column recorded in this unit, converted in place value by value
    // exactly as the single-value form converts each.
    void to_canonical(std::span<double> values) const;
    // Whether every value stays as it is in the canonical unit.
    bool is_canonical() const;
    // A stored canonical value, in this unit.
    double from_canonical(double value) const;
    // Short symbol such as "km/h" or "°C"; empty where the unit has none.
    std::string_view symbol() const;

    friend constexpr bool operator==(ConcreteUnit, ConcreteUnit) = default;

  private:
    template <typename Sub>
    constexpr ConcreteUnit(CanonicalUnit kind, Sub sub)
        : kind_(kind), sub_unit_(static_cast<std::uint8_t>(sub)) {}

    CanonicalUnit kind_ = CanonicalUnit::None;
    std::uint8_t sub_unit_ = 0;
};

// Number of sub-units of a kind (0 for None and Custom).
std::uint8_t sub_unit_count(CanonicalUnit kind);

// Every unit, kind by kind and sub-unit by sub-unit, None and Custom once each
// (40 units): the units that settings may name.
std::span<const ConcreteUnit> all_concrete_units();

}  // namespace kelvanor::telemetry
