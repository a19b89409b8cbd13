#include "telemetry-lib/recorded/recorded_header_json.hpp"

#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::telemetry {
namespace {

using json::Json;
using json::JsonFormError;

std::expected<const Json*, JsonFormError> member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::unexpected(json::missing_field(key));
    }
    return &*found;
}

std::expected<std::uint64_t, JsonFormError> read_u64(const Json& value) {
    if (!value.is_number_unsigned()) {
        return std::unexpected(value.is_number_integer() ? json::invalid_value(value, "u64")
                                                         : json::invalid_type(value, "u64"));
    }
    return value.get<std::uint64_t>();
}

std::expected<std::uint64_t, JsonFormError> required_u64(const Json& object, const char* key) {
    auto value = member(object, key);
    if (!value) {
        return std::unexpected(value.error());
    }
    return read_u64(**value);
}

std::expected<LabeledAssignments, JsonFormError> read_assignments(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "a map"));
    }
    LabeledAssignments assignments;
    for (const auto& [key, entry] : value.items()) {
        auto role = labeled_channel_from_json(Json(key));
        if (!role) {
            return std::unexpected(role.error());
        }
        auto assignment = labeled_channel_assignment_from_json(entry);
        if (!assignment) {
            return std::unexpected(assignment.error());
        }
        assignments[*role] = std::move(*assignment);
    }
    return assignments;
}

std::expected<std::vector<std::pair<ChannelName, ConcreteUnit>>, JsonFormError> read_channel_units(
    const Json& value) {
    if (!value.is_array()) {
        return std::unexpected(json::invalid_type(value, "a sequence"));
    }
    std::vector<std::pair<ChannelName, ConcreteUnit>> units;
    for (const Json& pair : value) {
        if (!pair.is_array() || pair.size() != 2) {
            return std::unexpected(json::invalid_type(pair, "a tuple of size 2"));
        }
        auto name = channel_name_from_json(pair[0]);
        if (!name) {
            return std::unexpected(name.error());
        }
        auto unit = unit_from_json(pair[1]);
        if (!unit) {
            return std::unexpected(unit.error());
        }
        units.emplace_back(std::move(*name), *unit);
    }
    return units;
}

}  // namespace

std::expected<RecordedConfiguration, JsonFormError> recorded_configuration_from_json(
    const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "struct RecordedConfiguration"));
    }
    RecordedConfiguration configuration;
    if (auto found = value.find("assignments"); found != value.end()) {
        auto assignments = read_assignments(*found);
        if (!assignments) {
            return std::unexpected(assignments.error());
        }
        configuration.assignments = std::move(*assignments);
    }
    if (auto found = value.find("requires_import_units"); found != value.end()) {
        if (!found->is_boolean()) {
            return std::unexpected(json::invalid_type(*found, "a boolean"));
        }
        configuration.requires_import_units = found->get<bool>();
    }
    if (auto found = value.find("time_unit"); found != value.end() && !found->is_null()) {
        auto unit = time_unit_from_json(*found);
        if (!unit) {
            return std::unexpected(unit.error());
        }
        configuration.time_unit = *unit;
    }
    if (auto found = value.find("channel_units"); found != value.end()) {
        auto units = read_channel_units(*found);
        if (!units) {
            return std::unexpected(units.error());
        }
        configuration.channel_units = std::move(*units);
    }
    return configuration;
}

std::expected<RecordedHeader, JsonFormError> recorded_header_from_json(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "struct RecordedHeader"));
    }
    RecordedHeader header;
    auto format = member(value, "format");
    if (!format) {
        return std::unexpected(format.error());
    }
    if (!(*format)->is_string()) {
        return std::unexpected(json::invalid_type(**format, "a string"));
    }
    header.format = (*format)->get<std::string>();
    auto stream_value = member(value, "stream");
    if (!stream_value) {
        return std::unexpected(stream_value.error());
    }
    auto stream = akln_stream_header_from_json(**stream_value);
    if (!stream) {
        return std::unexpected(stream.error());
    }
    header.stream = std::move(*stream);
    auto rows = required_u64(value, "rows");
    if (!rows) {
        return std::unexpected(rows.error());
    }
    auto events = required_u64(value, "events");
    if (!events) {
        return std::unexpected(events.error());
    }
    header.rows = *rows;
    header.events = *events;
    auto source_value = member(value, "source");
    if (!source_value) {
        return std::unexpected(source_value.error());
    }
    auto source = telemetry_source_from_json(**source_value);
    if (!source) {
        return std::unexpected(source.error());
    }
    header.source = *source;
    auto revision = required_u64(value, "revision");
    if (!revision) {
        return std::unexpected(revision.error());
    }
    header.revision = *revision;
    if (auto found = value.find("publication_generation"); found != value.end()) {
        auto generation = read_u64(*found);
        if (!generation) {
            return std::unexpected(generation.error());
        }
        header.publication_generation = *generation;
    }
    if (auto found = value.find("configuration"); found != value.end() && !found->is_null()) {
        auto configuration = recorded_configuration_from_json(*found);
        if (!configuration) {
            return std::unexpected(configuration.error());
        }
        header.configuration = std::move(*configuration);
    }
    return header;
}

}  // namespace kelvanor::telemetry
