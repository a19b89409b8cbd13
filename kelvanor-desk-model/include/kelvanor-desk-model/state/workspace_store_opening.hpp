#pragma once
// Opening the workspace store at start-up: the index read back (entries whose file is gone are
// dropped), documents found in the folder that the index does not list adopted at its end, and
// the last open workspace read (else the next one that can be read). A document that does not
// open (not a workspace, damaged, or written by a newer program) is logged and tried no further:
// it keeps its entry and its file. An index that does not read is kept aside as
// `index.json.damaged` and the list rebuilt from the documents. When nothing can be opened, the
// initial document becomes a new workspace.
//
// A store that is still empty takes over the single workspace that earlier versions kept in the
// persistence folder, so no one loses their pages with the update.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk-model/persistence/workspace_index.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view workspaces_log_target = "kelvanor_desk::workspaces";

struct WorkspaceStoreStart {
    // None: workspaces live in memory only and nothing is written.
    std::optional<std::filesystem::path> folder{};
    // The document of the workspace kept by earlier versions, when there was one.
    const application::Json* earlier_workspace = nullptr;
    // The document for a new first workspace (named "Default" by its builder).
    application::Json initial_document{};
};

struct OpenedWorkspaceStore {
    std::vector<WorkspaceEntry> entries{};
    std::optional<std::string> active{};
    SharedWorkspaceDocument document{};
    std::shared_ptr<WorkspaceWriter> writer{};
    // The document is the initial one (the state as it is now): there is nothing to restore.
    bool created = false;
};

OpenedWorkspaceStore open_workspace_store(WorkspaceStoreStart start);

}  // namespace kelvanor::desk
