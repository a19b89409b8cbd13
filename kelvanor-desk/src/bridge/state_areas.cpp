/*
 * Ties the state areas of app settings, units, vehicle geometry, scripts and selection to the
 * operation registry, the window's commit adapters and the publication scheduler. A change travels
 * as a payload attached to the commit request: the native commits unpack it, refuse it or apply it
 * in one go, while the staged ones hand it to a job that rebuilds traces first. Publication runs
 * the other way: a prepare function captures the state and returns a closure that turns the
 * capture into JSON. The revision globals decide what takes part, so a feature, its adapter and
 * its first publication are left out when the global they depend on is not installed.
 */
#include "kelvanor-desk/bridge/state_areas.hpp"

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/app_settings_feature.hpp"
#include "kelvanor-desk-model/state/comparison_axis_feature.hpp"
#include "kelvanor-desk-model/state/context_change_jobs.hpp"
#include "kelvanor-desk-model/state/lap_selection_feature.hpp"
#include "kelvanor-desk-model/state/script_settings_feature.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/state/unit_system_feature.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/root/root_view.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "kelvanor-desk/shortcuts/shortcut_rows.hpp"
#include "kelvanor-desk/shortcuts/shortcut_table.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// Null when the request carries no preparation, so each native commit tests the result before
// using it. The shared pointer keeps the change alive through the commit.
template <class Change>
std::shared_ptr<const Change> prepared_change(const application::UiCommitRequest& request) {
    return request.prepared ? request.prepared->attached.as<Change>() : nullptr;
}

// A request without a preparation yields an empty payload instead of a refusal, so the staged
// start functions are called either way and have to cope with an empty one.
application::Payload attached_of(const application::UiCommitRequest& request) {
    return request.prepared ? request.prepared->attached : application::Payload{};
}

// Handed to the commit step as a function, not a number, so the counter is read when the step asks
// for it. Without the global the answer is 0.
std::uint64_t app_settings_revision(const kui::App& app) {
    const auto* revision = app.try_global<AppSettingsRevision>();
    return revision ? revision->counter->load() : 0;
}

// The pages the new font re-lays out are still the ones the change was prepared against.
std::optional<ApplicationError> font_change_workspace_refusal(const FontSizeChange& change,
                                                              kui::Window& window, kui::App& app) {
    // A closed workspace is told apart from a changed one: unavailable here, conflict below.
    if (!root::root_of_window(window, app))
        return ApplicationError::make(ErrorCode::unavailable, "Workspace closed.");
    // The comparison applies only to a change that recorded a workspace revision. One prepared at
    // 7 is refused once the workspace stands at 8; one that recorded none passes whatever the
    // layout did.
    if (change.workspace_revision && *change.workspace_revision != workspace_revision_now(app))
        return ApplicationError::make(ErrorCode::conflict,
                                      "Layout changed while preparing the font change.");
    return std::nullopt;
}

// Applies a prepared font size. The refusals run before the write, so a refused change leaves the
// setting as it was.
UiCommitStep commit_app_settings(const application::UiCommitRequest& request, kui::Window& window,
                                 kui::App& app) {
    auto change = prepared_change<FontSizeChange>(request);
    if (!change)
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing font preparation."));
    // A stale preferences revision is told before anything about the workspace.
    if (auto refused = font_size_revision_refusal(*change, app))
        return UiCommitStep::failed(std::move(*refused));
    if (auto refused = font_change_workspace_refusal(*change, window, app))
        return UiCommitStep::failed(std::move(*refused));
    // The result tells whether the setting really changed, and goes into the step as its changed
    // flag; the revision comes separately from app_settings_revision.
    auto changed = commit_font_size_change(*change, app);
    if (!changed)
        return UiCommitStep::failed(std::move(changed.error()));
    return UiCommitStep::committed(*changed, app_settings_revision);
}

// Applies a prepared vehicle geometry. It has no revision of its own: the step reports the app
// settings revision, because geometry counts as a change of that area.
UiCommitStep commit_geometry(const application::UiCommitRequest& request, kui::Window& window,
                             kui::App& app) {
    auto change = prepared_change<GeometryChangePreparation>(request);
    if (!change)
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::conflict, missing_geometry_preparation_message));
    auto committed = commit_geometry_change(*change, window, app);
    if (!committed)
        return UiCommitStep::failed(std::move(committed.error()));
    // The revision is read once the commit's effects have run, which count the change as well.
    return UiCommitStep::committed(committed->second, app_settings_revision);
}

