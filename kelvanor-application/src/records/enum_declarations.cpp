/*
 * Turns JSON names, numbers and tags into variant indices for enums described by name tables, and
 * builds the matching JSON schemas. find_variant is the shared exact lookup and the source of the
 * unknown-variant text. read_unit_enum adds alternative spellings, a fallback and held numbers on
 * top of it, while read_variant_tag applies it to the tag member of an internally tagged enum.
 * Failures travel back as message text in std::unexpected. The schema functions read no input
 * values; they only turn spec data or a variant's own schema into Json.
 */
#include "kelvanor-application/records/enum_declarations.hpp"

#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::application {
namespace {

std::expected<std::size_t, std::string> identifier(const Json& value,
                                                   std::span<const std::string_view> names) {
    // The type test has to come first, since get_ref throws when the value holds no string.
    if (!value.is_string()) {
        return std::unexpected(invalid_type_text(value, "variant identifier"));
    }
    return find_variant(value.get_ref<const std::string&>(), names);
}

// Null is unit content in either mode. An empty object counts as well, but only for buffered
// content: `{"a": {}}` names unit variant `a` there and is a type error elsewhere.
bool is_unit_content(const Json& value, const ReadContext& context) {
    return value.is_null() || (context.buffered && value.is_object() && value.empty());
}

}  // namespace

std::expected<std::size_t, std::string> find_variant(std::string_view name,
                                                     std::span<const std::string_view> names) {
    // The comparison is exact, including case, and the first match wins if a name is listed twice.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) {
            return i;
        }
    }
    // An empty list has its own text, so list_of_names is called below with at least one name.
    if (names.empty()) {
        return std::unexpected("unknown variant `" + std::string(name) +
                               "`, there are no variants");
    }
    return std::unexpected("unknown variant `" + std::string(name) + "`, expected " +
                           list_of_names(names));
}

namespace {

// A nonempty `accepted` list replaces `names` for reading, so a name from `names` that is missing
// there is refused. The result is the index stored beside the spelling, not its position: with `a`
// and `b` both paired with 0, either one reads as variant 0.
std::expected<std::size_t, std::string> unit_variant_named(std::string_view name,
                                                           const UnitEnumSpec& spec) {
    if (spec.accepted.empty()) {
        return find_variant(name, spec.names);
    }
    std::vector<std::string_view> accepted;
    for (const auto& [spelling, variant] : spec.accepted) {
        if (spelling == name) {
            return variant;
        }
        accepted.push_back(spelling);
    }
    // By now `accepted` holds the full list and none of it equals the name, so this call cannot
    // find a match. It is made for its error text, which lists the accepted spellings.
    return find_variant(name, accepted);
}

// Held content also names a variant by its number, in enums with a fallback (one past the end
// names the fallback) or declared with `held_index`. Other enums read no numbers, so that no
// number is an error where a name would be one.
std::optional<std::uint64_t> held_number(const Json& value, const UnitEnumSpec& spec,
                                         const ReadContext& context) {
    if (!context.buffered || !(spec.fallback || spec.held_index) || !value.is_number_integer())
        return std::nullopt;
    // A signed number is tested before conversion, because -1 would otherwise turn into the
    // largest 64-bit value and pass as an index. A negative number yields no value, and
    // read_unit_enum then reports a type error.
    if (value.is_number_unsigned() || value.get<std::int64_t>() >= 0)
        return value.get<std::uint64_t>();
    return std::nullopt;
}

// With three names, 0 to 2 select by position. From 3 upwards the fallback is taken if there is
// one; otherwise the error ends in `0 <= i < 3`.
std::expected<std::size_t, std::string> numbered_variant(std::uint64_t number,
                                                         const UnitEnumSpec& spec) {
    if (number < spec.names.size())
        return static_cast<std::size_t>(number);
    if (spec.fallback)
        return *spec.fallback;
    return std::unexpected("invalid value: integer `" + std::to_string(number) +
                           "`, expected variant index 0 <= i < " +
                           std::to_string(spec.names.size()));
}

}  // namespace

// `index` is written only on success, so after a failure the caller's variable keeps its earlier
// value.
ReadResult read_unit_enum(const Json& value, const UnitEnumSpec& spec, const ReadContext& context,
                          std::size_t& index) {
    // An enum with a fallback reads every other name as it, in either form.
    const auto named = [&spec](std::string_view name) {
        auto found = unit_variant_named(name, spec);
        if (!found && spec.fallback) {
            found = *spec.fallback;
        }
        return found;
    };
    std::expected<std::size_t, std::string> found;
    if (value.is_string()) {
        found = named(value.get_ref<const std::string&>());
    } else if (const auto number = held_number(value, spec, context)) {
        found = numbered_variant(*number, spec);
    } else if (value.is_object()) {
        // The size test also guards the calls to begin() below, which must not be dereferenced on
        // an empty object.
        if (value.size() != 1) {
            return std::unexpected("invalid value: map, expected map with a single key");
        }
        found = named(value.begin().key());
        // Content is checked even when the name fell back: with a fallback, `"other"` is accepted
        // but `{"other": 5}` is refused. Without one, an unknown name skips this test, so the name
        // error is the one reported.
        if (found && !is_unit_content(value.begin().value(), context)) {
            return std::unexpected(invalid_type_text(value.begin().value(), "unit"));
        }
    } else {
        return std::unexpected(invalid_type_text(value, "string or map"));
    }
    if (!found) {
        return std::unexpected(found.error());
    }
    index = *found;
    return {};
}

