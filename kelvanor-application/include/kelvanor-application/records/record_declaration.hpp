#pragma once

// A record declared once, as data: its short type name, identity, whether it
// refuses unknown keys, and its fields in order (JSON key, value kind, presence,
// description, when the writer leaves it out). Its reader, writer and schema
// come from that one declaration:
//
//   struct ChannelName { std::string system; std::string name; static const
//   RecordSpec<ChannelName>& spec(); }; const RecordSpec<ChannelName>& ChannelName::spec() {
//       static const auto spec = declare_record<ChannelName>(
//           {.name = "ChannelName", .identity = "kelvanor_application::telemetry::ChannelName"},
//           {field<&ChannelName::system, kinds::Text>("system"),
//            field<&ChannelName::name, kinds::Text>("name")});
//       return spec;
//   }
//
// Defaults are the record's own member initialisers: a defaulted field that is
// absent keeps the value a value-initialised record holds.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kelvanor-application/records/record_text_cursor.hpp"
#include "kelvanor-application/records/value_kinds.hpp"

namespace kelvanor::application {

// Reads a value of kind K from the text at the cursor (see the end of this
// file); false on any fault, whose message the reader of parsed values gives.
template <typename K>
bool read_kind_text(TextCursor& cursor, typename K::Value& out, const ReadContext& context,
                    std::size_t level);

// Walks a value of kind K at the cursor, keeping there the spans of the values
// skipped under undeclared keys that nest past the depth limit (see the end of
// this file); false at a syntax fault.
template <typename K>
bool keep_deep_skipped_text(TextCursor& cursor, std::size_t level);

// When the writer leaves a field out.
enum class Omit : std::uint8_t { never, when_none, when_empty, when_default };

struct FieldOptions {
    bool defaulted = false;  // absent: the record's initial value
    Omit omit = Omit::never;
    std::string_view description = {};
    // Read and written, but left out of the published schema: a member that
    // only the program's own callers fill.
    bool in_schema = true;
    // Read as absent when missing, yet listed as required in the published
    // schema, so that callers always say it (null included).
    bool required_in_schema = false;
    // Published with the record's initial value as its "default" (null for an optional field)
    // while reading keeps the field's own presence: an optional field stays one that an array
    // gives by position.
    bool default_in_schema = false;
    // The converse: a defaulted field published without its "default", where the default
    // only serves the positional form.
    bool default_out_of_schema = false;
    // Read, and published with "writeOnly" true, but never written: a member the caller sends
    // that no written form carries on.
    bool write_only = false;
    // Bounds of a list member's length, published as "minItems" and "maxItems" (0: none);
    // reading does not enforce them.
    std::size_t min_items = 0;
    std::size_t max_items = 0;
};

template <typename R>
struct FieldSpec {
    FieldShape shape;
    Omit omit = Omit::never;
    std::string_view description;
    bool in_schema = true;
    bool required_in_schema = false;
    bool default_in_schema = false;
    bool default_out_of_schema = false;
    bool write_only = false;
    std::size_t min_items = 0;
    std::size_t max_items = 0;
    ReadResult (*read)(Json&, R&, const ReadContext&) = nullptr;
    // The same read from text, for the fast road of whole replies.
    bool (*read_text)(TextCursor&, R&, const ReadContext&, std::size_t level) = nullptr;
    // The walk of the field's value that finds the deep values a read skips.
    bool (*keep_deep_skipped)(TextCursor&, std::size_t level) = nullptr;
    Json (*write)(const R&) = nullptr;
    bool (*omitted)(const R&) = nullptr;
    SchemaType (*schema_type)() = nullptr;
};

struct RecordHead {
    std::string_view name = {};
    std::string_view identity = {};
    UnknownKeys unknown_keys = UnknownKeys::refuse;
    std::string_view variant_of = {};  // the enum's name, for a struct variant
    std::string_view description = {};
};

// The fields a read was given a value for. A null counts as no value, as it
// does for an optional field, so a record can tell a member it was given from
// one it holds by default.
class GivenFields {
  public:
    GivenFields(std::span<const std::string_view> keys, bool tracked)
        : keys_(keys), many_(tracked && keys.size() > 64 ? keys.size() : 0, false) {}
    void mark(std::size_t index) {
        if (many_.empty()) {
            few_ |= std::uint64_t{1} << (index & 63u);
        } else {
            many_[index] = true;
        }
    }
    bool has(std::string_view key) const {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == key) {
                return many_.empty() ? (few_ >> i & 1u) != 0 : static_cast<bool>(many_[i]);
            }
        }
        return false;
    }

  private:
    std::span<const std::string_view> keys_;
    std::uint64_t few_ = 0;
    std::vector<bool> many_;
};

