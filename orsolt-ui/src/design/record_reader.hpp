#pragma once
// Reads typed values out of a JSON tree with the document's rules: every member required, unknown
// members refused (unless a record's rules say otherwise), numbers checked against their type. A
// record is an object read entry by entry in document order, or the array of its field values in
// field order. The first error is kept; later reads return defaults, so a record reader can read
// all its members and ask once whether it failed.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui::design {

using Json = nlohmann::ordered_json;

// One field of a record: its key and what reads its value.
struct RecordField {
    std::string_view name;
    std::function<void(const Json&)> read;
};

// How a record reads: the design document's records refuse a member they have no field for and
// need every field; the highlight theme's styles skip such a member unread and may leave any
// field out.
struct RecordRules {
    bool refuses_unknown = true;
    bool requires_every_field = true;
};
inline constexpr RecordRules optional_fields_record{.refuses_unknown = false,
                                                    .requires_every_field = false};

class RecordReader {
  public:
    bool failed() const { return error_.has_value(); }
    const std::string& error() const { return *error_; }
    void fail(std::string message);

    // Reads the record `name` from an object, entry by entry: a known key's value goes to its
    // field's reader, an unknown key is refused naming every field, and the first entry at fault
    // ends the read; then the first field that never appeared is named as missing. An array is
    // read by position, element i by field i: one too short names the record and its field
    // count, one too long is refused as longer. Anything else is a type error naming "struct "
    // and the record. False (and failed) when the read failed.
    bool record(const Json& value, std::string_view name, std::span<const RecordField> fields,
                RecordRules rules = {});
    bool record(const Json& value, std::string_view name, std::initializer_list<RecordField> fields,
                RecordRules rules = {}) {
        return record(value, name, std::span<const RecordField>(fields.begin(), fields.size()),
                      rules);
    }

    std::string string(const Json& value);
    float f32(const Json& value);
    std::uint32_t u32(const Json& value);
    std::uint64_t u64(const Json& value);
    std::vector<float> f32_list(const Json& value);
    std::vector<std::string> string_list(const Json& value);
    std::array<float, 2> f32_pair(const Json& value);

    // A keyed map of any keys; each value read with `read`.
    template <typename T>
    std::map<std::string, T> map(const Json& value, const std::function<T(const Json&)>& read) {
        std::map<std::string, T> out;
        if (!expect_object(value, "a map"))
            return out;
        for (const auto& [key, item] : value.items()) {
            out[key] = read(item);
            if (failed())
                break;
        }
        return out;
    }

  private:
    bool expect_object(const Json& value, std::string_view expected);
    bool positional_record(const Json& value, std::string_view name,
                           std::span<const RecordField> fields);
    std::optional<std::string> error_;
};

// How a JSON value is named in a type error ("string \"x\"", "integer `5`", "map", ...).
std::string describe_json(const Json& value);

}  // namespace orsolt::ui::design
