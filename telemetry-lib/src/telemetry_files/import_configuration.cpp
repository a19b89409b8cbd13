/*
 * Holds the rules for binding source channels and units to labelled roles, and applies a user's
 * choices under them. The unit tables feed unit_allowed_for_kind, which is the common test behind
 * validate, check_configuration and configuration_roles_valid. validate lays the choices over a
 * copy of the source's current configuration but does not ask whether the result is complete.
 * check_configuration does that: it lists what is open, then tests that roles sharing a channel
 * agree on its unit.
 */
#include "telemetry-lib/telemetry_files/import_configuration.hpp"

#include <algorithm>
#include <array>
#include <set>

#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {
namespace {

// Indexed by the numeric value of LabeledChannel, so the order must follow the enumeration. These
// texts appear in messages and issues; the JSON form has its own spellings.
constexpr std::array<std::string_view, labeled_channel_count> labels = {
    "Speed",    "Heading",        "Latitude",       "Longitude", "Distance",
    "Throttle", "Brake",          "Steering Angle", "Clutch",    "Gear",
    "RPM",      "Longitudinal G", "Lateral G",      "Yaw Rate",  "Vertical G",
};

constexpr ConcreteUnit speed_units[] = {SpeedUnit::MetersPerSecond, SpeedUnit::KilometersPerHour,
                                        SpeedUnit::MilesPerHour, SpeedUnit::Knots};
constexpr ConcreteUnit angle_units[] = {AngleUnit::Degrees, AngleUnit::Radians};
constexpr ConcreteUnit distance_units[] = {DistanceUnit::Millimeters, DistanceUnit::Centimeters,
                                           DistanceUnit::Meters,      DistanceUnit::Kilometers,
                                           DistanceUnit::Feet,        DistanceUnit::Miles};
// Pedals are recorded either as a travel fraction or as a line pressure.
constexpr ConcreteUnit pedal_units[] = {PercentageUnit::UnitFraction, PercentageUnit::Percent,
                                        PressureUnit::Millibar,       PressureUnit::Bar,
                                        PressureUnit::Kilopascal,     PressureUnit::Psi};
constexpr ConcreteUnit rpm_units[] = {RpmUnit::RevolutionsPerMinute};
constexpr ConcreteUnit yaw_rate_units[] = {AngularVelocityUnit::DegreesPerSecond,
                                           AngularVelocityUnit::RadiansPerSecond};
constexpr ConcreteUnit acceleration_units[] = {AccelerationUnit::MetersPerSecondSquared,
                                               AccelerationUnit::KilometersPerHourPerSecond,
                                               AccelerationUnit::GForce};

// A role without an entry and a role whose entry is None both count as unassigned, so callers need
// not complete the map first.
bool is_assigned(const LabeledAssignments& assignments, LabeledChannel label) {
    const auto found = assignments.find(label);
    return found != assignments.end() && found->second.kind != LabeledChannelAssignment::Kind::None;
}

std::string with_label(std::string_view before, LabeledChannel label, std::string_view after) {
    return std::string(before) + std::string(labeled_channel_label(label)) + std::string(after);
}

// False when one source channel is bound to several roles whose source units
// differ. Roles without a unit are left to the other checks.
bool shared_channels_agree(const Configuration& configuration) {
    std::map<ChannelName, ConcreteUnit> unit_of_channel;
    for (const auto& [label, assignment] : configuration.assignments) {
        if (assignment.kind == LabeledChannelAssignment::Kind::None)
            continue;
        const auto unit = configuration.source_units.find(label);
        if (unit == configuration.source_units.end())
            continue;
        // emplace leaves an existing entry alone, so held is the unit of the first role seen for
        // this channel. If one channel serves Throttle in Percent and Brake in Bar, the second of
        // them is not inserted, the units differ and the result is false.
        const auto [held, inserted] = unit_of_channel.emplace(assignment.channel, unit->second);
        if (!inserted && !same_source_unit(held->second, unit->second))
            return false;
    }
    return true;
}

}  // namespace

std::string_view labeled_channel_label(LabeledChannel channel) {
    return labels[static_cast<std::size_t>(channel)];
}

// ---- channel-role rules ----

