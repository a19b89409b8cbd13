#include "kelvanor-worker/request_loop.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <cstdio>

#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-worker/background_mode.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/operation_router.hpp"
#include "kelvanor-worker/telemetry/fragment_request.hpp"
#include "reply_queue.hpp"
#include "request_frame_reader.hpp"

namespace kelvanor::worker {
namespace {

using application::IpcStream;
using application::Task;
using application::records::worker::FragmentInput;

// The pipe the desktop program writes requests into is enlarged, so that a
// run of fragment requests goes over in few steps: to several megabytes where
// the system allows it, else to the most an ordinary process may ask for.
constexpr int large_input_pipe_bytes = 4 * 1'048'576 + 65'536;
constexpr int ordinary_pipe_bytes = 1'048'576;

// The reply pipe holds a whole reply of the largest size, so that a large
// reply (a batch's) is written in one step instead of a piece each time the
// reader has taken the last one.
constexpr int reply_pipe_bytes = 1'048'576 + 65'536;

void enlarge_pipes() {
    // Only a pipe takes this; anything else keeps its own buffer.
    if (::fcntl(STDIN_FILENO, F_SETPIPE_SZ, large_input_pipe_bytes) < 0) {
        ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, ordinary_pipe_bytes);
    }
    if (::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, reply_pipe_bytes) < 0) {
        ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, ordinary_pipe_bytes);
    }
}

// Queries build and drop large buffers request after request. Handed back to
// the system each time, every request would touch fresh pages again (about
// 10 us per 4 KiB page, and page faults of several threads of one process
// wait for each other); kept, they are reused. The worker's memory ceiling
// bounds what is kept, as it bounds what is used.
constexpr int kept_allocation_bytes = 32 * 1'048'576;  // the largest the allocator allows
constexpr int kept_free_bytes = 128 * 1'048'576;

void keep_freed_memory() {
    ::mallopt(M_MMAP_THRESHOLD, kept_allocation_bytes);
    ::mallopt(M_TRIM_THRESHOLD, kept_free_bytes);
}

// The reply of a request that could not run because background mode could
// not be entered.
AnalysisResult background_failure(ApplicationError error, const Uuid& worker_instance) {
    AnalysisResult result;
    result.error = std::move(error);
    result.worker_instance = worker_instance;
    return result;
}

// What a frame asks: a record fragment, read by the fast path, or any other
// request. Nothing for a body that is not a request (not JSON, a text that is
// not UTF-8, a missing or extra key, trailing data): the peer no longer
// speaks the protocol, so the loop ends without a reply.
struct DecodedFrame {
    std::optional<FragmentInput> fragment;
    std::optional<AnalysisRequest> request;
};

std::optional<DecodedFrame> decode_frame(std::string_view body) {
    DecodedFrame decoded;
    decoded.fragment = read_fragment_request(body);
    if (decoded.fragment) {
        return decoded;
    }
    auto request = decode_analysis_request(body);
    if (!request) {
        return std::nullopt;
    }
    decoded.request = std::move(*request);
    return decoded;
}

}  // namespace

bool persistent_requested(std::span<const std::string> arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--persistent") {
            return true;
        }
    }
    return false;
}

Task<void> serve_worker_requests(IpcStream& stream, IpcStream& output, WorkerLoopOptions options) {
    const ExecutionClockGuard clock;
    RequestInput input(stream);
    const Uuid worker_instance = Uuid::random_v4();
    ReplyQueue replies(output);
    WorkerSession session;
    session.cloud_environments = std::move(options.cloud_environments);
    bool in_background = false;
    while (true) {
        auto frame = co_await input.read_frame(worker_request_limit, options.request_deadline);
        if (!frame) {
            break;
        }
        auto decoded = decode_frame(frame->body);
        if (!decoded) {
            break;
        }
        std::optional<AnalysisResult> result;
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
            result = decoded->fragment
                         ? handle_fragment_request(*decoded->fragment, worker_instance, session)
                         : handle_analysis_request(std::move(*decoded->request), worker_instance,
                                                   session);
        }
        input.finish_frame();
        // Each reply is out before the next frame is served, so a peer that
        // sends ahead still has every answer as soon as it is made.
        if (!replies.add(*result)) {
            break;
        }
        if (!co_await replies.flush()) {
            break;
        }
        if (!options.persistent) {
            break;
        }
    }
}

int analysis_worker_main(const std::vector<std::string>& arguments,
                         const cloud::CloudEnvironments& cloud_environments) {
    asio::io_context context(1);
    enlarge_pipes();
    keep_freed_memory();
    IpcStream input(context, ::dup(STDIN_FILENO));
    IpcStream output(context, ::dup(STDOUT_FILENO));
    // Nothing but reply frames may reach the output.
    if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    WorkerLoopOptions options{.persistent = persistent_requested(arguments),
                              .enter_background_mode = set_analysis_resource_priority,
                              .cloud_environments = cloud_environments};
    asio::co_spawn(context, serve_worker_requests(input, output, std::move(options)),
                   asio::detached);
    context.run();
    return 0;
}

}  // namespace kelvanor::worker
