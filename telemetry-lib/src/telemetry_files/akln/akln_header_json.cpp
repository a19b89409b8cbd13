/*
 * Converts stream headers and their channels to JSON and back. Reading is strict: every key has to
 * be present, a value of the wrong type or range is an error, and the first error ends the read.
 * Optional values are written as null and not left out, which is what the reader expects. Small
 * helpers check fields, number ranges and byte arrays, and both directions must use the same key
 * names.
 */
#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"

#include <array>
#include <limits>

#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::telemetry {
namespace {

using json::Json;
using json::JsonFormError;

// The order must match the values of ChannelType, because writing uses the enumerator as an index
// here and reading casts the found index back.
constexpr std::array<std::string_view, 3> channel_type_names = {"Int", "Float", "Point"};

// Bytes become an array of plain numbers, so the two bytes 0x01 0xFF are written as [1,255].
template <std::size_t N>
Json bytes_to_json(const std::array<std::uint8_t, N>& bytes) {
    Json array = Json::array();
    for (std::uint8_t byte : bytes) {
        array.push_back(byte);
    }
    return array;
}

template <std::size_t N>
std::expected<std::array<std::uint8_t, N>, JsonFormError> bytes_from_json(const Json& value) {
    // The length has to match exactly; a shorter array is not padded and a longer one is not cut.
    if (!value.is_array() || value.size() != N) {
        return std::unexpected(
            json::invalid_type(value, "an array of " + std::to_string(N) + " bytes"));
    }
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        const Json& item = value[i];
        // The type is tested before the value is fetched, which keeps out negative numbers,
        // fractions and strings. 255 is accepted, 256 is not.
        if (!item.is_number_unsigned() || item.get<std::uint64_t>() > 255) {
            return std::unexpected(json::invalid_type(item, "u8"));
        }
        bytes[i] = static_cast<std::uint8_t>(item.get<std::uint64_t>());
    }
    return bytes;
}

// Returns a pointer into the given object, so it is valid only while that object lives unchanged.
// A missing key is an error, while a key holding null is found and left for the caller to judge.
std::expected<const Json*, JsonFormError> field(const Json& object, std::string_view name) {
    auto found = object.find(name);
    if (found == object.end()) {
        return std::unexpected(json::missing_field(name));
    }
    return &*found;
}

// The range is tested here so that callers can narrow the result without loss: with a maximum of
// 65535, the value 65536 is refused and does not turn into 0.
std::expected<std::uint64_t, JsonFormError> unsigned_field(const Json& value, std::uint64_t max,
                                                           std::string_view expected) {
    if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
        return std::unexpected(json::invalid_type(value, expected));
    }
    return value.get<std::uint64_t>();
}

}  // namespace

Json akln_channel_to_json(const AklnChannel& channel) {
    Json value = Json::object();
    value["name"] = channel_name_to_json(channel.name);
    value["unit"] = std::string(canonical_unit_name(channel.unit));
    value["channel_type"] =
        std::string(channel_type_names[static_cast<std::size_t>(channel.channel_type)]);
    return value;
}

std::expected<AklnChannel, JsonFormError> akln_channel_from_json(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "struct AklnChannel"));
    }
    AklnChannel channel;
    auto name = field(value, "name");
    if (!name)
        return std::unexpected(name.error());
    auto parsed = channel_name_from_json(**name);
    if (!parsed)
        return std::unexpected(parsed.error());
    channel.name = std::move(*parsed);
    auto unit = field(value, "unit");
    if (!unit)
        return std::unexpected(unit.error());
    auto kind = canonical_unit_from_json(**unit);
    if (!kind)
        return std::unexpected(kind.error());
    channel.unit = *kind;
    auto type = field(value, "channel_type");
    if (!type)
        return std::unexpected(type.error());
    if (!(*type)->is_string()) {
        return std::unexpected(json::invalid_type(**type, "string"));
    }
    // Looks the name up in the same table that the writer uses; a name that is not in it gives an
    // error, so the cast below only sees a valid index.
    auto index = json::variant_index((*type)->get<std::string>(), channel_type_names);
    if (!index)
        return std::unexpected(index.error());
    channel.channel_type = static_cast<ChannelType>(*index);
    return channel;
}

