#pragma once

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

// Reads one record with named fields from a JSON object (keys matched by exact
// name) or from an array holding the fields in declaration order. A declared
// field given twice is refused ("duplicate field"), in an object read with its
// repeated keys kept. Every failure is the decoder's text, as operation callers
// report it word for word.
class RecordReader {
  public:
    static std::expected<RecordReader, std::string> open(const Json& value,
                                                         std::string_view record_name,
                                                         std::span<const std::string_view> fields,
                                                         UnknownKeys unknown_keys);

    // The value given for a field, or nullptr when it is absent.
    const Json* find(std::string_view field) const;

    std::expected<std::uint64_t, std::string> required_u64(std::string_view field) const;
    std::expected<std::optional<std::uint64_t>, std::string> optional_u64(
        std::string_view field) const;
    std::expected<bool, std::string> bool_or(std::string_view field, bool fallback) const;
    std::expected<std::string, std::string> required_string(std::string_view field) const;
    std::expected<Uuid, std::string> required_uuid(std::string_view field) const;
    std::expected<std::optional<Uuid>, std::string> optional_uuid(std::string_view field) const;
    std::expected<std::optional<std::vector<std::string>>, std::string> optional_string_list(
        std::string_view field) const;

  private:
    RecordReader(std::span<const std::string_view> fields, std::vector<const Json*> values)
        : fields_(fields), values_(std::move(values)) {}
    std::span<const std::string_view> fields_;
    std::vector<const Json*> values_;  // one per declared field, nullptr when absent
};

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string list_of_names(std::span<const std::string_view> names);

// The single readers behind the record fields, usable on their own.
std::expected<std::uint64_t, std::string> read_u64(const Json& value);
std::expected<Uuid, std::string> read_uuid(const Json& value);
std::expected<std::optional<Uuid>, std::string> read_optional_uuid(const Json& value);
std::expected<std::vector<std::string>, std::string> read_string_list(const Json& value);

// A record without fields (`Empty`, `Units`): only `{}` or `[]`.
std::expected<void, std::string> read_empty_record(const Json& value, std::string_view record_name);

// Turns a decoder text into the operation's failure.
template <typename T>
std::expected<T, ApplicationError> decoded(std::expected<T, std::string> result) {
    if (!result) {
        return std::unexpected(ApplicationError::invalid_arguments(result.error()));
    }
    return std::move(*result);
}

}  // namespace kelvanor::application