// A custom `schema` function takes over completely, and the names and descriptions are then not
// used. Otherwise `descriptions` is either empty or parallel to `names`, because it is indexed by
// the same `i`.
Json unit_enum_schema(const UnitEnumSpec& spec) {
    if (spec.schema != nullptr) {
        return spec.schema();
    }
    Json schema = Json::object();
    if (spec.descriptions.empty()) {
        schema["type"] = "string";
        schema["enum"] = Json::array();
        for (const auto name : spec.names) {
            schema["enum"].push_back(std::string(name));
        }
        // Extra spellings follow the names, and the comparison keeps a variant's own name from
        // appearing twice. Names `a`, `b` with accepted pairs `a`→0 and `x`→0 give `a`, `b`, `x`.
        // Each paired index must be below the number of names.
        for (const auto& [spelling, variant] : spec.accepted) {
            if (spec.names[variant] != spelling) {
                schema["enum"].push_back(std::string(spelling));
            }
        }
    } else {
        Json alternatives = Json::array();
        Json plain = Json::array();
        for (std::size_t i = 0; i < spec.names.size(); ++i) {
            if (spec.descriptions[i].empty()) {
                plain.push_back(std::string(spec.names[i]));
            }
        }
        // Names without a description share one `enum` alternative, which is left out if there are
        // none, and it precedes the described ones. For `a`, `b`, `c` with only `b` described, the
        // result is one `enum` of `a` and `c`, then a `const` for `b`.
        if (!plain.empty()) {
            alternatives.push_back(Json{{"type", "string"}, {"enum", std::move(plain)}});
        }
        for (std::size_t i = 0; i < spec.names.size(); ++i) {
            if (!spec.descriptions[i].empty()) {
                alternatives.push_back(Json{{"type", "string"},
                                            {"const", std::string(spec.names[i])},
                                            {"description", std::string(spec.descriptions[i])}});
            }
        }
        schema["oneOf"] = std::move(alternatives);
    }
    if (!spec.description.empty()) {
        schema["description"] = std::string(spec.description);
    }
    return schema;
}

// An object carries the tag as a member at any position, an array as its first element. Only the
// tag is examined; the variant's remaining content is left for the caller to read.
std::expected<std::size_t, std::string> read_variant_tag(const Json& value, const TagShape& shape) {
    if (value.is_object()) {
        // The tag is read where it stands; a value read with its repeated keys
        // kept can name it twice, which is refused.
        std::optional<std::expected<std::size_t, std::string>> found;
        for (const auto& [key, member] : value.items()) {
            if (key != shape.tag) {
                continue;
            }
            if (found) {
                return std::unexpected(telemetry::json::duplicate_field(shape.tag).message);
            }
            found = identifier(member, shape.names);
            // A bad tag returns at once. Whenever the loop goes on, `found` is therefore either
            // unset or a valid index, and an invalid first tag is reported ahead of a repeated
            // one.
            if (!*found) {
                return *found;
            }
        }
        if (!found) {
            return std::unexpected(telemetry::json::missing_field(shape.tag).message);
        }
        return *found;
    }
    if (value.is_array()) {
        if (value.empty()) {
            return std::unexpected(telemetry::json::missing_field(shape.tag).message);
        }
        return identifier(value[0], shape.names);
    }
    return std::unexpected(
        invalid_type_text(value, "internally tagged enum " + std::string(shape.enum_name)));
}

// Extends a variant's own object schema, taken by value, with the tag as a constant string
// property. A property already stored under the tag's name would be overwritten.
Json tagged_alternative(Json content, std::string_view tag, std::string_view name, bool unit,
                        bool refuse_unknown, std::string_view description) {
    content["type"] = "object";
    content["properties"][std::string(tag)] =
        Json{{"type", "string"}, {"const", std::string(name)}};
    Json required = Json::array({std::string(tag)});
    // The tag goes in front of the keys that were already required: tag `query` and existing
    // `["laps"]` give `["query", "laps"]`. Assigning a new list without this merge would make the
    // variant's own members optional.
    if (auto existing = content.find("required"); existing != content.end()) {
        for (const auto& key : *existing) {
            required.push_back(key);
        }
        *existing = std::move(required);
    } else {
        content["required"] = std::move(required);
    }
    // Only a unit variant is closed here; for other variants `additionalProperties` stays as the
    // incoming content has it.
    if (unit && refuse_unknown) {
        content["additionalProperties"] = false;
    }
    if (!description.empty()) {
        content["description"] = std::string(description);
    }
    return content;
}

std::string untagged_failure_text(std::string_view enum_name) {
    return "data did not match any variant of untagged enum " + std::string(enum_name);
}

}  // namespace kelvanor::application
