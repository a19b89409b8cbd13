#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application {

// Whether a record refuses keys it does not declare (argument records) or
// skips them (records the program reads back from its own JSON).
enum class UnknownKeys { refuse, skip };

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string list_of_names(std::span<const std::string_view> names);

// The single readers behind the record fields, usable on their own.
std::expected<std::uint64_t, std::string> read_u64(const Json& value);
std::expected<Uuid, std::string> read_uuid(const Json& value);

// Turns a decoder text into the operation's failure.
template <typename T>
std::expected<T, ApplicationError> decoded(std::expected<T, std::string> result) {
    if (!result) {
        return std::unexpected(ApplicationError::invalid_arguments(result.error()));
    }
    return std::move(*result);
}

// ---------------------------------------------------------------- declared records
// The field matching behind records declared as field tables
// (records/record_declaration.hpp): the full reading rules, with defaults in
// the positional form, duplicate keys and the buffered-content messages.

// The first failure of a read, or nothing.
using ReadResult = std::expected<void, std::string>;

// How a value reaches its reader. Values inside an internally tagged or
// untagged enum are held whole first and then read from that copy, which
// changes two messages (extra positional elements) and lets a variant without
// data nested there also be written as an empty object.
struct ReadContext {
    bool buffered = false;
};

// What an absent field holds: required fields fail the read, optional fields
// take no value and defaulted fields their default.
enum class Presence : std::uint8_t { required, optional, defaulted };

struct FieldShape {
    std::string_view key;
    Presence presence = Presence::required;
};

// The declared shape of one record, as its messages need it.
struct RecordShape {
    std::string_view name;        // the short type name, "Create"
    std::string_view variant_of;  // the enum of a struct variant, otherwise empty
    UnknownKeys unknown_keys = UnknownKeys::refuse;
    std::span<const FieldShape> fields;
    std::span<const std::string_view> keys;  // the fields' keys, in declaration order
};

// Receives each field value the matching finds, to consume; fields not given
// are left to the record's own defaults.
class FieldSink {
  public:
    virtual ReadResult read_field(std::size_t index, Json& value) = 0;

  protected:
    ~FieldSink() = default;
};

// What a record reader hands the field matching: the value its fields are
// moved out of.
struct FieldSource {
    Json& value;
    // Internally tagged enums leave their tag member out of the fields, and in
    // the array form their tag is the first element.
    std::string_view skip_key = {};
    std::size_t first_element = 0;
};

// Matches an object's members by key or an array's elements by position to
// the declared fields, in the order and with the messages records are read
// by: wrong JSON kind, unknown and duplicate keys, missing fields, too short
// and too long arrays. Each value found goes to the sink; the first failure,
// the sink's included, ends the matching.
ReadResult read_record_fields(const FieldSource& source, const RecordShape& shape,
                              const ReadContext& context, FieldSink& sink);

// "struct Create" or "struct variant PageAction::ConfigurePage".
std::string record_expected_text(const RecordShape& shape);

// An array with `count` elements where `wanted` were to be read: "invalid length 4, expected
// fewer elements in array", or, inside an enum's held content, "invalid length 4, expected 3
// elements in sequence".
std::string long_array_text(std::size_t count, std::size_t wanted, const ReadContext& context);

// "invalid value: integer `300`, expected u8": the right JSON kind outside the type.
std::string invalid_value_text(const Json& value, std::string_view expected);
// "invalid type: null, expected a string": the wrong JSON kind.
std::string invalid_type_text(const Json& value, std::string_view expected);

}  // namespace kelvanor::application
