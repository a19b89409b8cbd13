#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-application/jobs/job_token.hpp"
#include "kelvanor-application/responsiveness/responsiveness.hpp"

namespace kelvanor::application {

// What the desktop program sends the analysis worker.
struct WorkerRequest {
    std::string operation;
    std::string source;
    Json context;
};

// Keys in order: operation, source, context.
Json to_json(const WorkerRequest& request);

// One reply of the worker, handed to the analysis session unchanged.
struct WorkerReply {
    Json value;
};

inline constexpr std::size_t worker_request_limit = 8'388'608;
inline constexpr std::size_t worker_reply_limit = 1'048'576;
inline constexpr std::chrono::milliseconds worker_watch_period{5};

// 30 s for device_download, device_catalog and cloud_catalog, 90 s otherwise.
std::chrono::seconds worker_reply_deadline(std::string_view operation);

// The inputs of one exchange; the streams belong to the analysis session and
// outlive the exchange.
struct WorkerExchange {
    IpcStream* worker_input = nullptr;   // the worker's standard input
    IpcStream* worker_output = nullptr;  // the worker's standard output
    WorkerRequest request;
    JobToken token;
    bool exempt_from_access_check = false;
    std::shared_ptr<const Responsiveness> tracker;
};

// Writes one request and reads one reply within their limits and deadlines,
// while a watch ends the exchange within 5 ms of the job's cancellation or of
// assistant access being switched off. An exchange that ended early may leave
// a partial request or an unread reply on the streams.
Task<std::expected<WorkerReply, ApplicationError>> ipc_round_trip(WorkerExchange exchange);

}  // namespace kelvanor::application
