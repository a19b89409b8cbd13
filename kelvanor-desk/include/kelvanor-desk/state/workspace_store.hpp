#pragma once
// The last workspace, kept across runs: the document of the whole app-wide state is stored under
// "workspace" (workspace.json in the persistence folder, written atomically) a second after the
// first change since the last save (changes that follow do not delay it), as the main window
// closes and once more when the program quits. At launch the stored document is restored; one
// that is not a workspace or is damaged is set aside and the program starts with an empty
// workspace. One written by a newer program is neither applied nor written over in this run.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"
#include "kelvanor-desk/persistence/persisted_form.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view last_workspace_key = "workspace";
inline constexpr std::chrono::milliseconds workspace_save_delay{1000};

struct SavedWorkspace {
    application::Json document;
};
template <>
struct PersistedForm<SavedWorkspace> {
    static Json encode(const SavedWorkspace& value) { return value.document; }
};

// Restores the stored workspace (when there is one) and keeps it saved from now on. After the
// state and the main window exist (the views' WorkspaceHooks installed). Gives the refusal the
// user is to be shown: the stored workspace needs a newer program, and this run stores nothing.
std::optional<std::string> open_last_workspace(kui::App& app);

// Captures and stores the workspace now (at quit). Once the main window has closed there is
// nothing to capture: what it held was stored as it closed, and stays.
void save_workspace_now(kui::App& app);

}  // namespace kelvanor::desk
