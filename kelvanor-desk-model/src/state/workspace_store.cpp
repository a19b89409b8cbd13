#include "kelvanor-desk-model/state/workspace_store.hpp"

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_selection_restore.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_document_record.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_history.hpp"
#include "kelvanor-desk-model/state/workspace_store_opening.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

constexpr std::string_view earlier_script_settings_key = "script-settings";

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger(workspaces_log_target);
    return *logger;
}

// The pending save. Its delay runs from the first change after the last save and later changes
// do not push it back, so while changes keep coming each one is on disk about a second after it
// was made, and the workspace is written at most once a second.
struct WorkspaceSaveTimer {
    std::shared_ptr<bool> pending = std::make_shared<bool>(false);
};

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

// Every change of what a workspace document holds: a step of the history, and a save soon.
void record_change(kui::App& app) {
    History::checkpoint(app);
    schedule_save(app);
}

// The events of the entity that change what the document holds.
template <class E, class T, class Counts>
void record_on_event(kui::App& app, const kui::Entity<T>& entity, Counts counts) {
    app.subscribe<E>(entity,
                     [counts](const kui::Entity<T>&, const E& event, kui::App& app) {
                         if (counts(event))
                             record_change(app);
                     })
        .detach();
}

// The pages an earlier version kept on their own, before workspaces held them: a first
// workspace starts from them when they hold at least one page. Pages that do not read are
// refused as any stored value that does not read is.
std::optional<Json> earlier_pages(PersistentStorage& storage) {
    using Layout = application::Record<application::records::pages::WorkspaceLayout>;
    const Json* stored = storage.launch_value(earlier_layout_key);
    if (stored == nullptr)
        return std::nullopt;
    auto layout = application::read_value<Layout>(Json(*stored));
    if (!layout) {
        storage.refuse_value(earlier_layout_key, layout.error());
        return std::nullopt;
    }
    if (layout->pages.empty())
        return std::nullopt;
    return application::write_value<Layout>(*layout);
}

// Before workspaces held them, the global script settings were persisted under
// "script-settings": one member `values`, by key ({"values": {...}}) or by position. `values`
// is the settings map itself, never an export document, so a setting named "format" reads like
// any other; its entries are read as script settings are read everywhere.
struct EarlierScriptSettings {
    Json values = Json::object();
    static const application::RecordSpec<EarlierScriptSettings>& spec() {
        using S = EarlierScriptSettings;
        static const auto spec = application::declare_record<S>(
            {.name = "ScriptSettingsStore",
             .identity = "kelvanor_desk::script_settings::ScriptSettingsStore",
             .unknown_keys = application::UnknownKeys::skip},
            {application::field<&S::values, application::kinds::AnyValue>("values",
                                                                          {.defaulted = true})});
        return spec;
    }
};

ScriptSettings earlier_script_settings(PersistentStorage& storage) {
    const Json* stored = storage.launch_value(earlier_script_settings_key);
    if (stored == nullptr)
        return {};
    auto read = application::read_value<application::Record<EarlierScriptSettings>>(Json(*stored));
    if (!read) {
        storage.refuse_value(earlier_script_settings_key, read.error());
        return {};
    }
    auto parsed = parse_script_settings_map(read->values);
    if (!parsed) {
        storage.refuse_value(earlier_script_settings_key, parsed.error());
        return {};
    }
    return std::move(*parsed);
}

// The first workspace, before any other state is taken from a workspace: the application
// settings as restored, and what earlier versions persisted on their own (the pages, the script
// settings, the argument units and the lap details preferences), with the layout the program
// starts with where no earlier pages were kept. The earlier track follows as the workspace is
// restored.
Json first_workspace_document(kui::App& app, const std::function<Json()>& first_layout) {
    const AppSettings& app_settings = read_app_settings(app);
    WorkspaceDocumentRecord first{.format = std::string(workspace_format),
                                  .version = workspace_document_version,
                                  .name = std::string(default_workspace_name),
                                  .settings = {.unit_set = app_settings.unit_set,
                                               .satellite_view = app_settings.satellite_view}};
    if (app.has_global<PersistentStorage>()) {
        auto* storage = &app.global_mut<PersistentStorage>();
        first.settings.script_settings =
            std::make_shared<const ScriptSettings>(earlier_script_settings(*storage));
        if (auto units = storage->read_value<ArgumentUnits>(script_argument_units_key))
            first.settings.script_argument_units = std::move(*units);
        if (auto details =
                storage->read_value<SavedLapDetailsPreferences>(lap_details_settings_key))
            first.settings.lap_details =
                std::make_shared<const SavedLapDetailsPreferences>(std::move(*details));
        if (auto pages = earlier_pages(*storage))
            first.layout = std::move(*pages);
    }
    if (first.layout.is_null() && first_layout)
        first.layout = first_layout();
    return application::write_value<application::Record<WorkspaceDocumentRecord>>(first);
}

// What the launch opened, for the restore once the window is there.
struct LaunchedWorkspaceStore {
    bool created = false;
};

// A document whose content does not restore is logged and, like one that does not open, keeps
// its entry and its file; a new workspace of the state as it is now opens in its place, so the
// saves of this run never write over it.
void open_new_instead(kui::App& app, const std::string& id, const std::string& error) {
    log().error("Could not open workspace {}: {}", id, error);
    const auto& workspaces = app.global<WorkspacesEntity>().entity;
    Json fresh = capture_workspace_document(app);
    fresh["name"] = default_workspace_name;
    const std::string created = Workspaces::add(app, fresh);
    auto document = app.global<WorkspacesEntity>().entity.read(app).documents.at(created);
    app.update(workspaces, [&](Workspaces& state, kui::Context<Workspaces>& cx) {
        state.active = created;
        state.current = document;
        cx.notify();
    });
    Workspaces::write_index(app);
}

