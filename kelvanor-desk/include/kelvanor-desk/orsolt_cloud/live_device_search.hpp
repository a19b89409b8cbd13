#pragma once
// One search of the browser's Live Devices tab for the devices that publish live telemetry for
// a team. The request runs on a pool thread with the session of its start, never behind the
// session loop's commands; a task on the UI thread brings its answer back to the browser, which
// shows it only while it still fits: the newest search, the same team, the same sign-in.

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/task.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kui {
class App;
}

namespace kelvanor::desk {

class CloudSession;
class OrsoltCloud;

// What a search that could not run or ended abnormally says.
inline constexpr const char* live_discovery_stopped_message =
    "Live device discovery stopped unexpectedly";

// The devices found, or the failure's text; nothing when the search could not run to its end.
using LiveDeviceSearchResult =
    std::optional<std::expected<std::vector<application::LiveDevice>, std::string>>;

// What the browser was when the search started, for its answer to be matched against.
struct LiveDiscoveryStart {
    std::uint64_t generation = 0;
    std::string team;
    std::uint64_t session_generation = 0;
};

// Asks the cloud for the team's live devices with the session's token (renewed once when the
// cloud refuses it). Runs on any thread; nothing without a session.
LiveDeviceSearchResult find_live_devices(const std::shared_ptr<CloudSession>& session,
                                         const std::string& team);

// Waits for the search and hands its answer to the browser, when the browser is still there.
kui::Task<void> live_discovery_task(kui::WeakEntity<OrsoltCloud> panel,
                                    kui::Task<LiveDeviceSearchResult> search,
                                    LiveDiscoveryStart start, kui::App& app);

}  // namespace kelvanor::desk
