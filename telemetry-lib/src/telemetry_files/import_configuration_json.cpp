/*
 * Writes channel names, roles, sources, assignments and configurations as JSON, and reads them
 * back except for whole configurations. Writers pick a name by the enumerator's number and readers
 * cast the matched position back, so each name table must keep the order of its enumeration.
 * Channel names and slot sets can be read from an object or a positional array. Errors are
 * returned as JsonFormError for the first bad member in input order, and absent members are
 * reported only after those present have been read.
 */
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::telemetry {

using json::Json;
using json::JsonFormError;

namespace {

// These spellings have no spaces, unlike the display labels in import_configuration.cpp. They are
// part of the JSON form: after a renaming, JSON written with the old word would no longer be read.
constexpr std::array<std::string_view, labeled_channel_count> labeled_names = {
    "Speed",    "Heading",       "Latitude",      "Longitude", "Distance",
    "Throttle", "Brake",         "SteeringAngle", "Clutch",    "Gear",
    "Rpm",      "LongitudinalG", "LateralG",      "YawRate",   "VerticalG",
};

constexpr std::array<std::string_view, 7> source_names = {"IBT", "VBO",   "PI", "KLN",
                                                          "CSV", "Other", "LMU"};

constexpr std::array<std::string_view, 4> assignment_names = {"Defined", "Explicit", "Remembered",
                                                              "None"};

// Serves both to match keys and to index the parts read, so the system must stay at 0 and the name
// at 1.
constexpr std::array<std::string_view, 2> channel_name_fields = {"system", "name"};

// Reads a data-less enumeration value: its name, or {name: null}.
std::expected<std::size_t, JsonFormError> unit_variant_from_json(
    const Json& value, std::span<const std::string_view> names) {
    const auto variant = json::read_tagged_variant(value);
    if (!variant)
        return std::unexpected(variant.error());
    // The name is resolved before the content is looked at, so an unknown name is the error
    // reported even if the content is wrong too.
    const auto index = json::variant_index(variant->tag, names);
    if (!index)
        return std::unexpected(index.error());
    if (auto empty = json::expect_no_content(*variant); !empty) {
        return std::unexpected(empty.error());
    }
    return *index;
}

}  // namespace

Json channel_name_to_json(const ChannelName& name) {
    Json object = Json::object();
    object["system"] = name.system;
    object["name"] = name.name;
    return object;
}

// The positional form: the system, then the name.
std::expected<ChannelName, JsonFormError> channel_name_from_pair(const Json& value) {
    // Both length checks come before any element is read, so value[0] and value[1] exist below.
    // Lengths 0 and 1 get one message, 3 and above the other.
    if (value.size() < channel_name_fields.size())
        return std::unexpected(JsonFormError{"invalid length " + std::to_string(value.size()) +
                                             ", expected struct ChannelName with 2 elements"});
    if (value.size() > channel_name_fields.size())
        return std::unexpected(JsonFormError{"invalid length " + std::to_string(value.size()) +
                                             ", expected fewer elements in array"});
    for (const Json& part : value) {
        if (!part.is_string())
            return std::unexpected(json::invalid_type(part, "a string"));
    }
    return ChannelName(value[0].get<std::string>(), value[1].get<std::string>());
}

// Accepts the array form through channel_name_from_pair or an object with both members. Any other
// type, null included, is an invalid type, which mandatory_channel_names_from_json relies on to
// refuse a null in a mandatory slot.
std::expected<ChannelName, JsonFormError> channel_name_from_json(const Json& value) {
    if (value.is_array())
        return channel_name_from_pair(value);
    if (!value.is_object())
        return std::unexpected(json::invalid_type(value, "struct ChannelName"));
    // Members are read in the order they stand; an absent one is told after the last.
    std::array<std::optional<std::string>, channel_name_fields.size()> parts;
    for (const auto& [key, member] : value.items()) {
        // Keys other than the two fields are passed over whatever they hold, so extra members do
        // not fail the read.
        const auto field = std::ranges::find(channel_name_fields, key);
        if (field == channel_name_fields.end())
            continue;
        if (!member.is_string())
            return std::unexpected(json::invalid_type(member, "a string"));
        parts[static_cast<std::size_t>(field - channel_name_fields.begin())] =
            member.get<std::string>();
    }
    // Goes in field order, so an empty object is reported as missing its system.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (!parts[i])
            return std::unexpected(json::missing_field(channel_name_fields[i]));
    }
    // The loop above has shown that both parts are set, so they can be moved out without a test.
    return ChannelName(std::move(*parts[0]), std::move(*parts[1]));
}

