/*
 * Writes a length-prefixed frame from separate byte spans, lending large ones to a pipe with
 * vmsplice and copying the others with write. The sender keeps going until the descriptor would
 * block; the coroutine then waits for room and calls it again with the same progress count. One
 * deadline guard spans the whole frame.
 */
#include "kelvanor-application/ipc/spliced_write.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

#include "kelvanor-application/ipc/deadline_guard.hpp"
#include "kelvanor-application/ipc/frame_io.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::application {
namespace ipc {
namespace {

// Pieces below this are written: splicing pays only for large ones.
constexpr std::size_t splice_threshold = 65'536;

}  // namespace

// Returns 0 once all bytes are out, otherwise an errno value. `sent` is carried across calls:
// after EAGAIN, call again with the same span and count. Spliced pages are lent to the pipe, not
// copied, so their bytes must stay unchanged until the reader has taken them, even after this
// returns.
int send_spliced(int fd, std::span<const std::uint8_t> bytes, std::size_t& sent) {
    // Decided by the full size, not by what is left: the last 34,464 bytes of a 100,000-byte span
    // are still spliced.
    bool splice = bytes.size() >= splice_threshold;
    while (sent < bytes.size()) {
        const std::span<const std::uint8_t> rest = bytes.subspan(sent);
        ssize_t put = -1;
        if (splice) {
            iovec piece{const_cast<std::uint8_t*>(rest.data()), rest.size()};
            put = ::vmsplice(fd, &piece, 1, SPLICE_F_NONBLOCK);
            if (put < 0 && errno != EAGAIN && errno != EINTR) {
                splice = false;  // not a pipe: written instead
                continue;
            }
        } else {
            put = ::write(fd, rest.data(), rest.size());
        }
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        sent += static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace ipc

Task<std::expected<void, ApplicationError>> write_spliced_frame(
    IpcStream& stream, std::vector<std::span<const std::uint8_t>> parts) {
    std::uint64_t length = 0;
    for (const auto& part : parts) {
        length += part.size();
    }
    const auto length_bytes =
        telemetry::little_endian::u32_bytes(static_cast<std::uint32_t>(length));
    // Points into this coroutine's frame. Being only four bytes, the header falls below the splice
    // threshold and is copied by write.
    parts.insert(parts.begin(), std::span<const std::uint8_t>(length_bytes));
    asio::error_code ignored;
    // write takes no per-call flag for this, so the descriptor itself must be non-blocking;
    // otherwise a full pipe would hold the thread instead of giving EAGAIN.
    stream.native_non_blocking(true, ignored);
    DeadlineGuard guard(stream, frame_write_deadline);
    for (const auto& part : parts) {
        std::size_t sent = 0;
        while (true) {
            const int error = ipc::send_spliced(stream.native_handle(), part, sent);
            if (error == 0) {
                break;
            }
            if (error != EAGAIN) {
                co_return std::unexpected(ApplicationError::make(
                    ErrorCode::unavailable,
                    asio::error_code(error, asio::system_category()).message()));
            }
            auto [waited] = co_await stream.async_wait(IpcStream::wait_write, use_nothrow);
            if (waited) {
                co_return std::unexpected(
                    guard.expired()
                        ? ApplicationError::retry_later(ErrorCode::busy, write_deadline_message,
                                                        ipc_retry_after_ms)
                        : ApplicationError::make(ErrorCode::unavailable, waited.message()));
            }
        }
    }
    co_return std::expected<void, ApplicationError>();
}

}  // namespace kelvanor::application
