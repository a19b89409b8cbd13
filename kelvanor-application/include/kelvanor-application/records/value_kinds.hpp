#pragma once

// The value kinds of record fields. Each kind is a struct of static functions
// saying how a value of its C++ type is read from JSON (with the readers'
// messages), written back, and described as a JSON Schema:
//   using Value;                                           the C++ type
//   static ReadResult read(Json&, Value&, const ReadContext&);
//   static Json write(const Value&);
//   static SchemaType schema_type();
// A read consumes the value it is given: texts, free values and the elements
// of lists and maps are moved out of it into the record, so that decoding a
// large value copies none of it. After a read, failed or not, the value may
// hold less than it did. A kind that only looks at the value (a number, a
// name) takes it as `const Json&`.
// Records and enums are kinds too (record_declaration.hpp, enum_declarations.hpp).

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/schema_generator.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/uuid.hpp"

namespace kelvanor::application::kinds {

// Readers of the scalar forms, shared by the kinds below.
ReadResult read_unsigned(const Json& value, std::uint64_t max, std::string_view expected,
                         std::uint64_t& out);
ReadResult read_signed(const Json& value, std::int64_t min, std::int64_t max,
                       std::string_view expected, std::int64_t& out);
ReadResult read_double(const Json& value, std::string_view expected, double& out);
ReadResult read_bool(const Json& value, bool& out);
// Moves the string out of `value`.
ReadResult read_text(Json& value, std::string& out);
ReadResult read_uuid_text(const Json& value, Uuid& out);
// Whether a string's text is one of the accepted UUID spellings, read into `out`.
bool read_uuid_spelling(std::string_view text, Uuid& out);
// A schema object with `type` and, when given, `format` and `minimum` 0.
Json scalar_schema(std::string_view type, std::string_view format = {}, bool non_negative = false);

template <typename T, std::uint64_t Max, const char* Expected, const char* Name>
struct UnsignedKind {
    using Value = T;
    static ReadResult read(const Json& value, Value& out, const ReadContext&) {
        std::uint64_t wide = 0;
        auto read = read_unsigned(value, Max, Expected, wide);
        out = static_cast<T>(wide);
        return read;
    }
    static Json write(const Value& value) { return Json(static_cast<std::uint64_t>(value)); }
    static SchemaType schema_type() {
        return {Name, Name, true,
                [](SchemaGenerator&) { return scalar_schema("integer", Name, true); }};
    }
};

inline constexpr char u8_text[] = "u8";
inline constexpr char u16_text[] = "u16";
inline constexpr char u32_text[] = "u32";
inline constexpr char u64_text[] = "u64";
inline constexpr char usize_text[] = "usize";
inline constexpr char uint32_name[] = "uint32";
inline constexpr char uint64_name[] = "uint64";
inline constexpr char uint_name[] = "uint";
inline constexpr char uint8_name[] = "uint8";
inline constexpr char uint16_name[] = "uint16";

using U8 = UnsignedKind<std::uint8_t, 0xff, u8_text, uint8_name>;
using U16 = UnsignedKind<std::uint16_t, 0xffff, u16_text, uint16_name>;
using U32 = UnsignedKind<std::uint32_t, 0xffffffffu, u32_text, uint32_name>;
using U64 = UnsignedKind<std::uint64_t, ~std::uint64_t{0}, u64_text, uint64_name>;
// The size-or-count integer: unsigned 64 bits, named `usize` in messages.
using Usize = UnsignedKind<std::uint64_t, ~std::uint64_t{0}, usize_text, uint_name>;

// A signed integer, written in the negative form only below 0 and in the unsigned form
// otherwise, as a parsed document holds it.
struct I64 {
    using Value = std::int64_t;
    static ReadResult read(const Json& value, Value& out, const ReadContext&);
    static Json write(const Value& value) {
        return value < 0 ? Json(value) : Json(static_cast<std::uint64_t>(value));
    }
    static SchemaType schema_type();
};

// A 32-bit float, written as its exact value widened to 64 bits: the form of the records held
// as value trees (saved pages and their widgets, published pages and layouts, staged changes).
struct F32 {
    using Value = float;
    static ReadResult read(const Json& value, Value& out, const ReadContext&);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

// A 32-bit float read as F32, written as the shortest decimal text that reads back as the same
// float: the form of the records written straight as text (settings and window state, operation
// arguments and their edits).
struct ShortestF32 {
    using Value = float;
    static ReadResult read(const Json& value, Value& out, const ReadContext& context) {
        return F32::read(value, out, context);
    }
    static Json write(const Value& value);
    static SchemaType schema_type() { return F32::schema_type(); }
};

struct F64 {
    using Value = double;
    static ReadResult read(const Json& value, Value& out, const ReadContext&);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

struct Bool {
    using Value = bool;
    static ReadResult read(const Json& value, Value& out, const ReadContext&) {
        return read_bool(value, out);
    }
    static Json write(const Value& value) { return Json(value); }
    static SchemaType schema_type();
};

struct Text {
    using Value = std::string;
    static ReadResult read(Json& value, Value& out, const ReadContext&) {
        return read_text(value, out);
    }
    static Json write(const Value& value) { return Json(value); }
    static SchemaType schema_type();
};

// A write that cannot give a value its JSON form (a path whose text is not UTF-8) notes its
// fault in the scope the caller of a fallible write opens (try_write_value), which then drops
// the whole value, so nothing partly written leaves the writer. Scopes nest; a fault goes to
// the innermost, which keeps the first. Without an open scope nothing is noted.
class WriteFaultScope {
  public:
    WriteFaultScope();
    ~WriteFaultScope();
    WriteFaultScope(const WriteFaultScope&) = delete;
    WriteFaultScope& operator=(const WriteFaultScope&) = delete;
    const std::optional<std::string>& fault() const { return fault_; }
    static void note(std::string_view message);