template <typename R>
struct RecordSpec {
    RecordHead head;
    std::vector<FieldSpec<R>> fields;
    std::vector<FieldShape> shapes;
    std::vector<std::string_view> keys;
    // The record a read starts from, whose members absent keys keep; a
    // value-initialised one when not given (for types whose own initial
    // values are not the saved form's defaults).
    R (*initial)() = nullptr;
    // Run once after every field of a record read well: for a saved form that
    // older versions of the program wrote in another shape, whose members
    // depend on one another. Never fails.
    void (*after_read)(R& record, const GivenFields& given) = nullptr;

    R initial_value() const { return initial != nullptr ? initial() : R{}; }

    RecordShape shape() const {
        return {head.name, head.variant_of, head.unknown_keys, shapes, keys};
    }
};

namespace detail {

template <typename T>
struct MemberOf;
template <typename R, typename T>
struct MemberOf<T R::*> {
    using Record = R;
    using Type = T;
};

// The value-initialised record, built once (its initial value may draw a
// new identity) and out of line, where GCC cannot mistake the members of a
// temporary for uninitialised ones.
template <typename R>
[[gnu::noinline]] const R& initial_record() {
    static const R initial{};
    return initial;
}

template <typename V>
bool is_empty_value(const V& value) {
    if constexpr (requires { value.has_value(); }) {
        return !value.has_value();
    } else if constexpr (requires { value.empty(); }) {
        return value.empty();
    } else {
        return false;
    }
}

}  // namespace detail

template <auto Member, typename Kind>
FieldSpec<typename detail::MemberOf<decltype(Member)>::Record> field(std::string_view key,
                                                                     FieldOptions options = {}) {
    using R = typename detail::MemberOf<decltype(Member)>::Record;
    static_assert(
        std::is_same_v<typename detail::MemberOf<decltype(Member)>::Type, typename Kind::Value>,
        "a field's kind must hold the member's type");
    constexpr bool optional_kind = requires(typename Kind::Value v) {
        v.has_value();
    };
    FieldSpec<R> spec;
    spec.shape.key = key;
    spec.shape.presence = options.defaulted ? Presence::defaulted
                          : optional_kind   ? Presence::optional
                                            : Presence::required;
    spec.omit = options.omit;
    spec.description = options.description;
    spec.in_schema = options.in_schema;
    spec.required_in_schema = options.required_in_schema;
    spec.default_in_schema = options.default_in_schema;
    spec.default_out_of_schema = options.default_out_of_schema;
    spec.write_only = options.write_only;
    spec.min_items = options.min_items;
    spec.max_items = options.max_items;
    spec.read = [](Json& value, R& record, const ReadContext& context) {
        return Kind::read(value, record.*Member, context);
    };
    spec.read_text = [](TextCursor& cursor, R& record, const ReadContext& context,
                        std::size_t level) {
        return read_kind_text<Kind>(cursor, record.*Member, context, level);
    };
    spec.keep_deep_skipped = &keep_deep_skipped_text<Kind>;
    spec.write = [](const R& record) { return Kind::write(record.*Member); };
    switch (options.omit) {
        case Omit::never:
            break;
        case Omit::when_none:
        case Omit::when_empty:
            spec.omitted = [](const R& record) { return detail::is_empty_value(record.*Member); };
            break;
        case Omit::when_default:
            spec.omitted = [](const R& record) {
                return Kind::write(record.*Member) ==
                       Kind::write(detail::initial_record<R>().*Member);
            };
            break;
    }
    spec.schema_type = &Kind::schema_type;
    return spec;
}