Json akln_stream_header_to_json(const AklnStreamHeader& header) {
    Json value = Json::object();
    Json protocol = Json::object();
    protocol["name"] = header.protocol.name;
    protocol["major"] = header.protocol.major;
    protocol["minor"] = header.protocol.minor;
    value["protocol"] = std::move(protocol);
    value["logical_session_id"] = bytes_to_json(header.logical_session_id);
    value["stream_epoch_id"] = bytes_to_json(header.stream_epoch_id);
    value["schema_fingerprint"] = bytes_to_json(header.schema_fingerprint);
    // The key is written even without a name, because the reader treats a missing key as an error
    // and null as no name.
    value["name"] = header.name ? Json(*header.name) : Json(nullptr);
    value["start_time_microseconds"] =
        header.start_time_microseconds ? Json(*header.start_time_microseconds) : Json(nullptr);
    value["first_sample_id"] = header.first_sample_id;
    value["mandatory_channel_names"] =
        mandatory_channel_names_to_json(header.mandatory_channel_names);
    if (header.finish_point) {
        Json point = Json::object();
        point["lat"] = header.finish_point->lat;
        point["lon"] = header.finish_point->lon;
        value["finish_point"] = std::move(point);
    } else {
        value["finish_point"] = nullptr;
    }
    Json metadata = Json::object();
    // A JSON object holds each key once, so if the metadata list repeats a key, the last text is
    // the one written.
    for (const auto& [key, text] : header.metadata) {
        metadata[key] = text;
    }
    value["metadata"] = std::move(metadata);
    value["is_exact"] = header.is_exact;
    value["has_video"] = header.has_video;
    Json channels = Json::array();
    for (const AklnChannel& channel : header.channels) {
        channels.push_back(akln_channel_to_json(channel));
    }
    value["channels"] = std::move(channels);
    return value;
}

std::expected<AklnStreamHeader, JsonFormError> akln_stream_header_from_json(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "struct AklnStreamHeader"));
    }
    AklnStreamHeader header;
