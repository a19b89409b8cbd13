/*
 * Reads a recorded header and its configuration from JSON, given either as an object or as an
 * array of values by position. Both go through the same steps: the members are listed with their
 * field numbers, each is read by a switch on that number, and then the required fields are
 * checked. The field number is the position in the table of names, so the table, the switch cases
 * and the list of required fields must change together. Since values are read before the required
 * check, a malformed value is reported ahead of a missing field.
 */
#include "telemetry-lib/recorded/recorded_header_json.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_header_json.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"

namespace kelvanor::telemetry {
namespace {

using json::Json;
using json::JsonFormError;

// A record's members in the order they are read: by key in document order
// for the object form, skipping keys the record does not have, or by position
// for the array form, which must hold at least `positional` elements.
struct RecordForm {
    std::string_view name;
    // The position of a name in this list is the field number used by the switch cases and the
    // required lists.
    std::span<const std::string_view> fields;
    std::size_t positional = 0;
};

// Pairs a field number with a pointer into the JSON document. Nothing is copied, so the document
// must outlive the list.
struct MemberValue {
    std::size_t field = 0;
    const Json* value = nullptr;
};

std::expected<std::vector<MemberValue>, JsonFormError> members_in_reading_order(
    const Json& value, const RecordForm& form) {
    std::vector<MemberValue> members;
    if (value.is_array()) {
        // For the header form, with 6 positional out of 8 fields, an array of 5 is refused here, 6
        // to 8 elements pass and 9 is refused by the next test. The message names the full 8, not
        // the minimum of 6.
        if (value.size() < form.positional) {
            return std::unexpected(JsonFormError{"invalid length " + std::to_string(value.size()) +
                                                 ", expected struct " + std::string(form.name) +
                                                 " with " + std::to_string(form.fields.size()) +
                                                 " elements"});
        }
        if (value.size() > form.fields.size()) {
            return std::unexpected(JsonFormError{"invalid length " + std::to_string(value.size()) +
                                                 ", expected fewer elements in array"});
        }
        for (std::size_t at = 0; at < value.size(); ++at) {
            // In an array the position is itself the field number, so trailing fields can be left
            // out but none in the middle can be skipped.
            members.push_back({at, &value[at]});
        }
        return members;
    }
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "struct " + std::string(form.name)));
    }
    // A key that matches no field name runs through the inner loop without adding a member, so
    // unknown keys cause no error.
    for (const auto& [key, member] : value.items()) {
        for (std::size_t field = 0; field < form.fields.size(); ++field) {
            if (form.fields[field] == key) {
                members.push_back({field, &member});
                break;
            }
        }
    }
    return members;
}

// The first required field, in declaration order, that no member gave.
std::expected<void, JsonFormError> check_required(const std::vector<MemberValue>& members,
                                                  const RecordForm& form,
                                                  std::span<const std::size_t> required) {
    // The lists of required fields are in ascending order, which makes the first one missing the
    // first in declaration order. Arrays always pass, as the minimum length of both forms already
    // covers their required fields.
    for (std::size_t field : required) {
        const bool given = std::any_of(members.begin(), members.end(),
                                       [&](const MemberValue& m) { return m.field == field; });
        if (!given) {
            return std::unexpected(json::missing_field(form.fields[field]));
        }
    }
    return {};
}

