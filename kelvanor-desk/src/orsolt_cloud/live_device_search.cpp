/*
 * Asks the cloud for a team's live devices and brings the answer back into the panel's state. A
 * search ends in one of three ways: a device list, an error text, or nullopt when it could not run
 * or ended by an exception. The task waits for that result, then hands it over with the start
 * record, which tells whether the answer still fits what is shown.
 */
#include "kelvanor-desk/orsolt_cloud/live_device_search.hpp"

#include "kelvanor-desk/orsolt_cloud/authorised_cloud_call.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_host.hpp"
#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "telemetry-lib/util/log.hpp"
#include "ui-framework/app.hpp"

#include <exception>

namespace kelvanor::desk {

LiveDeviceSearchResult find_live_devices(const std::shared_ptr<CloudSession>& session,
                                         const std::string& team) {
    if (!session) {
        return std::nullopt;  // no session could be made: the search has nothing to ask with
    }
    try {
        auto listed = authorised_cloud_call(*session, [&](const orsolt::api::ApiClient& client) {
            return client.list_live_devices(team);
        });
        if (!listed) {
            return std::unexpected(std::move(listed.error()));
        }
        // No devices gives an empty list, which is still a success and replaces the list shown.
        std::vector<application::LiveDevice> devices;
        for (const auto& device : listed->items) {
            devices.push_back({.device_id = device.device_id,
                               .device_name = device.device_name,
                               .telemetry_stream_id = device.telemetry_stream_id,
                               .logical_session_id = device.logical_session_id,
                               .epoch_id = device.epoch_id,
                               .started_at = device.started_at,
                               .last_activity_at = device.last_activity_at});
        }
        return devices;
    } catch (const std::exception&) {
        return std::nullopt;  // an abnormal end is told as such, never as an empty list
    }
}

kui::Task<void> live_discovery_task(kui::WeakEntity<OrsoltCloud> panel,
                                    kui::Task<LiveDeviceSearchResult> search,
                                    LiveDiscoveryStart start, kui::App& app) {
    // The start record is held by value, so after the wait it still describes the moment the
    // search began.
    LiveDeviceSearchResult result = co_await search;
    (void)app.update(panel, [&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
        cloud.apply_live_discovery_result(std::move(result), start, cx);
    });  // a browser that is gone takes no answer
}

void OrsoltCloud::apply_live_discovery_result(LiveDeviceSearchResult result,
                                              const LiveDiscoveryStart& start,
                                              kui::Context<OrsoltCloud>& cx) {
    if (start.generation != discovery_generation) {
        return;  // a newer search runs, or the browser closed since
    }
    if (team_in_view() != start.team) {
        return;
    }
    if (!host || host->session_loop().sign_in_counter() != start.session_generation) {
        return;  // the session searched with has ended
    }
    // Cleared on failure as well as success, because live_discovery_due refuses a new search while
    // it is set. An answer dropped above leaves it alone, as it may belong to a newer search.
    discovery_running = false;
    if (!result) {
        live_devices_error = live_discovery_stopped_message;
    } else if (!*result) {
        // Only the error is set here; the devices found earlier stay in live_devices.
        live_devices_error = result->error();
    } else {
        telemetry::module_logger("kelvanor_desk::orsolt_cloud")
            ->info("Live device discovery returned {} accessible publishers", (*result)->size());
        live_devices = std::move(**result);
        live_devices_error.reset();
    }
    cx.notify();
}

}  // namespace kelvanor::desk
