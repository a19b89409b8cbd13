/*
 * Reads single JSON values into unsigned integers and UUIDs, and phrases lists of names for
 * messages. A reader returns either the value or a message text, and the integer reader tells a
 * wrong JSON type from a negative number.
 */
#include "kelvanor-application/registry/record_reader.hpp"

#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::application {

using telemetry::json::invalid_type;

std::string list_of_names(std::span<const std::string_view> names) {
    auto quoted = [](std::string_view name) { return "`" + std::string(name) + "`"; };
    if (names.size() == 1) {
        return quoted(names[0]);
    }
    if (names.size() == 2) {
        return quoted(names[0]) + " or " + quoted(names[1]);
    }
    std::string text = "one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : ", ") + quoted(names[i]);
    }
    return text;
}

std::expected<std::uint64_t, std::string> read_u64(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // A non-negative number may also be stored as signed, for instance when built from an int in
    // code. Unsigned values were handled above, which keeps the int64 read from wrapping.
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    if (value.is_number_integer()) {
        return std::unexpected("invalid value: integer `" +
                               std::to_string(value.get<std::int64_t>()) + "`, expected u64");
    }
    return std::unexpected(invalid_type(value, "u64").message);
}

std::expected<Uuid, std::string> read_uuid(const Json& value) {
    if (!value.is_string()) {
        return std::unexpected(invalid_type(value, "a formatted UUID string").message);
    }
    return parse_uuid(value.get_ref<const std::string&>());
}

}  // namespace kelvanor::application