template <typename R>
RecordSpec<R> declare_record(RecordHead head, std::vector<FieldSpec<R>> fields,
                             R (*initial)() = nullptr,
                             void (*after_read)(R&, const GivenFields&) = nullptr) {
    RecordSpec<R> spec{head, std::move(fields), {}, {}, initial, after_read};
    for (const auto& field : spec.fields) {
        spec.shapes.push_back(field.shape);
        spec.keys.push_back(field.shape.key);
    }
    return spec;
}

namespace detail {

template <typename R>
class RecordSink final : public FieldSink {
  public:
    RecordSink(const RecordSpec<R>& spec, R& record, const ReadContext& context)
        : spec_(spec),
          record_(record),
          context_(context),
          given_(spec.keys, spec.after_read != nullptr) {}
    ReadResult read_field(std::size_t index, Json& value) override {
        if (!value.is_null()) {
            given_.mark(index);
        }
        return spec_.fields[index].read(value, record_, context_);
    }
    const GivenFields& given() const { return given_; }

  private:
    const RecordSpec<R>& spec_;
    R& record_;
    const ReadContext& context_;
    GivenFields given_;
};

}  // namespace detail

// Reads the fields of a declared record into `record` (a value-initialised one).
template <typename R>
ReadResult read_declared(const FieldSource& source, const RecordSpec<R>& spec, R& record,
                         const ReadContext& context) {
    detail::RecordSink<R> sink(spec, record, context);
    auto read = read_record_fields(source, spec.shape(), context, sink);
    if (read && spec.after_read != nullptr) {
        spec.after_read(record, sink.given());
    }
    return read;
}

// Writes the fields after whatever `out` already holds (an enum's tag). The object is given
// room for exactly the fields written, so appending them never grows it, and as declared keys
// are distinct each is appended without looking for it first.
template <typename R>
void write_declared_fields(const RecordSpec<R>& spec, const R& record, Json& out) {
    const auto written = [&record](const auto& field) {
        return !field.write_only && (field.omitted == nullptr || !field.omitted(record));
    };
    auto& object = out.get_ref<Json::object_t&>();
    object.reserve(object.size() +
                   static_cast<std::size_t>(std::ranges::count_if(spec.fields, written)));
    for (const auto& field : spec.fields) {
        if (written(field)) {
            assert(!out.contains(std::string(field.shape.key)));
            object.emplace_back(std::string(field.shape.key), field.write(record));
        }
    }
}

// The record form of a schema; `refuse_unknown` says whether
// `additionalProperties` false follows `type` at once.
template <typename R>
Json declared_record_schema(const RecordSpec<R>& spec, SchemaGenerator& generator,
                            bool refuse_unknown) {
    Json schema = Json::object();
    schema["type"] = "object";
    if (refuse_unknown) {
        schema["additionalProperties"] = false;
    }
    const R defaults = spec.initial_value();
    for (const auto& field : spec.fields) {
        if (!field.in_schema) {
            continue;
        }
        Json property = generator.request_subschema(field.schema_type());
        if (!field.description.empty()) {
            if (property.is_boolean()) {
                property = Json::object();
            }
            property["description"] = std::string(field.description);
        }
        const bool defaulted = field.shape.presence == Presence::defaulted;
        if ((defaulted && !field.default_out_of_schema) || field.default_in_schema) {
            if (property.is_boolean()) {
                property = Json::object();
            }
            property["default"] = field.write(defaults);
        }
        if (field.write_only) {
            property["writeOnly"] = true;
        }
        if (field.min_items != 0) {
            property["minItems"] = field.min_items;
        }
        if (field.max_items != 0) {
            property["maxItems"] = field.max_items;
        }
        schema["properties"][std::string(field.shape.key)] = std::move(property);
        if (field.shape.presence == Presence::required || field.required_in_schema) {
            schema["required"].push_back(std::string(field.shape.key));
        }
    }
    if (!spec.head.description.empty()) {
        schema["description"] = std::string(spec.head.description);
    }
    return schema;
}

