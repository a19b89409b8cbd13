#include "kelvanor-desk/state/workspace_store.hpp"

#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/state/app_settings.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/persistent_storage.hpp"
#include "kelvanor-desk/state/workspace_changes.hpp"
#include "kelvanor-desk/state/workspace_document.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

// The pending save: a change restarts the delay, so a drag of the cursor costs one write.
struct WorkspaceSaveTimer {
    std::shared_ptr<std::optional<std::uint64_t>> timer =
        std::make_shared<std::optional<std::uint64_t>>();
};

void schedule_save(kui::App& app) {
    if (!app.has_global<WorkspaceSaveTimer>())
        return;
    auto timer = app.global<WorkspaceSaveTimer>().timer;
    if (*timer)
        app.foreground().cancel_timer(**timer);
    *timer = app.foreground().post_after(workspace_save_delay, [&app, timer] {
        timer->reset();
        save_workspace_now(app);
    });
}

template <class E, class T>
void save_on_event(kui::App& app, const kui::Entity<T>& entity) {
    app.subscribe<E>(entity,
                     [](const kui::Entity<T>&, const E&, kui::App& app) { schedule_save(app); })
        .detach();
}

}  // namespace

std::expected<SavedWorkspace, std::string> PersistedForm<SavedWorkspace>::decode(
    const Json& value) {
    if (!value.is_object() || !value.contains("format") || value["format"] != workspace_format)
        return std::unexpected(std::string("The file is not a Kelvanor workspace."));
    return SavedWorkspace{value};
}

void save_workspace_now(kui::App& app) {
    if (!app.has_global<PersistentStorage>())
        return;
    app.global_mut<PersistentStorage>().write_value(
        last_workspace_key, SavedWorkspace{capture_workspace_document(app)});
}

void open_last_workspace(kui::App& app) {
    if (app.has_global<PersistentStorage>()) {
        if (auto saved = app.global_mut<PersistentStorage>().read_value<SavedWorkspace>(
                last_workspace_key)) {
            if (auto restored = restore_workspace_document(app, saved->document); !restored)
                telemetry::module_logger("kelvanor_desk::workspaces::restore")
                    ->error("The last workspace was not restored: {}", restored.error());
        }
    }
    app.set_global(WorkspaceSaveTimer{});
    app.set_global(WorkspaceChangeRecorder{.record = schedule_save});
    save_on_event<SelectedLapsEvent>(app, app.global<SelectedLapsEntity>().entity);
    save_on_event<CursorEvent>(app, app.global<CursorEntity>().entity);
    save_on_event<AppSettingsChange>(app, app.global<AppSettingsEntity>().entity);
}

}  // namespace kelvanor::desk
