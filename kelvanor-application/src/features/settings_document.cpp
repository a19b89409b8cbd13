/*
 * Indexes the workspace document and reads from it, so that a settings object can be found by
 * feature and id without scanning the pages. build_configuration_index writes [page,
 * configuration] positions and lookup_page_configuration_json resolves one of them. The positions
 * are plain array offsets, so the index must be rebuilt after pages or configurations are added,
 * removed or reordered. The lookups answer missing or wrongly typed members with null, and a
 * missing revision with an error.
 */
#include "kelvanor-application/features/settings_document.hpp"

#include "kelvanor-application/registry/record_reader.hpp"

namespace kelvanor::application {
namespace {

// A non-negative integer written without a decimal point.
std::optional<std::size_t> index_value(const Json& value) {
    // Unsigned numbers are taken first because is_number_integer holds for them too, and one above
    // the int64 range would turn negative in the cast below and be refused.
    if (value.is_number_unsigned()) {
        return value.get<std::size_t>();
    }
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
        return static_cast<std::size_t>(value.get<std::int64_t>());
    }
    return std::nullopt;
}

// The pointer leads into object itself, so it is good only while object lives and is not modified.
// The same holds for text_member.
const Json* array_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_array() ? &*found : nullptr;
}

const std::string* text_member(const Json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? &found->get_ref<const std::string&>()
                                                       : nullptr;
}

}  // namespace

Json settings_configuration_object(const Uuid& id, std::string_view target, Json settings) {
    Json object = Json::object();
    object["id"] = id.to_string();
    object["feature"] = std::string(target);
    object["settings"] = std::move(settings);
    return object;
}

// The second configuration of the first page, with feature "plot_axis", is stored as
// index["plot_axis"][id] = [0, 1]. If an id occurs twice under one feature, the later position
// wins. Configurations without a text feature and id are skipped, and an object without pages
// still gets an empty index.
void build_configuration_index(Json& document) {
    if (!document.is_object()) {
        return;
    }
    // Built apart and moved in after the loops, so no pointer into document is in use while a
    // member is added. An earlier index is replaced whole.
    Json index = Json::object();
    if (const Json* pages = array_member(document, "pages")) {
        for (std::size_t p = 0; p < pages->size(); ++p) {
            const Json* configurations = array_member((*pages)[p], "configurations");
            if (configurations == nullptr) {
                continue;
            }
            for (std::size_t c = 0; c < configurations->size(); ++c) {
                const Json& configuration = (*configurations)[c];
                const std::string* feature = text_member(configuration, "feature");
                const std::string* id = text_member(configuration, "id");
                if (feature == nullptr || id == nullptr) {
                    continue;
                }
                Json& objects = index[*feature];
                if (objects.is_null()) {
                    objects = Json::object();
                }
                objects[*id] = Json::array({p, c});
            }
        }
    }
    document["configuration_index"] = std::move(index);
}

// A revision that cannot be read as an unsigned 64-bit number is treated like a missing one.
std::expected<std::uint64_t, ApplicationError> read_workspace_revision(const Json& document) {
    if (document.is_object() && document.contains("revision")) {
        if (auto revision = read_u64(document["revision"])) {
            return *revision;
        }
    }
    return std::unexpected(ApplicationError::make(ErrorCode::unavailable,
                                                  "Workspace settings have not been published."));
}

// Only shape and bounds are checked: [0, 1] needs a first page with at least two configurations.
// The id found there is not compared, so the location has to come from an index built over the
// same pages.
const Json* lookup_page_configuration_json(const Json& document, const Json& location) {
    if (!location.is_array() || location.size() < 2) {
        return nullptr;
    }
    const auto page = index_value(location[0]);
    const auto position = index_value(location[1]);
    const Json* pages = array_member(document, "pages");
    if (!page || !position || pages == nullptr || pages->size() <= *page) {
        return nullptr;
    }
    const Json* configurations = array_member((*pages)[*page], "configurations");
    if (configurations == nullptr || configurations->size() <= *position) {
        return nullptr;
    }
    return &(*configurations)[*position];
}

}  // namespace kelvanor::application