Json labeled_channel_to_json(LabeledChannel channel) {
    return std::string(labeled_names[static_cast<std::size_t>(channel)]);
}

std::expected<LabeledChannel, JsonFormError> labeled_channel_from_json(const Json& value) {
    const auto index = unit_variant_from_json(value, labeled_names);
    if (!index)
        return std::unexpected(index.error());
    // The cast is in range because the index is the position of a match in labeled_names.
    return static_cast<LabeledChannel>(*index);
}

Json telemetry_source_to_json(TelemetrySource source) {
    return std::string(source_names[static_cast<std::size_t>(source)]);
}

std::expected<TelemetrySource, JsonFormError> telemetry_source_from_json(const Json& value) {
    const auto index = unit_variant_from_json(value, source_names);
    if (!index)
        return std::unexpected(index.error());
    return static_cast<TelemetrySource>(*index);
}

Json mandatory_channel_names_to_json(const MandatoryChannelNames& names) {
    Json object = Json::object();
    // Writes each role, an unset one as null, so the object form shows all slots and a reader need
    // not tell unset from forgotten.
    for (LabeledChannel role : all_labeled_channels) {
        const auto& slot = names.get(role);
        object[std::string(MandatoryChannelNames::field_name(role))] =
            slot ? channel_name_to_json(*slot) : Json(nullptr);
    }
    return object;
}

namespace {

// The positional form's elements up to the first ten slots must be written
// (the optional ones among them may be null); the last five may be left off.
constexpr std::size_t positional_required_slots = 10;

// The member that names a slot: by key in the object form, by position in
// the array form; none when the slot is left out.
const Json* slot_member(const Json& value, LabeledChannel role) {
    // In the array form the position is the enumerator's number. An element that is null still
    // gives a pointer, to a null value; nullptr means that the slot is not there at all. The
    // pointer refers into value and must not outlive it.
    if (value.is_array()) {
        const auto at = static_cast<std::size_t>(role);
        return at < value.size() ? &value[at] : nullptr;
    }
    const auto member = value.find(MandatoryChannelNames::field_name(role));
    return member == value.end() ? nullptr : &*member;
}

// The slots a value gives, in the order it gives them: by position in the array form, by
// the order of their keys in the object form.
std::vector<LabeledChannel> slots_in_order(const Json& value) {
    std::vector<LabeledChannel> roles;
    for (LabeledChannel role : all_labeled_channels) {
        // An array of 12 elements yields the roles numbered 0 to 11 and leaves out the last three.
        if (value.is_array() && slot_member(value, role) != nullptr)
            roles.push_back(role);
    }
    if (value.is_object()) {
        // The order of the keys decides which bad member is reported first. A key that names no
        // role adds nothing, so unknown members are ignored.
        for (const auto& [key, member] : value.items()) {
            for (LabeledChannel role : all_labeled_channels) {
                if (MandatoryChannelNames::field_name(role) == key)
                    roles.push_back(role);
            }
        }
    }
    return roles;
}

// Lengths from 10 to 15 pass; 9 is too short and 16 too long.
std::expected<void, JsonFormError> check_positional_length(const Json& value) {
    if (value.size() < positional_required_slots) {
        return std::unexpected(JsonFormError{"invalid length " + std::to_string(value.size()) +
                                             ", expected struct MandatoryChannelNames with " +
                                             std::to_string(labeled_channel_count) + " elements"});
    }
    if (value.size() > labeled_channel_count) {
        return std::unexpected(JsonFormError{"invalid length " + std::to_string(value.size()) +
                                             ", expected fewer elements in array"});
    }
    return {};
}

}  // namespace

