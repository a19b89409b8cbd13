#pragma once
// The worker's input file of one capture: "pixels.bgra", new, in a "kelvanor-capture-<uuid>"
// folder of its own in the temporary folder, written slice after slice as straight BGRA with
// the SHA-256 of those bytes computed on the way.

#include <expected>
#include <memory>
#include <span>
#include <vector>

#include "kelvanor-application/capture/capture_preparation.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::application {

class CapturePixelFile {
  public:
    CapturePixelFile() = default;
    CapturePixelFile(const CapturePixelFile&) = delete;
    CapturePixelFile& operator=(const CapturePixelFile&) = delete;
    ~CapturePixelFile();

    // Makes the folder and the file; "Cannot prepare capture export: {e}" when either fails.
    std::expected<void, ApplicationError> open();
    // Appends the first slice (64 KiB) of the premultiplied RGBA pixels given, as straight BGRA.
    std::expected<void, ApplicationError> write(std::span<const std::uint8_t> rgba);
    // Closes the file: its files and the digest of what was written.
    std::expected<TransferredPixels, ApplicationError> finish();

  private:
    std::shared_ptr<CaptureFiles> files_;
    int fd_ = -1;
    telemetry::Sha256 hasher_;
    std::vector<std::uint8_t> slice_ = std::vector<std::uint8_t>(capture_pixel_slice_bytes);
};

}  // namespace kelvanor::application
