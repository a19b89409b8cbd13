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

// Renames the file to `<name>.damaged` (numbered when taken), so no later write replaces it.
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
        log().error("Could not keep the unreadable file {} aside: {}", file.string(),
                    error.message());
    else
        log().warn("Kept the unreadable file {} as {}", file.string(), aside.string());
}

// An index that does not read is taken as an empty one, the list then rebuilt from the documents
// present (`damaged` says so). Its file is kept aside first: the next index write would otherwise
// replace the only copy of the person's list.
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

// A document that does not read is skipped and left where it is.
void adopt_unlisted_documents(const fs::path& folder, std::vector<WorkspaceEntry>& entries) {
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
        if (!document)
            continue;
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
        // It stays listed and on disk as it is: only the open workspace is ever written, so
        // nothing of this run replaces it.
        log().error("Could not open workspace {}: {}", id, document.error().message);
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
std::optional<Json> earlier_workspace(const WorkspaceStoreStart& start, const fs::path& folder) {
    if (start.earlier_workspace == nullptr || is_file(folder / workspace_index_file))
        return std::nullopt;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder, error))
        if (item.path().extension() == "." + std::string(workspace_file_extension))
            return std::nullopt;
    if (auto checked = accept_workspace_document(*start.earlier_workspace); !checked) {
        // Its file stays as it is.
        log().warn("The earlier workspace was not taken over: {}", checked.error().message);
        return std::nullopt;
    }
    Json document = *start.earlier_workspace;
    document["version"] = workspace_document_version;
    return document;
}

}  // namespace

OpenedWorkspaceStore open_workspace_store(WorkspaceStoreStart start) {
    OpenedWorkspaceStore store;
    std::optional<Json> earlier;
    if (start.folder) {
        const fs::path& folder = *start.folder;
        remove_unfinished_writes(folder);
        store.writer = std::make_shared<WorkspaceWriter>(folder);
        bool index_damaged = false;
        store.entries = read_index_entries(folder, store.active, index_damaged);
        adopt_unlisted_documents(folder, store.entries);
        if (!store.entries.empty() &&
            (!store.active || std::ranges::none_of(store.entries, [&](const WorkspaceEntry& e) {
                return e.id == *store.active;
            })))
            store.active = store.entries.front().id;
        open_first_readable(folder, store);
        earlier = earlier_workspace(start, folder);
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
