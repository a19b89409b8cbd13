/*
 * Starts and stops the link between the desktop UI and the application service. Start-up installs
 * the UI tables and commit adapters, makes the tracker, publication, job list and operation
 * registry, registers the features, then joins the publication scheduler, commit loop and service
 * host. Once the host runs, the parts go into the ApplicationBridge global and the remaining
 * publications are added. Host callbacks reach the UI thread through posts to the foreground
 * executor. The order of steps matters, and a refused registration ends start-up with its error
 * text. Shut-down works from the global and hands the host back to the caller.
 */
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/widgets/widget_data_feature.hpp"

#include "kelvanor-desk/bridge/assistant_setup.hpp"
#include "kelvanor-desk/bridge/native_confirmations.hpp"
#include "kelvanor-desk/bridge/settings_navigation_area.hpp"
#include "kelvanor-desk/capture/capture_registration.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"

#include "kelvanor-application/command_jobs/commands_feature.hpp"
#include "kelvanor-application/features/history_feature.hpp"
#include "kelvanor-application/responsiveness/responsiveness_feature.hpp"
#include "kelvanor-application/service/application_service.hpp"
#include "kelvanor-application/service/ui_commit_runner.hpp"
#include "kelvanor-application/state/state_feature.hpp"
#include "kelvanor-desk-model/math_channels/library_edits.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk-model/state/tracks_feature.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk-model/state/ui_state_changes.hpp"
#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"
#include "kelvanor-desk/bridge/cursor_commit.hpp"
#include "kelvanor-desk/bridge/foreground_loop.hpp"
#include "kelvanor-desk/bridge/lap_presentation_commit.hpp"
#include "kelvanor-desk/bridge/layout_commit.hpp"
#include "kelvanor-desk/bridge/object_settings.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/bridge/playback_area.hpp"
#include "kelvanor-desk/bridge/plot_commit.hpp"
#include "kelvanor-desk/bridge/program_features.hpp"
#include "kelvanor-desk/bridge/scripts_window_area.hpp"
#include "kelvanor-desk/bridge/service_host.hpp"
#include "kelvanor-desk/bridge/state_areas.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/bridge/workspace_commit.hpp"
#include "kelvanor-desk/capture/responsiveness_hooks.hpp"
#include "kelvanor-desk/events/detector_metadata_service.hpp"
#include "kelvanor-desk/files_panel/load_file_operation.hpp"
#include "kelvanor-desk/files_panel/optimal_catalog.hpp"
#include "kelvanor-desk/files_panel/track_command_features.hpp"
#include "kelvanor-desk/files_panel/track_command_stage.hpp"
#include "kelvanor-desk/live_telemetry/application.hpp"
#include "kelvanor-desk/live_telemetry/live_health.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_program.hpp"
#include "kelvanor-desk/page/script_reload/script_reload_driver.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::OperationRegistry;

// Turns a refused registration into text for the caller: `fatal_text`, a colon and the registry's
// message. A refusal with the message "duplicate" in the state step would give "register published
// state: duplicate". The handler is moved into the registry, so a caller that still needs the
// objects behind a feature keeps its own pointers to them.
std::expected<void, std::string> register_or_explain(
    OperationRegistry& registry, std::shared_ptr<application::FeatureHandler> handler,
    std::string_view fatal_text) {
    if (auto registered = registry.register_feature(std::move(handler)); !registered) {
        return std::unexpected(std::string(fatal_text) + ": " + registered.error().message);
    }
    return {};
}

// The library folder, and a rescan asked of the UI thread.
ProgramFeatureLinks program_feature_links(kui::App& app) {
    ProgramFeatureLinks links;
    // Without the library global neither field is filled in here, and both keep their defaults.
    if (const auto* library = app.try_global<MathChannelRegistryEntity>()) {
        links.library_root = library->entity.read(app).root;
        kui::ForegroundExecutor* ui = &app.foreground();
        // The closure holds a pointer to the executor and a reference to the app, so both must
        // outlive every copy of it. A call only posts the rescan, so the library may not have been
        // read again when the call returns.
        links.refresh_library = [ui, &app] {
            ui->post([&app] { MathChannelRegistry::rescan(app); });
        };
    }
    return links;
}

