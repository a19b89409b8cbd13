/*
 * Turns the JSON form of a channel configuration into a telemetry::Configuration and back.
 * read_recorded_configuration settles the outer shape first (an object, no foreign keys, three
 * required members), then fills one local Configuration member by member. It returns at the first
 * problem, so a caller gets either a complete value or a message, not a half-filled result.
 * RecordedConfigurationValue puts that reader and the library's writer behind a read and write
 * pair.
 */
#include "recorded_configuration.hpp"

#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::Json;

// The pointer returned points into `object`, so it holds only while that object lives unchanged. A
// key present with a null value counts as found; only an absent key gives the error.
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
    // The first bad label or value ends the walk, and an empty map succeeds without calling
    // `read_value`. The key is wrapped in Json because the label parser is given a JSON value.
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
    // Since time_unit may be left out, a misspelt key such as `time_units` would pass for no time
    // unit if foreign keys were let through; here it is refused by name.
    for (const auto& [key, entry] : value.items()) {
        if (key != "assignments" && key != "source_units" && key != "time_unit" &&
            key != "requires_source_units") {
            return std::unexpected("unknown field `" + key +
                                   "`, expected one of `assignments`, `source_units`, "
                                   "`time_unit`, `requires_source_units`");
        }
    }
    telemetry::Configuration configuration;
    auto assignments = member(value, "assignments");
    auto units = member(value, "source_units");
    auto requires_units = member(value, "requires_source_units");
    // All three are tested before any is dereferenced below. The list order picks the message: for
    // {} it is `assignments` that is reported missing.
    for (const auto* read : {&assignments, &units, &requires_units}) {
        if (!*read) {
            return std::unexpected(read->error());
        }
    }
    // Left out, the time unit is none, as null.
    static const Json no_time_unit = nullptr;
    // Absent and null both end as a pointer to a null value, so the one is_null test further down
    // covers both.
    const auto time_member = value.find("time_unit");
    const Json* time = time_member == value.end() ? &no_time_unit : &*time_member;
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
    // A null leaves time_unit as the default-constructed Configuration has it.
    if (!time->is_null()) {
        auto unit = telemetry::time_unit_from_json(*time);
        if (!unit) {
            return std::unexpected(unit.error().message);
        }
        configuration.time_unit = *unit;
    }
    // Tested before get<bool>, so 1 or "true" gets this message and is not converted.
    if (!(*requires_units)->is_boolean()) {
        return std::unexpected("invalid type: requires_source_units must be a boolean");
    }
    configuration.requires_source_units = (*requires_units)->get<bool>();
    return configuration;
}

// `out` is assigned only once the whole value has been read; on an error it keeps what it held
// before.
application::ReadResult RecordedConfigurationValue::read(const Json& value, Value& out,
                                                         const application::ReadContext&) {
    auto configuration = read_recorded_configuration(value);
    if (!configuration) {
        return std::unexpected(std::move(configuration.error()));
    }
    out = std::move(*configuration);
    return {};
}

Json RecordedConfigurationValue::write(const Value& value) {
    return telemetry::configuration_to_json(value);
}

}  // namespace kelvanor::mcp::worker
