#pragma once

// Enums in the external form, declared as data: a variant without data is its
// name as a string (or a one-member object of its name and null); a variant
// with data is a one-member object whose key is the variant's name and whose
// value is the data, as in {"Base":"Speed"} or {"Smoothed":{"parameter":0,...}}.
//
// The values live in a std::variant `A` of the variants' data, one alternative
// per variant in declaration order (NoData for a variant without data). A
// declaration `D` ties that variant to the type the program holds:
//   using Value;                                   the type held
//   using Alternatives = std::variant<...>;        A
//   static const ExternalEnumSpec<A>& spec();
//   static Value from_alternatives(A&&);
//   static A / const A& alternatives(const Value&);

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application {

enum class VariantForm : std::uint8_t { unit, newtype, record };

template <typename A>
struct ExternalVariantSpec {
    std::string_view name;
    VariantForm form = VariantForm::unit;
    std::string_view description;
    // Reads the variant's data, consuming it (for a unit variant: only takes the variant).
    ReadResult (*read)(Json& content, std::optional<A>& out, const ReadContext& context) = nullptr;
    Json (*write)(const A& value) = nullptr;               // the data; not for a unit variant
    Json (*schema)(SchemaGenerator& generator) = nullptr;  // the data's; not for a unit variant
    // Reads the variant's data from the text at the cursor; only for a newtype variant, the
    // others' data is read as a parsed value.
    bool (*read_text)(TextCursor& cursor, std::optional<A>& out, const ReadContext& context,
                      std::size_t level) = nullptr;
};

template <typename A>
struct ExternalEnumSpec {
    std::string_view name = {};
    std::string_view identity = {};
    std::vector<ExternalVariantSpec<A>> variants = {};
    std::string_view description = {};
    std::vector<std::string_view> names = {};  // filled by declare_external_enum
};

template <typename A>
ExternalEnumSpec<A> declare_external_enum(ExternalEnumSpec<A> spec) {
    for (const auto& variant : spec.variants) {
        spec.names.push_back(variant.name);
    }
    return spec;
}

template <typename A, std::size_t Index>
ExternalVariantSpec<A> external_unit(std::string_view name, std::string_view description = {}) {
    ExternalVariantSpec<A> spec{
        .name = name, .form = VariantForm::unit, .description = description};
    spec.read = [](Json&, std::optional<A>& out, const ReadContext&) {
        out.emplace(std::in_place_index<Index>);
        return ReadResult();
    };
    return spec;
}

// A variant holding one value of kind K.
template <typename A, std::size_t Index, typename K>
ExternalVariantSpec<A> external_newtype(std::string_view name, std::string_view description = {}) {
    ExternalVariantSpec<A> spec{
        .name = name, .form = VariantForm::newtype, .description = description};
    spec.read = [](Json& content, std::optional<A>& out, const ReadContext& context) {
        typename K::Value value{};
        if (auto read = K::read(content, value, context); !read) {
            return read;
        }
        out.emplace(std::in_place_index<Index>, std::move(value));
        return ReadResult();
    };
    spec.write = [](const A& value) { return K::write(std::get<Index>(value)); };
    spec.schema = [](SchemaGenerator& generator) {
        return generator.request_subschema(K::schema_type());
    };
    spec.read_text = [](TextCursor& cursor, std::optional<A>& out, const ReadContext& context,
                        std::size_t level) {
        typename K::Value value{};
        if (!read_kind_text<K>(cursor, value, context, level)) {
            return false;
        }
        out.emplace(std::in_place_index<Index>, std::move(value));
        return true;
    };
    return spec;
}

namespace detail {
ReadResult record_variant_content(const Json& content, const ReadContext& context);
}  // namespace detail

// A variant holding the fields of a declared record (whose head names the enum
// in `variant_of`); its data is read from the object form only, but for
// buffered content, which also takes the positional form.
template <typename A, std::size_t Index>
ExternalVariantSpec<A> external_record(std::string_view name, std::string_view description = {}) {
    using Alt = std::variant_alternative_t<Index, A>;
    ExternalVariantSpec<A> spec{
        .name = name, .form = VariantForm::record, .description = description};
    spec.read = [](Json& content, std::optional<A>& out, const ReadContext& context) {
        if (auto shape = detail::record_variant_content(content, context); !shape) {
            return shape;
        }
        Alt value{};
        if (auto read = read_declared(FieldSource{content}, Alt::spec(), value, context); !read) {
            return read;
        }
        out.emplace(std::in_place_index<Index>, std::move(value));
        return ReadResult();
    };
    spec.write = [](const A& value) {
        Json out = Json::object();
        write_declared_fields(Alt::spec(), std::get<Index>(value), out);
        return out;
    };
    spec.schema = [](SchemaGenerator& generator) {
        const auto& record = Alt::spec();
        return declared_record_schema(record, generator,
                                      record.head.unknown_keys == UnknownKeys::refuse);
    };
    return spec;
}

// A variant holding a declared record that, like any other record, is also read from its
// positional form (an array of its fields in order); any other value is refused naming the
// variant's record ("expected struct variant E::V").
template <typename A, std::size_t Index>
ExternalVariantSpec<A> external_positional_record(std::string_view name,
                                                  std::string_view description = {}) {
    using Alt = std::variant_alternative_t<Index, A>;
    ExternalVariantSpec<A> spec = external_record<A, Index>(name, description);
    spec.read = [](Json& content, std::optional<A>& out, const ReadContext& context) {
        if (!content.is_object() && !content.is_array()) {
            return ReadResult(std::unexpected(
                invalid_type_text(content, record_expected_text(Alt::spec().shape()))));
        }
        Alt value{};
        if (auto read = read_declared(FieldSource{content}, Alt::spec(), value, context); !read) {
            return read;
        }
        out.emplace(std::in_place_index<Index>, std::move(value));
        return ReadResult();
    };
    return spec;
}

// The variant a value names and its data: nullptr for the bare name. Refuses
// other JSON kinds, objects without exactly one member and unknown names.
struct ExternalVariant {
    std::size_t index = 0;
    Json* content = nullptr;  // inside the value read
};
std::expected<ExternalVariant, std::string> read_external_variant(
    Json& value, std::span<const std::string_view> names);
// Whether an object of exactly one member starts at the cursor, which is left where it was.
bool one_member_object_ahead(TextCursor cursor);
// A variant with data given by its bare name: "invalid type: unit variant,
// expected newtype variant" (or "struct variant").
std::string bare_variant_text(VariantForm form);
// A unit variant's data: null (or, buffered, an empty object).
ReadResult read_unit_content(const Json& content, const ReadContext& context);
// The schema of all variants: their names for unit variants, one-member
// objects for the others.
struct ExternalSchemaVariant {
    std::string_view name;
    std::string_view description;
    std::optional<Json> content;  // none for a unit variant
};
Json external_enum_schema(std::vector<ExternalSchemaVariant> variants,
                          std::string_view description);

template <typename D>
struct ExternalEnum {
    using Value = typename D::Value;
    using A = typename D::Alternatives;
    static constexpr bool named_by_string_or_map = true;

    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        const auto& spec = D::spec();
        auto variant = read_external_variant(value, spec.names);
        if (!variant) {
            return std::unexpected(std::move(variant.error()));
        }
        const auto& declared = spec.variants[variant->index];
        if (variant->content == nullptr && declared.form != VariantForm::unit) {
            return std::unexpected(bare_variant_text(declared.form));
        }
        if (variant->content != nullptr && declared.form == VariantForm::unit) {
            if (auto unit = read_unit_content(*variant->content, context); !unit) {
                return unit;
            }
        }
        std::optional<A> alternatives;
        Json& content = variant->content != nullptr ? *variant->content : value;
        if (auto read = declared.read(content, alternatives, context); !read) {
            return read;
        }
        out = D::from_alternatives(std::move(*alternatives));
        return {};
    }

    // The fast road from text: the data of a one-member object is read from the text by its
    // kind, so that a fault in it is told where it stands. A name, a value of neither shape and
    // held content are read as a parsed value.
    static bool read_text(TextCursor& cursor, Value& out, const ReadContext& context,
                          std::size_t level) {
        constexpr std::size_t max_nesting = 128;
        if (context.buffered || cursor.peek() != '{' || !one_member_object_ahead(cursor)) {
            return detail::read_parsed_kind_text<ExternalEnum>(cursor, out, context, level);
        }
        const auto& spec = D::spec();
        if (level > max_nesting || !cursor.consume('{')) {
            return false;
        }
        const auto key = cursor.key();
        if (!key) {
            return false;
        }
        const auto index = find_variant(*key, spec.names);
        if (!index || !cursor.consume(':')) {
            return false;
        }
        const auto& declared = spec.variants[*index];
        std::optional<A> alternatives;
        bool read = false;
        if (declared.read_text != nullptr) {
            read = declared.read_text(cursor, alternatives, context, level + 1);
        } else {
            auto content = cursor.value(level + 1);
            read = content &&
                   (declared.form != VariantForm::unit || read_unit_content(*content, context)) &&
                   declared.read(*content, alternatives, context);
        }
        if (!read || !cursor.consume('}')) {
            return false;
        }
        out = D::from_alternatives(std::move(*alternatives));
        return true;
    }

    static Json write(const Value& value) {
        const auto& spec = D::spec();
        const auto& alternatives = D::alternatives(value);
        const auto& declared = spec.variants[alternatives.index()];
        if (declared.form == VariantForm::unit) {
            return Json(std::string(declared.name));
        }
        Json out = Json::object();
        out[std::string(declared.name)] = declared.write(alternatives);
        return out;
    }

    static SchemaType schema_type() {
        const auto& spec = D::spec();
        return {std::string(spec.name), std::string(spec.identity), false,
                [](SchemaGenerator& generator) {
                    const auto& spec = D::spec();
                    std::vector<ExternalSchemaVariant> variants;
                    for (const auto& declared : spec.variants) {
                        variants.push_back({declared.name, declared.description, std::nullopt});
                        if (declared.form != VariantForm::unit) {
                            variants.back().content = declared.schema(generator);
                        }
                    }
                    return external_enum_schema(std::move(variants), spec.description);
                }};
    }
};

// The declaration of an enum held as a struct with one `value` member of its
// variant type, as the program's own enum records are.
template <typename V>
struct WrappedExternal {
    using Value = V;
    using Alternatives = typename V::Alternatives;
    static const ExternalEnumSpec<Alternatives>& spec() { return V::spec(); }
    static Value from_alternatives(Alternatives&& alternatives) {
        return Value{std::move(alternatives)};
    }
    static const Alternatives& alternatives(const Value& value) { return value.value; }
};

}  // namespace kelvanor::application
