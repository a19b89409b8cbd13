#pragma once
// The workspace store of the running program: every workspace is one `<id>.kws` document in the
// `workspaces` folder beside the persistence folder, listed by `index.json`, and written by the
// workspace writer thread. At launch the workspace that was open last is restored; from then on
// every change is saved a second after the first change since the last save (changes that
// follow do not delay it), as the main window closes and once more when the program quits.
//
// Without persistent storage there is no store folder: workspaces then live in memory only.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

// The key under which earlier versions kept their single workspace in the persistence folder.
inline constexpr std::string_view last_workspace_key = "workspace";
// The pages and active page an earlier version kept on their own; read, never written.
inline constexpr std::string_view earlier_layout_key = "workspace_layout_state";
inline constexpr std::chrono::milliseconds workspace_save_delay{1000};
inline constexpr std::chrono::milliseconds workspace_quit_deadline{5000};

// `<persistence folder>/../workspaces`; none without persistent storage.
std::optional<std::filesystem::path> workspace_store_folder(const kui::App& app);

// Opens the store at launch and selects the workspace that was open last (a first one is made of
// what earlier versions persisted on their own, and of `first_layout` where they kept no pages),
// before the state that starts from it: gives what that state takes from it. Its pages and
// outings wait for the main window.
WorkspaceStartValues open_launch_workspace_store(
    kui::App& app, const std::function<application::Json()>& first_layout = {});

// Restores the workspace the store opened at launch (opening the store first when the launch did
// not) and keeps it saved from now on. After the main window exists (the views' WorkspaceHooks
// installed).
void open_last_workspace(kui::App& app);

// As open_last_workspace, for a launch that opens a workspace file in place of the last
// workspace: the last one is not restored beyond its pages, so until another workspace opens
// nothing of this run is saved as it, and its file stays as it was.
void open_store_without_restore(kui::App& app);

// Captures the open workspace and queues its save now. Once the main window has closed there is
// nothing to capture: what it held was saved as it closed, and stays.
void save_workspace_now(kui::App& app);

// save_workspace_now, then waits for the writer at most five seconds.
void save_workspace_on_quit(kui::App& app);

}  // namespace kelvanor::desk