// Fetches a required field and binds a reference to it, or returns the error from the enclosing
// function. It expands to several statements and declares two names, so it cannot be the body of
// an unbraced if, and each variable name can be used only once per scope. The references point
// into the value passed in.
#define AKLN_FIELD(variable, name)                        \
    auto variable##_field = field(value, name);           \
    if (!variable##_field) {                              \
        return std::unexpected(variable##_field.error()); \
    }                                                     \
    const Json& variable = **variable##_field
    AKLN_FIELD(protocol, "protocol");
    if (!protocol.is_object()) {
        return std::unexpected(json::invalid_type(protocol, "struct ProtocolIdentity"));
    }
    auto protocol_name = field(protocol, "name");
    if (!protocol_name)
        return std::unexpected(protocol_name.error());
    if (!(*protocol_name)->is_string()) {
        return std::unexpected(json::invalid_type(**protocol_name, "string"));
    }
    header.protocol.name = (*protocol_name)->get<std::string>();
    // Both version numbers go through the same steps, each with a pointer to where its result
    // belongs. The limit of 65535 makes the narrowing cast exact.
    for (auto [key, target] :
         {std::pair{"major", &header.protocol.major}, std::pair{"minor", &header.protocol.minor}}) {
        auto number = field(protocol, key);
        if (!number)
            return std::unexpected(number.error());
        auto parsed = unsigned_field(**number, 65535, "u16");
        if (!parsed)
            return std::unexpected(parsed.error());
        *target = static_cast<std::uint16_t>(*parsed);
    }
    AKLN_FIELD(session, "logical_session_id");
    auto session_bytes = bytes_from_json<16>(session);
    if (!session_bytes)
        return std::unexpected(session_bytes.error());
    header.logical_session_id = *session_bytes;
    AKLN_FIELD(epoch, "stream_epoch_id");
    auto epoch_bytes = bytes_from_json<16>(epoch);
    if (!epoch_bytes)
        return std::unexpected(epoch_bytes.error());
    header.stream_epoch_id = *epoch_bytes;
    AKLN_FIELD(fingerprint, "schema_fingerprint");
    auto fingerprint_bytes = bytes_from_json<32>(fingerprint);
    if (!fingerprint_bytes)
        return std::unexpected(fingerprint_bytes.error());
    header.schema_fingerprint = *fingerprint_bytes;
    AKLN_FIELD(name, "name");
    if (!name.is_null()) {
        if (!name.is_string())
            return std::unexpected(json::invalid_type(name, "string"));
        header.name = name.get<std::string>();
    }
    AKLN_FIELD(start, "start_time_microseconds");
    if (!start.is_null()) {
        if (!start.is_number_integer())
            return std::unexpected(json::invalid_type(start, "i64"));
        // An unsigned number also counts as an integer, so values above the signed maximum must be
        // caught here. 9223372036854775807 is accepted; one more would otherwise come out as a
        // negative time.
        if (start.is_number_unsigned() &&
            start.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return std::unexpected(json::invalid_type(start, "i64"));
        }
        header.start_time_microseconds = start.get<std::int64_t>();
    }
    AKLN_FIELD(first, "first_sample_id");
    // The limit is the largest 64-bit value, so only the type can be refused here.
    auto first_id = unsigned_field(first, std::numeric_limits<std::uint64_t>::max(), "u64");
    if (!first_id)
        return std::unexpected(first_id.error());
    header.first_sample_id = *first_id;
    AKLN_FIELD(names, "mandatory_channel_names");
    auto mandatory = mandatory_channel_names_from_json(names);
    if (!mandatory)
        return std::unexpected(mandatory.error());
    header.mandatory_channel_names = std::move(*mandatory);
    AKLN_FIELD(finish, "finish_point");
    // Null leaves the point unset. An object must have both coordinates; one alone is an error.
    if (!finish.is_null()) {
        if (!finish.is_object())
            return std::unexpected(json::invalid_type(finish, "struct Point"));
        auto lat = field(finish, "lat");
        if (!lat)
            return std::unexpected(lat.error());
        auto lon = field(finish, "lon");
        if (!lon)
            return std::unexpected(lon.error());
        // Whole numbers are accepted as well, so a latitude written as 52 is read as 52.0. The
        // error refers to the whole point, not to the coordinate at fault.
        if (!(*lat)->is_number() || !(*lon)->is_number()) {
            return std::unexpected(json::invalid_type(finish, "f64"));
        }
        header.finish_point = AklnPoint{(*lat)->get<double>(), (*lon)->get<double>()};
    }
    AKLN_FIELD(metadata, "metadata");
    if (!metadata.is_object())
        return std::unexpected(json::invalid_type(metadata, "a map"));
    for (const auto& [key, text] : metadata.items()) {
        // Numbers and booleans are not converted to text; one such value refuses the whole header.
        if (!text.is_string())
            return std::unexpected(json::invalid_type(text, "string"));
        header.metadata.emplace_back(key, text.get<std::string>());
    }
    AKLN_FIELD(exact, "is_exact");
    // Both keys are fetched before either type is tested, so a missing has_video is reported ahead
    // of a wrongly typed is_exact.
    AKLN_FIELD(video, "has_video");
    if (!exact.is_boolean())
        return std::unexpected(json::invalid_type(exact, "a boolean"));
    if (!video.is_boolean())
        return std::unexpected(json::invalid_type(video, "a boolean"));
    header.is_exact = exact.get<bool>();
    header.has_video = video.get<bool>();
    AKLN_FIELD(channels, "channels");
    if (!channels.is_array())
        return std::unexpected(json::invalid_type(channels, "a sequence"));
    // The order of the array is kept, as sample rows refer to channels by position. One faulty
    // channel refuses the header, since skipping it would shift those after it.
    for (const Json& item : channels) {
        auto channel = akln_channel_from_json(item);
        if (!channel)
            return std::unexpected(channel.error());
        header.channels.push_back(std::move(*channel));
    }
#undef AKLN_FIELD
    return header;
}

}  // namespace kelvanor::telemetry