std::span<const ConcreteUnit> allowed_units_for_kind(LabeledChannel label) {
    switch (label) {
        case LabeledChannel::Speed:
            return speed_units;
        case LabeledChannel::Heading:
        case LabeledChannel::Latitude:
        case LabeledChannel::Longitude:
        case LabeledChannel::SteeringAngle:
            return angle_units;
        case LabeledChannel::Distance:
            return distance_units;
        case LabeledChannel::Throttle:
        case LabeledChannel::Brake:
        case LabeledChannel::Clutch:
            return pedal_units;
        case LabeledChannel::Rpm:
            return rpm_units;
        case LabeledChannel::YawRate:
            return yaw_rate_units;
        case LabeledChannel::LongitudinalG:
        case LabeledChannel::LateralG:
        case LabeledChannel::VerticalG:
            return acceleration_units;
        case LabeledChannel::Gear:
            return {};
    }
    // The switch has no default label, so a compiler can warn when a role is added to the
    // enumeration but not here.
    return {};
}

// For Count, Rpm, None and Custom the kind alone decides and the sub-unit is not consulted. For
// the other kinds the scale matters too: meters and feet are both distances but not the same
// source unit.
bool same_source_unit(ConcreteUnit a, ConcreteUnit b) {
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
        case CanonicalUnit::Count:
        case CanonicalUnit::Rpm:
        case CanonicalUnit::None:
        case CanonicalUnit::Custom:
            return true;
        default:
            return a.sub_unit() == b.sub_unit();
    }
}

// Goes through same_source_unit rather than plain equality, so kinds without a meaningful sub-unit
// match on kind alone.
bool unit_allowed_for_kind(LabeledChannel label, ConcreteUnit unit) {
    const auto allowed = allowed_units_for_kind(label);
    return std::any_of(allowed.begin(), allowed.end(), [unit](ConcreteUnit candidate) {
        return same_source_unit(candidate, unit);
    });
}

// Gives a bare yes or no and stops at the first broken rule; check_configuration is the one that
// names the roles concerned.
bool configuration_roles_valid(const Configuration& configuration) {
    // Relies on the mandatory roles standing first in all_labeled_channels.
    for (std::size_t i = 0; i < mandatory_labeled_channel_count; ++i) {
        if (!is_assigned(configuration.assignments, all_labeled_channels[i]))
            return false;
    }
    // When the source supplies its own units, the time unit, role units and shared channels are
    // not examined at all.
    if (!configuration.requires_source_units)
        return true;
    if (!configuration.time_unit)
        return false;
    for (const auto& [label, assignment] : configuration.assignments) {
        if (assignment.kind == LabeledChannelAssignment::Kind::None)
            continue;
        const auto unit = configuration.source_units.find(label);
        if (unit == configuration.source_units.end())
            return false;
        if (!unit_allowed_for_kind(label, unit->second))
            return false;
    }
    // Comes last because shared_channels_agree skips roles without a unit. By now each assigned
    // role has one, so no assigned role slips past the comparison.
    return shared_channels_agree(configuration);
}

// try_emplace does not touch existing entries, so just the absent roles gain a None. Two maps that
// differ only in leaving a role out or marking it None become equal after this.
LabeledAssignments complete_assignments(const LabeledAssignments& assignments) {
    LabeledAssignments complete = assignments;
    for (LabeledChannel label : all_labeled_channels) {
        complete.try_emplace(label, LabeledChannelAssignment::none());
    }
    return complete;
}

// ---- fingerprint ----

std::string Configuration::fingerprint() const {
    // Hashes the text of the JSON form, so a change to the keys or layout in configuration_to_json
    // changes the fingerprints as well.
    return to_hex(sha256(json::write_json(configuration_to_json(*this))));
}

// ---- validating choices ----

