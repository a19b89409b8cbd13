#include "kelvanor-desk-model/state/workspace_store_opening.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_names.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::Json;

constexpr std::string_view damaged_suffix = ".damaged";
constexpr std::string_view temporary_suffix = ".tmp";

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger(workspaces_log_target);
    return *logger;
}

bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// An index that does not read is set aside like a damaged document (`damaged` then says so):
// the list is rebuilt from the documents present.
std::vector<WorkspaceEntry> read_index_entries(const fs::path& folder,
                                               std::optional<std::string>& active, bool& damaged) {
    const fs::path path = folder / workspace_index_file;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    in.close();
    auto index = read_workspace_index(bytes.str());
    if (!index) {
        log().error("Could not read the workspace index: {}", index.error());
        set_workspace_file_aside(path);
        damaged = true;
        return {};
    }
    active = std::move(index->active);
    std::vector<WorkspaceEntry> kept;
    for (WorkspaceEntry& entry : index->workspaces) {
        const bool listed = std::ranges::any_of(
            kept, [&](const WorkspaceEntry& other) { return other.id == entry.id; });
        if (!listed && is_valid_workspace_id(entry.id) && is_file(workspace_file(folder, entry.id)))
            kept.push_back(std::move(entry));
    }
    return kept;
}

// Temporary files of writes that a killed process never finished: never a document.
void remove_unfinished_writes(const fs::path& folder) {
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error)) {
        const std::string name = item.path().filename().string();
        if (name.starts_with('.') && name.ends_with(temporary_suffix)) {
            std::error_code ignored;
            fs::remove(item.path(), ignored);
        }
    }
}

bool is_damage(const WorkspaceFileError& error) {
    return error.kind == WorkspaceFileError::Kind::not_workspace ||
           error.kind == WorkspaceFileError::Kind::damaged;
}

// A document that does not read is left where it is, unless the index that listed it was torn:
// the documents present are then the list, and a damaged one among them is set aside.
void adopt_unlisted_documents(const fs::path& folder, std::vector<WorkspaceEntry>& entries,
                              bool index_damaged) {
    std::error_code error;
    fs::directory_iterator items(folder, error);
    if (error)
        return;
    for (const auto& item : items) {
        const fs::path& path = item.path();
        if (path.extension() != "." + std::string(workspace_file_extension) || !is_file(path))
            continue;
        const std::string id = path.stem().string();
        if (!is_valid_workspace_id(id) ||
            std::ranges::any_of(entries, [&](const WorkspaceEntry& e) { return e.id == id; }))
            continue;
        auto document = read_workspace_file(folder, id);
        if (!document) {
            if (index_damaged && is_damage(document.error())) {
                log().error("Could not open workspace {}: {}", id, document.error().message);
                set_workspace_file_aside(path);
            }
            continue;
        }
        entries.push_back(
            {.id = id,
             .name = unique_workspace_name((*document)["name"].get<std::string>(), entries)});
    }
}

// The ids to try, the active one first.
std::vector<std::string> opening_order(const std::vector<WorkspaceEntry>& entries,
                                       const std::optional<std::string>& active) {
    std::vector<std::string> ids;
    if (active)
        ids.push_back(*active);
    for (const WorkspaceEntry& entry : entries)
        if (!active || entry.id != *active)
            ids.push_back(entry.id);
    return ids;
}

void open_first_readable(const fs::path& folder, OpenedWorkspaceStore& store) {
    for (const std::string& id : opening_order(store.entries, store.active)) {
        auto document = read_workspace_file(folder, id);
        if (document) {
            store.active = id;
            store.document = std::make_shared<const WorkspaceDocument>(std::move(*document));
            return;
        }
        log().error("Could not open workspace {}: {}", id, document.error().message);
        if (document.error().kind == WorkspaceFileError::Kind::needs_newer_version &&
            id == store.active && !store.refusal)
            store.refusal = document.error().message;
        if (is_damage(document.error())) {
            set_workspace_file_aside(workspace_file(folder, id));
            std::erase_if(store.entries, [&](const WorkspaceEntry& e) { return e.id == id; });
        }
    }
}

void send(OpenedWorkspaceStore& store, WorkspaceWrite message) {
    if (store.writer)
        store.writer->send(std::move(message));
}

// Adds the document as a new workspace, makes it the open one and writes it with the index.
void add_opened(OpenedWorkspaceStore& store, Json document) {
    const std::string name =
        unique_workspace_name(document.value("name", std::string()), store.entries);
    document["name"] = name;
    const std::string id = new_workspace_id();
    store.entries.push_back({.id = id, .name = name});
    store.active = id;
    store.document = std::make_shared<const WorkspaceDocument>(std::move(document));
    send(store, SaveWorkspace{.id = id, .document = store.document});
    send(store, SaveWorkspaceIndex{{.active = store.active, .workspaces = store.entries}});
}

// The workspace that earlier versions kept, when the store has never been written.
std::optional<Json> earlier_workspace(const WorkspaceStoreStart& start, const fs::path& folder,
                                      OpenedWorkspaceStore& store) {
    if (start.earlier_workspace == nullptr || is_file(folder / workspace_index_file))
        return std::nullopt;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.path().extension() == "." + std::string(workspace_file_extension))
            return std::nullopt;
    if (auto checked = accept_workspace_document(*start.earlier_workspace); !checked) {
        log().warn("The earlier workspace was not taken over: {}", checked.error().message);
        if (checked.error().kind == WorkspaceFileError::Kind::needs_newer_version)
            store.refusal = checked.error().message;  // its file stays as it is
        return std::nullopt;
    }
    Json document = *start.earlier_workspace;
    document["version"] = workspace_document_version;
    return document;
}

}  // namespace

void set_workspace_file_aside(const fs::path& file) {
    fs::path aside = file;
    aside += damaged_suffix;
    for (int number = 2; fs::exists(aside); ++number) {
        aside = file;
        aside += std::string(damaged_suffix) + "." + std::to_string(number);
    }
    std::error_code error;
    fs::rename(file, aside, error);
    if (error)
        log().error("Could not keep the damaged workspace {} aside: {}", file.string(),
                    error.message());
    else
        log().warn("Kept the damaged workspace {} as {}", file.string(), aside.string());
}

OpenedWorkspaceStore open_workspace_store(WorkspaceStoreStart start) {
    OpenedWorkspaceStore store;
    std::optional<Json> earlier;
    if (start.folder) {
        const fs::path& folder = *start.folder;
        remove_unfinished_writes(folder);
        store.writer = std::make_shared<WorkspaceWriter>(folder);
        bool index_damaged = false;
        store.entries = read_index_entries(folder, store.active, index_damaged);
        adopt_unlisted_documents(folder, store.entries, index_damaged);
        if (!store.entries.empty() &&
            (!store.active || std::ranges::none_of(store.entries, [&](const WorkspaceEntry& e) {
                return e.id == *store.active;
            })))
            store.active = store.entries.front().id;
        open_first_readable(folder, store);
        earlier = earlier_workspace(start, folder, store);
        if (index_damaged && store.document)
            send(store, SaveWorkspaceIndex{{.active = store.active, .workspaces = store.entries}});
    }
    if (earlier) {
        log().info("Taking over the workspace of an earlier version");
        add_opened(store, std::move(*earlier));
    } else if (!store.document) {
        add_opened(store, std::move(start.initial_document));
        store.created = true;
    }
    return store;
}

}  // namespace kelvanor::desk