// The track an earlier version kept on its own becomes the first workspace's track. The first
// workspace is already on disk and from now on the earlier keys are no longer read, so it is
// saved again at once: a program that ends before its next change keeps the track.
void take_over_earlier_track(kui::App& app) {
    const auto* storage = app.try_global<PersistentStorage>();
    auto restored = storage ? restore_track_selection(*storage) : std::nullopt;
    if (!restored)
        return;
    // As a restored workspace sets its track: the folder is not remembered again.
    track_state::set_track(
        CurrentTrack{.track = std::move(restored->track), .source_path = std::move(restored->path)},
        /*picked_from_list=*/true, /*prepared=*/false, app);
    save_workspace_now(app);
}

void restore_opened(kui::App& app, const LaunchedWorkspaceStore& opened) {
    if (opened.created) {
        take_over_earlier_track(app);
        return;  // otherwise the state as it is now
    }
    const Workspaces& workspaces = app.global<WorkspacesEntity>().entity.read(app);
    const std::string active = *workspaces.active;
    const SharedWorkspaceDocument document = workspaces.current;
    if (auto restored = restore_checked_workspace_document(app, document->whole()); !restored)
        open_new_instead(app, active, restored.error());
}

// The open workspace's pages in the window, alone: its outings, track and settings are not
// restored. A document without pages leaves the built-in page the window starts with.
void show_active_pages(kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    const SharedWorkspaceDocument document =
        app.global<WorkspacesEntity>().entity.read(app).current;
    if (hooks == nullptr || !hooks->restore_layout || !document)
        return;
    const Json& whole = document->whole();
    if (const auto layout = whole.find("layout"); layout != whole.end() && !layout->is_null())
        hooks->restore_layout(app, *layout);
}

// From now on every change is a step of the history and saved a second later.
void keep_workspace_saved(kui::App& app) {
    app.set_global(WorkspaceSaveTimer{});
    app.set_global(WorkspaceChangeRecorder{.record = record_change});
    Workspaces::install(app);
}

}  // namespace

std::optional<std::filesystem::path> workspace_store_folder(const kui::App& app) {
    const auto* storage = app.try_global<PersistentStorage>();
    if (storage == nullptr || storage->own_folder().empty())
        return std::nullopt;
    return storage->own_folder().parent_path() / "workspaces";
}

void save_workspace_now(kui::App& app) {
    Workspaces::save_active(app);
}

void save_workspace_on_quit(kui::App& app) {
    save_workspace_now(app);
    const auto* global = app.try_global<WorkspacesEntity>();
    if (global == nullptr || !global->entity.read(app).writer)
        return;
    log().info("Saving the workspace on app quit");
    if (!global->entity.read(app).writer->flush(workspace_quit_deadline))
        log().error("The workspace was not saved in time on app quit");
}

WorkspaceStartValues open_launch_workspace_store(kui::App& app,
                                                 const std::function<Json()>& first_layout) {
    const auto* storage = app.try_global<PersistentStorage>();
    WorkspaceStoreStart start{
        .folder = workspace_store_folder(app),
        .earlier_workspace = storage ? storage->launch_value(last_workspace_key) : nullptr,
        .initial_document = first_workspace_document(app, first_layout)};
    const auto folder = start.folder;
    OpenedWorkspaceStore opened = open_workspace_store(std::move(start));
    Workspaces workspaces{.entries = opened.entries,
                          .active = opened.active,
                          .current = opened.document,
                          .writer = opened.writer,
                          .folder = folder};
    workspaces.documents.emplace(*opened.active, opened.document);
    app.set_global(WorkspacesEntity{app.new_entity_with(std::move(workspaces))});
    app.set_global(LaunchedWorkspaceStore{.created = opened.created});
    return workspace_start_values(opened.document->whole());
}

void open_last_workspace(kui::App& app) {
    if (!app.has_global<LaunchedWorkspaceStore>())
        (void)open_launch_workspace_store(app);
    const LaunchedWorkspaceStore opened = app.global<LaunchedWorkspaceStore>();
    restore_opened(app, opened);
    keep_workspace_saved(app);
}

void open_store_without_restore(kui::App& app) {
    if (!app.has_global<LaunchedWorkspaceStore>())
        (void)open_launch_workspace_store(app);
    app.update(app.global<WorkspacesEntity>().entity,
               [](Workspaces& workspaces, kui::Context<Workspaces>&) { workspaces.shown = false; });
    // The window shows what it names; as nothing is saved as this workspace until another one
    // opens, its file keeps the outings and track that are not shown.
    show_active_pages(app);
    keep_workspace_saved(app);
}

void Workspaces::install(kui::App& app) {
    // A lap shown full screen, the look of the program and the cursor's place, hover, zoom and
    // ranges are not part of a workspace; the cursor's axis is.
    record_on_event<SelectedLapsEvent>(
        app, app.global<SelectedLapsEntity>().entity,
        [](SelectedLapsEvent event) { return event != SelectedLapsEvent::FullscreenChanged; });
    record_on_event<CursorEvent>(app, app.global<CursorEntity>().entity, [](CursorEvent event) {
        return event == CursorEvent::AxisChanged;
    });
    record_on_event<AppSettingsChange>(app, app.global<AppSettingsEntity>().entity,
                                       [](const AppSettingsChange& change) {
                                           return change.kind != AppSettingsChange::appearance;
                                       });
    if (const auto* hooks = app.try_global<WorkspaceHooks>(); hooks && hooks->watch_cloud_session)
        hooks->watch_cloud_session(app, on_cloud_event);
}

}  // namespace kelvanor::desk
