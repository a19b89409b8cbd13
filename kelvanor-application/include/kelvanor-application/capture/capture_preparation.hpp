#pragma once
// The preparation of an admitted capture job: ask the UI thread for the first frame of the
// window built after the request, check that it still shows the published context the request
// was made against, write its pixels to a temporary file while hashing them, build the
// reproducibility manifest and hand the analysis worker "__encode_capture", which writes the ZIP.
// A busy attempt (another ticket pending, no fresh frame in time) is retried after 200 ms until
// the job service's preparation limit ends the job.

#include <array>
#include <filesystem>
#include <memory>

#include "kelvanor-application/analysis/analysis_job.hpp"
#include "kelvanor-application/capture/capture_request.hpp"
#include "kelvanor-application/capture/capture_ticket.hpp"

namespace kelvanor::application {

inline constexpr std::chrono::seconds capture_deadline{10};
inline constexpr std::chrono::milliseconds capture_retry_delay{200};
inline constexpr std::size_t capture_pixel_slice_bytes = 65'536;
inline constexpr std::size_t capture_manifest_limit_bytes = 262'144;

// Everything the admitted job carries into its preparation.
struct CapturePreparation {
    Capture arguments;
    SnapshotRef snapshot;
    std::array<std::uint64_t, 4> revisions{};
    LiveRevisions live;
    std::shared_ptr<CaptureChannel> channel;
    std::shared_ptr<const CaptureRuntime> runtime;
    std::shared_ptr<Responsiveness> tracker;
};

// The "kelvanor-capture-<uuid>" folder in the temporary folder with its "pixels.bgra"; removed
// (file, then folder, errors ignored) when the last share is dropped.
class CaptureFiles {
  public:
    explicit CaptureFiles(std::filesystem::path folder) : folder_(std::move(folder)) {}
    CaptureFiles(const CaptureFiles&) = delete;
    CaptureFiles& operator=(const CaptureFiles&) = delete;
    ~CaptureFiles();
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path pixels() const { return folder_ / "pixels.bgra"; }

  private:
    std::filesystem::path folder_;
};

struct TransferredPixels {
    std::shared_ptr<CaptureFiles> files;
    std::string sha256;
};

// The pixel transfer itself, run on the capture thread: straight BGRA in 64 KiB slices,
// checking before each slice the job's cancellation, the deadline and the access switch (waiting
// in 25 ms steps while it is off). It yields after every slice and waits on the thread's timer,
// so several transfers share the thread. Every failure removes the files.
Task<std::expected<TransferredPixels, ApplicationError>> transfer_capture_pixels(
    std::shared_ptr<const CapturedFrame> frame, CaptureClock::time_point deadline, JobToken token,
    std::shared_ptr<const CaptureGuard> guard);

// The manifest of one accepted frame, keys in their published order.
Json capture_manifest(const CapturePreparation& preparation, const CapturedFrame& frame,
                      CaptureClock::time_point requested_at, std::uint64_t requested_at_unix_ms,
                      bool context_current);

// The preparation step the job service runs for the admitted job.
Task<std::expected<PreparedRequest, ApplicationError>> prepare_capture(
    std::shared_ptr<const CapturePreparation> preparation, JobToken token);

}  // namespace kelvanor::application
