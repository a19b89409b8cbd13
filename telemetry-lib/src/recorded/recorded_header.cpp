/*
 * Carries the header of a recorded publication between memory and its compact binary form, builds
 * it from a file's state and renders it as JSON. The binary form has no field names, so each
 * reader must take the fields in exactly the order its writer put them down, and a change to one
 * side needs the same change on the other. Reading stops at the first failure, which RECORDED_TRY
 * turns into a returned error text, so a half-filled header never reaches the caller. The
 * configuration part is optional in the format, though a header built from a file's state does
 * carry one.
 */
#include "telemetry-lib/recorded/recorded_header.hpp"

#include "recorded_decoding.hpp"
#include "telemetry-lib/live/stream_header_check.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"
#include "telemetry_files/akln/akln_payloads.hpp"

namespace kelvanor::telemetry {

using compact_binary::Reader;
using compact_binary::Writer;

namespace {

// Both counts are handed to a variant read whose result is then cast straight to an enum, so they
// have to follow the enums when a kind or source is added.
constexpr std::uint32_t assignment_kinds = 4;
constexpr std::uint32_t source_kinds = 7;

void write_assignment(Writer& out, const LabeledChannelAssignment& assignment) {
    out.variant(static_cast<std::uint32_t>(assignment.kind));
    // A None assignment consists of its kind alone. read_assignment makes the same test to know
    // whether a channel name follows, so the two conditions must stay equal.
    if (assignment.kind != LabeledChannelAssignment::Kind::None) {
        compact_binary::write_channel_name(out, assignment.channel);
    }
}

std::expected<LabeledChannelAssignment, std::string> read_assignment(Reader& in) {
    RECORDED_TRY(kind, in.variant(assignment_kinds));
    LabeledChannelAssignment assignment;
    assignment.kind = static_cast<LabeledChannelAssignment::Kind>(kind);
    // For None the channel keeps its default and nothing more is read; taking a name here would
    // eat the start of the next entry.
    if (assignment.kind != LabeledChannelAssignment::Kind::None) {
        RECORDED_TRY(name, compact_binary::read_channel_name(in));
        assignment.channel = std::move(name);
    }
    return assignment;
}

std::expected<LabeledAssignments, std::string> read_assignments(Reader& in) {
    RECORDED_TRY(count, in.length());
    LabeledAssignments assignments;
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(role, compact_binary::read_labeled_channel(in));
        RECORDED_TRY(assignment, read_assignment(in));
        // A role that occurs twice keeps its last assignment, so the map can end up with fewer
        // entries than the count announced.
        assignments.insert_or_assign(role, std::move(assignment));
    }
    return assignments;
}

std::expected<std::vector<std::pair<ChannelName, ConcreteUnit>>, std::string> read_channel_units(
    Reader& in) {
    RECORDED_TRY(count, in.length());
    std::vector<std::pair<ChannelName, ConcreteUnit>> units;
    // The count comes from the input and is not used as a size directly; reserve_hint turns it
    // into the room to reserve. sizeof does not evaluate units[0], so the vector may still be
    // empty here.
    units.reserve(in.reserve_hint(count, sizeof(units[0])));
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(name, compact_binary::read_channel_name(in));
        RECORDED_TRY(unit, compact_binary::read_concrete_unit(in));
        units.emplace_back(std::move(name), unit);
    }
    return units;
}

// Describes the file without its rows: of the channels it takes name, unit and value kind, and of
// the video positions just whether they exist.
AklnStreamHeader stream_header_of(const TelemetryFileState& state,
                                  const std::array<std::uint8_t, 16>& source_identity) {
    AklnStreamHeader stream;
    stream.protocol = supported_protocol();
    // One identity serves as both session and epoch id.
    stream.logical_session_id = source_identity;
    stream.stream_epoch_id = source_identity;
    stream.name = state.display_name;
    if (state.start_time) {
        stream.start_time_microseconds = microseconds_from_start_time(*state.start_time);
    }
    // front() on an empty vector is undefined, so a file without rows gets 0 as its first id.
    stream.first_sample_id = state.sample_ids->empty() ? 0 : state.sample_ids->front();
    stream.mandatory_channel_names = state.mandatory_channel_names;
    if (state.finish_point) {
        stream.finish_point = AklnPoint{state.finish_point->lat, state.finish_point->lon};
    }
    stream.metadata.assign(state.metadata->begin(), state.metadata->end());
    stream.is_exact = state.is_exact;
    stream.has_video = state.video_positions != nullptr;
    stream.channels.reserve(state.channels->size());
    for (const TelemetryChannel& channel : *state.channels) {
        stream.channels.push_back({channel.name, channel.unit, channel.values.kind()});
    }
    // The fingerprint is computed from the mandatory names and the channel list, so it has to come
    // after both are filled.
    stream.schema_fingerprint = schema_fingerprint(stream.mandatory_channel_names, stream.channels);
    return stream;
}

RecordedConfiguration configuration_of(const TelemetryFileState& state) {
    RecordedConfiguration configuration;
    configuration.assignments = state.labeled_assignments;
    // The flag mirrors whether the state has source units at all. Without them the time unit stays
    // unset and the unit list empty, the combination check_source_unit_shape in the receiver
    // demands when the flag is false.
    configuration.requires_import_units = state.source_units.has_value();
    if (state.source_units) {
        configuration.time_unit = state.source_units->time;
        configuration.channel_units.assign(state.source_units->channels.begin(),
                                           state.source_units->channels.end());
    }
    return configuration;
}

}  // namespace

