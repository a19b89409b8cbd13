#include "recorded_configuration.hpp"

#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::Json;

std::expected<const Json*, std::string> member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        return std::unexpected("missing field `" + std::string(key) + "`");
    }
    return &*found;
}

// Each key of the object read as a labeled channel, each value by `read_value`.
template <typename Read>
std::expected<void, std::string> read_labeled_map(const Json& value, Read read_value) {
    if (!value.is_object()) {
        return std::unexpected("invalid type: expected a map");
    }
    for (const auto& [key, entry] : value.items()) {
        auto label = telemetry::labeled_channel_from_json(Json(key));
        if (!label) {
            return std::unexpected(label.error().message);
        }
        if (auto read = read_value(*label, entry); !read) {
            return read;
        }
    }
    return {};
}

}  // namespace

std::expected<telemetry::Configuration, std::string> read_recorded_configuration(
    const Json& value) {
    if (!value.is_object()) {
        return std::unexpected("invalid type: expected struct Configuration");
    }
    telemetry::Configuration configuration;
    auto assignments = member(value, "assignments");
    auto units = member(value, "source_units");
    auto time = member(value, "time_unit");
    auto requires_units = member(value, "requires_source_units");
    for (const auto* read : {&assignments, &units, &time, &requires_units}) {
        if (!*read) {
            return std::unexpected(read->error());
        }
    }
    auto assigned = read_labeled_map(**assignments,
                                     [&](telemetry::LabeledChannel label,
                                         const Json& entry) -> std::expected<void, std::string> {
                                         auto assignment =
                                             telemetry::labeled_channel_assignment_from_json(entry);
                                         if (!assignment) {
                                             return std::unexpected(assignment.error().message);
                                         }
                                         configuration.assignments[label] = std::move(*assignment);
                                         return {};
                                     });
    if (!assigned) {
        return std::unexpected(assigned.error());
    }
    auto united = read_labeled_map(**units,
                                   [&](telemetry::LabeledChannel label,
                                       const Json& entry) -> std::expected<void, std::string> {
                                       auto unit = telemetry::unit_from_json(entry);
                                       if (!unit) {
                                           return std::unexpected(unit.error().message);
                                       }
                                       configuration.source_units[label] = *unit;
                                       return {};
                                   });
    if (!united) {
        return std::unexpected(united.error());
    }
    if (!(*time)->is_null()) {
        auto unit = telemetry::time_unit_from_json(**time);
        if (!unit) {
            return std::unexpected(unit.error().message);
        }
        configuration.time_unit = *unit;
    }
    if (!(*requires_units)->is_boolean()) {
        return std::unexpected("invalid type: requires_source_units must be a boolean");
    }
    configuration.requires_source_units = (*requires_units)->get<bool>();
    return configuration;
}

}  // namespace kelvanor::mcp::worker
