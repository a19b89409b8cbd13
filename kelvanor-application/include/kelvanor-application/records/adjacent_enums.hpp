#pragma once

// Enums in the adjacent form, declared as data: an object holding the
// variant's name under a tag key and its data under a content key, in either
// order ({"type":"plot","row":{...}}), or a two-element array [name, data].
// Written tag first. Data met before its tag is held until the tag is known and
// read as held content (`buffered`), as is all data of an enum that is itself
// read from held content. A variant without data is written as the tag alone;
// read, its content may be absent or null.

#include <cstdint>
#include <functional>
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
    // Reads the variant's data, consuming it.
    ReadResult (*read)(Json& content, std::optional<A>& out, const ReadContext& context) = nullptr;
    Json (*write)(const A& value) = nullptr;  // none for a variant without data
    Json (*schema)(SchemaGenerator& generator) = nullptr;
    // The data read from text on the fast road (record_declaration.hpp); none
    // where only the parsed road reads it.
    bool (*read_text)(TextCursor& cursor, std::optional<A>& out, const ReadContext& context,
                      std::size_t level) = nullptr;
};

template <typename A>
struct AdjacentEnumSpec {
    std::string_view name = {};
    std::string_view identity = {};
    std::string_view tag = {};
    std::string_view content = {};
    std::vector<AdjacentVariantSpec<A>> variants = {};
    std::string_view description = {};
    // A request that must say nothing beside its tag and content refuses any
    // other key of its object form; a stored document skips them.
    UnknownKeys unknown_keys = UnknownKeys::skip;
    // The object form's tag may also be written as {"name": null}.
    bool tag_as_object = false;
    std::vector<std::string_view> names = {};     // filled by declare_adjacent_enum
    std::vector<std::uint8_t> without_data = {};  // likewise, 1 for a variant without data
};

template <typename A>
AdjacentEnumSpec<A> declare_adjacent_enum(AdjacentEnumSpec<A> spec) {
    for (const auto& variant : spec.variants) {
        spec.names.push_back(variant.name);
        spec.without_data.push_back(variant.write == nullptr ? 1 : 0);
    }
    return spec;
}

ReadResult read_no_data(const Json& content);

// A variant without data: {"operation":"organizations"}.
template <typename A, std::size_t Index>
AdjacentVariantSpec<A> adjacent_unit(std::string_view name) {
    AdjacentVariantSpec<A> spec{.name = name};
    spec.read = [](Json& content, std::optional<A>& out, const ReadContext&) {
        out.emplace(std::in_place_index<Index>);
        return read_no_data(content);
    };
    return spec;
}

template <typename A, std::size_t Index, typename K>
AdjacentVariantSpec<A> adjacent_newtype(std::string_view name) {
    const auto external = external_newtype<A, Index, K>(name);
    return AdjacentVariantSpec<A>{name, external.read, external.write, external.schema,
                                  external.read_text};
}

// The variant a value names and its data, or the reader's message.
struct AdjacentShape {
    std::string_view enum_name;
    std::string_view tag;
    std::string_view content;
    std::span<const std::string_view> names;
    std::span<const std::uint8_t> without_data;
    UnknownKeys unknown_keys = UnknownKeys::skip;
    bool tag_as_object = false;
};
// Reads a variant's data, consuming it (null JSON for a variant without data that has none);
// `held` when the data came before the tag and was kept until the tag was known.
using AdjacentContentReader =
    std::function<ReadResult(std::size_t index, Json& content, bool held)>;
// Reads the variant a value names and hands its data to `read_content` as soon
// as both the tag and the data have been seen, so that a fault in the data is
// reported before any key written after them.
ReadResult read_adjacent_variant(Json& value, const AdjacentShape& shape,
                                 const AdjacentContentReader& read_content);
// The schema of one variant; a variant without data has no content schema.
Json adjacent_alternative(std::string_view tag, std::string_view content, std::string_view name,
                          std::optional<Json> content_schema);

template <typename V>
struct AdjacentEnum {
    using Value = V;
    using A = typename V::Alternatives;

    static ReadResult read(Json& value, Value& out, const ReadContext& context) {
        const auto& spec = V::spec();
        std::optional<A> alternatives;
        const auto read_content = [&spec, &alternatives, &context](std::size_t index, Json& content,
                                                                   bool held) {
            const ReadContext content_context{.buffered = context.buffered || held};
            return spec.variants[index].read(content, alternatives, content_context);
        };
        if (auto read = read_adjacent_variant(value,
                                              {.enum_name = spec.name,
                                               .tag = spec.tag,
                                               .content = spec.content,
                                               .names = spec.names,
                                               .without_data = spec.without_data,
                                               .unknown_keys = spec.unknown_keys,
                                               .tag_as_object = spec.tag_as_object},
                                              read_content);
            !read) {
            return read;
        }
        out = Value{std::move(*alternatives)};
        return {};
    }

    // The fast road from text takes the form the writer writes, the tag and
    // then the content with nothing else; any other form is left to `read`.
    static bool read_text(TextCursor& cursor, Value& out, const ReadContext& context,
                          std::size_t level) {
        constexpr std::size_t max_nesting = 128;
        const auto& spec = V::spec();
        if (level > max_nesting || !cursor.consume('{')) {
            return false;
        }
        const auto tag = cursor.key();
        if (!tag || *tag != spec.tag || !cursor.consume(':')) {
            return false;
        }
        const auto name = cursor.value(level + 1);
        if (!name || !name->is_string()) {
            return false;
        }
        const auto index = find_variant(name->template get_ref<const std::string&>(), spec.names);
        if (!index || spec.variants[*index].read_text == nullptr || !cursor.consume(',')) {
            return false;
        }
        const auto content = cursor.key();
        if (!content || *content != spec.content || !cursor.consume(':')) {
            return false;
        }
        std::optional<A> alternatives;
        if (!spec.variants[*index].read_text(cursor, alternatives, context, level + 1) ||
            !cursor.consume('}')) {
            return false;
        }
        out = Value{std::move(*alternatives)};
        return true;
    }

    static Json write(const Value& value) {
        const auto& spec = V::spec();
        const auto& variant = spec.variants[value.value.index()];
        Json out = Json::object();
        out[std::string(spec.tag)] = std::string(variant.name);
        if (variant.write != nullptr) {
            out[std::string(spec.content)] = variant.write(value.value);
        }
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
                            spec.tag, spec.content, variant.name,
                            variant.schema != nullptr ? std::optional(variant.schema(generator))
                                                      : std::nullopt));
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
