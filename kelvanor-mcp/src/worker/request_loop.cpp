/*
 * Serves requests one after another: read a frame, tell which of three body forms it has, run it,
 * write one reply. The session and the worker's identifier live as long as the loop, so later
 * requests work on the state earlier ones left. A body that cannot be read or decoded ends the
 * loop without a reply, while a failure to enter background mode is answered. Unless the loop is
 * persistent, it ends after the first reply.
 */
#include "kelvanor-mcp/worker/request_loop.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <cstdio>

#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-application/records/worker/binary_fragments.hpp"
#include "kelvanor-mcp/worker/background_mode.hpp"
#include "kelvanor-mcp/worker/execution_time.hpp"
#include "kelvanor-mcp/worker/operation_router.hpp"
#include "kelvanor-mcp/worker/telemetry/fragment_request.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::ErrorCode;
using application::IpcStream;
using application::Task;
using application::records::worker::FragmentInput;
using application::records::worker::is_binary_fragment_frame;
using application::records::worker::read_binary_fragments;

// The reply of a request that could not run because background mode could
// not be entered.
AnalysisResult background_failure(ApplicationError error, const Uuid& worker_instance) {
    AnalysisResult result;
    result.error = std::move(error);
    result.worker_instance = worker_instance;
    return result;
}

// Writes one reply; an envelope over the limit is replaced once by the
// limit error. False when the output failed.
Task<bool> write_reply(IpcStream& output, const AnalysisResult& result) {
    auto body = encode_worker_reply(result, worker_reply_limit);
    // The replacement keeps the execution time and the worker's identifier but drops the payload.
    // Other encoding errors are not replaced, and if the replacement cannot be encoded either, the
    // check below ends with false.
    if (!body && body.error().code == ErrorCode::limit_exceeded) {
        AnalysisResult replacement;
        replacement.error = body.error();
        replacement.execution_ms = result.execution_ms;
        replacement.worker_instance = result.worker_instance;
        body = encode_worker_reply(replacement, worker_reply_limit);
    }
    if (!body) {
        co_return false;
    }
    auto written = co_await application::write_ipc_frame_with_deadline(output, *body);
    co_return written.has_value();
}

}  // namespace

bool persistent_requested(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        // Only the exact word counts, at any position; "--persistent=1" does not match.
        if (argument == "--persistent") {
            return true;
        }
    }
    return false;
}

// Both streams are held by reference across suspensions, so the caller must keep them alive until
// the coroutine ends; the options are the coroutine's own copy.
Task<void> serve_worker_requests(IpcStream& input, IpcStream& output, WorkerLoopOptions options) {
    const ExecutionClockGuard clock;
    const Uuid worker_instance = Uuid::random_v4();
    WorkerSession session;
    bool in_background = false;
    while (true) {
        auto body = co_await application::read_ipc_frame_with_deadline(input, worker_request_limit,
                                                                       options.request_deadline);
        if (!body) {
            break;
        }
        std::optional<std::vector<FragmentInput>> fragments;
        std::expected<AnalysisRequest, std::string> request;
        // The forms are tried from the narrowest to the most general. A refusal by
        // read_fragment_request is no error, it only sends the body on to the full decoder.
        if (is_binary_fragment_frame(*body)) {
            fragments = read_binary_fragments(*body);
            if (!fragments) {
                break;
            }
        } else if (auto fragment = read_fragment_request(*body)) {
            // A single fragment becomes a list of one, so both fragment forms share one handler.
            fragments.emplace();
            fragments->push_back(std::move(*fragment));
        } else {
            request = decode_analysis_request(*body);
            if (!request) {
                break;
            }
        }
        std::optional<AnalysisResult> result;
        // Background mode is entered once the first request has been decoded. If that fails, the
        // request is answered with the error instead of being run, and the next one tries again.
        // Without a callback the default-constructed expected holds a value and counts as entered.
        if (!in_background) {
            auto entered = options.enter_background_mode ? options.enter_background_mode()
                                                         : std::expected<void, ApplicationError>();
            if (entered) {
                in_background = true;
            } else {
                result = background_failure(std::move(entered.error()), worker_instance);
            }
        }
        if (!result) {
            result = fragments ? handle_fragment_requests(*fragments, worker_instance, session)
                               : handle_analysis_request(*request, worker_instance, session);
        }
        // The reply is written before the persistent flag is looked at, so a one-shot worker still
        // answers.
        if (!co_await write_reply(output, *result) || !options.persistent) {
            break;
        }
    }
}

int analysis_worker_main(const std::vector<std::string>& arguments) {
    asio::io_context context(1);
    // The streams work on duplicates, made before descriptor 1 is pointed at /dev/null below; in
    // the other order the replies would go there too.
    IpcStream input(context, ::dup(STDIN_FILENO));
    IpcStream output(context, ::dup(STDOUT_FILENO));
    // Nothing but reply frames may reach the output.
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    WorkerLoopOptions options{.persistent = persistent_requested(arguments),
                              .enter_background_mode = set_analysis_resource_priority};
    asio::co_spawn(context, serve_worker_requests(input, output, std::move(options)),
                   asio::detached);
    // Returns once the coroutine has ended and no work is left, which keeps the streams on this
    // stack alive long enough.
    context.run();
    return 0;
}

}  // namespace kelvanor::mcp::worker
