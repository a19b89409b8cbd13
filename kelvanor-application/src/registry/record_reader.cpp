#include "kelvanor-application/registry/record_reader.hpp"

#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::application {
namespace {

using telemetry::json::invalid_type;

std::string unknown_field_text(std::string_view key, std::span<const std::string_view> fields) {
    if (fields.empty()) {
        return "unknown field `" + std::string(key) + "`, there are no fields";
    }
    return "unknown field `" + std::string(key) + "`, expected " + list_of_names(fields);
}

std::string too_short_text(std::size_t found, std::string_view record_name, std::size_t count) {
    return "invalid length " + std::to_string(found) + ", expected struct " +
           std::string(record_name) + " with " + std::to_string(count) +
           (count == 1 ? " element" : " elements");
}

std::string too_long_text(std::size_t found) {
    return "invalid length " + std::to_string(found) + ", expected fewer elements in array";
}

}  // namespace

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

std::expected<RecordReader, std::string> RecordReader::open(
    const Json& value, std::string_view record_name, std::span<const std::string_view> fields,
    UnknownKeys unknown_keys) {
    std::vector<const Json*> values(fields.size(), nullptr);
    if (value.is_array()) {
        if (value.size() > fields.size()) {
            return std::unexpected(too_long_text(value.size()));
        }
        if (value.size() < fields.size()) {
            return std::unexpected(too_short_text(value.size(), record_name, fields.size()));
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            values[i] = &value[i];
        }
        return RecordReader(fields, std::move(values));
    }
    if (!value.is_object()) {
        return std::unexpected(invalid_type(value, "struct " + std::string(record_name)).message);
    }
    for (const auto& [key, member] : value.items()) {
        bool declared = false;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] == key) {
                // Only a value read with its repeated keys kept can hold one twice.
                if (values[i] != nullptr) {
                    return std::unexpected(telemetry::json::duplicate_field(key).message);
                }
                values[i] = &member;
                declared = true;
                break;
            }
        }
        if (!declared && unknown_keys == UnknownKeys::refuse) {
            return std::unexpected(unknown_field_text(key, fields));
        }
    }
    return RecordReader(fields, std::move(values));
}

const Json* RecordReader::find(std::string_view field) const {
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i] == field) {
            return values_[i];
        }
    }
    return nullptr;
}

std::expected<std::uint64_t, std::string> read_u64(const Json& value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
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

std::expected<std::optional<Uuid>, std::string> read_optional_uuid(const Json& value) {
    if (value.is_null()) {
        return std::optional<Uuid>();
    }
    auto id = read_uuid(value);
    if (!id) {
        return std::unexpected(id.error());
    }
    return std::optional<Uuid>(*id);
}

std::expected<std::vector<std::string>, std::string> read_string_list(const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(invalid_type(value, "a sequence").message);
    }
    std::vector<std::string> list;
    list.reserve(value.size());
    for (const auto& element : value) {
        if (!element.is_string()) {
            return std::unexpected(invalid_type(element, "a string").message);
        }
        list.push_back(element.get<std::string>());
    }
    return list;
}

std::expected<void, std::string> read_empty_record(const Json& value,
                                                   std::string_view record_name) {
    auto reader = RecordReader::open(value, record_name, {}, UnknownKeys::refuse);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    return {};
}

std::expected<std::uint64_t, std::string> RecordReader::required_u64(std::string_view field) const {
    const Json* value = find(field);
    if (value == nullptr) {
        return std::unexpected(telemetry::json::missing_field(field).message);
    }
    return read_u64(*value);
}

std::expected<std::optional<std::uint64_t>, std::string> RecordReader::optional_u64(
    std::string_view field) const {
    const Json* value = find(field);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::uint64_t>();
    }
    auto number = read_u64(*value);
    if (!number) {
        return std::unexpected(number.error());
    }
    return std::optional<std::uint64_t>(*number);
}

std::expected<bool, std::string> RecordReader::bool_or(std::string_view field,
                                                       bool fallback) const {
    const Json* value = find(field);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_boolean()) {
        return std::unexpected(invalid_type(*value, "a boolean").message);
    }
    return value->get<bool>();
}

std::expected<std::string, std::string> RecordReader::required_string(
    std::string_view field) const {
    const Json* value = find(field);
    if (value == nullptr) {
        return std::unexpected(telemetry::json::missing_field(field).message);
    }
    if (!value->is_string()) {
        return std::unexpected(invalid_type(*value, "a string").message);
    }
    return value->get<std::string>();
}

std::expected<Uuid, std::string> RecordReader::required_uuid(std::string_view field) const {
    const Json* value = find(field);
    if (value == nullptr) {
        return std::unexpected(telemetry::json::missing_field(field).message);
    }
    return read_uuid(*value);
}

std::expected<std::optional<Uuid>, std::string> RecordReader::optional_uuid(
    std::string_view field) const {
    const Json* value = find(field);
    if (value == nullptr) {
        return std::optional<Uuid>();
    }
    return read_optional_uuid(*value);
}

std::expected<std::optional<std::vector<std::string>>, std::string>
RecordReader::optional_string_list(std::string_view field) const {
    const Json* value = find(field);
    if (value == nullptr || value->is_null()) {
        return std::optional<std::vector<std::string>>();
    }
    auto list = read_string_list(*value);
    if (!list) {
        return std::unexpected(list.error());
    }
    return std::optional<std::vector<std::string>>(std::move(*list));
}

}  // namespace kelvanor::application
