#pragma once

#include <cstdint>
#include <string>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::telemetry {

// Why a labeled role cannot be bound as asked. The text form is what the user
// sees in the import dialog.
struct ChannelAssignmentError {
    enum class Kind : std::uint8_t {
        RequiresChannel = 0,         // "{} requires a channel"
        ChannelNotPresent = 1,       // "{} channel {} is not present in the file"
        ChannelNotFloat = 2,         // "{} channel {} must contain floating-point values"
        RequiresSourceUnit = 3,      // "{} requires a source unit"
        WrongSourceUnitKind = 4,     // "{} requires a {} source unit, got {}"
        ConflictingSourceUnits = 5,  // "channel {} is assigned conflicting source units {} and {}"
        DistanceNotMonotonic = 6,    // "distance channel {} is not monotonically increasing"
    };

    Kind kind = Kind::RequiresChannel;
    LabeledChannel role = LabeledChannel::Speed;
    ChannelName channel;
    CanonicalUnit required_kind = CanonicalUnit::None;
    CanonicalUnit given_kind = CanonicalUnit::None;
    ConcreteUnit first_unit;
    ConcreteUnit second_unit;

    static ChannelAssignmentError requires_channel(LabeledChannel role);
    static ChannelAssignmentError channel_not_present(LabeledChannel role, ChannelName channel);
    static ChannelAssignmentError channel_not_float(LabeledChannel role, ChannelName channel);
    static ChannelAssignmentError requires_source_unit(LabeledChannel role);
    static ChannelAssignmentError wrong_source_unit_kind(LabeledChannel role,
                                                         CanonicalUnit required,
                                                         CanonicalUnit given);
    static ChannelAssignmentError conflicting_source_units(ChannelName channel, ConcreteUnit first,
                                                           ConcreteUnit second);
    static ChannelAssignmentError distance_not_monotonic(ChannelName channel);

    std::string text() const;

    friend bool operator==(const ChannelAssignmentError&, const ChannelAssignmentError&) = default;
};

// How a concrete unit is written inside messages: its symbol, or the sub-unit
// or kind name where the unit has no symbol.
std::string concrete_unit_text(ConcreteUnit unit);

}  // namespace kelvanor::telemetry
