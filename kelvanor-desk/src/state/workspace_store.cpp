#include "kelvanor-desk/state/workspace_store.hpp"

#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/persistence/persistent_storage.hpp"
#include "kelvanor-desk/state/app_settings.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/workspace_changes.hpp"
#include "kelvanor-desk/state/workspace_document.hpp"
#include "kelvanor-desk/state/workspace_file_check.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::workspaces::restore");
    return *logger;
}

// The pending save. Its delay runs from the first change after the last save and later changes
// do not push it back, so while changes keep coming each one is on disk about a second after it
// was made, and the workspace is written at most once a second.
struct WorkspaceSaveTimer {
    std::shared_ptr<bool> pending = std::make_shared<bool>(false);
};

// The stored workspace was written by a newer program: it stays on disk as it is, and nothing
// of this run is written over it.
struct StoredWorkspaceKept {};

void schedule_save(kui::App& app) {
    const auto* timer = app.try_global<WorkspaceSaveTimer>();
    if (timer == nullptr || *timer->pending)
        return;
    *timer->pending = true;
    app.foreground().post_after(workspace_save_delay, [&app, pending = timer->pending] {
        *pending = false;
        save_workspace_now(app);
    });
}

template <class E, class T>
void save_on_event(kui::App& app, const kui::Entity<T>& entity) {
    app.subscribe<E>(entity,
                     [](const kui::Entity<T>&, const E&, kui::App& app) { schedule_save(app); })
        .detach();
}

// A capture taken once the main window has closed has no pages and no outings; what the window
// held was saved as it closed and must not be replaced by an empty workspace.
bool captured_without_window(const kui::App& app, const Json& document) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    const auto layout = document.find("layout");
    return hooks != nullptr && hooks->capture_layout &&
           (layout == document.end() || layout->is_null());
}

// The stored workspace applied; its refusal when the user must be told of it. A file that is not
// a workspace, or whose top level, settings, outings or laps are damaged, is set aside, so the
// user's bytes are kept and the next save cannot write over them.
std::optional<std::string> restore_stored_workspace(kui::App& app) {
    if (!app.has_global<PersistentStorage>())
        return std::nullopt;
    auto& storage = app.global_mut<PersistentStorage>();
    const Json* stored = storage.launch_value(last_workspace_key);
    if (stored == nullptr)
        return std::nullopt;
    auto checked = check_workspace_file(*stored);
    if (!checked && checked.error().kind == WorkspaceFileError::Kind::needs_newer_version) {
        log().error("The last workspace was not restored: {}", checked.error().message);
        app.set_global(StoredWorkspaceKept{});
        return std::move(checked.error().message);
    }
    if (!checked)
        storage.refuse_value(last_workspace_key, checked.error().message);
    else if (auto restored = restore_checked_workspace_document(app, *stored); !restored)
        storage.refuse_value(last_workspace_key, restored.error());
    return std::nullopt;
}

}  // namespace

void save_workspace_now(kui::App& app) {
    if (!app.has_global<PersistentStorage>() || app.has_global<StoredWorkspaceKept>())
        return;
    Json document = capture_workspace_document(app);
    if (captured_without_window(app, document))
        return;
    app.global_mut<PersistentStorage>().write_value(last_workspace_key,
                                                    SavedWorkspace{std::move(document)});
}

std::optional<std::string> open_last_workspace(kui::App& app) {
    auto refusal = restore_stored_workspace(app);
    app.set_global(WorkspaceSaveTimer{});
    app.set_global(WorkspaceChangeRecorder{.record = schedule_save});
    save_on_event<SelectedLapsEvent>(app, app.global<SelectedLapsEntity>().entity);
    save_on_event<CursorEvent>(app, app.global<CursorEntity>().entity);
    save_on_event<AppSettingsChange>(app, app.global<AppSettingsEntity>().entity);
    return refusal;
}

}  // namespace kelvanor::desk