std::expected<MandatoryChannelNames, JsonFormError> mandatory_channel_names_from_json(
    const Json& value) {
    if (!value.is_object() && !value.is_array()) {
        return std::unexpected(json::invalid_type(value, "struct MandatoryChannelNames"));
    }
    // The length is settled first, so a wrong count is reported before any bad element.
    if (value.is_array()) {
        if (auto length = check_positional_length(value); !length) {
            return std::unexpected(std::move(length.error()));
        }
    }
    std::array<std::optional<ChannelName>, labeled_channel_count> slots;
    // Slots are read in the order they stand. An optional slot may be null or left out; a
    // mandatory one must be a name, and one left out is told after the last member.
    for (LabeledChannel role : slots_in_order(value)) {
        // slots_in_order lists only roles whose member exists, so the pointer is not null here.
        const Json& member = *slot_member(value, role);
        // A null in a mandatory slot is not skipped. It goes on to channel_name_from_json, which
        // refuses it as an invalid type.
        if (member.is_null() && !is_mandatory(role))
            continue;
        auto name = channel_name_from_json(member);
        if (!name)
            return std::unexpected(name.error());
        slots[static_cast<std::size_t>(role)] = std::move(*name);
    }
    // Runs after all members are read, so a malformed member is reported ahead of a missing one.
    // Optional roles may stay empty.
    for (LabeledChannel role : all_labeled_channels) {
        if (is_mandatory(role) && !slots[static_cast<std::size_t>(role)])
            return std::unexpected(json::missing_field(MandatoryChannelNames::field_name(role)));
    }
    // Reading the first five slots without a test depends on the loop above and on the mandatory
    // roles being numbered 0 to 4.
    MandatoryChannelNames names(*slots[0], *slots[1], *slots[2], *slots[3], *slots[4]);
    for (std::size_t i = mandatory_labeled_channel_count; i < labeled_channel_count; ++i) {
        // Optional slots can always be set.
        (void)names.set(all_labeled_channels[i], std::move(slots[i]));
    }
    return names;
}

// None is written as a bare string. The other kinds become an object with one member, whose key is
// the kind and whose value is the channel name object.
Json labeled_channel_assignment_to_json(const LabeledChannelAssignment& assignment) {
    const std::string tag(assignment_names[static_cast<std::size_t>(assignment.kind)]);
    if (assignment.kind == LabeledChannelAssignment::Kind::None)
        return tag;
    Json object = Json::object();
    object[tag] = channel_name_to_json(assignment.channel);
    return object;
}

std::expected<LabeledChannelAssignment, JsonFormError> labeled_channel_assignment_from_json(
    const Json& value) {
    const auto variant = json::read_tagged_variant(value);
    if (!variant)
        return std::unexpected(variant.error());
    const auto index = json::variant_index(variant->tag, assignment_names);
    if (!index)
        return std::unexpected(index.error());
    const auto kind = static_cast<LabeledChannelAssignment::Kind>(*index);
    // None is settled first because it is the one kind that carries no channel; content beside it
    // is an error.
    if (kind == LabeledChannelAssignment::Kind::None) {
        if (auto empty = json::expect_no_content(*variant); !empty) {
            return std::unexpected(empty.error());
        }
        return LabeledChannelAssignment::none();
    }
    // The carrying variants need their channel: a bare "Explicit" is refused.
    if (variant->content == nullptr) {
        return std::unexpected(
            JsonFormError{"invalid type: unit variant, expected newtype variant"});
    }
    // The channel may stand in either form that channel_name_from_json takes, an object or a pair.
    auto name = channel_name_from_json(*variant->content);
    if (!name)
        return std::unexpected(name.error());
    return LabeledChannelAssignment{kind, std::move(*name)};
}

// Configuration::fingerprint hashes this output, so changing a key, the nesting or the way an
// absent value is written changes fingerprints too.
Json configuration_to_json(const Configuration& configuration) {
    Json assignments = Json::object();
    // Writes just the entries the map holds: a role without an entry is left out, while one marked
    // None appears as "None".
    for (const auto& [label, assignment] : configuration.assignments) {
        assignments[std::string(labeled_names[static_cast<std::size_t>(label)])] =
            labeled_channel_assignment_to_json(assignment);
    }
    Json units = Json::object();
    for (const auto& [label, unit] : configuration.source_units) {
        units[std::string(labeled_names[static_cast<std::size_t>(label)])] = unit_to_json(unit);
    }
    Json object = Json::object();
    object["assignments"] = std::move(assignments);
    object["source_units"] = std::move(units);
    // An absent time unit is written as null rather than left out, so the object has the same four
    // members for each configuration.
    object["time_unit"] =
        configuration.time_unit ? time_unit_to_json(*configuration.time_unit) : Json(nullptr);
    object["requires_source_units"] = configuration.requires_source_units;
    return object;
}

}  // namespace kelvanor::telemetry
