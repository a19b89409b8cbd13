#include "kelvanor-worker/request_loop.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <asio/io_context.hpp>
#include <cstdio>

#include "kelvanor-application/ipc/frame_io.hpp"
#include "kelvanor-application/records/worker/binary_fragments.hpp"
#include "kelvanor-application/records/worker/column_blocks.hpp"
#include "kelvanor-worker/background_mode.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "kelvanor-worker/operation_router.hpp"
#include "kelvanor-worker/telemetry/fragment_request.hpp"
#include "reply_queue.hpp"
#include "request_frame_reader.hpp"
#include "telemetry/column_admission.hpp"

namespace kelvanor::worker {
namespace {

using application::ErrorCode;
using application::IpcStream;
using application::Task;
using application::records::worker::FragmentInput;
using application::records::worker::is_binary_fragment_frame;
using application::records::worker::read_binary_fragments;
using application::records::worker::read_column_block_head;

// The pipe the desktop program writes requests into is enlarged, so that a
// large column block goes over in few steps: to a whole block where the
// system allows it, else to the most an ordinary process may ask for.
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

// What a frame asks: record fragments (binary, or the JSON fast path), a
// request, or, for a column block, nothing more than its head. Nothing for a
// body that is not a request (not JSON, a text that is not UTF-8, a missing
// or extra key, trailing data) and for a broken column block or binary
// fragment frame: the peer no longer speaks the protocol, so the loop ends
// without a reply.
struct DecodedFrame {
    std::optional<std::vector<FragmentInput>> fragments;
    std::optional<AnalysisRequest> request;
};

std::optional<DecodedFrame> decode_frame(const RequestFrame& frame) {
    DecodedFrame decoded;
    if (frame.column_block) {
        return read_column_block_head(frame.body) ? std::optional(std::move(decoded))
                                                  : std::nullopt;
    }
    if (is_binary_fragment_frame(frame.body)) {
        decoded.fragments = read_binary_fragments(frame.body);
        return decoded.fragments ? std::optional(std::move(decoded)) : std::nullopt;
    }
    if (auto fragment = read_fragment_request(frame.body)) {
        decoded.fragments.emplace();
        decoded.fragments->push_back(std::move(*fragment));
        return decoded;
    }
    auto request = decode_analysis_request(frame.body);
    if (!request) {
        return std::nullopt;
    }
    decoded.request = std::move(*request);
    return decoded;
}

// A column block: its elements are read straight into the admitted source's
// storage (a refused block's are read past). Nothing when the input failed on
// the way.
Task<std::optional<AnalysisResult>> serve_column_block(RequestInput& input, RequestFrame& frame,
                                                       const Uuid& worker_instance,
                                                       WorkerSession& session) {
    const auto started = std::chrono::steady_clock::now();
    const auto head = read_column_block_head(frame.body);
    ColumnBlockStep step = take_column_block(session.telemetry, *head, frame.element_bytes);
    const auto target = step.reply ? std::span<std::uint8_t>() : step.target;
    if (!co_await input.read_column_elements(frame, target)) {
        co_return std::nullopt;
    }
    application::Outcome outcome =
        step.reply ? std::move(*step.reply) : acknowledge_column_block(session.telemetry, *head);
    co_return analysis_result(std::move(outcome),
                              whole_milliseconds(std::chrono::steady_clock::now() - started),
                              worker_instance);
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
        auto decoded = decode_frame(*frame);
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
        if (frame->column_block && result) {
            // Its elements are read past, so that the next frame starts where it should.
            if (!co_await input.read_column_elements(*frame, {})) {
                break;
            }
        } else if (frame->column_block) {
            result = co_await serve_column_block(input, *frame, worker_instance, session);
            if (!result) {
                break;
            }
        } else if (!result) {
            result = decoded->fragments
                         ? handle_fragment_requests(*decoded->fragments, worker_instance, session)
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
