#pragma once
// The features the running program offers beyond its own state areas: the analysis job service
// with its worker, the telemetry sources the files panel publishes into, and the features built
// on them (analysis, scripts, telemetry queries) or on the published workspace (workspace,
// layout, the settings of plots and widgets, cursor, lap presentation, playback).

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/any_io_executor.hpp>

#include "kelvanor-application/analysis/analysis_service.hpp"
#include "kelvanor-application/features/cloud_session.hpp"
#include "kelvanor-application/publication/latest_revision.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/scripts/library_job_gate.hpp"
#include "kelvanor-application/scripts/script_usages.hpp"
#include "kelvanor-application/service/mutation_lane.hpp"
#include "kelvanor-application/telemetry_sources/telemetry_sources.hpp"

namespace kelvanor::application {
class RecoveryHistory;
}

namespace kelvanor::desk {

struct UiFeatureAdapters;

// What lives on the application service's loop for the analysis side. The job service and the
// telemetry sources exist only while the worker's program file is beside the desktop program:
// without it the run has no analysis service, and the features that run in the worker are not
// offered.
struct AnalysisRuntime {
    std::optional<application::AnalysisService> service{};
    std::shared_ptr<application::TelemetrySources> sources{};
    // The window's sign-in once its cloud runtime has started; none in an instance without one,
    // whose cloud catalog then answers that the cloud is unavailable here.
    std::shared_ptr<application::CloudSession> cloud{};
};

// Starts the job service (its worker found beside the program) and the telemetry sources on the
// service loop's executor; without the worker's file, neither. A missing worker is no error: the
// program starts without the features that need it.
AnalysisRuntime start_analysis_runtime(asio::any_io_executor executor,
                                       std::shared_ptr<application::Responsiveness> tracker);

struct ProgramFeatureLinks {
    // The script library's folder; none while the program has no library.
    std::optional<std::filesystem::path> library_root{};
    // Asks the UI side for a rescan of the library; never waits.
    std::function<void()> refresh_library{};
    // Asks for one refresh of every window soon; never waits.
    std::function<void()> request_redraw{};
    // The assistant's history, which records the library scripts it writes.
    std::shared_ptr<application::RecoveryHistory> history{};
    // The line of the assistant's changes, in which script changes also take their turn.
    std::shared_ptr<application::MutationLane> lane{};
    // The newest native playback and Settings dialog revisions, raised by their publications.
    application::SharedLatestRevision playback_latest{};
    application::SharedLatestRevision settings_navigation_latest{};
    application::SharedLatestRevision scripts_window_latest{};
    // The index of the library scripts the open workspace uses, which its publication walks.
    std::shared_ptr<application::ScriptUsageCell> script_usages{};
    // The UI side's commit adapters, which name what start-up stops with when the registry
    // refuses one of their features; none names every feature an application feature.
    const UiFeatureAdapters* adapters = nullptr;
    // The script library's job permit, closed when the bridge stops.
    std::shared_ptr<application::LibraryJobGate> library_gate =
        std::make_shared<application::LibraryJobGate>();
};

// Registers the analysis, scripts, telemetry, imports, track library, workspace, pages, context
// link, layout, settings, cursor, lap presentation and playback features. The error is the refused
// registration with its reason.
std::expected<void, std::string> register_program_features(
    application::OperationRegistry& registry, const AnalysisRuntime& runtime,
    const std::shared_ptr<application::Responsiveness>& tracker, ProgramFeatureLinks links);

}  // namespace kelvanor::desk
