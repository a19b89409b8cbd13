// The pixel transfer of a capture: the frame's pixels become the worker's input file
// "pixels.bgra" (straight BGRA, row after row) in a folder of their own, hashed while written.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "kelvanor-application/capture/capture_preparation.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {
namespace {

constexpr auto gated_wait = std::chrono::milliseconds(25);
constexpr std::uint64_t retry_after_ms = 250;

ApplicationError cannot_prepare(std::string_view reason) {
    return ApplicationError::make(ErrorCode::unavailable,
                                  "Cannot prepare capture export: " + std::string(reason));
}

std::string errno_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// One premultiplied RGBA pixel as straight BGRA.
void write_straight_bgra(const std::uint8_t* rgba, std::uint8_t* bgra) {
    const unsigned alpha = rgba[3];
    if (alpha == 255 || alpha == 0) {
        bgra[0] = rgba[2];
        bgra[1] = rgba[1];
        bgra[2] = rgba[0];
        bgra[3] = static_cast<std::uint8_t>(alpha);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const unsigned straight = (rgba[2 - c] * 255u + alpha / 2) / alpha;
        bgra[c] = static_cast<std::uint8_t>(straight > 255 ? 255 : straight);
    }
    bgra[3] = static_cast<std::uint8_t>(alpha);
}

struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
};

std::expected<void, std::string> write_all(int fd, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return std::unexpected(errno_text(errno));
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return {};
}

std::expected<std::shared_ptr<CaptureFiles>, ApplicationError> make_capture_folder() {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        return std::unexpected(cannot_prepare(error.message()));
    const std::filesystem::path folder =
        temporary / ("kelvanor-capture-" + Uuid::random_v4().to_string());
    if (::mkdir(folder.c_str(), 0700) != 0)
        return std::unexpected(cannot_prepare(errno_text(errno)));
    return std::make_shared<CaptureFiles>(folder);
}

// Before a slice: the job goes on, the deadline has not passed, and access is on (waited for).
std::expected<void, ApplicationError> wait_for_slice(CaptureClock::time_point deadline,
                                                     const JobToken& token,
                                                     const CaptureGuard& guard) {
    while (true) {
        if (token.cancel_state())
            return std::unexpected(job_cancelled_error());
        if (CaptureClock::now() >= deadline)
            return std::unexpected(ApplicationError::retry_later(
                ErrorCode::busy, "Pixel transfer deferred beyond the capture deadline.",
                retry_after_ms));
        if (guard.query(0))
            return {};
        std::this_thread::sleep_for(gated_wait);
    }
}

}  // namespace

CaptureFiles::~CaptureFiles() {
    std::error_code ignored;
    std::filesystem::remove(pixels(), ignored);
    std::filesystem::remove(folder_, ignored);
}

std::expected<TransferredPixels, ApplicationError> transfer_capture_pixels(
    const CapturedFrame& frame, CaptureClock::time_point deadline, const JobToken& token,
    const CaptureGuard& guard) {
    if (token.cancel_state())
        return std::unexpected(job_cancelled_error());
    auto files = make_capture_folder();
    if (!files)
        return std::unexpected(std::move(files.error()));
    OpenFile file{
        ::open((*files)->pixels().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
    if (file.fd < 0)
        return std::unexpected(cannot_prepare(errno_text(errno)));
    telemetry::Sha256 hasher;
    std::vector<std::uint8_t> slice(capture_pixel_slice_bytes);
    const std::size_t total = frame.pixels.size();
    for (std::size_t offset = 0; offset < total; offset += capture_pixel_slice_bytes) {
        if (auto ready = wait_for_slice(deadline, token, guard); !ready)
            return std::unexpected(std::move(ready.error()));
        const std::size_t count = std::min(capture_pixel_slice_bytes, total - offset);
        for (std::size_t i = 0; i + 4 <= count; i += 4)
            write_straight_bgra(&frame.pixels[offset + i], &slice[i]);
        if (auto written = write_all(file.fd, slice.data(), count); !written)
            return std::unexpected(cannot_prepare(written.error()));
        hasher.update(std::span<const std::uint8_t>(slice.data(), count));
    }
    if (::close(file.fd) != 0) {
        file.fd = -1;
        return std::unexpected(cannot_prepare(errno_text(errno)));
    }
    file.fd = -1;
    return TransferredPixels{.files = std::move(*files),
                             .sha256 = telemetry::to_hex(hasher.digest())};
}

}  // namespace kelvanor::application
