#pragma once

#include <chrono>

#include "kelvanor-worker/cloud/cloud_catalog.hpp"
#include "kelvanor-worker/telemetry/worker_telemetry_state.hpp"

namespace kelvanor::worker {

// What one worker process keeps between requests. The request loop lends it
// to one request at a time, so the operations take no lock on it.
struct WorkerSession {
    WorkerTelemetryState telemetry;
    // The cloud origins the cloud operation may call, fixed for the process.
    cloud::CloudEnvironments cloud_environments = cloud::known_cloud_environments();

    // The execution time earlier preparation requests spent on the current
    // input, which the next evaluated query is charged with.
    std::chrono::nanoseconds accumulated_preparation() const {
        return telemetry.preparation_duration + telemetry.deferred_duration;
    }
};

}  // namespace kelvanor::worker
