#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/async/runtime.hpp"
#include "kelvanor-worker/cloud/cloud_catalog.hpp"

namespace kelvanor::worker {

inline constexpr std::size_t worker_request_limit = 8'388'608;  // 8 MiB
inline constexpr std::chrono::seconds worker_request_deadline{65};

struct WorkerLoopOptions {
    // Serve requests until the input ends; otherwise one request only.
    bool persistent = false;
    // Entered once, before the first request runs; a failure answers that
    // request and the next one tries again.
    std::function<std::expected<void, application::ApplicationError>()> enter_background_mode;
    std::chrono::nanoseconds request_deadline = worker_request_deadline;
    // The cloud origins the cloud operation may call.
    cloud::CloudEnvironments cloud_environments = cloud::known_cloud_environments();
};

// True when an argument, the program path included, is exactly `--persistent`.
bool persistent_requested(std::span<const std::string> arguments);

// Reads framed requests from `input` one at a time and writes one reply frame
// each to `output`, in request order. Any failure to read a whole, valid
// request (end of input, a refused length, a body that is not a request, no
// whole request within the deadline) ends the loop without a word, and so
// does any failure to write a reply.
application::Task<void> serve_worker_requests(application::IpcStream& input,
                                              application::IpcStream& output,
                                              WorkerLoopOptions options);

// The program: serves standard input and output on one thread and returns 0.
// `arguments` starts with the program path. The shipped program calls the
// known cloud environments; a build for tests may name its own.
int analysis_worker_main(
    const std::vector<std::string>& arguments,
    const cloud::CloudEnvironments& cloud_environments = cloud::known_cloud_environments());

}  // namespace kelvanor::worker
