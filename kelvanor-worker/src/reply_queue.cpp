#include "reply_queue.hpp"

#include <asio/buffer.hpp>
#include <asio/write.hpp>

#include "kelvanor-application/ipc/deadline_guard.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::worker {
namespace {

using application::ErrorCode;

// Held replies go out once they reach this size, well inside the reply pipe,
// so that one write seldom has to wait for the reader.
constexpr std::size_t held_reply_bytes = 65'536;

}  // namespace

ReplyQueue::ReplyQueue(application::IpcStream& output, application::IpcStream& input)
    : output_(output), reading_(output, input) {
    // Writes are tried at once and wait, under the time limit, only when the pipe is full.
    asio::error_code ignored;
    output_.non_blocking(true, ignored);
}

bool ReplyQueue::add(const AnalysisResult& result) {
    auto body = encode_worker_reply(result, worker_reply_limit);
    if (!body && body.error().code == ErrorCode::limit_exceeded) {
        AnalysisResult replacement;
        replacement.error = body.error();
        replacement.execution_ms = result.execution_ms;
        replacement.worker_instance = result.worker_instance;
        body = encode_worker_reply(replacement, worker_reply_limit);
    }
    if (!body) {
        return false;
    }
    const auto length =
        telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(body->size()));
    held_.append(reinterpret_cast<const char*>(length.data()), length.size());
    held_.append(*body);
    return true;
}

bool ReplyQueue::full() const {
    return held_.size() >= held_reply_bytes;
}

application::Task<bool> ReplyQueue::flush() {
    if (failed_ || reading_.missed()) {
        co_return false;
    }
    if (held_.empty()) {
        co_return true;
    }
    const auto started = std::chrono::steady_clock::now();
    asio::error_code error;
    const std::size_t sent = output_.write_some(asio::buffer(held_), error);
    if (error && error != asio::error::would_block && error != asio::error::try_again &&
        error != asio::error::interrupted) {
        failed_ = true;
        co_return false;
    }
    const std::size_t done = error ? 0 : sent;
    if (done < held_.size()) {
        const application::DeadlineGuard guard(output_, application::frame_write_deadline);
        auto [failed, written] = co_await asio::async_write(
            output_, asio::buffer(held_.data() + done, held_.size() - done),
            application::use_nothrow);
        if (failed) {
            failed_ = true;
            co_return false;
        }
    }
    reading_.written(held_.size(), started + application::frame_write_deadline);
    held_.clear();
    co_return !reading_.missed();
}

}  // namespace kelvanor::worker
