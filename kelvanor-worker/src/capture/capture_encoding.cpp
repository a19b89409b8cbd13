/*
 * Turns a crop of a raw BGRA frame file into a PNG inside an export archive. The request is
 * decoded and checked, then its export lease, and only then is the frame read, row by row, with
 * the crop collected while the whole file is hashed. The archive writer is reached only if the
 * digest matches, and it pulls the PNG through a callback. One deadline, taken on entry, runs
 * through reading and writing.
 */
#include "kelvanor-worker/capture/capture_encoding.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <new>

#include "../transfer/export_lease.hpp"
#include "capture_request.hpp"
#include "kelvanor-analysis-core/export/export_archive.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "png_encoding.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using Clock = std::chrono::steady_clock;

// At 4 bytes a pixel this is a 32 MiB frame: 4096 x 2048 is exactly at the limit, and 3840 x 2160
// (8,294,400) fits.
constexpr std::uint64_t max_capture_pixels = 8'388'608;
constexpr auto capture_allowance = std::chrono::seconds(10);

ApplicationError pixels_changed() {
    return ApplicationError::make(ErrorCode::conflict,
                                  "The captured pixels changed before encoding.");
}

std::string errno_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// Reaching the deadline exactly counts as exceeding it. The clock is looked at only between steps,
// so a read already under way is not interrupted.
std::expected<void, ApplicationError> check_capture_allowance(Clock::time_point deadline) {
    if (Clock::now() >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Capture encoding exceeded its execution allowance; request a smaller view."));
    }
    return {};
}

