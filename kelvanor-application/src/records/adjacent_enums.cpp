#include "kelvanor-application/records/adjacent_enums.hpp"

#include "telemetry-lib/util/json_form.hpp"

namespace kelvanor::application {
namespace {

constexpr std::size_t positional_elements = 2;

std::string short_array_text(std::size_t size, const AdjacentShape& shape) {
    return "invalid length " + std::to_string(size) + ", expected adjacently tagged enum " +
           std::string(shape.enum_name);
}

// The elements are taken in turn, as a sequence is read: a bad tag or faulty data is reported
// before a missing or surplus element.
ReadResult read_positional(Json& value, const AdjacentShape& shape,
                           const AdjacentContentReader& read_content) {
    if (value.empty()) {
        return std::unexpected(short_array_text(0, shape));
    }
    if (!value[0].is_string()) {
        return std::unexpected(invalid_type_text(value[0], "variant identifier"));
    }
    auto index = find_variant(value[0].get_ref<const std::string&>(), shape.names);
    if (!index) {
        return std::unexpected(std::move(index.error()));
    }
    if (value.size() < positional_elements) {
        return std::unexpected(short_array_text(value.size(), shape));
    }
    if (auto read = read_content(*index, value[1], false); !read) {
        return read;
    }
    if (value.size() > positional_elements) {
        return std::unexpected("invalid length " + std::to_string(value.size()) +
                               ", expected fewer elements in array");
    }
    return {};
}

// "invalid value: string \"version\", expected \"operation\" or \"arguments\""
std::string foreign_key_text(std::string_view key, const AdjacentShape& shape) {
    return "invalid value: string " + Json(std::string(key)).dump() + ", expected \"" +
           std::string(shape.tag) + "\" or \"" + std::string(shape.content) + "\"";
}

// The variant a tag names: its name, or (where the enum allows it) an object
// whose one key is the name and whose value is null.
std::expected<std::size_t, std::string> tagged_variant(const Json& tag,
                                                       const AdjacentShape& shape) {
    if (shape.tag_as_object && tag.is_object() && tag.size() == 1 && tag.begin()->is_null()) {
        return find_variant(tag.begin().key(), shape.names);
    }
    if (!tag.is_string()) {
        return std::unexpected(invalid_type_text(tag, "variant identifier"));
    }
    return find_variant(tag.get_ref<const std::string&>(), shape.names);
}

}  // namespace

ReadResult read_adjacent_variant(Json& value, const AdjacentShape& shape,
                                 const AdjacentContentReader& read_content) {
    if (value.is_array()) {
        return read_positional(value, shape, read_content);
    }
    if (!value.is_object()) {
        return std::unexpected(
            invalid_type_text(value, "adjacently tagged enum " + std::string(shape.enum_name)));
    }
    Json* tag = nullptr;
    Json* content = nullptr;
    // Objects read from text keep repeated keys, so a second tag or content is seen here.
    // Keys are taken in the order written: a foreign key, a repeated key, a
    // tag naming no variant and faulty data each end the reading where they
    // stand. The data is read once the tag is known, whichever came first.
    std::expected<std::size_t, std::string> index = std::unexpected(std::string());
    for (auto& [key, member] : value.get_ref<Json::object_t&>()) {
        Json** slot = key == shape.tag ? &tag : key == shape.content ? &content : nullptr;
        if (slot == nullptr) {
            if (shape.unknown_keys == UnknownKeys::refuse) {
                return std::unexpected(foreign_key_text(key, shape));
            }
            continue;
        }
        if (*slot != nullptr) {
            return std::unexpected(telemetry::json::duplicate_field(key).message);
        }
        *slot = &member;
        if (slot == &tag) {
            index = tagged_variant(member, shape);
            if (!index) {
                return std::unexpected(std::move(index.error()));
            }
        }
        if (tag != nullptr && content != nullptr) {
            if (auto read = read_content(*index, *content, slot == &tag); !read) {
                return read;
            }
        }
    }
    if (tag == nullptr) {
        return std::unexpected(telemetry::json::missing_field(shape.tag).message);
    }
    if (content == nullptr) {
        Json no_content = nullptr;
        if (*index < shape.without_data.size() && shape.without_data[*index] != 0) {
            return read_content(*index, no_content, false);
        }
        return std::unexpected(telemetry::json::missing_field(shape.content).message);
    }
    return {};
}

ReadResult read_no_data(const Json& content) {
    if (!content.is_null()) {
        return std::unexpected(invalid_type_text(content, "unit"));
    }
    return {};
}

Json adjacent_alternative(std::string_view tag, std::string_view content, std::string_view name,
                          std::optional<Json> content_schema) {
    Json schema = Json::object();
    schema["type"] = "object";
    schema["properties"][std::string(tag)] = Json{{"type", "string"}, {"const", std::string(name)}};
    if (!content_schema) {
        schema["properties"][std::string(content)] = Json{{"type", "null"}};
        schema["required"] = Json::array({std::string(tag)});
        return schema;
    }
    schema["properties"][std::string(content)] = std::move(*content_schema);
    schema["required"] = Json::array({std::string(tag), std::string(content)});
    return schema;
}

}  // namespace kelvanor::application
