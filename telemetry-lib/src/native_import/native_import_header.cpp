/*
 * Turns a NativeImportHeader into compact binary metadata bytes and back, and holds it to the same
 * rules in both directions. Writing runs validate, then encode, then a size check; reading runs a
 * size check, decode_fields, a check for leftover bytes and then validate. The read helpers and
 * encode have to agree on field order and tags, because encode writes no field names. Validation
 * also compares the parts with each other: role assignments, source units and the channel mapping
 * of the recorded stream must not contradict one another.
 */
#include "telemetry-lib/native_import/native_import_header.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include "recorded/recorded_decoding.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/telemetry_files/import_configuration.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry {

using compact_binary::Reader;
using compact_binary::Writer;

namespace {

// Caps rows times the estimated bytes per row in within_limits, not the length of the encoded
// metadata.
constexpr std::uint64_t storage_limit_bytes = 67108864;
constexpr std::uint64_t bytes_per_channel_row = 96;
constexpr std::uint64_t bytes_per_row = 192;
constexpr std::uint64_t event_limit = 4096;
constexpr std::size_t video_file_limit = 512;
constexpr std::size_t video_name_limit = 32768;
constexpr std::uint32_t assignment_kinds = 4;

// Returns the largest 64-bit value instead of wrapping, so a huge row count can't come out as a
// small product and pass the storage limit. The division detects the overflow without causing it,
// and the test for zero keeps a out of the divisor.
std::uint64_t saturating_multiply(std::uint64_t a, std::uint64_t b) {
    if (a != 0 && b > std::numeric_limits<std::uint64_t>::max() / a) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return a * b;
}

// Code points U+0000..U+001F and U+007F..U+009F; the latter C1 range is
// written C2 80 .. C2 9F in UTF-8.
bool has_control_character(std::string_view text) {
    // Looking at bytes is enough for UTF-8: multi-byte sequences use only bytes from 0x80 up, so
    // the first test matches ASCII alone. C2 85 is caught as a C1 control, while C2 A0 passes.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                return true;
            }
        }
    }
    return false;
}

bool within_limits(const NativeImportHeader& header) {
    const std::size_t channels = header.recorded.stream.channels.size();
    if (channels < 1 || channels > recorded_channel_limit) {
        return false;
    }
    // With 16 channels a row counts as 96 * 16 + 192 = 1728 bytes, so 38,836 rows fit into
    // 67,108,864 bytes and 38,837 do not.
    const std::uint64_t row_bytes = bytes_per_channel_row * channels + bytes_per_row;
    if (saturating_multiply(header.recorded.rows, row_bytes) > storage_limit_bytes ||
        header.recorded.events > event_limit || header.video_files.size() > video_file_limit) {
        return false;
    }
    return std::none_of(header.video_files.begin(), header.video_files.end(),
                        [](const std::string& name) {
                            return name.size() > video_name_limit || has_control_character(name);
                        });
}

// The result points into stream.channels, so it is valid only while that list lives unchanged.
// nullptr means that no channel has the name.
const AklnChannel* find_channel(const AklnStreamHeader& stream, const ChannelName& name) {
    for (const AklnChannel& channel : stream.channels) {
        if (channel.name == name) {
            return &channel;
        }
    }
    return nullptr;
}

// Needs source_units to be set; validate calls it only then. A channel may lack a unit here:
// check_role refuses that for channels a role uses, and a channel without a role may go without.
std::optional<std::string> check_source_units(const NativeImportHeader& header) {
    const NativeSourceUnits& units = *header.source_units;
    if (units.channels.size() > header.recorded.stream.channels.size() || !units.time) {
        return "Native import has incomplete source units.";
    }
    std::set<ChannelName> seen;
    for (const auto& [name, unit] : units.channels) {
        const AklnChannel* channel = find_channel(header.recorded.stream, name);
        // The channel's unit is compared with the kind of the concrete unit, so each concrete unit
        // of the right kind passes here. Whether it suits a role is decided in check_role.
        if (!seen.insert(name).second || channel == nullptr || channel->unit != unit.kind()) {
            return "Native import has duplicate or inconsistent source units.";
        }
    }
    return std::nullopt;
}