// Writes the lists as a length followed by their entries and the time unit behind a presence tag.
// An empty configuration is thus length 0, false, an absent tag and length 0.
void RecordedConfiguration::write_binary(Writer& out) const {
    out.length(assignments.size());
    for (const auto& [role, assignment] : assignments) {
        compact_binary::write_labeled_channel(out, role);
        write_assignment(out, assignment);
    }
    out.boolean(requires_import_units);
    out.optional_tag(time_unit.has_value());
    if (time_unit) {
        compact_binary::write_time_unit(out, *time_unit);
    }
    out.length(channel_units.size());
    for (const auto& [name, unit] : channel_units) {
        compact_binary::write_channel_name(out, name);
        compact_binary::write_concrete_unit(out, unit);
    }
}

void RecordedHeader::write_binary(Writer& out) const {
    out.text(format);
    akln_codec::write_stream_header(out, stream);
    out.u64(rows);
    out.u64(events);
    out.variant(static_cast<std::uint32_t>(source));
    out.u64(revision);
    out.u64(publication_generation);
    // The tag is written even when there is no configuration, because read_recorded_header decides
    // by it whether to go on reading.
    out.optional_tag(configuration.has_value());
    if (configuration) {
        configuration->write_binary(out);
    }
}

// Mirrors RecordedConfiguration::write_binary field by field; the first field that fails ends the
// read with its error text.
std::expected<RecordedConfiguration, std::string> read_recorded_configuration(Reader& in) {
    RecordedConfiguration configuration;
    RECORDED_TRY(assignments, read_assignments(in));
    configuration.assignments = std::move(assignments);
    RECORDED_TRY(requires_units, in.boolean());
    configuration.requires_import_units = requires_units;
    RECORDED_TRY(has_time_unit, in.optional_tag());
    if (has_time_unit) {
        RECORDED_TRY(time_unit, compact_binary::read_time_unit(in));
        configuration.time_unit = time_unit;
    }
    RECORDED_TRY(channel_units, read_channel_units(in));
    configuration.channel_units = std::move(channel_units);
    return configuration;
}

// Mirrors RecordedHeader::write_binary and leaves the reader just behind the header, so a caller
// can continue with what follows.
std::expected<RecordedHeader, std::string> read_recorded_header(Reader& in) {
    RecordedHeader header;
    RECORDED_TRY(format, in.text());
    header.format = std::move(format);
    RECORDED_TRY(stream, akln_codec::read_stream_header(in));
    header.stream = std::move(stream);
    RECORDED_TRY(rows, in.u64());
    header.rows = rows;
    RECORDED_TRY(events, in.u64());
    header.events = events;
    RECORDED_TRY(source, in.variant(source_kinds));
    header.source = static_cast<TelemetrySource>(source);
    RECORDED_TRY(revision, in.u64());
    header.revision = revision;
    RECORDED_TRY(generation, in.u64());
    header.publication_generation = generation;
    RECORDED_TRY(has_configuration, in.optional_tag());
    if (has_configuration) {
        RECORDED_TRY(configuration, read_recorded_configuration(in));
        header.configuration = std::move(configuration);
    }
    return header;
}

// The format and the publication generation are not set here and keep the defaults of
// RecordedHeader; a caller that needs other values must fill them in.
RecordedHeader recorded_header_of(const TelemetryFileState& state,
                                  const std::array<std::uint8_t, 16>& source_identity) {
    RecordedHeader header;
    header.stream = stream_header_of(state, source_identity);
    header.rows = state.sample_count();
    header.events = state.events.size();
    header.source = state.source;
    header.revision = state.revision;
    header.configuration = configuration_of(state);
    return header;
}

json::Json recorded_configuration_to_json(const RecordedConfiguration& configuration) {
    json::Json assignments = json::Json::object();
    for (const auto& [role, assignment] : configuration.assignments) {
        // The role becomes an object key, so its JSON form has to be a string.
        assignments[labeled_channel_to_json(role).get<std::string>()] =
            labeled_channel_assignment_to_json(assignment);
    }
    json::Json units = json::Json::array();
    for (const auto& [name, unit] : configuration.channel_units) {
        // Units go out as an array of two-element arrays, which keeps their order;
        // read_channel_units in the JSON reader refuses a pair of any other size.
        units.push_back(json::Json::array({channel_name_to_json(name), unit_to_json(unit)}));
    }
    json::Json object = json::Json::object();
    object["assignments"] = std::move(assignments);
    object["requires_import_units"] = configuration.requires_import_units;
    // A missing time unit is written as null, so the key is present either way.
    object["time_unit"] =
        configuration.time_unit ? time_unit_to_json(*configuration.time_unit) : json::Json(nullptr);
    object["channel_units"] = std::move(units);
    return object;
}

json::Json recorded_header_to_json(const RecordedHeader& header) {
    json::Json object = json::Json::object();
    object["format"] = header.format;
    object["stream"] = akln_stream_header_to_json(header.stream);
    object["rows"] = header.rows;
    object["events"] = header.events;
    object["source"] = std::string(telemetry_source_name(header.source));
    object["revision"] = header.revision;
    object["publication_generation"] = header.publication_generation;
    // Unlike the time unit, a missing configuration leaves its key out; the JSON reader takes an
    // absent key and null alike.
    if (header.configuration) {
        object["configuration"] = recorded_configuration_to_json(*header.configuration);
    }
    return object;
}

}  // namespace kelvanor::telemetry