// ---- Reading from text ------------------------------------------------------
//
// A reply of thousands of records read as one parsed value costs most of its
// time in building and freeing that value. The fast road reads declared
// records from the text member by member (with the same matching as
// read_record_fields), lists element by element and optional values as their
// held kind; every other value is parsed on its own, read by its kind's reader
// and released at once. It only ever answers "read" or "not read": on "not
// read" the caller reads the whole text as a parsed value, whose reader gives
// the message, so the messages stay in one place.

namespace detail {

// Fields seen so far, as read_record_fields keeps them: one word for the
// usual few fields, so that reading a record allocates nothing for it.
class SeenTextFields {
  public:
    explicit SeenTextFields(std::size_t count) : many_(count > 64 ? count : 0, false) {}
    bool test_and_set(std::size_t index) {
        const bool was = test(index);
        if (many_.empty()) {
            few_ |= std::uint64_t{1} << index;
        } else {
            many_[index] = true;
        }
        return was;
    }
    bool test(std::size_t index) const {
        return many_.empty() ? (few_ >> index & 1u) != 0 : many_[index];
    }

  private:
    std::uint64_t few_ = 0;
    std::vector<bool> many_;
};

template <typename R>
bool read_keyed_text(TextCursor& cursor, const RecordSpec<R>& spec, R& record,
                     const ReadContext& context, std::size_t level, GivenFields& given) {
    SeenTextFields seen(spec.fields.size());
    if (!cursor.consume('}')) {
        while (true) {
            auto key = cursor.key();
            if (!key || !cursor.consume(':')) {
                return false;
            }
            std::size_t index = 0;
            while (index < spec.keys.size() && spec.keys[index] != *key) {
                ++index;
            }
            if (index == spec.keys.size()) {
                if (spec.head.unknown_keys == UnknownKeys::refuse || !cursor.skip_value()) {
                    return false;
                }
            } else {
                if (seen.test_and_set(index)) {
                    return false;
                }
                if (spec.after_read != nullptr && cursor.peek() != 'n') {
                    given.mark(index);
                }
                if (!spec.fields[index].read_text(cursor, record, context, level + 1)) {
                    return false;
                }
            }
            if (cursor.consume(',')) {
                continue;
            }
            if (cursor.consume('}')) {
                break;
            }
            return false;
        }
    }
    for (std::size_t i = 0; i < spec.fields.size(); ++i) {
        if (!seen.test(i) && spec.fields[i].shape.presence == Presence::required) {
            return false;
        }
    }
    return true;
}

template <typename R>
bool read_positional_text(TextCursor& cursor, const RecordSpec<R>& spec, R& record,
                          const ReadContext& context, std::size_t level, GivenFields& held) {
    std::size_t given = 0;
    if (!cursor.consume(']')) {
        while (true) {
            if (given == spec.fields.size()) {
                // Elements left after the last key: from text, the JSON facility's words
                // (a comma before the bracket alone is the whole text's syntax fault).
                cursor.peek();
                return cursor.fail("trailing characters", cursor.position());
            }
            if (spec.after_read != nullptr && cursor.peek() != 'n') {
                held.mark(given);
            }
            if (!spec.fields[given].read_text(cursor, record, context, level + 1)) {
                return false;
            }
            ++given;
            if (cursor.consume(',')) {
                continue;
            }
            if (cursor.consume(']')) {
                break;
            }
            return false;
        }
    }
    for (std::size_t i = given; i < spec.fields.size(); ++i) {
        if (spec.fields[i].shape.presence != Presence::defaulted) {
            return false;
        }
    }
    return true;
}

template <typename K>
struct ListElement {
    using Kind = void;
};
template <typename K>
struct ListElement<kinds::List<K>> {
    using Kind = K;
};
template <typename K>
struct OptionalHeld {
    using Kind = void;
};
template <typename K>
struct OptionalHeld<kinds::Optional<K>> {
    using Kind = K;
};

template <typename K>
struct SharedHeld {
    using Kind = void;
};
template <typename K>
struct SharedHeld<kinds::Shared<K>> {
    using Kind = K;
};
template <typename K>
struct MapElement {
    using Kind = void;
};
template <typename K>
struct MapElement<kinds::Map<K>> {
    using Kind = K;
};

// A list element by element, each read by its kind's road from text.
template <typename K>
bool read_list_text(TextCursor& cursor, std::vector<typename K::Value>& out,
                    const ReadContext& context, std::size_t level) {
    if (!cursor.consume('[')) {
        return false;
    }
    out.clear();
    if (cursor.consume(']')) {
        return true;
    }
    while (true) {
        out.emplace_back();
        bool read = false;
        if constexpr (requires { K::read_fresh_text(cursor, out.back(), context, level); }) {
            read = K::read_fresh_text(cursor, out.back(), context, level + 1);
        } else {
            read = read_kind_text<K>(cursor, out.back(), context, level + 1);
        }
        if (!read) {
            return false;
        }
        if (cursor.consume(',')) {
            continue;
        }
        return cursor.consume(']');
    }
}

// A map member by member, each value read by its kind's road from text; a
// repeated key keeps its last value.
template <typename K>
bool read_map_text(TextCursor& cursor, typename kinds::Map<K>::Value& out,
                   const ReadContext& context, std::size_t level) {
    constexpr std::size_t max_nesting = 128;
    if (level > max_nesting || !cursor.consume('{')) {
        return false;
    }
    out.clear();
    if (cursor.consume('}')) {
        return true;
    }
    do {
        const auto key = cursor.key();
        if (!key || !cursor.consume(':')) {
            return false;
        }
        // The key's text lasts only until the value's own keys are read.
        std::string name(*key);
        typename K::Value element{};
        if (!read_kind_text<K>(cursor, element, context, level + 1)) {
            return false;
        }
        out.insert_or_assign(std::move(name), std::move(element));
    } while (cursor.consume(','));
    return cursor.consume('}');
}

}  // namespace detail