// A count, also when a document built in code holds it as a signed integer.
std::expected<std::uint64_t, JsonFormError> read_u64(const Json& value) {
    // An unsigned number also counts as an integer, so the second test singles out the signed
    // ones. A signed 7 is returned as 7, while a signed -1 falls through to the error below.
    if (value.is_number_integer() && !value.is_number_unsigned() &&
        value.get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    if (!value.is_number_unsigned()) {
        // A negative integer has the right type but an unfit value; a fraction, a string or
        // anything else is reported as a wrong type.
        return std::unexpected(value.is_number_integer() ? json::invalid_value(value, "u64")
                                                         : json::invalid_type(value, "u64"));
    }
    return value.get<std::uint64_t>();
}

// Moves a value that was read into its place in the record, or passes the error on and leaves the
// target untouched. It lets a switch case read and store in one expression.
template <typename T, typename E>
std::expected<void, JsonFormError> assign(std::expected<T, E> read, T& out) {
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    out = std::move(*read);
    return {};
}

std::expected<LabeledAssignments, JsonFormError> read_assignments(const Json& value) {
    if (!value.is_object()) {
        return std::unexpected(json::invalid_type(value, "a map"));
    }
    LabeledAssignments assignments;
    for (const auto& [key, entry] : value.items()) {
        // The key is wrapped as a JSON string so that the ordinary role reader can check it.
        auto role = labeled_channel_from_json(Json(key));
        if (!role) {
            return std::unexpected(role.error());
        }
        auto assignment = labeled_channel_assignment_from_json(entry);
        if (!assignment) {
            return std::unexpected(assignment.error());
        }
        // If two keys read as the same role, the later one replaces the earlier.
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
        if (!pair.is_array()) {
            return std::unexpected(json::invalid_type(pair, "a tuple of size 2"));
        }
        if (pair.size() != 2) {
            // One element gives "invalid length 1, expected a tuple of size 2", three give
            // "invalid length 3, expected fewer elements in array".
            const std::string_view expected =
                pair.size() < 2 ? "a tuple of size 2" : "fewer elements in array";
            return std::unexpected(JsonFormError{"invalid length " + std::to_string(pair.size()) +
                                                 ", expected " + std::string(expected)});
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

constexpr std::array<std::string_view, 4> configuration_fields = {
    "assignments", "requires_import_units", "time_unit", "channel_units"};
// Field 2, the time unit, is not required, so an object may leave it out. The array form needs all
// 4 elements and says null in that place.
constexpr std::array<std::size_t, 3> configuration_required = {0, 1, 3};
constexpr RecordForm configuration_form{"RecordedConfiguration", configuration_fields, 4};

std::expected<void, JsonFormError> read_configuration_member(const MemberValue& member,
                                                             RecordedConfiguration& out) {
    const Json& value = *member.value;
    switch (member.field) {
        case 0:
            return assign(read_assignments(value), out.assignments);
        case 1:
            if (!value.is_boolean()) {
                return std::unexpected(json::invalid_type(value, "a boolean"));
            }
            out.requires_import_units = value.get<bool>();
            return {};
        case 2:
            // Null means no time unit and gives the same result as leaving the key out.
            if (value.is_null()) {
                out.time_unit.reset();
                return {};
            }
            if (auto unit = time_unit_from_json(value); !unit) {
                return std::unexpected(unit.error());
            } else {
                out.time_unit = *unit;
            }
            return {};
        // Takes field 3, the one number the table has left; a field added to the table needs its
        // own case before this.
        default:
            return assign(read_channel_units(value), out.channel_units);
    }
}

constexpr std::array<std::string_view, 8> header_fields = {
    "format",       "stream", "rows", "events", "source", "revision", "publication_generation",
    "configuration"};
// The publication generation and the configuration may be missing. They then keep the defaults of
// RecordedHeader, and an array may end after the revision.
constexpr std::array<std::size_t, 6> header_required = {0, 1, 2, 3, 4, 5};
constexpr RecordForm header_form{"RecordedHeader", header_fields, 6};

std::expected<void, JsonFormError> read_header_member(const MemberValue& member,
                                                      RecordedHeader& out) {
    const Json& value = *member.value;
    switch (member.field) {
        case 0:
            if (!value.is_string()) {
                return std::unexpected(json::invalid_type(value, "a string"));
            }
            out.format = value.get<std::string>();
            return {};
        case 1:
            return assign(akln_stream_header_from_json(value), out.stream);
        case 2:
            return assign(read_u64(value), out.rows);
        case 3:
            return assign(read_u64(value), out.events);
        case 4:
            return assign(telemetry_source_from_json(value), out.source);
        case 5:
            return assign(read_u64(value), out.revision);
        case 6:
            return assign(read_u64(value), out.publication_generation);
        // Takes field 7, the configuration. Null clears it, and any other value is read as a whole
        // record in its own right, in object or array form.
        default:
            if (value.is_null()) {
                out.configuration.reset();
                return {};
            }
            if (auto configuration = recorded_configuration_from_json(value); !configuration) {
                return std::unexpected(configuration.error());
            } else {
                out.configuration = std::move(*configuration);
            }
            return {};
    }
}

}  // namespace

// Fills the record in the order the members come and returns it only after the required check, so
// a caller gets a complete configuration or an error.
std::expected<RecordedConfiguration, JsonFormError> recorded_configuration_from_json(
    const Json& value) {
    auto members = members_in_reading_order(value, configuration_form);
    if (!members) {
        return std::unexpected(members.error());
    }
    RecordedConfiguration configuration;
    for (const MemberValue& member : *members) {
        if (auto read = read_configuration_member(member, configuration); !read) {
            return std::unexpected(read.error());
        }
    }
    if (auto given = check_required(*members, configuration_form, configuration_required); !given) {
        return std::unexpected(given.error());
    }
    return configuration;
}

// Works like the configuration reader, with the header's own table; a configuration nested inside
// is checked for its required fields while its member is being read.
std::expected<RecordedHeader, JsonFormError> recorded_header_from_json(const Json& value) {
    auto members = members_in_reading_order(value, header_form);
    if (!members) {
        return std::unexpected(members.error());
    }
    RecordedHeader header;
    for (const MemberValue& member : *members) {
        if (auto read = read_header_member(member, header); !read) {
            return std::unexpected(read.error());
        }
    }
    if (auto given = check_required(*members, header_form, header_required); !given) {
        return std::unexpected(given.error());
    }
    return header;
}

}  // namespace kelvanor::telemetry