  private:
    WriteFaultScope* outer_;
    std::optional<std::string> fault_;
};

// Why a path whose text is not valid UTF-8 cannot be written as JSON text.
inline constexpr const char* invalid_utf8_path_message = "path contains invalid UTF-8 characters";

// A file path, held as its text. Writing one whose text is not valid UTF-8 fails with
// `invalid_utf8_path_message`.
struct PathText {
    using Value = std::string;
    static ReadResult read(Json& value, Value& out, const ReadContext&);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

struct UuidText {
    using Value = Uuid;
    static ReadResult read(const Json& value, Value& out, const ReadContext&) {
        return read_uuid_text(value, out);
    }
    static Json write(const Value& value) { return Json(value.to_string()); }
    static SchemaType schema_type();
};

// Any JSON value, held unchanged.
struct AnyValue {
    using Value = Json;
    static ReadResult read(Json& value, Value& out, const ReadContext&) {
        out = std::move(value);
        return {};
    }
    static Json write(const Value& value) { return value; }
    static SchemaType schema_type();
};

// The payload of a variant without data: nothing.
struct Unit {
    static SchemaType schema_type();
};

template <typename K>
struct Optional {
    using Value = std::optional<typename K::Value>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        if (value.is_null()) {
            out.reset();
            return {};
        }
        out.emplace();
        return K::read(value, *out, context);
    }
    static Json write(const Value& value) { return value ? K::write(*value) : Json(nullptr); }
    static SchemaType schema_type() {
        const SchemaType inner = K::schema_type();
        return {"Nullable_" + inner.schema_name, "Option<" + inner.identity + ">", true,
                [](SchemaGenerator& generator) {
                    return make_nullable(generator.request_subschema(K::schema_type()));
                }};
    }
};

// A value of kind K where null stands for its empty value (a map or list that
// a saved record may give as null rather than leave out).
template <typename K>
struct NullIsEmpty {
    using Value = typename K::Value;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        if (value.is_null()) {
            out = Value{};
            return {};
        }
        return K::read(value, out, context);
    }
    static Json write(const Value& value) { return K::write(value); }
    static SchemaType schema_type() {
        const SchemaType inner = K::schema_type();
        return {"Nullable_" + inner.schema_name, "Option<" + inner.identity + ">", true,
                [](SchemaGenerator& generator) {
                    return make_nullable(generator.request_subschema(K::schema_type()));
                }};
    }
};

// A value of kind K held through a shared, immutable handle (copies of the
// holder share it); every read makes a new one. A missing handle is written
// as K's initial value.
template <typename K>
struct Shared {
    using Value = std::shared_ptr<const typename K::Value>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        auto fresh = std::make_shared<typename K::Value>();
        if (auto read = K::read(value, *fresh, context); !read) {
            return read;
        }
        out = std::move(fresh);
        return {};
    }
    static Json write(const Value& value) {
        return value != nullptr ? K::write(*value) : K::write(typename K::Value{});
    }
    static SchemaType schema_type() { return K::schema_type(); }
};

template <typename K>
struct List {
    using Value = std::vector<typename K::Value>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        if (!value.is_array()) {
            return std::unexpected(invalid_type_text(value, "a sequence"));
        }
        // A claimed count reserves at most 1 MiB before any element has read.
        constexpr std::size_t reserve_bytes = std::size_t{1} << 20U;
        out.clear();
        out.reserve(std::min(value.size(), reserve_bytes / sizeof(typename K::Value)));
        for (std::size_t i = 0; i < value.size(); ++i) {
            typename K::Value element{};
            if (auto read = K::read(value[i], element, context); !read) {
                out.clear();
                return read;
            }
            out.push_back(std::move(element));
        }
        return {};
    }
    static Json write(const Value& value) {
        Json list = Json::array();
        for (const auto& element : value) {
            list.push_back(K::write(element));
        }
        return list;
    }
    static SchemaType schema_type() {
        const SchemaType inner = K::schema_type();
        return {"Array_of_" + inner.schema_name, "[" + inner.identity + "]", true,
                [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["items"] = generator.request_subschema(K::schema_type());
                    return schema;
                }};
    }
};