const ConcreteUnit* source_unit_of(const NativeSourceUnits& units, const ChannelName& name) {
    for (const auto& [channel, unit] : units.channels) {
        if (channel == name) {
            return &unit;
        }
    }
    return nullptr;
}

// Checks one role and replays its assignment onto mapping, the working copy that validate compares
// with the stream's own mapping at the end. Returns the problem as text, or nothing if the role
// passes.
std::optional<std::string> check_role(const NativeImportHeader& header, LabeledChannel role,
                                      MandatoryChannelNames& mapping) {
    const auto entry = header.assignments.find(role);
    if (entry == header.assignments.end()) {
        return "Missing native channel assignment.";
    }
    const std::optional<ChannelName> name = entry->second.channel_name();
    // Runs for an empty name too, ahead of the return below, so that unassigned roles also take
    // part in the final comparison.
    if (auto set = mapping.set(role, name); !set) {
        return set.error().text();
    }
    if (!name) {
        return std::nullopt;
    }
    const AklnChannel* channel = find_channel(header.recorded.stream, *name);
    if (channel == nullptr) {
        return "Native assignment refers to a missing channel.";
    }
    // Relies on the numbering of the roles: those below mandatory_labeled_channel_count need a
    // Float channel, the others may have another type.
    if (static_cast<std::size_t>(role) < mandatory_labeled_channel_count &&
        channel->channel_type != ChannelType::Float) {
        return "Required native channels must be floating point.";
    }
    if (header.source_units) {
        const ConcreteUnit* unit = source_unit_of(*header.source_units, *name);
        if (unit == nullptr || !unit_allowed_for_kind(role, *unit)) {
            return "Native import has missing or incompatible source units.";
        }
    }
    return std::nullopt;
}

std::expected<LabeledAssignments, std::string> read_assignments(Reader& in) {
    RECORDED_TRY(count, in.length());
    LabeledAssignments assignments;
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(role, compact_binary::read_labeled_channel(in));
        RECORDED_TRY(kind, in.variant(assignment_kinds));
        LabeledChannelAssignment assignment;
        assignment.kind = static_cast<LabeledChannelAssignment::Kind>(kind);
        // Kind None is followed by no channel name, just as in encode; trying to read one would
        // shift the fields after it.
        if (assignment.kind != LabeledChannelAssignment::Kind::None) {
            RECORDED_TRY(name, compact_binary::read_channel_name(in));
            assignment.channel = std::move(name);
        }
        // A repeated role replaces the earlier entry, so validate counts distinct roles, not
        // entries read.
        assignments.insert_or_assign(role, std::move(assignment));
    }
    return assignments;
}

// The tags are nested: the outer one tells whether there are source units at all, the inner one
// whether a time unit is among them. Units without a time still decode and are refused later by
// check_source_units.
std::expected<std::optional<NativeSourceUnits>, std::string> read_native_source_units(Reader& in) {
    RECORDED_TRY(present, in.optional_tag());
    if (!present) {
        return std::nullopt;
    }
    NativeSourceUnits units;
    RECORDED_TRY(has_time, in.optional_tag());
    if (has_time) {
        RECORDED_TRY(time, compact_binary::read_time_unit(in));
        units.time = time;
    }
    RECORDED_TRY(count, in.length());
    // count comes from the input, so it goes through reserve_hint with the element size instead of
    // being reserved as it stands.
    units.channels.reserve(in.reserve_hint(count, sizeof(units.channels[0])));
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(name, compact_binary::read_channel_name(in));
        RECORDED_TRY(unit, compact_binary::read_concrete_unit(in));
        units.channels.emplace_back(std::move(name), unit);
    }
    return units;
}

std::expected<std::vector<std::string>, std::string> read_video_files(Reader& in) {
    RECORDED_TRY(count, in.length());
    std::vector<std::string> files;
    files.reserve(in.reserve_hint(count, sizeof(std::string)));
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(name, in.text());
        files.push_back(std::move(name));
    }
    return files;
}

