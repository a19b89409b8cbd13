#pragma once

// The standard channels imports map recorded channels onto, and the saved
// forms of those mappings: an import's chosen mappings and the assignments of a
// source's channel configuration.

#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"

namespace kelvanor::application::records::channels {

const UnitEnumSpec& labeled_channel_spec();
using LabeledChannel = UnitEnumOf<tl::LabeledChannel, &labeled_channel_spec>;

// {"Defined":<name>}, {"Explicit":<name>}, {"Remembered":<name>} or "None".
struct LabeledChannelAssignmentDeclaration {
    using Value = tl::LabeledChannelAssignment;
    using Alternatives = std::variant<tl::ChannelName, tl::ChannelName, tl::ChannelName, NoData>;
    static const ExternalEnumSpec<Alternatives>& spec();
    static Value from_alternatives(Alternatives&& alternatives);
    static Alternatives alternatives(const Value& assignment);
};
using LabeledChannelAssignment = ExternalEnum<LabeledChannelAssignmentDeclaration>;

// The published forms of an import mapping's label and source unit, written in place at each
// use: {"type": "string", "enum": [the 15 labels]}, and {"enum": [null, then each unit some
// label allows, once, in the labels' order]}, so the assistant sees which units are possible.
Json label_schema();
Json unit_schema();

// An import mapping's label and source unit: read and written as their plain kinds, published
// through the two schemas above.
struct ImportLabel : LabeledChannel {
    static SchemaType schema_type();
};
struct ImportSourceUnit : kinds::Optional<units::ConcreteUnit> {
    static SchemaType schema_type();
};

// The recorded channel a mapping names, by its system and name as the file's
// inspection reported them; other keys are skipped.
const RecordSpec<tl::ChannelName>& recorded_channel_spec();
using RecordedChannel = RecordOf<tl::ChannelName, &recorded_channel_spec>;

// One mapping of an import: a standard channel, the recorded channel filling
// it (none leaves it unmapped) and the unit that channel is stored in.
struct Mapping {
    tl::LabeledChannel label = tl::LabeledChannel::Speed;
    std::optional<tl::ChannelName> channel{};
    std::optional<tl::ConcreteUnit> source_unit{};
    static const RecordSpec<Mapping>& spec();
};

// The channel choices an import's mappings and time unit make, as a file is read with them.
tl::ImportChoices import_choices(const std::vector<Mapping>& mappings,
                                 std::optional<tl::TimeUnit> time_unit);

}  // namespace kelvanor::application::records::channels
