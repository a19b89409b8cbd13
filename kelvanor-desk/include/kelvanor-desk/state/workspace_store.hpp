#pragma once
// The last workspace, kept across runs: the document of the whole app-wide state is stored under
// "workspace" (workspace.json in the persistence folder, written atomically) a second after the
// last change of the selection, the cursor, the settings, the script settings or the track, and
// once more when the program quits. At launch the stored document is restored; a damaged one is
// set aside and the program starts with an empty workspace.

#include <chrono>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk/state/persisted_form.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view last_workspace_key = "workspace";
inline constexpr std::chrono::milliseconds workspace_save_delay{1000};

struct SavedWorkspace {
    application::Json document;
};
template <>
struct PersistedForm<SavedWorkspace> {
    static std::expected<SavedWorkspace, std::string> decode(const Json& value);
    static Json encode(const SavedWorkspace& value) { return value.document; }
};

// Restores the stored workspace (when there is one) and keeps it saved from now on. After the
// state and the main window exist (the views' WorkspaceHooks installed).
void open_last_workspace(kui::App& app);

// Captures and stores the workspace now (at quit).
void save_workspace_now(kui::App& app);

}  // namespace kelvanor::desk
