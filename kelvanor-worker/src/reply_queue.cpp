/*
 * Encodes replies as length-prefixed frames into one string and writes that string to the output.
 * `add` appends a frame and `flush` sends whatever has gathered, so a reply reaches the output
 * only when both have succeeded.
 */
#include "reply_queue.hpp"

#include <asio/buffer.hpp>
#include <asio/write.hpp>

#include "kelvanor-application/ipc/deadline_guard.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::worker {
namespace {

using application::ErrorCode;

}  // namespace

ReplyQueue::ReplyQueue(application::IpcStream& output) : output_(output) {
    // Writes are tried at once and wait, under the time limit, only when the pipe is full.
    asio::error_code ignored;
    output_.non_blocking(true, ignored);
}

bool ReplyQueue::add(const AnalysisResult& result) {
    auto body = encode_worker_reply(result, worker_reply_limit);
    // Only the size error gets a substitute, which keeps the timing and worker instance of the
    // reply it replaces. Any other failure leaves `encoded_` untouched.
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
    encoded_.append(reinterpret_cast<const char*>(length.data()), length.size());
    encoded_.append(*body);
    return true;
}

application::Task<bool> ReplyQueue::flush() {
    if (failed_) {
        co_return false;
    }
    if (encoded_.empty()) {
        co_return true;
    }
    asio::error_code error;
    const std::size_t sent = output_.write_some(asio::buffer(encoded_), error);
    if (error && error != asio::error::would_block && error != asio::error::try_again &&
        error != asio::error::interrupted) {
        // Part of a frame may already be out, and a reader would take later bytes as its
        // continuation; the flag makes each later flush return false first.
        failed_ = true;
        co_return false;
    }
    // A full pipe counts as zero bytes sent. If 600 of 1000 bytes went out at once, the timed
    // write below starts at offset 600 with the remaining 400.
    const std::size_t done = error ? 0 : sent;
    if (done < encoded_.size()) {
        const application::DeadlineGuard guard(output_, application::frame_write_deadline);
        auto [failed, written] = co_await asio::async_write(
            output_, asio::buffer(encoded_.data() + done, encoded_.size() - done),
            application::use_nothrow);
        if (failed) {
            failed_ = true;
            co_return false;
        }
    }
    encoded_.clear();
    co_return true;
}

}  // namespace kelvanor::worker
