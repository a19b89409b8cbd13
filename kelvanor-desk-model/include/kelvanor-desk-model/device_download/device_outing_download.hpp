#pragma once
// The background task behind one download of an outing from a logger device: a fresh folder in
// the run's staging folder, the transfer into "download.partial" that becomes "outing.<ext>"
// when complete, raced against the job's cancellation, the folder removed again after any
// failure, and the outcome (the final file, or why not) handed to the job. Never on the UI
// thread; the task never fails by itself, every failure is an outcome.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor::desk {

inline constexpr std::string_view download_cancelled_text = "Download cancelled.";

// What the job's view reads while the transfer runs. A transfer that knows more tells `report`
// (when set) the expected total, when known, and the bytes received so far.
struct DownloadProgress {
    std::atomic<std::uint64_t> received{0};
    std::atomic<std::uint64_t> expected{0};
    std::function<void(std::optional<std::uint64_t> total, std::uint64_t received)> report{};
};

struct DeviceOutingDownload {
    std::filesystem::path staging_folder;
    std::string file_extension;
    std::shared_ptr<DownloadProgress> progress = std::make_shared<DownloadProgress>();
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

using DownloadOutcome = std::expected<std::filesystem::path, std::string>;

// The transfer from the device: writes the temporary file and moves it to the final one when
// complete; reads the cancellation flag to stop early. The error is the transfer's text.
using DeviceTransfer = std::function<std::expected<void, std::string>(
    const std::filesystem::path& temporary, const std::filesystem::path& final_file,
    DownloadProgress& progress, const std::atomic<bool>& cancelled)>;
// Builds the transfer's client; the error is its text.
using DeviceTransferClient = std::function<std::expected<DeviceTransfer, std::string>()>;

// Runs the whole task on the calling (background) thread and hands the outcome to `send`.
void run_device_outing_download(const DeviceOutingDownload& download,
                                const DeviceTransferClient& client,
                                const std::function<void(DownloadOutcome)>& send);

}  // namespace kelvanor::desk