// Applies prepared script settings; the window plays no part. Unlike the two commits above, the
// revision comes straight from the commit's result, as the first of the pair, with the changed
// flag as the second.
UiCommitStep commit_script_settings(const application::UiCommitRequest& request, kui::Window&,
                                    kui::App& app) {
    auto change = prepared_change<ScriptSettingsChange>(request);
    if (!change)
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::conflict, "Missing script settings preparation."));
    auto committed = commit_script_settings_change(*change, app);
    if (!committed)
        return UiCommitStep::failed(std::move(committed.error()));
    return UiCommitStep::committed({.revision = committed->first, .changed = committed->second});
}

// The prepare stages: the state is copied on the UI thread, written on the service thread.
PreparedPublication prepare_app_settings(kui::App& app) {
    // The captures are evaluated here, when the recipe is run, and the closure holds its own
    // values without a reference to the app. Shortcut overrides edited before the closure runs
    // therefore don't reach this publication. The rows are built for ShortcutPlatform::other on
    // whatever platform the program runs.
    return {.feature = std::string(app_settings_area),
            .write = [capture = capture_app_settings(app),
                      rows = shortcut_rows(shortcut_table(), current_shortcut_overrides(),
                                           ShortcutPlatform::other)] {
                return std::expected<Json, std::string>(
                    publish_app_settings(capture, keyboard_shortcut_table(rows)));
            }};
}

// Same split as for the app settings: the closure works on the captured copy alone and has no
// failure path of its own.
PreparedPublication prepare_script_settings(kui::App& app) {
    return {.feature = std::string(script_settings_area),
            .write = [capture = capture_script_settings(app)] {
                return std::expected<Json, std::string>(publish_script_settings(capture));
            }};
}

// One object per library script: path, kind ("module" for modules), the SHA-256 of its
// source, declaration, error, and the modules it requires when there are any.
Json write_scripts(const std::vector<std::shared_ptr<const LibraryScript>>& scripts) {
    // Starts as an array so that an empty library is written as [] and not as null.
    Json out = Json::array();
    for (const auto& script : scripts) {
        // The library writer takes a list, so the script goes in as a list of one and its single
        // entry comes out. Meta and error are thus worded exactly as in the stored library.
        const Json stored = write_library_scripts({script}).front();
        // The revision is a hash of the source text, not a counter: the same source gives the same
        // revision after a reload, and it does not move when only the meta or the error differs.
        Json entry{
            {"path", script->file_name},
            {"kind", script->module
                         ? std::string("module")
                         : std::string(telemetry::scripting::script_kind_name(script->kind))},
            {"revision", telemetry::to_hex(telemetry::sha256(*script->source))},
            {"meta", stored["meta"]},
            {"error", stored["error"]}};
        // The key is absent, not an empty array, for a script without modules. Just the paths are
        // listed; the module sources stay out of the entry.
        if (!script->modules.sources().empty()) {
            Json required = Json::array();
            for (const auto& [path, source] : script->modules.sources())
                required.push_back(path);
            entry["requires"] = std::move(required);
        }
        out.push_back(std::move(entry));
    }
    return out;
}

PreparedPublication prepare_scripts(kui::App& app) {
    // Both closures capture this one handle, so the JSON and the native payload describe the same
    // script list. The global is read unconditionally, which is why the recipe is added only where
    // the registry entity exists.
    LibraryScripts scripts = app.global<MathChannelRegistryEntity>().entity.read(app).scripts;
    return {
        .feature = std::string(scripts_area),
        .write = [scripts] { return std::expected<Json, std::string>(write_scripts(*scripts)); },
        .native = [scripts] { return application::Payload::of(scripts); }};
}

// What start-up stops with when a state feature cannot be registered.
std::string state_registration_failure(const std::string& id, const kui::App& app) {
    // The selection has a fixed text; the wording for the other ids is looked up through the
    // adapters, which may not be installed, hence the pointer.
    if (id == selection_area)
        return "register published selection";
    return std::string(feature_registration_stop(app.try_global<UiFeatureAdapters>(), id));
}

// The counter is shared with the features that were built from the same revision global, so they
// see the new number too. The increment is atomic, since the counter may be read from another
// thread.
void bump(const std::shared_ptr<std::atomic<std::uint64_t>>& counter) {
    counter->fetch_add(1);
}

}  // namespace

