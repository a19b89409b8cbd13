#pragma once

// The saved forms of units: the thirteen sub-unit enums and the unit system
// as their names ("KilometersPerHour", "Metric"); a concrete unit as a
// one-member object of its kind and sub-unit ({"Speed":"KilometersPerHour"}),
// or "None" and "Custom"; a canonical unit as its kind's name; an aggregate
// unit as "value", "value*s", "s" or "none"; setting values and the units
// chosen for script arguments.

#include <map>
#include <string>

#include "kelvanor-application/records/external_enums.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "telemetry-lib/scripting/session/aggregation_result_unit.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::application::records::units {

namespace tl = ::kelvanor::telemetry;

const UnitEnumSpec& speed_unit_spec();
const UnitEnumSpec& distance_unit_spec();
const UnitEnumSpec& time_unit_spec();
const UnitEnumSpec& angle_unit_spec();
const UnitEnumSpec& angular_velocity_unit_spec();
const UnitEnumSpec& acceleration_unit_spec();
const UnitEnumSpec& volume_unit_spec();
const UnitEnumSpec& weight_unit_spec();
const UnitEnumSpec& pressure_unit_spec();
const UnitEnumSpec& temperature_unit_spec();
const UnitEnumSpec& count_unit_spec();
const UnitEnumSpec& rpm_unit_spec();
const UnitEnumSpec& percentage_unit_spec();
const UnitEnumSpec& canonical_unit_spec();
const UnitEnumSpec& aggregate_unit_spec();

using SpeedUnit = UnitEnumOf<tl::SpeedUnit, &speed_unit_spec>;
using DistanceUnit = UnitEnumOf<tl::DistanceUnit, &distance_unit_spec>;
using TimeUnit = UnitEnumOf<tl::TimeUnit, &time_unit_spec>;
using AngleUnit = UnitEnumOf<tl::AngleUnit, &angle_unit_spec>;
using AngularVelocityUnit = UnitEnumOf<tl::AngularVelocityUnit, &angular_velocity_unit_spec>;
using AccelerationUnit = UnitEnumOf<tl::AccelerationUnit, &acceleration_unit_spec>;
using VolumeUnit = UnitEnumOf<tl::VolumeUnit, &volume_unit_spec>;
using WeightUnit = UnitEnumOf<tl::WeightUnit, &weight_unit_spec>;
using PressureUnit = UnitEnumOf<tl::PressureUnit, &pressure_unit_spec>;
using TemperatureUnit = UnitEnumOf<tl::TemperatureUnit, &temperature_unit_spec>;
using CountUnit = UnitEnumOf<tl::CountUnit, &count_unit_spec>;
using RpmUnit = UnitEnumOf<tl::RpmUnit, &rpm_unit_spec>;
using PercentageUnit = UnitEnumOf<tl::PercentageUnit, &percentage_unit_spec>;
using CanonicalUnit = UnitEnumOf<tl::CanonicalUnit, &canonical_unit_spec>;
using AggregateUnit = UnitEnumOf<tl::scripting::AggregationResultUnit, &aggregate_unit_spec>;

// A concrete unit: its kind's variant holds the sub-unit; None and Custom hold nothing.
struct ConcreteUnitDeclaration {
    using Value = tl::ConcreteUnit;
    using Alternatives =
        std::variant<tl::SpeedUnit, tl::DistanceUnit, tl::TimeUnit, tl::AngleUnit,
                     tl::AngularVelocityUnit, tl::AccelerationUnit, tl::VolumeUnit, tl::WeightUnit,
                     tl::PressureUnit, tl::TemperatureUnit, tl::CountUnit, tl::RpmUnit,
                     tl::PercentageUnit, NoData, NoData>;
    static const ExternalEnumSpec<Alternatives>& spec();
    static Value from_alternatives(Alternatives&& alternatives);
    static Alternatives alternatives(const Value& unit);
};
using ConcreteUnit = ExternalEnum<ConcreteUnitDeclaration>;

// A number with the unit text it was given in; "unit" is left out when there is none.
const RecordSpec<tl::scripting::SettingValue>& setting_value_spec();
using SettingValue = RecordOf<tl::scripting::SettingValue, &setting_value_spec>;
using ScriptSettings = kinds::Map<SettingValue>;

// The unit chosen for each script argument, under the argument's key.
struct ArgumentUnits {
    std::map<std::string, tl::ConcreteUnit, std::less<>> units{};
    static const RecordSpec<ArgumentUnits>& spec();
    friend bool operator==(const ArgumentUnits&, const ArgumentUnits&) = default;
};

}  // namespace kelvanor::application::records::units
