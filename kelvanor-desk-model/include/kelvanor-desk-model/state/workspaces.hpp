#pragma once
// The user's workspaces: the list with its order and the one that is open, the documents opened
// or written during this run, and the operations of the workspace manager and the assistant
// (create, open, rename, duplicate, delete). Every operation runs on the UI thread; the only
// work elsewhere is the read of a workspace file (background executor) and the writes (the
// workspace writer). An operation finds the list through the WorkspacesEntity global and does
// nothing without it.
//
// The open workspace's document is not kept up to date in memory: it is captured from the
// running program whenever it is needed (a save, a duplicate, an export). Names stay unique in
// any letter case; the open workspace cannot be deleted.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk-model/persistence/workspace_index.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/workspace_cloud_events.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

using WorkspaceLoad = std::expected<SharedWorkspaceDocument, std::string>;

struct Workspaces {
    std::vector<WorkspaceEntry> entries{};
    std::optional<std::string> active{};
    std::map<std::string, SharedWorkspaceDocument, std::less<>> documents{};
    SharedWorkspaceDocument current{};
    std::shared_ptr<WorkspaceWriter> writer{};
    std::optional<std::filesystem::path> folder{};
    // Whether the running program holds the open workspace's state. A launch that opens a
    // workspace file in place of the last workspace does not restore that one: until another
    // workspace opens, what the program holds is not its state, and a save would write that
    // over the last workspace's file.
    bool shown = true;
    // Shows a message in the main window; set when the window is attached.
    std::function<void(kui::App&, const std::string&)> show_message{};

    // ---- the store's steps (the list changes, the writer is told) ----
    // Makes the name unique, gives the document a new id, lists it last and writes it.
    static std::string add(kui::App& app, application::Json document);
    static void put_document(kui::App& app, const std::string& id,
                             SharedWorkspaceDocument document);
    static void write_index(kui::App& app);
    // Not the open workspace; an id that is not listed changes nothing.
    static void remove(kui::App& app, const std::string& id);

    // ---- the user's operations ----
    static void save_active(kui::App& app);
    static void create(kui::App& app, std::string_view name);
    static void open(kui::App& app, const std::string& id);
    static void activate(kui::App& app, const std::string& id, SharedWorkspaceDocument document);
    // None, or what is wrong with the name ("Enter a name.", "Another workspace has this name.").
    static std::optional<std::string> rename(kui::App& app, const std::string& id,
                                             std::string_view name);
    static void duplicate(kui::App& app, const std::string& id);
    static kui::Task<WorkspaceLoad> load_document(kui::App& app, std::string id);
    static void notify_error(kui::App& app, const std::string& message);

    // ---- what the open workspace follows ----
    // At launch: every change of the state a workspace holds is recorded (a step of the
    // history and a save soon), and the cloud session's events reach `on_cloud_event`.
    static void install(kui::App& app);
    static void on_cloud_event(kui::App& app, const WorkspaceCloudEvent& event);
    // Someone signed in: the open workspace's outings of that cloud that waited for a sign-in
    // are settled (loaded from their copies, or given up).
    static void apply_cloud_identity(kui::App& app, const CloudIdentity& identity);
    // The session ended: the outings that waited for a sign-in are given up.
    static void on_cloud_session_ended(kui::App& app);

    // ---- reading ----
    // The list ordered by lower-cased name, then id; and the open id ("" when none).
    static std::pair<std::vector<WorkspaceEntry>, std::string> sorted_entries(const kui::App& app);
    static bool is_name_available(const kui::App& app, std::string_view name,
                                  std::optional<std::string_view> except = std::nullopt);
    // The open workspace's name; "Default" when there is none.
    static std::string active_name(const kui::App& app);
};

struct WorkspacesEntity {
    kui::Entity<Workspaces> entity;
};

inline constexpr std::string_view workspaces_unavailable = "Workspaces are unavailable.";
inline constexpr std::string_view workspace_unavailable = "The workspace is unavailable.";
inline constexpr std::string_view open_failure_text = "Couldn't open the workspace: {}";
inline constexpr std::string_view duplicate_failure_text = "Couldn't duplicate the workspace: {}";
inline constexpr std::string_view name_missing_text = "Enter a name.";
inline constexpr std::string_view name_taken_text = "Another workspace has this name.";

}  // namespace kelvanor::desk