// Reads the fields of a declared record at the cursor (its object or array
// form); `level` is its nesting in the whole text, the outermost being 1.
template <typename R>
bool read_declared_text(TextCursor& cursor, const RecordSpec<R>& spec, R& record,
                        const ReadContext& context, std::size_t level) {
    constexpr std::size_t max_nesting = 128;
    if (level > max_nesting) {
        return false;
    }
    GivenFields given(spec.keys, spec.after_read != nullptr);
    bool read = false;
    if (cursor.consume('{')) {
        read = detail::read_keyed_text(cursor, spec, record, context, level, given);
    } else if (cursor.consume('[')) {
        read = detail::read_positional_text(cursor, spec, record, context, level, given);
    }
    if (read && spec.after_read != nullptr) {
        spec.after_read(record, given);
    }
    return read;
}

namespace detail {

// A value parsed on its own and read by its kind's reader of parsed values.
template <typename K>
bool read_parsed_kind_text(TextCursor& cursor, typename K::Value& out, const ReadContext& context,
                           std::size_t level) {
    cursor.peek();
    const std::size_t start = cursor.position();
    auto value = cursor.value(level);
    if constexpr (requires { K::named_by_string_or_map; }) {
        // An enum is a name or a one-member object; from text, anything else is not
        // the value the JSON facility expects (held-back content has its own words).
        const bool named =
            value && (value->is_string() || (value->is_object() && value->size() == 1));
        if (value && !named && !context.buffered) {
            return cursor.fail("expected value", start);
        }
    }
    return value && K::read(*value, out, context).has_value();
}

}  // namespace detail

