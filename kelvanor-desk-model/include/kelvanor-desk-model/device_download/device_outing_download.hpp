#pragma once
// The background task behind one download of an outing from a logger device: a fresh folder in
// the run's staging folder, the transfer into "download.partial" that becomes "outing.<ext>"
// when complete, stopped by the job's cancellation, the folder removed again after any failure,
// and the outcome (the final file, or why not) handed to the job. It runs on a download worker
// without blocking it; the task never fails by itself, every failure is an outcome.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kelvanor::desk {

class DownloadWorker;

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

// Where a transfer writes, what it tells of its progress and what stops it.
struct TransferTarget {
    std::filesystem::path temporary;
    std::filesystem::path final_file;
    std::shared_ptr<DownloadProgress> progress;
    std::shared_ptr<std::atomic<bool>> cancelled;
};
// How a transfer ended; the error is the transfer's text.
using TransferEnd = std::function<void(std::expected<void, std::string>)>;
// The transfer from the device, started on a download worker: writes the temporary file and
// moves it to the final one when complete, and stops early once cancelled. `end` is told how it
// ended, once.
using DeviceTransfer =
    std::function<void(DownloadWorker& worker, TransferTarget target, TransferEnd end)>;
// Builds the transfer's client; the error is its text.
using DeviceTransferClient = std::function<std::expected<DeviceTransfer, std::string>()>;

// Starts the task on the worker it runs on; `send` gets the outcome once, on that worker.
void start_device_outing_download(DownloadWorker& worker, const DeviceOutingDownload& download,
                                  const DeviceTransferClient& client,
                                  std::function<void(DownloadOutcome)> send);

}  // namespace kelvanor::desk
