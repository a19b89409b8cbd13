// The field matching behind every declared record: which member or element
// feeds which field, and the messages for values that have no field or fields
// that have no value.
#include "kelvanor-application/registry/record_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::application {
namespace {

namespace json = telemetry::json;

std::string count_text(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// An empty shape has its own wording because list_of_names would have nothing to put after `one
// of`.
std::string unknown_key_text(std::string_view key, const RecordShape& shape) {
    if (shape.keys.empty()) {
        return "unknown field `" + std::string(key) + "`, there are no fields";
    }
    return "unknown field `" + std::string(key) + "`, expected " + list_of_names(shape.keys);
}

// position is the first field with neither an element nor a default. Two required fields and one
// element give `invalid length 1`, followed by the expected struct `with 2 elements`.
std::string short_array_text(std::size_t position, const RecordShape& shape) {
    return "invalid length " + std::to_string(position) + ", expected " +
           record_expected_text(shape) + " with " +
           count_text(shape.fields.size(), "element", "elements");
}

// Returns keys.size() for an unknown key, the value read_keyed tests for.
std::size_t field_index(std::string_view key, const RecordShape& shape) {
    for (std::size_t i = 0; i < shape.keys.size(); ++i) {
        if (shape.keys[i] == key) {
            return i;
        }
    }
    return shape.keys.size();
}

// Fields seen so far; records have few fields, so a small word suffices mostly.
class SeenFields {
  public:
    // Up to 64 fields the vector stays empty and the bits of few_ are used; from 65 on the vector
    // takes over. An empty many_ is what selects the word, so it must not be resized later.
    explicit SeenFields(std::size_t count) : many_(count > 64 ? count : 0, false) {}
    bool test_and_set(std::size_t index) {
        if (!many_.empty()) {
            const bool was = many_[index];
            many_[index] = true;
            return was;
        }
        // index must be below 64 here, since a shift by the full width is undefined.
        const std::uint64_t bit = std::uint64_t{1} << index;
        const bool was = (few_ & bit) != 0;
        few_ |= bit;
        return was;
    }
    bool test(std::size_t index) const {
        return many_.empty() ? (few_ & (std::uint64_t{1} << index)) != 0 : many_[index];
    }

  private:
    std::uint64_t few_ = 0;
    std::vector<bool> many_;
};

// Walks the members, not the fields, so the first unknown, repeated or unreadable member ends the
// read. Missing fields are looked for only once the members have been accepted. On failure the
// sink may already have taken earlier fields, so its target is then incomplete.
ReadResult read_keyed(const FieldSource& source, const RecordShape& shape, FieldSink& sink) {
    SeenFields seen(shape.fields.size());
    for (auto& [key, member] : source.value.get_ref<Json::object_t&>()) {
        // Passed over before the lookup, so this key is neither reported as unknown nor counted as
        // a field.
        if (!source.skip_key.empty() && key == source.skip_key) {
            continue;
        }
        const std::size_t index = field_index(key, shape);
        if (index == shape.keys.size()) {
            if (shape.unknown_keys == UnknownKeys::refuse) {
                return std::unexpected(unknown_key_text(key, shape));
            }
            continue;
        }
        // Marked before reading, so a repeated key is refused before its value can replace the
        // first one.
        if (seen.test_and_set(index)) {
            return std::unexpected(json::duplicate_field(key).message);
        }
        if (auto read = sink.read_field(index, member); !read) {
            return read;
        }
    }
    for (std::size_t i = 0; i < shape.fields.size(); ++i) {
        // A field that is absent but not `required` passes without a call to the sink.
        if (!seen.test(i) && shape.fields[i].presence == Presence::required) {
            return std::unexpected(json::missing_field(shape.fields[i].key).message);
        }
    }
    return {};
}

// The covered elements are read before any left over is refused, so a bad value among them
// answers with its own message rather than with the array's length.
ReadResult read_positional(const FieldSource& source, const RecordShape& shape,
                           const ReadContext& context, FieldSink& sink) {
    // first_element must not exceed the array's size, as the subtraction is unsigned. An array of
    // 4 with first_element 1 leaves 3 values for the fields.
    const std::size_t given = source.value.size() - source.first_element;
    const std::size_t covered = std::min(given, shape.fields.size());
    for (std::size_t i = 0; i < covered; ++i) {
        if (auto read = sink.read_field(i, source.value[source.first_element + i]); !read) {
            return read;
        }
    }
    // Starts at the first field without an element and does nothing when enough were given.
    // Stricter than read_keyed: an element can be left out only if its field is `defaulted`.
    for (std::size_t i = given; i < shape.fields.size(); ++i) {
        if (shape.fields[i].presence != Presence::defaulted) {
            return std::unexpected(short_array_text(i, shape));
        }
    }
    if (given > shape.fields.size()) {
        // Buffered reads count the elements from first_element on, others the whole array. With 4
        // elements, first_element 1 and 2 fields, the message says 3 or 4.
        return std::unexpected(long_array_text(context.buffered ? given : source.value.size(),
                                               shape.fields.size(), context));
    }
    return {};
}

}  // namespace

std::string long_array_text(std::size_t count, std::size_t wanted, const ReadContext& context) {
    if (context.buffered) {
        return "invalid length " + std::to_string(count) + ", expected " +
               count_text(wanted, "element in sequence", "elements in sequence");
    }
    return "invalid length " + std::to_string(count) + ", expected fewer elements in array";
}

std::string record_expected_text(const RecordShape& shape) {
    if (!shape.variant_of.empty()) {
        return "struct variant " + std::string(shape.variant_of) + "::" + std::string(shape.name);
    }
    return "struct " + std::string(shape.name);
}

std::string invalid_value_text(const Json& value, std::string_view expected) {
    return json::invalid_value(value, expected).message;
}

std::string invalid_type_text(const Json& value, std::string_view expected) {
    return json::invalid_type(value, expected).message;
}

// The JSON form picks the path: objects match by key, arrays by position, and anything else, null
// included, is a type error naming the expected struct.
ReadResult read_record_fields(const FieldSource& source, const RecordShape& shape,
                              const ReadContext& context, FieldSink& sink) {
    if (source.value.is_object()) {
        return read_keyed(source, shape, sink);
    }
    if (source.value.is_array()) {
        return read_positional(source, shape, context, sink);
    }
    return std::unexpected(invalid_type_text(source.value, record_expected_text(shape)));
}

}  // namespace kelvanor::application
