#pragma once

// Enums declared as data, in the three JSON forms records use:
// - unit enums (a C++ enum class; its name table found as `unit_enum_spec(E{})`),
//   written as the variant's name;
// - internally tagged enums (a std::variant of declared struct variants), one
//   object whose tag member names the variant, or an array led by the tag;
// - untagged enums (a std::variant), the first variant that reads is taken.

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"

namespace kelvanor::application {

// The index of the variant called `name`, or "unknown variant `name`, expected
// ..." listing `names`.
std::expected<std::size_t, std::string> find_variant(std::string_view name,
                                                     std::span<const std::string_view> names);

// ---------------------------------------------------------------- unit enums

struct UnitEnumSpec {
    std::string_view name = {};
    std::string_view identity = {};
    std::vector<std::string_view> names = {};         // JSON names in declaration order
    std::vector<std::string_view> descriptions = {};  // empty, or one per variant
    std::string_view description = {};
    // The names read when they differ from `names` (older spellings kept
    // readable), each with its variant; an unknown name lists these.
    std::vector<std::pair<std::string_view, std::size_t>> accepted = {};
    // The variant that any other string names, for enums whose unknown
    // values must not make a saved document unreadable.
    std::optional<std::size_t> fallback = {};
    // Held content names a variant by its number too, and a number past the last variant is
    // refused; for enums without a fallback whose saved numbers must still read.
    bool held_index = false;
    // The published schema, for enums whose schema lists its variants in another order or
    // with texts of their own; `name` is then the name of that schema's definition.
    Json (*schema)() = nullptr;
};

ReadResult read_unit_enum(const Json& value, const UnitEnumSpec& spec, const ReadContext& context,
                          std::size_t& index);
Json unit_enum_schema(const UnitEnumSpec& spec);

// A unit enum whose names `Spec()` gives, for enums that cannot be found by
// `unit_enum_spec` (those of the telemetry library).
template <typename E, const UnitEnumSpec& (*Spec)()>
struct UnitEnumOf {
    using Value = E;
    static constexpr bool named_by_string_or_map = true;
    static ReadResult read(const Json& value, Value& out, const ReadContext& context) {
        std::size_t index = 0;
        auto read = read_unit_enum(value, Spec(), context, index);
        out = static_cast<E>(index);
        return read;
    }
    static Json write(const Value& value) {
        return Json(std::string(Spec().names[static_cast<std::size_t>(value)]));
    }
    static SchemaType schema_type() {
        const auto& spec = Spec();
        return {std::string(spec.name), std::string(spec.identity), false,
                [](SchemaGenerator&) { return unit_enum_schema(Spec()); }};
    }
};

namespace detail {
template <typename E>
const UnitEnumSpec& found_unit_enum_spec() {
    return unit_enum_spec(E{});
}
}  // namespace detail

template <typename E>
struct UnitEnum : UnitEnumOf<E, &detail::found_unit_enum_spec<E>> {};

// ------------------------------------------------------ internally tagged enums

// A variant without data of an internally tagged enum.
struct NoData {
    friend bool operator==(const NoData&, const NoData&) = default;
};

template <typename V>
struct TaggedVariantSpec {
    std::string_view name;  // the tag value
    bool unit = false;
    std::string_view description;
    ReadResult (*read)(const FieldSource&, V&, const ReadContext&) = nullptr;
    void (*write_fields)(const V&, Json&) = nullptr;
    Json (*schema)(SchemaGenerator&, bool refuse_unknown) = nullptr;
};

template <typename V>
struct TaggedEnumSpec {
    std::string_view name = {};
    std::string_view identity = {};
    std::string_view tag = {};
    UnknownKeys unknown_keys = UnknownKeys::refuse;
    std::vector<TaggedVariantSpec<V>> variants = {};
    std::string_view description = {};
    std::vector<std::string_view> names = {};  // filled by declare_tagged_enum
};

// The variant at `Index` of V: a declared record (struct variant) or NoData.
template <typename V, std::size_t Index>
TaggedVariantSpec<V> tagged_variant(std::string_view name, std::string_view description = {}) {
    using Alt = std::variant_alternative_t<Index, V>;
    TaggedVariantSpec<V> spec;
    spec.name = name;
    spec.unit = std::is_same_v<Alt, NoData>;
    spec.description = description;
    spec.read = [](const FieldSource& source, V& out, const ReadContext& context) {
        Alt& alternative = out.template emplace<Index>();
        if constexpr (std::is_same_v<Alt, NoData>) {
            (void)alternative;
            (void)context;
            const std::size_t extra = source.value.is_array() ? source.value.size() - 1 : 0;
            if (extra > 0) {
                return ReadResult(std::unexpected("invalid length " + std::to_string(extra) +
                                                  ", expected 0 elements in sequence"));
            }
            return ReadResult();
        } else {
            return read_declared(source, Alt::spec(), alternative, context);
        }
    };
    spec.write_fields = [](const V& value, Json& out) {
        if constexpr (!std::is_same_v<Alt, NoData>) {
            write_declared_fields(Alt::spec(), std::get<Index>(value), out);
        }
    };
    spec.schema = [](SchemaGenerator& generator, bool refuse_unknown) {
        if constexpr (std::is_same_v<Alt, NoData>) {
            (void)refuse_unknown;
            return generator.request_subschema(kinds::Unit::schema_type());
        } else {
            return declared_record_schema(Alt::spec(), generator, refuse_unknown);
        }
    };
    return spec;
}

template <typename V>
TaggedEnumSpec<V> declare_tagged_enum(TaggedEnumSpec<V> spec) {
    for (const auto& variant : spec.variants) {
        spec.names.push_back(variant.name);
    }
    return spec;
}

// Reads the tag: the variant's index, or the tag's message.
struct TagShape {
    std::string_view enum_name;
    std::string_view tag;
    std::span<const std::string_view> names;
};
std::expected<std::size_t, std::string> read_variant_tag(const Json& value, const TagShape& shape);
// Adds the tag member and its place in `required` to a variant's content schema.
Json tagged_alternative(Json content, std::string_view tag, std::string_view name, bool unit,
                        bool refuse_unknown, std::string_view description);

template <typename V>
struct TaggedEnum {
    using Value = V;
    static ReadResult read(Json& value, Value& out, const ReadContext&) {
        const auto& spec = V::spec();
        auto index = read_variant_tag(value, {spec.name, spec.tag, spec.names});
        if (!index) {
            return std::unexpected(index.error());
        }
        const ReadContext buffered{.buffered = true};
        const auto& variant = spec.variants[*index];
        if (value.is_array()) {
            return variant.read(FieldSource{value, {}, 1}, out.value, buffered);
        }
        if (variant.unit) {
            return variant.read(FieldSource{value}, out.value, buffered);
        }
        return variant.read(FieldSource{value, spec.tag}, out.value, buffered);
    }
    static Json write(const Value& value) {
        const auto& spec = V::spec();
        const auto& variant = spec.variants[value.value.index()];
        Json out = Json::object();
        out[std::string(spec.tag)] = std::string(variant.name);
        variant.write_fields(value.value, out);
        return out;
    }
    static SchemaType schema_type() {
        const auto& spec = V::spec();
        return {std::string(spec.name), std::string(spec.identity), false,
                [](SchemaGenerator& generator) {
                    const auto& spec = V::spec();
                    const bool refuse = spec.unknown_keys == UnknownKeys::refuse;
                    Json alternatives = Json::array();
                    for (const auto& variant : spec.variants) {
                        alternatives.push_back(tagged_alternative(
                            variant.schema(generator, refuse), spec.tag, variant.name, variant.unit,
                            refuse, variant.description));
                    }
                    Json schema = Json::object();
                    schema["oneOf"] = std::move(alternatives);
                    if (!spec.description.empty()) {
                        schema["description"] = std::string(spec.description);
                    }
                    return schema;
                }};
    }
};

// ---------------------------------------------------------------- untagged enums

template <typename V>
struct UntaggedVariantSpec {
    ReadResult (*read)(Json&, V&, const ReadContext&) = nullptr;
    Json (*write)(const V&) = nullptr;
    Json (*schema)(SchemaGenerator&) = nullptr;
    // Whether a read that fails may have taken part of the value; one that only looks at it
    // (a number) leaves it whole for the next variant.
    bool consumes = true;
};

template <typename V>
struct UntaggedEnumSpec {
    std::string_view name = {};
    std::string_view identity = {};
    std::vector<UntaggedVariantSpec<V>> variants = {};
    std::string_view description = {};
};

// A variant holding one value of kind K (a record keeps its own forms).
template <typename V, std::size_t Index, typename K>
UntaggedVariantSpec<V> untagged_value() {
    constexpr bool only_looks = requires(const Json& value, typename K::Value& out) {
        K::read(value, out, ReadContext{});
    };
    return {
        [](Json& value, V& out, const ReadContext& context) {
            return K::read(value, out.template emplace<Index>(), context);
        },
        [](const V& value) { return K::write(std::get<Index>(value)); },
        [](SchemaGenerator& generator) { return generator.request_subschema(K::schema_type()); },
        !only_looks};
}

// A struct variant: read from an object only, by the record's keyed rules.
template <typename V, std::size_t Index>
UntaggedVariantSpec<V> untagged_struct() {
    using Alt = std::variant_alternative_t<Index, V>;
    return {[](Json& value, V& out, const ReadContext& context) {
                if (!value.is_object()) {
                    return ReadResult(std::unexpected(
                        invalid_type_text(value, record_expected_text(Alt::spec().shape()))));
                }
                return read_declared(FieldSource{value}, Alt::spec(), out.template emplace<Index>(),
                                     context);
            },
            [](const V& value) {
                Json out = Json::object();
                write_declared_fields(Alt::spec(), std::get<Index>(value), out);
                return out;
            },
            [](SchemaGenerator& generator) {
                const auto& spec = Alt::spec();
                return declared_record_schema(spec, generator,
                                              spec.head.unknown_keys == UnknownKeys::refuse);
            }};
}

// A variant that the program writes (a record, as an object) but never reads
// and does not publish.
template <typename V, std::size_t Index>
UntaggedVariantSpec<V> untagged_write_only() {
    using Alt = std::variant_alternative_t<Index, V>;
    return {nullptr,
            [](const V& value) {
                Json out = Json::object();
                write_declared_fields(Alt::spec(), std::get<Index>(value), out);
                return out;
            },
            nullptr};
}

std::string untagged_failure_text(std::string_view enum_name);

template <typename V>
struct UntaggedEnum {
    using Value = V;
    static ReadResult read(Json& value, Value& out, const ReadContext&) {
        const auto& spec = V::spec();
        const ReadContext buffered{.buffered = true};
        const auto& variants = spec.variants;
        const auto readable = [](const auto& variant) { return variant.read != nullptr; };
        for (auto variant = std::find_if(variants.begin(), variants.end(), readable);
             variant != variants.end();) {
            const auto next = std::find_if(variant + 1, variants.end(), readable);
            // A variant that fails may have taken part of the value, so the next one is
            // given what was kept of it; the last takes the value as it stands.
            std::optional<Json> kept;
            if (variant->consumes && next != variants.end()) {
                kept.emplace(value);
            }
            if (variant->read(value, out.value, buffered)) {
                return {};
            }
            if (kept) {
                value = std::move(*kept);
            }
            variant = next;
        }
        return std::unexpected(untagged_failure_text(spec.name));
    }
    static Json write(const Value& value) {
        return V::spec().variants[value.value.index()].write(value.value);
    }
    static SchemaType schema_type() {
        const auto& spec = V::spec();
        return {std::string(spec.name), std::string(spec.identity), false,
                [](SchemaGenerator& generator) {
                    const auto& spec = V::spec();
                    Json alternatives = Json::array();
                    for (const auto& variant : spec.variants) {
                        if (variant.schema != nullptr) {
                            alternatives.push_back(variant.schema(generator));
                        }
                    }
                    Json schema = Json::object();
                    schema["anyOf"] = std::move(alternatives);
                    if (!spec.description.empty()) {
                        schema["description"] = std::string(spec.description);
                    }
                    return schema;
                }};
    }
};

}  // namespace kelvanor::application
