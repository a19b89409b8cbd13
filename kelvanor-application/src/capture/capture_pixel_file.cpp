/*
 * Writes the pixels of one capture to a file in a new temporary folder, converting and hashing
 * them slice by slice. The order is open, then write for each slice, then finish, which hands the
 * files and the digest to the caller. Until then the object owns both, and its destruction closes
 * and removes them.
 */
#include "capture_pixel_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace kelvanor::application {
namespace {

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
    // At 255 the colour is already straight, and at 0 the division below would be by zero, so
    // these pixels only change their byte order.
    if (alpha == 255 || alpha == 0) {
        bgra[0] = rgba[2];
        bgra[1] = rgba[1];
        bgra[2] = rgba[0];
        bgra[3] = static_cast<std::uint8_t>(alpha);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        // Adding half of alpha rounds to the nearest value: colour 64 at alpha 128 gives (16320 +
        // 64) / 128 = 128. A colour larger than its alpha would pass 255 and is capped.
        const unsigned straight = (rgba[2 - c] * 255u + alpha / 2) / alpha;
        bgra[c] = static_cast<std::uint8_t>(straight > 255 ? 255 : straight);
    }
    bgra[3] = static_cast<std::uint8_t>(alpha);
}

// The system may take fewer bytes than offered, so the loop goes on from where the last write
// stopped and repeats one interrupted by a signal.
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
    // mkdir fails on a folder that already exists, so an existing one is not taken over; 0700
    // keeps other users out.
    if (::mkdir(folder.c_str(), 0700) != 0)
        return std::unexpected(cannot_prepare(errno_text(errno)));
    return std::make_shared<CaptureFiles>(folder);
}

}  // namespace

CaptureFiles::~CaptureFiles() {
    std::error_code ignored;
    // The file goes first, since remove takes a folder only when it is empty.
    std::filesystem::remove(pixels(), ignored);
    std::filesystem::remove(folder_, ignored);
}

CapturePixelFile::~CapturePixelFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::expected<void, ApplicationError> CapturePixelFile::open() {
    auto files = make_capture_folder();
    if (!files)
        return std::unexpected(std::move(files.error()));
    // Stored before the file is opened, so that a failed open still leaves the folder with an
    // owner that removes it.
    files_ = std::move(*files);
    fd_ = ::open(files_->pixels().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ < 0)
        return std::unexpected(cannot_prepare(errno_text(errno)));
    return {};
}

std::expected<void, ApplicationError> CapturePixelFile::write(std::span<const std::uint8_t> rgba) {
    // The caller passes all remaining pixels each time and steps by the slice size, so anything
    // past one slice is left for the next call.
    const std::size_t count = std::min(rgba.size(), slice_.size());
    for (std::size_t i = 0; i + 4 <= count; i += 4)
        write_straight_bgra(&rgba[i], &slice_[i]);
    if (auto written = write_all(fd_, slice_.data(), count); !written)
        return std::unexpected(cannot_prepare(written.error()));
    hasher_.update(std::span<const std::uint8_t>(slice_.data(), count));
    return {};
}

std::expected<TransferredPixels, ApplicationError> CapturePixelFile::finish() {
    // Cleared before the close, so the destructor cannot close the same descriptor number again,
    // even when this close fails.
    const int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0)
        return std::unexpected(cannot_prepare(errno_text(errno)));
    return TransferredPixels{.files = std::move(files_),
                             .sha256 = telemetry::to_hex(hasher_.digest())};
}

}  // namespace kelvanor::application