// The order of the reads is the wire order and mirrors encode, so a field added to one belongs at
// the same place in the other. The format tag is only read here; validate compares it once all
// fields are in.
std::expected<NativeImportHeader, std::string> decode_fields(Reader& in) {
    NativeImportHeader header;
    RECORDED_TRY(format, in.text());
    header.format = std::move(format);
    RECORDED_TRY(recorded, read_recorded_header(in));
    header.recorded = std::move(recorded);
    RECORDED_TRY(assignments, read_assignments(in));
    header.assignments = std::move(assignments);
    RECORDED_TRY(units, read_native_source_units(in));
    header.source_units = std::move(units);
    RECORDED_TRY(videos, read_video_files(in));
    header.video_files = std::move(videos);
    return header;
}

}  // namespace

std::optional<std::string> NativeImportHeader::validate() const {
    if (format != native_import_format_tag || recorded.format != recorded_format_tag) {
        return "Unsupported native import format.";
    }
    if (!within_limits(*this)) {
        return "Native import exceeds its storage or metadata limits.";
    }
    // Together with the lookup of each role number in the loop below, the exact size proves that
    // each role has one entry and that there are no extra ones.
    if (assignments.size() != labeled_channel_count) {
        return "Native import is missing channel assignment provenance.";
    }
    if (source_units) {
        if (auto problem = check_source_units(*this)) {
            return problem;
        }
    }
    // Applying the assignments to a copy of the stream's mapping has to change nothing. A
    // difference afterwards means that the two disagree about the channel of some role.
    MandatoryChannelNames mapping = recorded.stream.mandatory_channel_names;
    for (std::size_t i = 0; i < labeled_channel_count; ++i) {
        if (auto problem = check_role(*this, static_cast<LabeledChannel>(i), mapping)) {
            return problem;
        }
    }
    if (mapping != recorded.stream.mandatory_channel_names) {
        return "Native import mapping disagrees with its provenance.";
    }
    return std::nullopt;
}

// Neither validates nor checks the size; write does both around this call.
void NativeImportHeader::encode(std::vector<std::uint8_t>& output) const {
    Writer out(output);
    out.text(format);
    recorded.write_binary(out);
    out.length(assignments.size());
    for (const auto& [role, assignment] : assignments) {
        compact_binary::write_labeled_channel(out, role);
        out.variant(static_cast<std::uint32_t>(assignment.kind));
        if (assignment.kind != LabeledChannelAssignment::Kind::None) {
            compact_binary::write_channel_name(out, assignment.channel);
        }
    }
    out.optional_tag(source_units.has_value());
    if (source_units) {
        out.optional_tag(source_units->time.has_value());
        if (source_units->time) {
            compact_binary::write_time_unit(out, *source_units->time);
        }
        out.length(source_units->channels.size());
        for (const auto& [name, unit] : source_units->channels) {
            compact_binary::write_channel_name(out, name);
            compact_binary::write_concrete_unit(out, unit);
        }
    }
    out.length(video_files.size());
    for (const std::string& name : video_files) {
        out.text(name);
    }
}

std::expected<std::vector<std::uint8_t>, std::string> NativeImportHeader::write() const {
    if (auto problem = validate()) {
        return std::unexpected(std::move(*problem));
    }
    std::vector<std::uint8_t> bytes;
    encode(bytes);
    // The length is known only after encoding. read applies the same limit, so it won't refuse
    // these bytes for their size.
    if (bytes.size() > native_import_metadata_limit) {
        return std::unexpected("Native import metadata exceeds its byte limit.");
    }
    return bytes;
}

std::expected<NativeImportHeader, std::string> NativeImportHeader::read(
    std::span<const std::uint8_t> bytes) {
    if (bytes.size() > native_import_metadata_limit) {
        return std::unexpected("Native import metadata exceeds its byte limit.");
    }
    Reader in(bytes, compact_binary::Profile::bounded_1mib());
    auto header = decode_fields(in);
    if (!header) {
        return header;
    }
    // The input has to be used up exactly: a valid header followed by one more byte is refused.
    if (in.remaining() != 0) {
        return std::unexpected("Trailing native import metadata bytes.");
    }
    if (auto problem = header->validate()) {
        return std::unexpected(std::move(*problem));
    }
    return header;
}

}  // namespace kelvanor::telemetry