template <typename K>
bool read_kind_text(TextCursor& cursor, typename K::Value& out, const ReadContext& context,
                    std::size_t level) {
    using Element = typename detail::ListElement<K>::Kind;
    using Held = typename detail::OptionalHeld<K>::Kind;
    using Shared = typename detail::SharedHeld<K>::Kind;
    using MapElement = typename detail::MapElement<K>::Kind;
    if constexpr (!std::is_void_v<Element>) {
        return detail::read_list_text<Element>(cursor, out, context, level);
    } else if constexpr (!std::is_void_v<Held>) {
        if (cursor.peek() == 'n') {
            auto value = cursor.value(level);
            out.reset();
            return value && value->is_null();
        }
        out.emplace();
        return read_kind_text<Held>(cursor, *out, context, level);
    } else if constexpr (!std::is_void_v<Shared>) {
        auto fresh = std::make_shared<typename Shared::Value>();
        if (!read_kind_text<Shared>(cursor, *fresh, context, level)) {
            return false;
        }
        out = std::move(fresh);
        return true;
    } else if constexpr (!std::is_void_v<MapElement>) {
        return detail::read_map_text<MapElement>(cursor, out, context, level);
    } else if constexpr (std::is_same_v<K, kinds::Text>) {
        if (const auto plain = cursor.plain_string()) {
            out.assign(*plain);
            return true;
        }
        // The parsed text is this reader's own, so its string is moved, not copied.
        auto value = cursor.value(level);
        if (!value || !value->is_string()) {
            return false;
        }
        out = std::move(value->template get_ref<std::string&>());
        return true;
    } else if constexpr (std::is_same_v<K, kinds::UuidText>) {
        if (const auto plain = cursor.plain_string()) {
            return kinds::read_uuid_spelling(*plain, out);
        }
        auto value = cursor.value(level);
        return value && K::read(*value, out, context).has_value();
    } else if constexpr (requires { K::read_text(cursor, out, context, level); }) {
        return K::read_text(cursor, out, context, level);
    } else {
        return detail::read_parsed_kind_text<K>(cursor, out, context, level);
    }
}

// ---- Values skipped in text that nests too deeply -------------------------
//
// The depth limit holds for what a record reads, not for the values it skips
// under keys it does not declare. The reader of a whole parsed text cannot
// tell the two apart, so a text it refuses as too deep is walked here first,
// record by record, for the skipped values that nest past the limit.

namespace detail {

inline bool step_over(TextCursor& cursor) {
    return cursor.skip_value().has_value();
}

// An undeclared key's value at `level`, kept when it nests past the limit.
inline bool step_over_skipped(TextCursor& cursor, std::size_t level) {
    constexpr std::size_t max_nesting = 128;
    cursor.peek();
    const std::size_t from = cursor.position();
    const auto depth = cursor.skip_value();
    if (!depth) {
        return false;
    }
    if (*depth > 0 && level + *depth - 1 > max_nesting) {
        cursor.keep_skipped(from);
    }
    return true;
}

template <typename R>
bool keep_deep_skipped_keyed(TextCursor& cursor, const RecordSpec<R>& spec, std::size_t level) {
    if (cursor.consume('}')) {
        return true;
    }
    do {
        const auto key = cursor.key();
        if (!key || !cursor.consume(':')) {
            return false;
        }
        std::size_t index = 0;
        while (index < spec.keys.size() && spec.keys[index] != *key) {
            ++index;
        }
        // A record that refuses unknown keys skips nothing: their values count.
        const bool walked =
            index < spec.keys.size() ? spec.fields[index].keep_deep_skipped(cursor, level + 1)
            : spec.head.unknown_keys == UnknownKeys::refuse ? step_over(cursor)
                                                            : step_over_skipped(cursor, level + 1);
        if (!walked) {
            return false;
        }
    } while (cursor.consume(','));
    return cursor.consume('}');
}

template <typename R>
bool keep_deep_skipped_positional(TextCursor& cursor, const RecordSpec<R>& spec,
                                  std::size_t level) {
    if (cursor.consume(']')) {
        return true;
    }
    std::size_t position = 0;
    do {
        const bool walked = position < spec.fields.size()
                                ? spec.fields[position].keep_deep_skipped(cursor, level + 1)
                                : step_over(cursor);
        if (!walked) {
            return false;
        }
        ++position;
    } while (cursor.consume(','));
    return cursor.consume(']');
}

}  // namespace detail