// Either letter case is accepted here; read_crop lowers the digest before comparing it. The
// unsigned char parameter matters because isxdigit is undefined for negative values.
bool is_hex_digest(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(),
                                            [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// Products and sums are widened to 64 bits so that they cannot wrap: 65536 x 65536 would be 0 in
// 32 bits and pass the pixel limit. In a frame 1920 wide, a crop at x = 1900 may be 20 wide but
// not 21. read_crop adds the same numbers in 32 bits and relies on this check having passed. The
// manifest must be an object because a key is set in it later.
bool valid_request(const CaptureRequest& request) {
    const auto [x, y, crop_width, crop_height] = request.crop;
    const std::uint64_t pixels = std::uint64_t{request.width} * request.height;
    return std::filesystem::path(request.input).is_absolute() && request.width >= 1 &&
           request.height >= 1 && pixels <= max_capture_pixels && crop_width >= 1 &&
           crop_height >= 1 && std::uint64_t{x} + crop_width <= request.width &&
           std::uint64_t{y} + crop_height <= request.height && is_hex_digest(request.sha256) &&
           request.manifest.is_object();
}

// Closes the frame file on every way out.
struct InputFile {
    // A negative value means that the open failed, and there is nothing to close.
    int fd = -1;
    ~InputFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// One read may return fewer bytes than asked for, so this loops until `count` is used up. An
// interrupted read is retried, and the end of the file before that point is an error, not a short
// result.
std::expected<void, std::string> read_exactly(int fd, std::uint8_t* into, std::size_t count) {
    while (count > 0) {
        const ssize_t got = ::read(fd, into, count);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::unexpected(errno_text(errno));
        }
        if (got == 0) {
            return std::unexpected("failed to fill whole buffer");
        }
        into += got;
        count -= static_cast<std::size_t>(got);
    }
    return {};
}

// The crop as RGBA, read row by row from the BGRA frame while it is hashed;
// refused when the frame is not the one the request's digest names.
std::expected<std::vector<std::uint8_t>, ApplicationError> read_crop(const CaptureRequest& request,
                                                                     Clock::time_point deadline) {
    InputFile input{::open(request.input.c_str(), O_RDONLY | O_CLOEXEC)};
    if (input.fd < 0) {
        return std::unexpected(ApplicationError::invalid_arguments(errno_text(errno)));
    }
    struct stat info {};
    if (::fstat(input.fd, &info) != 0) {
        return std::unexpected(ApplicationError::invalid_arguments(errno_text(errno)));
    }
    const std::uint64_t row_bytes = std::uint64_t{request.width} * 4;
    // Checked before any buffer is sized or row read. A 1920 x 1080 frame has rows of 7,680 bytes
    // and must be 8,294,400 bytes long.
    if (static_cast<std::uint64_t>(info.st_size) != row_bytes * request.height) {
        return std::unexpected(
            ApplicationError::invalid_arguments("The capture input has an unexpected size."));
    }
    const auto [x, y, crop_width, crop_height] = request.crop;
    // Both buffers can be up to 32 MiB, beyond what the worker's memory
    // ceiling may still allow.
    std::vector<std::uint8_t> crop;
    std::vector<std::uint8_t> row;
    try {
        // Reserving the full crop here keeps its allocation inside the try block: the inserts
        // below add exactly this many bytes, so they never reallocate.
        crop.reserve(std::size_t{crop_width} * crop_height * 4);
        row.resize(row_bytes);
    } catch (const std::bad_alloc& error) {
        return std::unexpected(ApplicationError::invalid_arguments(error.what()));
    }
    telemetry::Sha256 hasher;
    for (std::uint32_t r = 0; r < request.height; ++r) {
        if (auto in_time = check_capture_allowance(deadline); !in_time) {
            return std::unexpected(std::move(in_time.error()));
        }
        if (auto read = read_exactly(input.fd, row.data(), row.size()); !read) {
            return std::unexpected(ApplicationError::invalid_arguments(read.error()));
        }
        // Rows outside the crop are hashed too, since the digest covers the whole frame; this must
        // stay ahead of the `continue`.
        hasher.update(row);
        if (r < y || r >= y + crop_height) {
            continue;
        }
        for (std::uint32_t c = x; c < x + crop_width; ++c) {
            const std::uint8_t* bgra = row.data() + std::size_t{c} * 4;
            // Swaps blue and red and keeps alpha: the bytes 10, 20, 30, 255 become 30, 20, 10,
            // 255.
            crop.insert(crop.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
        }
    }
    // The file may have grown since its size was taken, so one more byte is tried; getting one
    // means it is no longer the frame that was described. A file that shrank has already failed in
    // read_exactly.
    std::uint8_t extra = 0;
    const ssize_t more = ::read(input.fd, &extra, 1);
    if (more < 0) {
        return std::unexpected(ApplicationError::invalid_arguments(errno_text(errno)));
    }
    std::string expected = request.sha256;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (more > 0 || telemetry::to_hex(hasher.digest()) != expected) {
        return std::unexpected(pixels_changed());
    }
    return crop;
}

// `width` and `height` are those of the crop, while the source sizes and the digest describe the
// whole frame.
Json image_description(const CaptureRequest& request) {
    const auto [x, y, crop_width, crop_height] = request.crop;
    Json image = Json::object();
    image["width"] = crop_width;
    image["height"] = crop_height;
    image["source_width"] = request.width;
    image["source_height"] = request.height;
    image["crop_device_pixels"] = Json::array({x, y, crop_width, crop_height});
    image["pixel_format"] = "rgba8";
    image["captured_bgra_sha256"] = request.sha256;
    return image;
}

}  // namespace

application::Outcome encode_capture_frame(Json context) {
    const Clock::time_point deadline = Clock::now() + capture_allowance;
    auto request = application::read_value<application::Record<CaptureRequest>>(std::move(context));
    if (!request) {
        return std::unexpected(ApplicationError::invalid_arguments(request.error()));
    }
    if (!valid_request(*request)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Invalid capture dimensions, crop, checksum or metadata."));
    }
    auto lease = check_export_lease(request->destination, request->temporary);
    if (!lease) {
        return std::unexpected(std::move(lease.error()));
    }
    auto crop = read_crop(*request, deadline);
    if (!crop) {
        return std::unexpected(std::move(crop.error()));
    }
    // read_crop checks the time before each row, so the last row and the digest are covered only
    // here.
    if (auto in_time = check_capture_allowance(deadline); !in_time) {
        return std::unexpected(std::move(in_time.error()));
    }
    Json manifest = std::move(request->manifest);
    // Replaces an `image` entry the caller may have supplied. Only the manifest was moved out of
    // the request, so its other fields can still be read.
    manifest["image"] = image_description(*request);
    const std::uint32_t width = request->crop[2];
    const std::uint32_t height = request->crop[3];
    // The callback borrows the crop and its size by reference, so they must outlive this call. The
    // writer gets the same deadline: if reading took 4 seconds, 6 remain.
    return analysis::write_export_archive(
        lease->destination, lease->temporary, "png", "view", std::move(manifest), deadline,
        [&](analysis::ContentSink& sink) { return encode_view_png(sink, *crop, width, height); });
}

}  // namespace kelvanor::worker
