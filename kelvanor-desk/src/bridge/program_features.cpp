/*
 * Starts the analysis worker's runtime and fills the operation registry with the features the
 * program offers. The runtime comes first, because its service pointer decides what is registered:
 * with a service the worker-backed features join the list, without one they are left out and the
 * rest still register. Handlers are first gathered in one list, sharing a submitter and download
 * receipts, and then registered in that order. The first refusal ends registration with a text
 * naming the feature.
 */
#include "kelvanor-desk/bridge/program_features.hpp"

#include "kelvanor-application/analysis/analysis_feature.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/features/cloud_catalog_feature.hpp"
#include "kelvanor-application/features/context_links_feature.hpp"
#include "kelvanor-application/features/cursor_feature.hpp"
#include "kelvanor-application/features/device_feature.hpp"
#include "kelvanor-application/features/imports_feature.hpp"
#include "kelvanor-application/features/layout_feature.hpp"
#include "kelvanor-application/features/library_folders.hpp"
#include "kelvanor-application/features/navigation_feature.hpp"
#include "kelvanor-application/features/playback_feature.hpp"
#include "kelvanor-application/features/scripts_window_feature.hpp"
#include "kelvanor-application/features/settings_feature.hpp"
#include "kelvanor-application/features/settings_navigation_feature.hpp"
#include "kelvanor-application/features/telemetry_query_feature.hpp"
#include "kelvanor-application/features/track_library_feature.hpp"
#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/scripts/scripts_feature.hpp"
#include "kelvanor-desk-model/state/lap_presentation_context.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/scripts_window_area.hpp"
#include "kelvanor-desk/files_panel/load_file_operation.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/page_events.hpp"
#include "kelvanor-desk/page/structural/plot_axes.hpp"
#include "kelvanor-desk/page/structural/plot_channels.hpp"
#include "kelvanor-desk/page/structural/row_transfer.hpp"
#include "kelvanor-desk/page/structural/setting_overrides.hpp"
#include "kelvanor-desk/page/structural/widget_channel_commands.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/page/structural/widget_transfer.hpp"
#include "kelvanor-desk/root/detector_queries.hpp"
#include "kelvanor-desk/root/page_configuration_read.hpp"
#include "kelvanor-desk/root/plots.hpp"
#include "kelvanor-platform/program_launch.hpp"

namespace kelvanor::desk {

using application::FeatureHandler;

// An empty runtime is a normal result, not an error: its null service is what
// register_program_features tests before offering worker features. Sources are created only
// together with the service, so a caller should check the service before using either.
AnalysisRuntime start_analysis_runtime(asio::any_io_executor executor,
                                       std::shared_ptr<application::Responsiveness> tracker) {
    auto worker = platform::analysis_worker_program_path();
    std::error_code error;
    // The error_code overload keeps a path that cannot be examined from throwing; it counts as no
    // worker, just like a missing file or a directory.
    if (!worker || !std::filesystem::is_regular_file(*worker, error))
        return {};
    // The executor and tracker are passed as copies, not moved, since the telemetry sources below
    // need them as well.
    auto service = application::AnalysisService::start(executor, std::move(*worker), tracker);
    return AnalysisRuntime{.service = std::move(service),
                           .sources = application::TelemetrySources::create(executor, tracker)};
}

namespace {

// What start-up stops with when a feature cannot be registered.
std::string registration_failure(std::string_view id, const UiFeatureAdapters* adapters) {
    // Ids listed here get their own wording; any other id falls through to
    // feature_registration_stop. "device" gives "register device exports", while "playback" is not
    // listed and takes the fallback. A feature whose id changes must change here too, or it
    // silently gets the fallback text.
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"cloud_catalog", "register cloud catalog"},
        {"device", "register device exports"},
        {"track_library", "register local track library"},
        {"detector_events", "register detector queries"},
        {"telemetry", "register telemetry queries"},
        {"analysis", "register analysis"},
        {"scripts", "register scripts"},
        {"layout_configuration", "register immutable page configuration"},
        {"context_links", "register analysis view links"},
    };
    for (const auto& [feature, text] : named)
        if (feature == id)
            return std::string(text);
    return std::string(feature_registration_stop(adapters, id));
}

// The features whose work runs in the worker, offered only when the worker is there.
std::vector<std::shared_ptr<FeatureHandler>> worker_features(
    const AnalysisRuntime& runtime,
    const std::shared_ptr<application::AnalysisServiceSubmitter>& submitter,
    const std::shared_ptr<application::DownloadReceipts>& receipts,
    const std::optional<std::filesystem::path>& library_root) {
    std::vector<std::shared_ptr<FeatureHandler>> features;
    // The service is dereferenced unchecked, here and for the submitter the caller built from it,
    // so this function may be called only when runtime.service is set.
    features.push_back(std::make_shared<application::AnalysisFeature>(*runtime.service));
    features.push_back(std::make_shared<application::TelemetryQueryFeature>(
        runtime.sources, submitter, library_root));
    // Without a track library folder just this feature is left out; the others do not depend on
    // it.
    if (auto tracks = application::track_library_folder()) {
        features.push_back(
            std::make_shared<application::TrackLibraryFeature>(std::move(*tracks), submitter));
    }
    // Device and cloud catalog share this pool of one thread, so work they post to it runs one
    // piece at a time. Shared ownership keeps the pool alive for as long as a handler holds it.
    auto downloads = std::make_shared<asio::thread_pool>(1);
    features.push_back(
        std::make_shared<application::DeviceFeature>(submitter, receipts, downloads));
    // While nobody is signed in in the window, status says so and every catalog call is refused;
    // a program whose cloud did not start has none to offer.
    features.push_back(std::make_shared<application::CloudCatalogFeature>(
        submitter, receipts, downloads,
        runtime.cloud ? runtime.cloud->authorization_source() : nullptr));
    features.push_back(std::make_shared<root::DetectorQueriesFeature>(
        root::DetectorQueryServices{.sources = runtime.sources, .submitter = submitter}));
    return features;
}

}  // namespace

