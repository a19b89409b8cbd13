/*
 * Reads and writes the index of workspaces, a JSON object with an optional active id and a list of
 * id and name pairs, and makes and checks the ids. Reading goes from bytes to a JSON value to
 * entries, and the first problem found ends it with a message instead of a partial index. Writing
 * uses one fixed shape, so an index read from the array form of entries is written back with
 * objects.
 */
#include "kelvanor-desk/persistence/workspace_index.hpp"

#include <algorithm>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr std::size_t max_id_bytes = 64;
constexpr int index_indent = 2;

// Plain ASCII ranges, so the answer does not depend on the locale as isalnum would.
bool is_id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A missing field and one of the wrong type give different messages, and neither is replaced by a
// default.
std::expected<std::string, std::string> text_member(const Json& entry, const char* key) {
    const auto found = entry.find(key);
    if (found == entry.end())
        return std::unexpected("missing field `" + std::string(key) + "`");
    if (!found->is_string())
        return std::unexpected("field `" + std::string(key) + "` is not a string");
    return found->get<std::string>();
}

std::expected<WorkspaceEntry, std::string> read_entry(const Json& entry) {
    // An entry may also be a bare pair, id first: ["a1", "Test"] reads the same as {"id": "a1",
    // "name": "Test"}.
    if (entry.is_array()) {
        if (entry.size() != 2 || !entry[0].is_string() || !entry[1].is_string())
            return std::unexpected("invalid length " + std::to_string(entry.size()) +
                                   ", expected struct Entry with 2 elements");
        return WorkspaceEntry{.id = entry[0].get<std::string>(),
                              .name = entry[1].get<std::string>()};
    }
    if (!entry.is_object())
        return std::unexpected(std::string("an entry is neither an object nor an array"));
    auto id = text_member(entry, "id");
    if (!id)
        return std::unexpected(id.error());
    auto name = text_member(entry, "name");
    if (!name)
        return std::unexpected(name.error());
    return WorkspaceEntry{.id = std::move(*id), .name = std::move(*name)};
}

}  // namespace

// Accepts 1 to 64 bytes of letters, digits and hyphens, which leaves out dots, slashes and spaces.
bool is_valid_workspace_id(std::string_view id) {
    return !id.empty() && id.size() <= max_id_bytes && std::ranges::all_of(id, is_id_byte);
}

std::string new_workspace_id() {
    std::string text = application::Uuid::random_v4().to_string();
    // The usual 36-character UUID text loses its four hyphens, leaving 32 hex digits, well within
    // the limit of is_valid_workspace_id.
    std::erase(text, '-');
    return text;
}

std::expected<WorkspaceIndex, std::string> read_workspace_index(std::string_view bytes) {
    auto value = telemetry::json::read_json(bytes);
    if (!value)
        return std::unexpected(value.error().text());
    if (!value->is_object())
        return std::unexpected(std::string("the index is not an object"));
    WorkspaceIndex index;
    // An absent `active` and a null one both leave it unset.
    if (const auto active = value->find("active"); active != value->end()) {
        if (active->is_string())
            index.active = active->get<std::string>();
        else if (!active->is_null())
            return std::unexpected(std::string("field `active` is neither a string nor null"));
    }
    const auto workspaces = value->find("workspaces");
    // No list at all is a valid index without workspaces, but a list of another type, null
    // included, is an error.
    if (workspaces == value->end())
        return index;
    if (!workspaces->is_array())
        return std::unexpected(std::string("field `workspaces` is not an array"));
    // Entries keep their order and repeated ids are kept; a single bad entry fails the whole read.
    for (const Json& item : *workspaces) {
        auto entry = read_entry(item);
        if (!entry)
            return std::unexpected(entry.error());
        index.workspaces.push_back(std::move(*entry));
    }
    return index;
}

std::string write_workspace_index(const WorkspaceIndex& index) {
    Json entries = Json::array();
    for (const WorkspaceEntry& entry : index.workspaces)
        entries.push_back(Json{{"id", entry.id}, {"name", entry.name}});
    Json value = Json::object();
    // With no active workspace the member is still written, as null, which the reader takes as
    // unset.
    value["active"] = index.active ? Json(*index.active) : Json(nullptr);
    value["workspaces"] = std::move(entries);
    return telemetry::json::write_json(value, {.indent = index_indent});
}

}  // namespace kelvanor::desk
