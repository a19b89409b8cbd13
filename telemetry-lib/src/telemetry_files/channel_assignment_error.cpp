/*
 * Describes why assigning a channel to a role was refused, as a value that can be inspected or
 * turned into text. Each factory sets the kind and only the fields that kind needs, leaving the
 * others at their defaults. The text function picks its wording by kind and must print only fields
 * which the matching factory filled, so a new kind needs both a factory and a case there.
 */
#include "telemetry-lib/telemetry_files/channel_assignment_error.hpp"

#include <fmt/format.h>

#include "telemetry-lib/units/unit_names.hpp"

namespace kelvanor::telemetry {

ChannelAssignmentError ChannelAssignmentError::requires_channel(LabeledChannel role) {
    ChannelAssignmentError error;
    error.kind = Kind::RequiresChannel;
    error.role = role;
    return error;
}

// Carries both role and channel, because the same missing channel may have been asked for by more
// than one role.
ChannelAssignmentError ChannelAssignmentError::channel_not_present(LabeledChannel role,
                                                                   ChannelName channel) {
    ChannelAssignmentError error;
    error.kind = Kind::ChannelNotPresent;
    error.role = role;
    error.channel = std::move(channel);
    return error;
}

ChannelAssignmentError ChannelAssignmentError::channel_not_float(LabeledChannel role,
                                                                 ChannelName channel) {
    ChannelAssignmentError error;
    error.kind = Kind::ChannelNotFloat;
    error.role = role;
    error.channel = std::move(channel);
    return error;
}

ChannelAssignmentError ChannelAssignmentError::requires_source_unit(LabeledChannel role) {
    ChannelAssignmentError error;
    error.kind = Kind::RequiresSourceUnit;
    error.role = role;
    return error;
}

// Both units have the same type, so swapped arguments still compile and merely turn the message
// round. With Speed required and Distance given, the text asks for the speed kind and reports the
// distance kind as received.
ChannelAssignmentError ChannelAssignmentError::wrong_source_unit_kind(LabeledChannel role,
                                                                      CanonicalUnit required,
                                                                      CanonicalUnit given) {
    ChannelAssignmentError error;
    error.kind = Kind::WrongSourceUnitKind;
    error.role = role;
    error.required_kind = required;
    error.given_kind = given;
    return error;
}

// The conflict belongs to the channel, so no role is set and the message names none. The units are
// printed in the order they are passed.
ChannelAssignmentError ChannelAssignmentError::conflicting_source_units(ChannelName channel,
                                                                        ConcreteUnit first,
                                                                        ConcreteUnit second) {
    ChannelAssignmentError error;
    error.kind = Kind::ConflictingSourceUnits;
    error.channel = std::move(channel);
    error.first_unit = first;
    error.second_unit = second;
    return error;
}

ChannelAssignmentError ChannelAssignmentError::distance_not_monotonic(ChannelName channel) {
    ChannelAssignmentError error;
    error.kind = Kind::DistanceNotMonotonic;
    error.channel = std::move(channel);
    return error;
}

std::string ChannelAssignmentError::text() const {
    // Looked up for every kind, also for the two whose factories set no role. The default role
    // must therefore be one that labeled_channel_name accepts, though its name goes unused in
    // those messages.
    const std::string_view role_name = labeled_channel_name(role);
    switch (kind) {
        case Kind::RequiresChannel:
            return fmt::format("{} requires a channel", role_name);
        case Kind::ChannelNotPresent:
            return fmt::format("{} channel {} is not present in the file", role_name,
                               channel.to_string());
        case Kind::ChannelNotFloat:
            return fmt::format("{} channel {} must contain floating-point values", role_name,
                               channel.to_string());
        case Kind::RequiresSourceUnit:
            return fmt::format("{} requires a source unit", role_name);
        case Kind::WrongSourceUnitKind:
            return fmt::format("{} requires a {} source unit, got {}", role_name,
                               canonical_unit_name(required_kind), canonical_unit_name(given_kind));
        case Kind::ConflictingSourceUnits:
            return fmt::format("channel {} is assigned conflicting source units {} and {}",
                               channel.to_string(), concrete_unit_text(first_unit),
                               concrete_unit_text(second_unit));
        case Kind::DistanceNotMonotonic:
            return fmt::format("distance channel {} is not monotonically increasing",
                               channel.to_string());
    }
    // Reached only if kind holds a value outside the cases above; the text is then empty.
    return {};
}

// Goes from the most specific wording to the most general: the symbol, else the sub-unit's name,
// else the name of the unit's kind. A unit without a symbol thus still gets a description.
std::string concrete_unit_text(ConcreteUnit unit) {
    const std::string_view symbol = unit.symbol();
    if (!symbol.empty()) {
        return std::string(symbol);
    }
    if (unit.has_sub_unit()) {
        return std::string(sub_unit_name(unit));
    }
    return std::string(canonical_unit_name(unit.kind()));
}

}  // namespace kelvanor::telemetry
