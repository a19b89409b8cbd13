/*
 * Declares how units are written: the sub-units of each kind, the kinds themselves, the units of
 * an aggregate, and a concrete unit made of a kind and a sub-unit. The names of kinds and
 * sub-units come from telemetry-lib, so they aren't repeated here. A concrete unit passes through
 * a variant whose index is the kind and whose value is the sub-unit; alternatives() goes from the
 * unit to the variant, and from_alternatives() goes back. All of this relies on the variant, the
 * CanonicalUnit enum and the library's name list having the same order.
 */
#include "kelvanor-application/records/units/unit_records.hpp"

#include "telemetry-lib/units/unit_names.hpp"

namespace kelvanor::application::records::units {
namespace {

// The names are taken in the library's order, so a sub-unit's number must equal its name's place
// in that list.
UnitEnumSpec sub_unit_enum(std::string_view name, std::string_view identity,
                           tl::CanonicalUnit kind) {
    const auto names = tl::sub_unit_names(kind);
    return {.name = name, .identity = identity, .names = {names.begin(), names.end()}};
}

// The alternative of kind `I` (or a later one) holding the sub-unit.
template <std::size_t I = 0>
ConcreteUnitDeclaration::Alternatives alternatives_of(std::size_t kind, std::uint8_t sub_unit) {
    using Alternatives = ConcreteUnitDeclaration::Alternatives;
    // Turns a run-time kind into a compile-time index by trying one position after another. Kind 2
    // fails at 0 and 1 and is built at 2. The last position is not compared, which ends the
    // recursion, so a kind beyond the range also lands there.
    if constexpr (I + 1 < std::variant_size_v<Alternatives>) {
        if (kind != I) {
            return alternatives_of<I + 1>(kind, sub_unit);
        }
    }
    using Alt = std::variant_alternative_t<I, Alternatives>;
    if constexpr (std::is_same_v<Alt, NoData>) {
        // Building by index matters here, because a type held at more than one position could not
        // say which kind is meant.
        return Alternatives(std::in_place_index<I>);
    } else {
        // The cast is not checked, so sub_unit must already belong to this kind, as it does when
        // it comes from a ConcreteUnit.
        return Alternatives(std::in_place_index<I>, static_cast<Alt>(sub_unit));
    }
}

}  // namespace

// The identity is formed by joining neighbouring literals, "telemetry::" and "SpeedUnit" giving
// "telemetry::SpeedUnit", so name must be a string literal and not a variable.
#define KELVANOR_SUB_UNIT_SPEC(function, name, kind)                            \
    const UnitEnumSpec& function() {                                            \
        static const auto spec = sub_unit_enum(name, "telemetry::" name, kind); \
        return spec;                                                            \
    }
// Function, name and kind are matched by hand in these lines; a wrong kind would still compile and
// publish another kind's sub-unit names.
KELVANOR_SUB_UNIT_SPEC(speed_unit_spec, "SpeedUnit", tl::CanonicalUnit::Speed)
KELVANOR_SUB_UNIT_SPEC(distance_unit_spec, "DistanceUnit", tl::CanonicalUnit::Distance)
KELVANOR_SUB_UNIT_SPEC(time_unit_spec, "TimeUnit", tl::CanonicalUnit::Time)
KELVANOR_SUB_UNIT_SPEC(angle_unit_spec, "AngleUnit", tl::CanonicalUnit::Angle)
KELVANOR_SUB_UNIT_SPEC(angular_velocity_unit_spec, "AngularVelocityUnit",
                       tl::CanonicalUnit::AngularVelocity)
KELVANOR_SUB_UNIT_SPEC(acceleration_unit_spec, "AccelerationUnit", tl::CanonicalUnit::Acceleration)
KELVANOR_SUB_UNIT_SPEC(volume_unit_spec, "VolumeUnit", tl::CanonicalUnit::Volume)
KELVANOR_SUB_UNIT_SPEC(weight_unit_spec, "WeightUnit", tl::CanonicalUnit::Weight)
KELVANOR_SUB_UNIT_SPEC(pressure_unit_spec, "PressureUnit", tl::CanonicalUnit::Pressure)
KELVANOR_SUB_UNIT_SPEC(temperature_unit_spec, "TemperatureUnit", tl::CanonicalUnit::Temperature)
KELVANOR_SUB_UNIT_SPEC(count_unit_spec, "CountUnit", tl::CanonicalUnit::Count)
KELVANOR_SUB_UNIT_SPEC(rpm_unit_spec, "RpmUnit", tl::CanonicalUnit::Rpm)
KELVANOR_SUB_UNIT_SPEC(percentage_unit_spec, "PercentageUnit", tl::CanonicalUnit::Percentage)
#undef KELVANOR_SUB_UNIT_SPEC

const UnitEnumSpec& canonical_unit_spec() {
    static const UnitEnumSpec spec = [] {
        const auto names = tl::canonical_unit_names();
        return UnitEnumSpec{.name = "CanonicalUnit",
                            .identity = "telemetry::CanonicalUnit",
                            .names = {names.begin(), names.end()},
                            .description =
                                "the kind of a quantity, standing for the kind's "
                                "canonical unit"};
    }();
    return spec;
}

// Names and descriptions pair up by position, four of each: the third name "s" goes with
// "seconds". For a channel in metres, "value*s" stands for metre-seconds, which is what summing
// over time gives.
const UnitEnumSpec& aggregate_unit_spec() {
    static const UnitEnumSpec spec{
        .name = "AggregateUnit",
        .identity = "telemetry::scripting::AggregateUnit",
        .names = {"value", "value*s", "s", "none"},
        .descriptions = {"the aggregated channel's unit",
                         "the aggregated channel's unit multiplied by seconds", "seconds",
                         "no unit"}};
    return spec;
}

// Position, variant index and kinds[] index must agree in each line. The first thirteen kinds
// carry a sub-unit; the last two have none and are written by name alone. A new kind therefore
// needs a place in the enum, the variant and this list, all at the same position.
const ExternalEnumSpec<ConcreteUnitDeclaration::Alternatives>& ConcreteUnitDeclaration::spec() {
    using A = Alternatives;
    static const auto spec = [] {
        const auto kinds = tl::canonical_unit_names();
        return declare_external_enum<A>(
            {.name = "ConcreteUnit",
             .identity = "telemetry::ConcreteUnit",
             .variants = {external_newtype<A, 0, SpeedUnit>(kinds[0]),
                          external_newtype<A, 1, DistanceUnit>(kinds[1]),
                          external_newtype<A, 2, TimeUnit>(kinds[2]),
                          external_newtype<A, 3, AngleUnit>(kinds[3]),
                          external_newtype<A, 4, AngularVelocityUnit>(kinds[4]),
                          external_newtype<A, 5, AccelerationUnit>(kinds[5]),
                          external_newtype<A, 6, VolumeUnit>(kinds[6]),
                          external_newtype<A, 7, WeightUnit>(kinds[7]),
                          external_newtype<A, 8, PressureUnit>(kinds[8]),
                          external_newtype<A, 9, TemperatureUnit>(kinds[9]),
                          external_newtype<A, 10, CountUnit>(kinds[10]),
                          external_newtype<A, 11, RpmUnit>(kinds[11]),
                          external_newtype<A, 12, PercentageUnit>(kinds[12]),
                          external_unit<A, 13>(kinds[13], "a quantity without a unit"),
                          external_unit<A, 14>(kinds[14], "a unit that is none of the known ones")},
             .description = "a kind of quantity with the sub-unit a value is given in"});
    }();
    return spec;
}

tl::ConcreteUnit ConcreteUnitDeclaration::from_alternatives(Alternatives&& alternatives) {
    // The explicit return type lets both branches agree. The variant's index supplies the kind, so
    // alternative 1 holding sub-unit 3 becomes the pair (1, 3), and a kind without sub-units gives
    // 0.
    const std::uint8_t sub_unit = std::visit(
        [](auto sub) -> std::uint8_t {
            if constexpr (std::is_same_v<decltype(sub), NoData>) {
                return 0;
            } else {
                return static_cast<std::uint8_t>(sub);
            }
        },
        alternatives);
    // Every alternative holds a sub-unit of its own kind, so the pair exists.
    return *tl::ConcreteUnit::from_indices(alternatives.index(), sub_unit);
}

// The kind's number is used directly as the variant index, which is why the enum and Alternatives
// must keep one order. A unit taken through here and back through from_alternatives() keeps its
// kind.
ConcreteUnitDeclaration::Alternatives ConcreteUnitDeclaration::alternatives(const Value& unit) {
    return alternatives_of(static_cast<std::size_t>(unit.kind()), unit.sub_unit());
}

// The unit stays the text that was entered and is not turned into a ConcreteUnit. A setting of 5
// without a unit is written as value alone, and the default on unit lets that be read back.
const RecordSpec<tl::scripting::SettingValue>& setting_value_spec() {
    using tl::scripting::SettingValue;
    static const auto spec = declare_record<SettingValue>(
        {.name = "SettingValue",
         .identity = "telemetry::scripting::SettingValue",
         .unknown_keys = UnknownKeys::skip,
         .description = "a script setting: a number and the unit text it is given in"},
        {application::field<&SettingValue::value, kinds::F64>("value"),
         application::field<&SettingValue::unit, kinds::Optional<kinds::Text>>(
             "unit", {.defaulted = true,
                      .omit = Omit::when_none,
                      .description = "the unit text as entered; absent when the value has none"})});
    return spec;
}

// Keys are the argument keys and values are concrete units in the form declared above. A record
// without "units" is accepted, because the member is defaulted.
const RecordSpec<ArgumentUnits>& ArgumentUnits::spec() {
    static const auto spec = declare_record<ArgumentUnits>(
        {.name = "ArgumentUnits",
         .identity = "kelvanor_application::units::ArgumentUnits",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&ArgumentUnits::units, kinds::Map<ConcreteUnit>>(
            "units", {.defaulted = true,
                      .description = "the unit chosen for each script argument, by the "
                                     "argument's key"})});
    return spec;
}

}  // namespace kelvanor::application::records::units
