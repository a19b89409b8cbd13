#pragma once
// The per-run staging area for outings downloaded from devices: `<temporary folder>/
// kelvanor-device-outings/session-<uuid>`. The staging root must be a real folder of the current
// user that no one else may enter; at start, the session folders of earlier runs are removed
// (only entries named "session-" and a UUID; everything else stays). The run's own session
// folder goes at quit (clean_up), or when the last reference to the session does.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kelvanor-desk-model/device_download/download_runtime.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view staging_root_name = "kelvanor-device-outings";

inline constexpr std::chrono::milliseconds download_shutdown_deadline{5000};
inline constexpr int session_removal_attempts = 100;
inline constexpr std::chrono::milliseconds session_removal_pause{50};

// A job's cancellation: set by the job's Cancel, or for every job at once when the session is
// cleaned up.
using DownloadCancel = std::shared_ptr<std::atomic<bool>>;

class DeviceDownloadSession {
  public:
    DeviceDownloadSession(std::filesystem::path root, std::filesystem::path session,
                          std::unique_ptr<DownloadRuntime> runtime)
        : root_(std::move(root)), session_(std::move(session)), runtime_(std::move(runtime)) {}
    ~DeviceDownloadSession();
    DeviceDownloadSession(const DeviceDownloadSession&) = delete;
    DeviceDownloadSession& operator=(const DeviceDownloadSession&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& session() const { return session_; }

    // A new job's cancellation, already set once the session has been cleaned up.
    DownloadCancel job_cancel();
    // Queues a transfer on the session's download runtime; dropped once the session is cleaned
    // up.
    void spawn(std::function<void(DownloadWorker&)> work);
    // At quit: cancels every job, shuts the runtime down (waiting at most five seconds) and
    // removes the session folder, trying 100 times 50 ms apart. Only the first call does it.
    void clean_up();

  private:
    std::filesystem::path root_;
    std::filesystem::path session_;
    std::mutex mutex_;
    std::unique_ptr<DownloadRuntime> runtime_;
    bool cancelled_ = false;
    std::vector<std::weak_ptr<std::atomic<bool>>> jobs_;
};

// Removes the folder (or whatever entry has its name, a link itself and never what it points
// to), trying `attempts` times `pause` apart; the last error when every attempt failed.
std::expected<void, std::string> remove_session_folder(const std::filesystem::path& folder,
                                                       int attempts,
                                                       std::chrono::milliseconds pause);

// Makes the staging root safe, cleans earlier sessions, creates this run's folder and starts the
// download runtime. The error starts with "create device download session: " and says what is
// wrong, for instance "The temporary download directory is a link.".
std::expected<std::shared_ptr<DeviceDownloadSession>, std::string> create_device_download_session(
    const std::filesystem::path& temporary_folder);

// Whether a staging entry's name is "session-" followed by a UUID.
bool is_session_entry_name(std::string_view name);

}  // namespace kelvanor::desk