// The UI side's commit adapters, one per feature that commits on the UI thread.
void add_commit_adapters(kui::App& app) {
    add_state_commit_adapters(app);
    add_cursor_commit_adapter(app);
    add_page_change_adapter(app);
    add_plot_commit_adapter(app);
    add_workspace_commit_adapters(app);
    add_layout_commit_adapter(app);
    add_lap_presentation_commit_adapter(app);
    add_playback_commit_adapter(app);
    live_telemetry::add_live_commit_adapter(app);
    add_settings_navigation_commit_adapter(app);
    add_scripts_window_commit_adapter(app);
    add_object_settings_commit_adapters(app);
    add_load_file_adapter(app);
    add_track_command_adapters(app);
}

}  // namespace

// Makes the registry with the three features that need nothing but the tracker, the publication
// and the jobs. The caller passes the same three objects on to the service context, so these
// features and the service share state instead of holding copies.
std::expected<std::shared_ptr<OperationRegistry>, std::string> build_operation_registry(
    const std::shared_ptr<application::Responsiveness>& tracker,
    const std::shared_ptr<application::Publication>& publication,
    const std::shared_ptr<application::CommandJobRegistry>& jobs) {
    auto registry = std::make_shared<OperationRegistry>();
    // All three registrations run, in the order written, before any result is looked at. If the
    // first and the third were both refused, the loop below would return the first one's text.
    auto steps = {
        register_or_explain(*registry,
                            std::make_shared<application::ResponsivenessFeature>(tracker),
                            "register responsiveness diagnostics"),
        register_or_explain(*registry,
                            std::make_shared<application::StateFeature>(publication, tracker),
                            "register published state"),
        register_or_explain(*registry,
                            std::make_shared<application::CommandsFeature>(jobs, tracker),
                            "register assistant recovery"),
    };
    for (const auto& step : steps) {
        if (!step) {
            return std::unexpected(step.error());
        }
    }
    return registry;
}

// Changes the access flag of a running bridge. Before start-up has set the global this does
// nothing; the starting value comes from `BridgeStart` instead.
void ApplicationBridge::set_assistant_access(bool enabled, kui::App& app) {
    if (const auto* bridge = app.try_global<ApplicationBridge>()) {
        bridge->responsiveness->set_assistant_access(enabled);
        // Only turning access on wakes the scheduler; turning it off just sets the flag.
        if (enabled && bridge->publications) {
            bridge->publications->wake();
        }
    }
}