std::expected<Configuration, std::string> ImportChoices::validate(
    const ImportSource& source) const {
    // With fifteen roles, sixteen choices must repeat one, so such a list is refused before any
    // work. Repeats in shorter lists are caught by the seen set below.
    if (choices.size() >= 16) {
        return std::unexpected("Provide at most one choice for each predefined channel.");
    }
    // Choices are applied to a copy. An error return discards it whole, and roles that no choice
    // mentions keep their present channel and unit.
    Configuration configuration = source.current;
    const bool gives_units = time_unit.has_value() ||
                             std::any_of(choices.begin(), choices.end(),
                                         [](const auto& c) { return c.source_unit.has_value(); });
    if (!configuration.requires_source_units && gives_units) {
        return std::unexpected(
            "This source supplies its own units. Set channel mappings without source-unit "
            "overrides.");
    }
    const std::set<ChannelName> channels(source.channels.begin(), source.channels.end());
    std::set<LabeledChannel> seen;
    for (const ImportChoice& choice : choices) {
        if (!seen.insert(choice.label).second) {
            return std::unexpected("A predefined channel was configured more than once.");
        }
        // A choice without a channel clears the role, so a unit given beside it has nothing to
        // apply to.
        if (!choice.channel && choice.source_unit) {
            return std::unexpected(
                with_label("Choose an allowed source unit for ", choice.label, "."));
        }
        if (choice.channel && !channels.contains(*choice.channel)) {
            return std::unexpected(with_label(
                "", choice.label,
                " refers to a channel that is not in this source. Use its exact system and "
                "channel name."));
        }
        if (choice.channel && choice.source_unit &&
            !unit_allowed_for_kind(choice.label, *choice.source_unit)) {
            return std::unexpected(
                with_label("Choose an allowed source unit for ", choice.label, "."));
        }
        // The old unit belonged to the previous binding, so it is dropped first. An explicit unit
        // then takes precedence over the one recorded for the new channel; with neither, the role
        // is left without a unit. Moving Speed from a channel in knots to one recorded in miles
        // per hour, with no unit given, ends with miles per hour.
        configuration.source_units.erase(choice.label);
        if (choice.source_unit) {
            configuration.source_units[choice.label] = *choice.source_unit;
        } else if (choice.channel) {
            // A recorded unit is taken over without testing that it suits the role; that test is
            // made in check_configuration.
            const auto recorded = source.recorded_units.find(*choice.channel);
            if (recorded != source.recorded_units.end()) {
                configuration.source_units[choice.label] = recorded->second;
            }
        }
        configuration.assignments[choice.label] =
            choice.channel ? LabeledChannelAssignment::explicit_choice(*choice.channel)
                           : LabeledChannelAssignment::none();
    }
    // No time unit among the choices means keep the present one, not clear it.
    if (time_unit)
        configuration.time_unit = time_unit;
    return configuration;
}

// ---- checking a configuration ----

std::expected<void, ConfigurationError> check_configuration(const Configuration& configuration,
                                                            bool file_requires_source_units) {
    // The two kinds of source follow different rules, so a mismatch ends the check at once, with
    // no list of issues.
    if (configuration.requires_source_units != file_requires_source_units) {
        return std::unexpected(
            ConfigurationError{"The source's unit configuration requirements changed.", {}});
    }
    // Issues are gathered over all roles so that the caller can show every gap at once. A role
    // adds at most one: "channel" needs it unassigned and "source_unit" needs it assigned.
    std::vector<ConfigurationIssue> issues;
    for (LabeledChannel label : all_labeled_channels) {
        const bool assigned = is_assigned(configuration.assignments, label);
        const std::string text(labeled_channel_label(label));
        if (!assigned && is_mandatory(label))
            issues.push_back({text, "channel"});
        if (configuration.requires_source_units && assigned) {
            const auto unit = configuration.source_units.find(label);
            if (unit == configuration.source_units.end() ||
                !unit_allowed_for_kind(label, unit->second)) {
                issues.push_back({text, "source_unit"});
            }
        }
    }
    if (configuration.requires_source_units && !configuration.time_unit) {
        issues.push_back({"Time", "source_unit"});
    }
    if (!issues.empty()) {
        return std::unexpected(
            ConfigurationError{"Complete the channel and source-unit choices.", std::move(issues)});
    }
    // Mandatory roles, the time unit and the unit of each role have passed by now, which leaves
    // the shared-channel rule as the one to fail here, and the message says so.
    if (!configuration_roles_valid(configuration)) {
        return std::unexpected(ConfigurationError{
            "Channels used for multiple roles must use the same source unit.", {}});
    }
    return {};
}

}  // namespace kelvanor::telemetry