// Collects the handlers whose state is installed, then registers them in that order. The first
// refusal ends the loop and becomes the error text, such as "register published selection: "
// followed by the registry's own message; handlers registered before it are not taken back here.
std::expected<void, std::string> register_state_features(application::OperationRegistry& registry,
                                                         const kui::App& app) {
    std::vector<std::shared_ptr<application::FeatureHandler>> handlers;
    // Units and vehicle geometry hang on the app settings global as well, so all three features
    // come or stay away together.
    if (const auto* revision = app.try_global<AppSettingsRevision>()) {
        handlers.push_back(std::make_shared<AppSettingsFeature>(revision->counter));
        handlers.push_back(std::make_shared<settings_units::UnitSystemFeature>());
        handlers.push_back(std::make_shared<VehicleGeometryFeature>());
    }
    if (app.has_global<ScriptSettingsRevision>())
        handlers.push_back(std::make_shared<ScriptSettingsFeature>());
    if (const auto* revision = app.try_global<SelectionRevision>()) {
        // The published selection first: the staged reference, selection and presentation
        // commands are prepared against it.
        handlers.push_back(std::make_shared<SelectionFeature>(revision->counter));
        handlers.push_back(std::make_shared<ReferenceFeature>());
        handlers.push_back(std::make_shared<LapSelectionFeature>());
        handlers.push_back(std::make_shared<ComparisonAxisFeature>());
    }
    // A descriptor is built anew each time it is asked for: only a refusal asks twice.
    for (const auto& handler : handlers) {
        if (auto registered = registry.register_feature(handler); !registered)
            return std::unexpected(state_registration_failure(handler->descriptor().id, app) +
                                   ": " + application::debug_text(registered.error()));
    }
    return {};
}

// Mirrors the conditions of register_state_features, so a feature registered there gets its commit
// adapter here. Native adapters finish within the call; staged ones start a job. The staged
// closures keep a reference to the app, which must outlive the adapters.
void add_state_commit_adapters(kui::App& app) {
    if (app.has_global<AppSettingsRevision>())
        add_ui_feature_adapter(app, app_settings_area, {.native = commit_app_settings});
    if (app.has_global<AppSettingsRevision>()) {
        // The traces are rebuilt in the new units before the unit set is written.
        add_ui_feature_adapter(app, settings_units::unit_system_feature_id,
                               {.staged = [&app](const application::UiCommitRequest& request) {
                                   return start_unit_change(attached_of(request), app);
                               }});
        add_ui_feature_adapter(app, vehicle_geometry_feature_id, {.native = commit_geometry});
    }
    if (app.has_global<ScriptSettingsRevision>())
        add_ui_feature_adapter(app, script_settings_area, {.native = commit_script_settings});
    if (app.has_global<SelectionRevision>()) {
        // The traces are rebuilt on the new laps before the selection moves.
        add_ui_feature_adapter(app, "lap_selection",
                               {.staged = [&app](const application::UiCommitRequest& request) {
                                   return start_selection_change(attached_of(request), app);
                               }});
        // The reference is staged like the lap selection, with a start function of its own.
        add_ui_feature_adapter(app, "reference",
                               {.staged = [&app](const application::UiCommitRequest& request) {
                                   return start_reference_change(attached_of(request), app);
                               }});
        add_ui_feature_adapter(app, comparison_axis_feature_id,
                               {.staged = [&app](const application::UiCommitRequest& request) {
                                   return start_axis_change(attached_of(request), app);
                               }});
    }
}

// A recipe is stored under its area and run when that area is scheduled. Units and vehicle
// geometry have none here; geometry commits already report the app settings revision.
void add_state_publication_recipes(PublicationScheduler& scheduler) {
    scheduler.add_recipe(app_settings_area, prepare_app_settings);
    scheduler.add_recipe(script_settings_area, prepare_script_settings);
    scheduler.add_recipe(selection_area, prepare_selection_publication);
}

// Kept apart from the other recipes because it needs the math channel registry: without that
// entity there is neither a recipe nor a publication. No counter is raised, as the entries carry
// the hash of their source instead.
void add_library_publication_recipe(kui::App& app, PublicationScheduler& scheduler) {
    if (app.has_global<MathChannelRegistryEntity>()) {
        scheduler.add_recipe(scripts_area, prepare_scripts);
        scheduler.schedule(scripts_area);
    }
}

// Brings out the starting state of the areas that are installed, before any change has been made
// to them.
void schedule_first_state_publications(kui::App& app, PublicationScheduler& scheduler) {
    if (const auto* revision = app.try_global<SelectionRevision>()) {
        // Counted before scheduling, so the first publication already carries the raised number: a
        // counter at 0 goes out as 1. Scheduling first could let the publication take the old
        // revision.
        bump(revision->counter);
        scheduler.schedule(selection_area);
    }
    if (const auto* revision = app.try_global<AppSettingsRevision>()) {
        bump(revision->counter);
        scheduler.schedule(app_settings_area);
    }
    if (const auto* revision = app.try_global<ScriptSettingsRevision>()) {
        bump(revision->counter);
        scheduler.schedule(script_settings_area);
    }
}

}  // namespace kelvanor::desk