template <typename K, std::size_t N>
struct FixedArray {
    using Value = std::array<typename K::Value, N>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        const std::string expected = "an array of length " + std::to_string(N);
        if (!value.is_array()) {
            return std::unexpected(invalid_type_text(value, expected));
        }
        if (value.size() > N) {
            return std::unexpected(long_array_text(value.size(), N, context));
        }
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (auto read = K::read(value[i], out[i], context); !read) {
                return read;
            }
        }
        if (value.size() < N) {
            return std::unexpected("invalid length " + std::to_string(value.size()) +
                                   ", expected " + expected);
        }
        return {};
    }
    static Json write(const Value& value) {
        Json list = Json::array();
        for (const auto& element : value) {
            list.push_back(K::write(element));
        }
        return list;
    }
    static SchemaType schema_type() {
        const SchemaType inner = K::schema_type();
        const std::string n = std::to_string(N);
        return {"Array_size_" + n + "_of_" + inner.schema_name,
                "[" + n + "; " + inner.identity + "]", true, [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["items"] = generator.request_subschema(K::schema_type());
                    schema["minItems"] = N;
                    schema["maxItems"] = N;
                    return schema;
                }};
    }
};

template <typename K1, typename K2>
struct Pair {
    using Value = std::pair<typename K1::Value, typename K2::Value>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        if (!value.is_array()) {
            return std::unexpected(invalid_type_text(value, "a tuple of size 2"));
        }
        if (value.size() > 2) {
            return std::unexpected(long_array_text(value.size(), 2, context));
        }
        if (value.size() < 1) {
            return std::unexpected("invalid length 0, expected a tuple of size 2");
        }
        if (auto read = K1::read(value[0], out.first, context); !read) {
            return read;
        }
        if (value.size() < 2) {
            return std::unexpected("invalid length 1, expected a tuple of size 2");
        }
        return K2::read(value[1], out.second, context);
    }
    static Json write(const Value& value) {
        return Json::array({K1::write(value.first), K2::write(value.second)});
    }
    static SchemaType schema_type() {
        const SchemaType a = K1::schema_type();
        const SchemaType b = K2::schema_type();
        return {"Tuple_of_" + a.schema_name + "_and_" + b.schema_name,
                "(" + a.identity + "," + b.identity + ")", true, [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "array";
                    schema["prefixItems"] =
                        Json::array({generator.request_subschema(K1::schema_type()),
                                     generator.request_subschema(K2::schema_type())});
                    schema["minItems"] = 2;
                    schema["maxItems"] = 2;
                    return schema;
                }};
    }
};

// A map from text keys; held, and written, in ascending byte order of the key.
template <typename K>
struct Map {
    using Value = std::map<std::string, typename K::Value, std::less<>>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        if (!value.is_object()) {
            return std::unexpected(invalid_type_text(value, "a map"));
        }
        out.clear();
        for (auto& [key, member] : value.get_ref<Json::object_t&>()) {
            typename K::Value element{};
            if (auto read = K::read(member, element, context); !read) {
                return read;
            }
            out.insert_or_assign(key, std::move(element));
        }
        return {};
    }
    static Json write(const Value& value) {
        Json map = Json::object();
        for (const auto& [key, element] : value) {
            map[key] = K::write(element);
        }
        return map;
    }
    static SchemaType schema_type() {
        const SchemaType inner = K::schema_type();
        return {"Map_of_" + inner.schema_name, "Map<" + inner.identity + ">", true,
                [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "object";
                    schema["additionalProperties"] = generator.request_subschema(K::schema_type());
                    return schema;
                }};
    }
};

// A map whose keys are the names of a unit enum, read by KeyKind (an unknown
// name is refused as that enum refuses it); written in the enum's order.
template <typename KeyKind, typename K>
struct EnumKeyMap {
    using Value = std::map<typename KeyKind::Value, typename K::Value>;
    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        if (!value.is_object()) {
            return std::unexpected(invalid_type_text(value, "a map"));
        }
        out.clear();
        for (auto& [name, member] : value.get_ref<Json::object_t&>()) {
            typename KeyKind::Value key{};
            Json key_name(name);
            if (auto read = KeyKind::read(key_name, key, context); !read) {
                return read;
            }
            typename K::Value element{};
            if (auto read = K::read(member, element, context); !read) {
                return read;
            }
            out.insert_or_assign(key, std::move(element));
        }
        return {};
    }
    static Json write(const Value& value) {
        Json map = Json::object();
        for (const auto& [key, element] : value) {
            map[KeyKind::write(key).template get<std::string>()] = K::write(element);
        }
        return map;
    }
    static SchemaType schema_type() {
        const SchemaType key = KeyKind::schema_type();
        const SchemaType inner = K::schema_type();
        return {"Map_from_" + key.schema_name + "_to_" + inner.schema_name,
                "Map<" + key.identity + "," + inner.identity + ">", true,
                [](SchemaGenerator& generator) {
                    Json schema = Json::object();
                    schema["type"] = "object";
                    schema["propertyNames"] = generator.request_subschema(KeyKind::schema_type());
                    schema["additionalProperties"] = generator.request_subschema(K::schema_type());
                    return schema;
                }};
    }
};

}  // namespace kelvanor::application::kinds
