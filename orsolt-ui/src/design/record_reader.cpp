/*
 * Checks JSON values against the types asked for and words the errors. record() handles objects
 * itself and sends arrays to positional_record; both pass each value to a field reader, which may
 * call back into the same RecordReader for a scalar, a list or a nested record. The value readers
 * test failed() first, so once error_ is set they return defaults and the first message survives.
 * Callers must ask failed() before using a result, since a default such as 0 looks like a real
 * value.
 */
#include "design/record_reader.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orsolt::ui::design {

namespace {

std::string backquoted(std::string_view name) {
    return "`" + std::string(name) + "`";
}

// The wording follows the count: "`a`" for one field, "`a` or `b`" for two, "one of `a`, `b`, `c`"
// for more.
std::string expected_list(std::span<const RecordField> fields) {
    if (fields.empty())
        return "no fields";
    if (fields.size() == 1)
        return backquoted(fields[0].name);
    if (fields.size() == 2)
        return backquoted(fields[0].name) + " or " + backquoted(fields[1].name);
    std::string out = "one of ";
    for (std::size_t i = 0; i < fields.size(); ++i)
        out += (i ? ", " : "") + backquoted(fields[i].name);
    return out;
}

}  // namespace

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::string:
            // dump() adds the quotes and escapes, so a text x reads as string "x".
            return "string " + value.dump();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "integer `" + value.dump() + "`";
        case Json::value_t::number_float:
            return "floating point `" + value.dump() + "`";
        case Json::value_t::object:
            return "map";
        case Json::value_t::array:
            return "sequence";
        default:
            return "value";
    }
}

void RecordReader::fail(std::string message) {
    // A later error is often a result of the first, so it must not overwrite it.
    if (!error_)
        error_ = std::move(message);
}

bool RecordReader::expect_object(const Json& value, std::string_view expected) {
    if (failed())
        return false;
    if (value.is_object())
        return true;
    fail("invalid type: " + describe_json(value) + ", expected " + std::string(expected));
    return false;
}

bool RecordReader::record(const Json& value, std::string_view name,
                          std::span<const RecordField> fields, RecordRules rules) {
    // The rules are not passed on: an array needs an element for each field even where an object
    // could leave fields out. After an earlier failure the array falls through to expect_object,
    // which returns false without a new message.
    if (!failed() && value.is_array())
        return positional_record(value, name, fields);
    if (!expect_object(value, "struct " + std::string(name)))
        return false;
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, item] : value.items()) {
        // The first field with a matching name wins, so names within one record must differ.
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const RecordField& f) { return f.name == key; });
        if (field == fields.end()) {
            if (!rules.refuses_unknown)
                continue;
            fail("unknown field " + backquoted(key) + ", expected " + expected_list(fields));
            return false;
        }
        // Marked before the read, and missing fields are looked for only after the loop. An object
        // with a badly typed entry and an absent field therefore reports the bad entry.
        seen[static_cast<std::size_t>(field - fields.begin())] = true;
        field->read(item);
        if (failed())
            return false;
    }
    for (std::size_t i = 0; i < fields.size() && rules.requires_every_field; ++i) {
        if (!seen[i]) {
            fail("missing field " + backquoted(fields[i].name));
            return false;
        }
    }
    return true;
}

// The elements are read in order as the entries of an object are, so the first at fault names
// the error; the array's end is met either before the last field or after it.
bool RecordReader::positional_record(const Json& value, std::string_view name,
                                     std::span<const RecordField> fields) {
    const std::string length = "invalid length " + std::to_string(value.size()) + ", expected ";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // Reached only when the elements so far were read without error. With 3 elements for 5
        // fields, elements 0 to 2 are read, then i = 3 gives "invalid length 3, expected struct X
        // with 5 elements".
        if (i == value.size()) {
            fail(length + "struct " + std::string(name) + " with " + std::to_string(fields.size()) +
                 (fields.size() == 1 ? " element" : " elements"));
            return false;
        }
        fields[i].read(value[i]);
        if (failed())
            return false;
    }
    // The surplus is noticed after the known fields are read, so a bad element among them is
    // reported first.
    if (value.size() > fields.size()) {
        fail(length + "fewer elements in array");
        return false;
    }
    return true;
}

std::string RecordReader::string(const Json& value) {
    if (failed())
        return {};
    if (value.is_string())
        return value.get<std::string>();
    fail("invalid type: " + describe_json(value) + ", expected a string");
    return {};
}

float RecordReader::f32(const Json& value) {
    if (failed())
        return 0;
    // Integers are accepted too: 4 reads as 4.0f. The value passes through double and is rounded
    // to the nearest float.
    if (value.is_number())
        return static_cast<float>(value.get<double>());
    fail("invalid type: " + describe_json(value) + ", expected f32");
    return 0;
}

std::uint64_t RecordReader::u64(const Json& value) {
    if (failed())
        return 0;
    // The unsigned test must come first, because is_number_integer() is also true for unsigned
    // values. The parser stores 7 as unsigned and -7 as signed, so -7 reaches the next branch as
    // an invalid value, while 7.0 is an invalid type.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        fail("invalid value: integer `" + value.dump() + "`, expected u64");
        return 0;
    }
    fail("invalid type: " + describe_json(value) + ", expected u64");
    return 0;
}

std::uint32_t RecordReader::u32(const Json& value) {
    if (failed())
        return 0;
    // Compared at 64 bits before the cast below, which would otherwise wrap: 4294967296 is refused
    // here instead of becoming 0.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
        fail("invalid value: integer `" + value.dump() + "`, expected u32");
        return 0;
    }
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        fail("invalid value: integer `" + value.dump() + "`, expected u32");
        return 0;
    }
    if (!value.is_number_unsigned()) {
        fail("invalid type: " + describe_json(value) + ", expected u32");
        return 0;
    }
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
}

std::vector<float> RecordReader::f32_list(const Json& value) {
    std::vector<float> out;
    if (failed())
        return out;
    if (!value.is_array()) {
        fail("invalid type: " + describe_json(value) + ", expected a sequence");
        return out;
    }
    // The loop does not stop at a bad item. Later items are added as 0, so the list keeps its
    // length but means nothing once failed() is true.
    for (const auto& item : value)
        out.push_back(f32(item));
    return out;
}

std::vector<std::string> RecordReader::string_list(const Json& value) {
    std::vector<std::string> out;
    if (failed())
        return out;
    if (!value.is_array()) {
        fail("invalid type: " + describe_json(value) + ", expected a sequence");
        return out;
    }
    for (const auto& item : value)
        out.push_back(string(item));
    return out;
}

std::array<float, 2> RecordReader::f32_pair(const Json& value) {
    std::array<float, 2> out{};
    if (failed())
        return out;
    if (!value.is_array()) {
        fail("invalid type: " + describe_json(value) + ", expected a tuple of size 2");
        return out;
    }
    // The length is checked before any element is read, unlike in positional_record, so a pair of
    // the wrong size reports its length even if an element is also bad.
    if (value.size() != 2) {
        fail("invalid length " + std::to_string(value.size()) + ", expected " +
             (value.size() < 2 ? "a tuple of size 2" : "fewer elements in array"));
        return out;
    }
    out[0] = f32(value[0]);
    out[1] = f32(value[1]);
    return out;
}

}  // namespace orsolt::ui::design