// Returns nothing on success and a start-up message on the first refusal. Handlers registered
// before the refused one stay in the registry, as nothing is rolled back here, so a caller should
// take an error as the end of start-up and not as a reason to call again with the same registry.
std::expected<void, std::string> register_program_features(
    application::OperationRegistry& registry, const AnalysisRuntime& runtime,
    const std::shared_ptr<application::Responsiveness>& tracker, ProgramFeatureLinks links) {
    std::vector<std::shared_ptr<FeatureHandler>> handlers;
    // The scripts library needs a root folder. Without one this feature is absent, though the
    // Scripts window's navigation below is registered either way.
    if (links.library_root) {
        handlers.push_back(
            std::make_shared<application::ScriptsFeature>(application::ScriptsFeatureContext{
                .library_root = *links.library_root,
                .tracker = tracker,
                .request_library_refresh = links.refresh_library,
                .request_redraw = links.request_redraw,
                // Validation runs in the worker: without it the library offers no `validate`.
                .analysis = runtime.service,
                .history = links.history,
                .usages = links.script_usages,
                .lane = links.lane,
                .library_gate = links.library_gate}));
    }
    // Without the job service an inspection of a file answers that the worker is unavailable.
    std::shared_ptr<application::AnalysisServiceSubmitter> submitter;
    // Stays null without a service. The imports feature is given it even then; worker_features is
    // not reached in that case, so the features there always get a real submitter.
    if (runtime.service)
        submitter = std::make_shared<application::AnalysisServiceSubmitter>(*runtime.service);
    // One receipts object goes to imports, device and cloud catalog. Giving each its own would cut
    // the link between what one records and another looks up.
    auto receipts = std::make_shared<application::DownloadReceipts>();
    handlers.push_back(std::make_shared<DeskImportsFeature>(submitter, receipts));
    handlers.push_back(std::make_shared<application::WorkspaceFeature>());
    handlers.push_back(std::make_shared<structural::PageCommandsFeature>());
    handlers.push_back(std::make_shared<structural::RowTransferFeature>());
    handlers.push_back(std::make_shared<structural::WidgetTransferFeature>());
    handlers.push_back(std::make_shared<structural::WidgetCommandsFeature>());
    handlers.push_back(std::make_shared<structural::SettingOverridesFeature>());
    handlers.push_back(std::make_shared<structural::PageEventsFeature>());
    handlers.push_back(std::make_shared<root::PlotsFeature>());
    handlers.push_back(std::make_shared<structural::PlotChannelsFeature>());
    handlers.push_back(std::make_shared<structural::PlotAxesFeature>());
    handlers.push_back(std::make_shared<structural::WidgetChannelsFeature>());
    handlers.push_back(std::make_shared<root::LayoutConfigurationFeature>());
    handlers.push_back(std::make_shared<application::ContextLinksFeature>());
    handlers.push_back(std::make_shared<application::LayoutFeature>());
    handlers.push_back(std::make_shared<application::NavigationFeature>());
    handlers.push_back(
        std::make_shared<application::SettingsNavigationFeature>(links.settings_navigation_latest));
    handlers.push_back(std::make_shared<ScriptsNavigationFeature>(links.scripts_window_latest));
    // One call yields several handlers, each moved into the list, so a settings feature added
    // there needs no line here.
    for (auto& settings : application::make_settings_features()) {
        handlers.push_back(std::move(settings));
    }
    handlers.push_back(std::make_shared<application::CursorFeature>());
    handlers.push_back(std::make_shared<BoundedLapPresentationFeature>());
    handlers.push_back(std::make_shared<application::PlaybackFeature>(links.playback_latest));
    // Called under the same test that built the submitter. The library root may still be empty
    // here and is passed on as it is.
    if (runtime.service)
        for (auto& handler : worker_features(runtime, submitter, receipts, links.library_root))
            handlers.push_back(std::move(handler));
    // A descriptor is built anew each time it is asked for: only a refusal asks twice.
    for (const auto& handler : handlers) {
        // The id picks the first half of the message and the registry's error the second: a
        // refused "telemetry" reads "register telemetry queries: " followed by the error's debug
        // text.
        if (auto registered = registry.register_feature(handler); !registered)
            return std::unexpected(registration_failure(handler->descriptor().id, links.adapters) +
                                   ": " + application::debug_text(registered.error()));
    }
    return {};
}

}  // namespace kelvanor::desk
