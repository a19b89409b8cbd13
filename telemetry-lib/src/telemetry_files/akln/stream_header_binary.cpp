/*
 * Turns a stream header and its parts into compact binary and back. Nothing written here names a
 * field, so a reader must take the fields in exactly the order its writer put them, and a change
 * to one side needs the same change to the other. Writers return nothing, while readers hand the
 * first fault straight up through HEADER_TRY. The header functions are built from the smaller
 * pairs, and the current role names are written as the older ten followed by the newer slots.
 */
#include "telemetry-lib/telemetry_files/akln/stream_header_binary.hpp"

#include <array>
#include <utility>

#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry::compact_binary {
namespace {

// Handed to the variant reader as the number of channel types, so it has to keep step with
// ChannelType.
constexpr std::uint32_t channel_type_count = 3;
constexpr std::uint32_t telemetry_source_count = 7;
// The slots the current role names add after the older form's ten.
constexpr std::array newer_roles{LabeledChannel::Rpm, LabeledChannel::LongitudinalG,
                                 LabeledChannel::LateralG, LabeledChannel::YawRate,
                                 LabeledChannel::VerticalG};

// Unwraps a decoded value into `target` or returns its fault.
#define HEADER_TRY(target, expression)                    \
    auto target##_decoded = (expression);                 \
    if (!target##_decoded) {                              \
        return std::unexpected(target##_decoded.error()); \
    }                                                     \
    auto target = std::move(*target##_decoded)

// Reads exactly N bytes with no length in front, since the array type fixes the size on both
// sides. On a fault the target array is left untouched.
template <std::size_t N>
std::expected<void, DecodeFault> read_fixed(Reader& in, std::array<std::uint8_t, N>& into) {
    auto bytes = in.raw(N);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // The copy has no bound of its own and relies on raw(N) giving no more than N bytes.
    std::copy(bytes->begin(), bytes->end(), into.begin());
    return {};
}

Decoded<std::optional<ChannelName>> read_optional_name(Reader& in) {
    HEADER_TRY(present, in.optional_tag());
    if (!present) {
        // An absent name is a successful read holding an empty optional, which callers must keep
        // apart from the unexpected result that carries a fault.
        return std::optional<ChannelName>();
    }
    HEADER_TRY(name, read_channel_name(in));
    return std::optional<ChannelName>(std::move(name));
}

Decoded<std::optional<std::int64_t>> read_optional_i64(Reader& in) {
    // The tag decides whether any value bytes follow. Reading the number without asking would take
    // the next field's bytes for it.
    HEADER_TRY(present, in.optional_tag());
    if (!present) {
        return std::optional<std::int64_t>();
    }
    HEADER_TRY(value, in.i64());
    return std::optional<std::int64_t>(value);
}

Decoded<std::optional<AklnPoint>> read_optional_point(Reader& in) {
    HEADER_TRY(present, in.optional_tag());
    if (!present) {
        return std::optional<AklnPoint>();
    }
    HEADER_TRY(point, read_point(in));
    return std::optional<AklnPoint>(point);
}

Decoded<std::vector<AklnChannel>> read_channels(Reader& in) {
    HEADER_TRY(count, in.length());
    std::vector<AklnChannel> channels;
    // The count comes from the input, so the room is taken through reserve_hint and not from the
    // count itself. The loop still reads the full count, and push_back grows the vector where the
    // hint was smaller.
    channels.reserve(in.reserve_hint(count, sizeof(AklnChannel)));
    for (std::uint64_t i = 0; i < count; ++i) {
        HEADER_TRY(channel, read_akln_channel(in));
        channels.push_back(std::move(channel));
    }
    return channels;
}

}  // namespace

void write_protocol_identity(Writer& out, const ProtocolIdentity& protocol) {
    out.text(protocol.name);
    out.u16(protocol.major);
    out.u16(protocol.minor);
}

Decoded<ProtocolIdentity> read_protocol_identity(Reader& in) {
    HEADER_TRY(name, in.text());
    HEADER_TRY(major, in.u16());
    HEADER_TRY(minor, in.u16());
    return ProtocolIdentity{std::move(name), major, minor};
}

void write_channel_type(Writer& out, ChannelType type) {
    // The enumerator's number is what gets stored, so reordering ChannelType changes the meaning
    // of data already written.
    out.variant(static_cast<std::uint32_t>(type));
}

Decoded<ChannelType> read_channel_type(Reader& in) {
    HEADER_TRY(index, in.variant(channel_type_count));
    // The cast checks nothing itself; the count passed to variant is the bound on the index.
    return static_cast<ChannelType>(index);
}

void write_point(Writer& out, const AklnPoint& point) {
    out.f64(point.lat);
    out.f64(point.lon);
}

Decoded<AklnPoint> read_point(Reader& in) {
    HEADER_TRY(lat, in.f64());
    HEADER_TRY(lon, in.f64());
    return AklnPoint{lat, lon};
}

void write_akln_channel(Writer& out, const AklnChannel& channel) {
    write_channel_name(out, channel.name);
    write_canonical_unit(out, channel.unit);
    write_channel_type(out, channel.channel_type);
}

Decoded<AklnChannel> read_akln_channel(Reader& in) {
    HEADER_TRY(name, read_channel_name(in));
    HEADER_TRY(unit, read_canonical_unit(in));
    HEADER_TRY(type, read_channel_type(in));
    return AklnChannel{std::move(name), unit, type};
}

void write_metadata(Writer& out, const AklnMetadata& metadata) {
    out.length(metadata.size());
    for (const auto& [key, value] : metadata) {
        out.text(key);
        out.text(value);
    }
}

Decoded<AklnMetadata> read_metadata(Reader& in) {
    HEADER_TRY(count, in.length());
    AklnMetadata metadata;
    metadata.reserve(in.reserve_hint(count, sizeof(AklnMetadata::value_type)));
    for (std::uint64_t i = 0; i < count; ++i) {
        HEADER_TRY(key, in.text());
        HEADER_TRY(value, in.text());
        // Pairs are appended in the order read without looking for an equal key, so repeated keys
        // and their order survive a round trip.
        metadata.emplace_back(std::move(key), std::move(value));
    }
    return metadata;
}

// The five required names go out bare and the five optional ones each behind a presence tag. With
// only throttle set, the output is five names, a true tag, the throttle name and four false tags.
void write_legacy_mandatory_channel_names(Writer& out, const LegacyMandatoryChannelNames& names) {
    for (const ChannelName* name :
         {&names.speed, &names.heading, &names.latitude, &names.longitude, &names.distance}) {
        write_channel_name(out, *name);
    }
    for (const std::optional<ChannelName>* slot :
         {&names.throttle, &names.brake, &names.steering_angle, &names.clutch, &names.gear}) {
        out.optional_tag(slot->has_value());
        if (*slot) {
            write_channel_name(out, **slot);
        }
    }
}

Decoded<LegacyMandatoryChannelNames> read_legacy_mandatory_channel_names(Reader& in) {
    LegacyMandatoryChannelNames names;
    // Pointers to the members let one loop fill them in the writer's order. A fault part way
    // returns at once, and the half-filled local is dropped.
    for (ChannelName* name :
         {&names.speed, &names.heading, &names.latitude, &names.longitude, &names.distance}) {
        HEADER_TRY(decoded, read_channel_name(in));
        *name = std::move(decoded);
    }
    for (std::optional<ChannelName>* slot :
         {&names.throttle, &names.brake, &names.steering_angle, &names.clutch, &names.gear}) {
        HEADER_TRY(decoded, read_optional_name(in));
        *slot = std::move(decoded);
    }
    return names;
}

void write_mandatory_channel_names(Writer& out, const MandatoryChannelNames& names) {
    // The older form comes first and unchanged, so the leading part of these bytes is just what
    // the legacy reader takes. The newer slots follow in the order of newer_roles, which makes
    // that array's order part of the format.
    write_legacy_mandatory_channel_names(out, LegacyMandatoryChannelNames::first_ten_of(names));
    for (LabeledChannel role : newer_roles) {
        const std::optional<ChannelName>& slot = names.get(role);
        out.optional_tag(slot.has_value());
        if (slot) {
            write_channel_name(out, *slot);
        }
    }
}

Decoded<MandatoryChannelNames> read_mandatory_channel_names(Reader& in) {
    HEADER_TRY(legacy, read_legacy_mandatory_channel_names(in));
    // Widening first gives a value that already holds the required names; the loop then sets each
    // newer slot, also when the decoded name is empty.
    MandatoryChannelNames names = legacy.to_current();
    for (LabeledChannel role : newer_roles) {
        HEADER_TRY(name, read_optional_name(in));
        // Setting an optional slot never fails.
        (void)names.set(role, std::move(name));
    }
    return names;
}

void write_stream_header(Writer& out, const AklnStreamHeader& header) {
    write_protocol_identity(out, header.protocol);
    // The two ids and the fingerprint are raw bytes without a length, so resizing one of those
    // arrays would shift every field after it.
    out.raw(header.logical_session_id);
    out.raw(header.stream_epoch_id);
    out.raw(header.schema_fingerprint);
    out.optional_text(header.name);
    out.optional_tag(header.start_time_microseconds.has_value());
    if (header.start_time_microseconds) {
        out.i64(*header.start_time_microseconds);
    }
    out.u64(header.first_sample_id);
    write_mandatory_channel_names(out, header.mandatory_channel_names);
    out.optional_tag(header.finish_point.has_value());
    if (header.finish_point) {
        write_point(out, *header.finish_point);
    }
    write_metadata(out, header.metadata);
    out.boolean(header.is_exact);
    out.boolean(header.has_video);
    // The count must precede the channels because the reader loops by it and there is no end mark.
    out.length(header.channels.size());
    for (const AklnChannel& channel : header.channels) {
        write_akln_channel(out, channel);
    }
}

Decoded<AklnStreamHeader> read_stream_header(Reader& in) {
    AklnStreamHeader header;
    // Each field is decoded into a local and stored only once it is good. Any fault leaves the
    // function, so a caller never gets a partly filled header.
    HEADER_TRY(protocol, read_protocol_identity(in));
    header.protocol = std::move(protocol);
    // This list compiles only while both ids have the same array type. They are filled in the
    // order listed, which is the order they were written.
    for (auto* id : {&header.logical_session_id, &header.stream_epoch_id}) {
        if (auto read = read_fixed(in, *id); !read) {
            return std::unexpected(read.error());
        }
    }
    if (auto read = read_fixed(in, header.schema_fingerprint); !read) {
        return std::unexpected(read.error());
    }
    HEADER_TRY(name, in.optional_text());
    header.name = std::move(name);
    HEADER_TRY(start, read_optional_i64(in));
    header.start_time_microseconds = start;
    HEADER_TRY(first, in.u64());
    header.first_sample_id = first;
    HEADER_TRY(names, read_mandatory_channel_names(in));
    header.mandatory_channel_names = std::move(names);
    HEADER_TRY(finish, read_optional_point(in));
    header.finish_point = finish;
    HEADER_TRY(metadata, read_metadata(in));
    header.metadata = std::move(metadata);
    HEADER_TRY(exact, in.boolean());
    header.is_exact = exact;
    HEADER_TRY(video, in.boolean());
    header.has_video = video;
    HEADER_TRY(channels, read_channels(in));
    header.channels = std::move(channels);
    return header;
}

#undef HEADER_TRY

}  // namespace kelvanor::telemetry::compact_binary