template <typename R>
bool keep_deep_skipped_declared(TextCursor& cursor, const RecordSpec<R>& spec, std::size_t level) {
    if (cursor.consume('{')) {
        return detail::keep_deep_skipped_keyed(cursor, spec, level);
    }
    if (cursor.consume('[')) {
        return detail::keep_deep_skipped_positional(cursor, spec, level);
    }
    return detail::step_over(cursor);
}

template <typename K>
bool keep_deep_skipped_text(TextCursor& cursor, std::size_t level) {
    using Element = typename detail::ListElement<K>::Kind;
    using Held = typename detail::OptionalHeld<K>::Kind;
    using Shared = typename detail::SharedHeld<K>::Kind;
    using MapElement = typename detail::MapElement<K>::Kind;
    if constexpr (!std::is_void_v<Shared>) {
        return keep_deep_skipped_text<Shared>(cursor, level);
    } else if constexpr (!std::is_void_v<MapElement>) {
        if (!cursor.consume('{')) {
            return detail::step_over(cursor);
        }
        if (cursor.consume('}')) {
            return true;
        }
        do {
            if (!cursor.key() || !cursor.consume(':') ||
                !keep_deep_skipped_text<MapElement>(cursor, level + 1)) {
                return false;
            }
        } while (cursor.consume(','));
        return cursor.consume('}');
    } else if constexpr (!std::is_void_v<Element>) {
        if (!cursor.consume('[')) {
            return detail::step_over(cursor);
        }
        if (cursor.consume(']')) {
            return true;
        }
        do {
            if (!keep_deep_skipped_text<Element>(cursor, level + 1)) {
                return false;
            }
        } while (cursor.consume(','));
        return cursor.consume(']');
    } else if constexpr (!std::is_void_v<Held>) {
        return cursor.peek() == 'n' ? detail::step_over(cursor)
                                    : keep_deep_skipped_text<Held>(cursor, level);
    } else if constexpr (requires { K::keep_deep_skipped_text(cursor, level); }) {
        return K::keep_deep_skipped_text(cursor, level);
    } else {
        // A value read whole by its kind: all of it counts.
        return detail::step_over(cursor);
    }
}

// The kind of a record declared by `Spec()`, for types that cannot carry
// their own declaration (those of the telemetry library).
template <typename R, const RecordSpec<R>& (*Spec)()>
struct RecordOf {
    using Value = R;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        const auto& spec = Spec();
        out = spec.initial_value();
        return read_declared(FieldSource{value}, spec, out, context);
    }
    // The fast road from text; false where `read` of the parsed text would fail.
    static bool read_text(TextCursor& cursor, Value& out, const ReadContext& context,
                          std::size_t level) {
        const auto& spec = Spec();
        out = spec.initial_value();
        return read_declared_text(cursor, spec, out, context, level);
    }
    // The same into a value-initialised record, which need not be made again
    // where it is the initial one (a list's new element): making it may draw
    // a new identity.
    static bool read_fresh_text(TextCursor& cursor, Value& out, const ReadContext& context,
                                std::size_t level) {
        const auto& spec = Spec();
        if (spec.initial != nullptr) {
            out = spec.initial_value();
        }
        return read_declared_text(cursor, spec, out, context, level);
    }
    static bool keep_deep_skipped_text(TextCursor& cursor, std::size_t level) {
        return keep_deep_skipped_declared(cursor, Spec(), level);
    }
    static Json write(const Value& value) {
        Json out = Json::object();
        write_declared_fields(Spec(), value, out);
        return out;
    }
    static SchemaType schema_type() {
        const auto& head = Spec().head;
        return {std::string(head.name), std::string(head.identity), false,
                [](SchemaGenerator& generator) {
                    const auto& spec = Spec();
                    return declared_record_schema(spec, generator,
                                                  spec.head.unknown_keys == UnknownKeys::refuse);
                }};
    }
};

namespace detail {
template <typename R>
const RecordSpec<R>& own_spec() {
    return R::spec();
}
}  // namespace detail

// The kind of a declared record: `R::spec()` gives its declaration.
template <typename R>
struct Record : RecordOf<R, &detail::own_spec<R>> {};

}  // namespace kelvanor::application
