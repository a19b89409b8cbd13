/*
 * Finds which quantity a channel measures on a lap, and which concrete unit to show that quantity
 * in. The unit is the caller's override where it fits the quantity, otherwise a default chosen by
 * quantity and unit set.
 */
#include "kelvanor-desk-model/traces/display_unit.hpp"

#include "telemetry-lib/scripting/channels/outing_view.hpp"

namespace kelvanor::desk::traces {

using namespace telemetry;

ConcreteUnit default_display_unit(CanonicalUnit quantity, UnitSet units) {
    // Any set other than Metric takes the second unit of each pair below.
    const bool metric = units == UnitSet::Metric;
    switch (quantity) {
        case CanonicalUnit::Speed:
            return metric ? SpeedUnit::KilometersPerHour : SpeedUnit::MilesPerHour;
        case CanonicalUnit::Distance:
            return metric ? DistanceUnit::Meters : DistanceUnit::Feet;
        case CanonicalUnit::Time:
            return TimeUnit::Seconds;
        case CanonicalUnit::Angle:
            return AngleUnit::Degrees;
        case CanonicalUnit::AngularVelocity:
            return AngularVelocityUnit::DegreesPerSecond;
        case CanonicalUnit::Acceleration:
            return AccelerationUnit::GForce;
        case CanonicalUnit::Volume:
            return metric ? VolumeUnit::Liters : VolumeUnit::UsGallons;
        case CanonicalUnit::Weight:
            return metric ? WeightUnit::Kilograms : WeightUnit::Pounds;
        case CanonicalUnit::Pressure:
            return metric ? PressureUnit::Bar : PressureUnit::Psi;
        case CanonicalUnit::Temperature:
            return metric ? TemperatureUnit::Celsius : TemperatureUnit::Fahrenheit;
        case CanonicalUnit::Count:
            return CountUnit::Count;
        case CanonicalUnit::Rpm:
            return RpmUnit::RevolutionsPerMinute;
        case CanonicalUnit::Percentage:
            return PercentageUnit::Percent;
        case CanonicalUnit::Custom:
            return ConcreteUnit::custom();
        case CanonicalUnit::None:
            // Leaves the switch for the unitless result, which a quantity matching no case also
            // gets.
            break;
    }
    return ConcreteUnit::none();
}

ConcreteUnit resolve_display_unit(CanonicalUnit quantity, std::optional<ConcreteUnit> override_unit,
                                  UnitSet units) {
    // An override of another kind is passed over without an error: a pressure unit set on a speed
    // channel still gives the default speed unit.
    if (override_unit && override_unit->kind() == quantity)
        return *override_unit;
    return default_display_unit(quantity, units);
}

std::optional<CanonicalUnit> channel_quantity(const scripting::Channel& channel,
                                              const LapView& lap) {
    // Computed and base channels have a quantity fixed by their kind, so the lap isn't consulted;
    // an extra channel's is looked up on the lap by name.
    if (const auto* computed = channel.unsmoothed().computed())
        return scripting::canonical_unit(*computed);
    if (const auto* base = channel.unsmoothed().base())
        return scripting::canonical_unit(*base);
    if (const auto* name = channel.unsmoothed().extra())
        return lap.channel_unit(*name);
    // What remains needs a file to resolve against, and the one located at 0.0 on the lap stands
    // for the whole lap. Without it the quantity is unknown, which differs from
    // CanonicalUnit::None.
    const auto first = lap.locate(0.0);
    if (!first || !first->file)
        return std::nullopt;
    const scripting::FileOutingView outing(*first->file);
    return channel.canonical_unit(outing);
}

}  // namespace kelvanor::desk::traces