std::expected<void, std::string> start_application_bridge(kui::App& app,
                                                          kui::WindowHandle main_window,
                                                          BridgeStart start) {
    install_ui_feature_tables(app);
    // The adapters come first: a refused registration names its feature by its adapter's kind.
    add_commit_adapters(app);
    // One tracker is shared by the hooks, the features, the service context, the scheduler, the
    // commit loop and the global. Its access flag is set before it is passed to any of them, so
    // none of them first sees a default value.
    auto tracker = application::Responsiveness::create();
    tracker->set_assistant_access(start.assistant_access);
    install_responsiveness_hooks(app, tracker, main_window);
    app.set_global(traces::ChannelStepFigures{.tracker = tracker});
    auto publication = application::Publication::create();
    auto jobs = std::make_shared<application::CommandJobRegistry>();
    auto registry = build_operation_registry(tracker, publication, jobs);
    if (!registry) {
        return std::unexpected(registry.error());
    }
    // `registry` is an expected around a shared pointer: `*registry` is the pointer that can be
    // shared, `**registry` the registry itself.
    if (auto registered = register_state_features(**registry, app); !registered) {
        return std::unexpected(registered.error());
    }
    if (auto registered = register_optimal_catalog_operations(**registry, app); !registered) {
        return std::unexpected(registered.error());
    }
    if (auto registered =
            register_or_explain(**registry, make_desk_tracks_feature(app, publication),
                                "register staged application feature");
        !registered) {
        return std::unexpected(registered.error());
    }
    if (auto registered =
            register_or_explain(**registry, std::make_shared<SourceConfigurationFeature>(),
                                "register staged application feature");
        !registered) {
        return std::unexpected(registered.error());
    }
    // The service loop exists before the registry: the analysis side lives on it.
    std::shared_ptr<ApplicationServiceHost> host = ApplicationServiceHost::create();
    // The analysis side takes the host's executor here, although `host->run` comes much later,
    // once the registrations have succeeded.
    AnalysisRuntime analysis = start_analysis_runtime(host->executor(), tracker);
    analysis.cloud = assistant_cloud_session(app);
    // The context shares the registry by pointer, so features registered from here on land in the
    // registry the context already holds. HistoryFeature depends on this, because it needs a
    // finished context before it can be registered.
    auto context =
        application::ApplicationServiceContext::create(tracker, *registry, publication, jobs);
    context->commit_runner = std::make_shared<application::UiCommitRunner>();
    ProgramFeatureLinks feature_links = program_feature_links(app);
    // This is a raw pointer into the app's global, so the UiFeatureAdapters global must exist by
    // now and stay in place while features use it.
    feature_links.adapters = &app.global<UiFeatureAdapters>();
    feature_links.history = context->mutations->history;
    // An assistant undo or redo of a script edit rescans the library as the edit itself did.
    context->mutations->library_refresh = feature_links.refresh_library;
    // The views' library edits wait while an assistant change awaits its commit.
    set_library_edit_history(context->mutations->history);
    feature_links.lane = {context->mutations, &context->mutations->lane};
    // Each of these cells has two users: the program features registered below, and the matching
    // publication added near the end of start-up. Both must be given the same object. With a fresh
    // cell for the publication, one side would never see what the other wrote.
    feature_links.playback_latest = std::make_shared<application::LatestRevision>();
    feature_links.settings_navigation_latest = std::make_shared<application::LatestRevision>();
    feature_links.scripts_window_latest = std::make_shared<application::LatestRevision>();
    feature_links.script_usages = std::make_shared<application::ScriptUsageCell>();
    // Features get only the sender. The coalescer itself moves into the global, where
    // stop_application_bridge closes it.
    auto redraws = RedrawCoalescer::create(app.foreground(), [&app] { app.refresh_windows(); });
    feature_links.request_redraw = redraws->sender();
    if (auto registered = register_program_features(**registry, analysis, tracker, feature_links);
        !registered) {
        return std::unexpected(registered.error());
    }
    // The live connections' health counts its observations where `inspect` reads them.
    auto live_observations = std::make_shared<application::LatestRevision>();
    // The health side and LiveFeature receive the same counter; giving each its own would part the
    // count from its reader.
    live_telemetry::install_live_health(app, live_observations);
    if (auto registered = register_or_explain(
            **registry, std::make_shared<live_telemetry::LiveFeature>(live_observations),
            "register staged application feature");
        !registered) {
        return std::unexpected(registered.error());
    }
    // One slot is handed to the window features, to the host through its links and to the global,
    // so what one of them puts there the others can find.
    auto capture_runtime = std::make_shared<CaptureExecutorSlot>();
    if (auto registered = register_window_features(**registry, app, main_window,
                                                   CaptureLinks{.publication = publication,
                                                                .tracker = tracker,
                                                                .runtime = capture_runtime,
                                                                .analysis = analysis.service});
        !registered) {
        return std::unexpected(registered.error());
    }
    if (auto registered = register_widget_data(**registry, app, main_window, tracker);
        !registered) {
        return std::unexpected(registered.error());
    }
    // The assistant's history reaches the changes through the service that records them.
    if (auto registered =
            register_or_explain(**registry, std::make_shared<application::HistoryFeature>(context),
                                "register assistant recovery");
        !registered) {
        return std::unexpected(registered.error());
    }
    // The registrations are the script settings' first change: their revision moves on here, and
    // again as their first publication is scheduled.
    if (const auto* revision = app.try_global<ScriptSettingsRevision>())
        revision->counter->fetch_add(1);

    // The scheduler and the service host share this queue, which is made with a fixed capacity.
    // Through the `publication_room` link below, the host's side can wake the scheduler.
    auto publication_jobs = std::make_shared<PublicationJobs>(publication_job_capacity);
    auto scheduler = PublicationScheduler::create(app, publication_jobs, tracker, main_window);
    add_state_publication_recipes(*scheduler);
    scheduler->install_as_publication_requests(app);
    add_optimal_catalog_publication(app, *scheduler);
    // The loop's request pointer points at `ui_commits` inside the context but shares ownership of
    // the whole context. The requests therefore cannot vanish while the loop still holds the
    // pointer.
    auto commits = ForegroundCommitLoop::create(
        app, std::shared_ptr<ForegroundCommitLoop::Requests>(context, &context->ui_commits),
        tracker, main_window);

    kui::ForegroundExecutor* ui = &app.foreground();
    // The two wake callbacks hold the scheduler and the commit loop weakly, so the host does not
    // keep either alive, and a wake that comes after one is gone does nothing. The prompt callback
    // captures the app by reference and needs it to outlive the callback.
    ServiceHostLinks links{
        .publication_jobs = publication_jobs,
        .publication_room =
            [weak = std::weak_ptr(scheduler)] {
                if (auto scheduler = weak.lock()) {
                    scheduler->wake();
                }
            },
        .commits_waiting =
            [weak = std::weak_ptr(commits)] {
                if (auto loop = weak.lock()) {
                    loop->wake();
                }
            },
        .native_prompt =
            [ui, main_window, &app](application::NativeConfirmationPrompt prompt) {
                // Shared storage keeps the posted closure copyable while the prompt itself is
                // passed on by move. The prompt is moved out when the closure runs, so the closure
                // must run no more than once.
                auto held =
                    std::make_shared<application::NativeConfirmationPrompt>(std::move(prompt));
                ui->post([held, main_window, &app] {
                    receive_native_confirmation(std::move(*held), main_window, app);
                });
            },
        .capture = capture_runtime,
    };
    // The host starts only after the features are registered and the links are filled in. Its
    // third argument is its way to the UI thread: the work it is given is posted, not run in
    // place.
    if (auto running = host->run(
            context, std::move(start.endpoint_name),
            [ui](std::function<void()> work) { ui->post(std::move(work)); }, std::move(links));
        !running) {
        return std::unexpected(running.error());
    }
    // The global is set only once the host runs, so its presence tells set_assistant_access and
    // stop_application_bridge that start-up got this far. `host` is moved in and must not be used
    // below this point, while `scheduler` was copied and still serves the calls that follow.
    app.set_global(ApplicationBridge{
        .responsiveness = tracker,
        .publication = publication,
        .main_window = main_window,
        .publications = scheduler,
        .commits = commits,
        .host = std::move(host),
        .analysis = analysis.service,
        .redraws = std::move(redraws),
        .library_gate = feature_links.library_gate,
    });
    app.global_mut<ApplicationBridge>().capture = capture_runtime;
    app.set_global(UiStateChanges{});
    app.set_global(AssistantSetupUi{});
    start_detector_metadata_service(app);
    start_script_reload_lane(app);
    request_script_reload_on_script_changes(app);
    publish_loaded_outings(app, analysis.sources);
    add_library_publication_recipe(app, *scheduler);
    add_workspace_publication(app, *scheduler, main_window, feature_links.script_usages);
    add_playback_publication(app, *scheduler, feature_links.playback_latest);
    live_telemetry::add_live_publication(app, *scheduler);
    add_settings_navigation_publication(app, *scheduler, main_window,
                                        feature_links.settings_navigation_latest);
    add_scripts_window_publication(app, *scheduler, feature_links.scripts_window_latest);
    add_windows_publication(app, *scheduler);
    install_tracks_area(app, *scheduler);
    // Keep this after the calls above, which add their publications to the same scheduler.
    schedule_first_state_publications(app, *scheduler);
    return {};
}

// Takes the bridge down in the reverse direction of data flow towards the service and returns the
// stopped host. Null comes back when no bridge was ever set up.
std::shared_ptr<ApplicationServiceHost> stop_application_bridge(kui::App& app) {
    if (!app.has_global<ApplicationBridge>()) {
        return nullptr;
    }
    auto& bridge = app.global_mut<ApplicationBridge>();
    // Outings, redraws and the library gate are closed while the host still runs; the host is
    // stopped next and the commit loop last.
    stop_publishing_outings(app);
    if (bridge.redraws) {
        bridge.redraws->close();
    }
    if (bridge.library_gate) {
        bridge.library_gate->close();
    }
    // Moving the host out leaves an empty pointer in the global, so a second call skips
    // `host->stop` and returns null. The returned pointer keeps the host alive beyond this
    // function, for as long as the caller holds it.
    std::shared_ptr<ApplicationServiceHost> host = std::move(bridge.host);
    if (host) {
        host->stop();
    }
    // The loop stops after the host, so a commit wake sent while the host is stopping still finds
    // a loop that has not been stopped.
    if (bridge.commits) {
        bridge.commits->stop();
    }
    return host;
}

}  // namespace kelvanor::desk
