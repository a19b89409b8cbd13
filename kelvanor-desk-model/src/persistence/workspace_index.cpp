/*
 * Defines the workspace index, a list of entries and the id of the active one, together with its
 * JSON form and the rules for ids. Reading goes through the record specs while writing builds the
 * JSON by hand, so a key renamed on one side has to be renamed on the other.
 */
#include "kelvanor-desk-model/persistence/workspace_index.hpp"

#include <algorithm>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr std::size_t max_id_bytes = 64;
constexpr int index_indent = 2;

bool is_id_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

}  // namespace

// Dots and path separators are refused, so a valid id stays a single name when workspace_file
// joins it to a folder. An id of 64 bytes passes; 65 bytes or an empty id do not.
bool is_valid_workspace_id(std::string_view id) {
    return !id.empty() && id.size() <= max_id_bytes && std::ranges::all_of(id, is_id_byte);
}

std::string new_workspace_id() {
    std::string text = application::Uuid::random_v4().to_string();
    // The usual 36-character UUID text loses its four hyphens, and the 32 characters left are well
    // within max_id_bytes.
    std::erase(text, '-');
    return text;
}

const application::RecordSpec<WorkspaceEntry>& WorkspaceEntry::spec() {
    static const auto spec = application::declare_record<WorkspaceEntry>(
        {.name = "Entry",
         .identity = "kelvanor_desk::workspaces::Entry",
         .unknown_keys = application::UnknownKeys::skip},
        {application::field<&WorkspaceEntry::id, application::kinds::Text>("id"),
         application::field<&WorkspaceEntry::name, application::kinds::Text>("name")});
    return spec;
}

const application::RecordSpec<WorkspaceIndex>& WorkspaceIndex::spec() {
    // Both members are declared defaulted, unlike the id and name of an entry, and active may also
    // be null, which is how the writer stores an index without an active workspace.
    static const auto spec = application::declare_record<WorkspaceIndex>(
        {.name = "Index",
         .identity = "kelvanor_desk::workspaces::Index",
         .unknown_keys = application::UnknownKeys::skip},
        {application::field<&WorkspaceIndex::active,
                            application::kinds::Optional<application::kinds::Text>>(
             "active", {.defaulted = true}),
         application::field<&WorkspaceIndex::workspaces,
                            application::kinds::List<application::Record<WorkspaceEntry>>>(
             "workspaces", {.defaulted = true})});
    return spec;
}

std::expected<WorkspaceIndex, std::string> read_workspace_index(std::string_view bytes) {
    return application::read_text_value<application::Record<WorkspaceIndex>>(bytes);
}

std::string write_workspace_index(const WorkspaceIndex& index) {
    Json entries = Json::array();
    for (const WorkspaceEntry& entry : index.workspaces)
        entries.push_back(Json{{"id", entry.id}, {"name", entry.name}});
    Json value = Json::object();
    // A missing active id is written as null rather than left out: an index with no entries gives
    // active null and workspaces [].
    value["active"] = index.active ? Json(*index.active) : Json(nullptr);
    value["workspaces"] = std::move(entries);
    return telemetry::json::write_json(value, {.indent = index_indent});
}

}  // namespace kelvanor::desk
