#pragma once

// Enums in the adjacent form, declared as data: an object holding the
// variant's name under a tag key and its data under a content key, in either
// order ({"type":"plot","row":{...}}), or a two-element array [name, data].
// Written tag first. The data is read from held content (`buffered`).

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/external_enums.hpp"

namespace kelvanor::application {

template <typename A>
struct AdjacentVariantSpec {
    std::string_view name;
    ReadResult (*read)(const Json& content, std::optional<A>& out,
                       const ReadContext& context) = nullptr;
    Json (*write)(const A& value) = nullptr;
    Json (*schema)(SchemaGenerator& generator) = nullptr;
};

template <typename A>
struct AdjacentEnumSpec {
    std::string_view name = {};
    std::string_view identity = {};
    std::string_view tag = {};
    std::string_view content = {};
    std::vector<AdjacentVariantSpec<A>> variants = {};
    std::string_view description = {};
    std::vector<std::string_view> names = {};  // filled by declare_adjacent_enum
};

template <typename A>
AdjacentEnumSpec<A> declare_adjacent_enum(AdjacentEnumSpec<A> spec) {
    for (const auto& variant : spec.variants) {
        spec.names.push_back(variant.name);
    }
    return spec;
}

template <typename A, std::size_t Index, typename K>
AdjacentVariantSpec<A> adjacent_newtype(std::string_view name) {
    const auto external = external_newtype<A, Index, K>(name);
    return {name, external.read, external.write, external.schema};
}

// The variant a value names and its data, or the reader's message.
struct AdjacentShape {
    std::string_view enum_name;
    std::string_view tag;
    std::string_view content;
    std::span<const std::string_view> names;
};
struct AdjacentVariant {
    std::size_t index = 0;
    const Json* content = nullptr;
};
std::expected<AdjacentVariant, std::string> read_adjacent_variant(const Json& value,
                                                                  const AdjacentShape& shape);
Json adjacent_alternative(std::string_view tag, std::string_view content, std::string_view name,
                          Json content_schema);

template <typename V>
struct AdjacentEnum {
    using Value = V;
    using A = typename V::Alternatives;

    static ReadResult read(const Json& value, Value& out, const ReadContext&) {
        const auto& spec = V::spec();
        auto variant =
            read_adjacent_variant(value, {spec.name, spec.tag, spec.content, spec.names});
        if (!variant) {
            return std::unexpected(std::move(variant.error()));
        }
        std::optional<A> alternatives;
        const ReadContext buffered{.buffered = true};
        if (auto read =
                spec.variants[variant->index].read(*variant->content, alternatives, buffered);
            !read) {
            return read;
        }
        out = Value{std::move(*alternatives)};
        return {};
    }

    static Json write(const Value& value) {
        const auto& spec = V::spec();
        const auto& variant = spec.variants[value.value.index()];
        Json out = Json::object();
        out[std::string(spec.tag)] = std::string(variant.name);
        out[std::string(spec.content)] = variant.write(value.value);
        return out;
    }

    static SchemaType schema_type() {
        const auto& spec = V::spec();
        return {std::string(spec.name), std::string(spec.identity), false,
                [](SchemaGenerator& generator) {
                    const auto& spec = V::spec();
                    Json alternatives = Json::array();
                    for (const auto& variant : spec.variants) {
                        alternatives.push_back(adjacent_alternative(
                            spec.tag, spec.content, variant.name, variant.schema(generator)));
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

}  // namespace kelvanor::application
