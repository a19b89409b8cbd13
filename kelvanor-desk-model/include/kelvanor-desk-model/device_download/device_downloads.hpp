#pragma once
// The downloads of outings from logger devices during this run: the session whose threads run
// the transfers, and the latest job for every download address. A job is a `DownloadJob` entity
// that the window shows as a notification: it starts "Preparing download…", follows the
// transfer's progress, and ends Completed, Failed or Cancelled with the transfer's text. The
// transfer reaches its job only through the job's channel (at most 16 updates waiting; progress
// is dropped when it is full, the final update always arrives) and its cancellation.
//
// UI thread only, but for the transfers themselves.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "kelvanor-application/devices/device_outing_link.hpp"
#include "kelvanor-desk-model/device_download/device_download_session.hpp"
#include "kelvanor-desk-model/device_download/device_http_transfer.hpp"
#include "kelvanor-desk-model/device_download/device_outing_download.hpp"
#include "kelvanor-desk-model/util/bounded_channel.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr std::size_t download_update_capacity = 16;
inline constexpr std::string_view device_outing_title = "Device outing";
inline constexpr std::string_view download_preparing_text = "Preparing download…";
inline constexpr std::string_view download_running_text = "Downloading…";
inline constexpr std::string_view download_opening_text = "Opening in Kelvanor";

enum class DownloadJobState : std::uint8_t {
    Completed = 0,
    Failed = 1,
    Cancelled = 2,
    Running = 3
};

struct DownloadProgressed {
    std::optional<std::uint64_t> total{};
    std::uint64_t received = 0;
};
struct DownloadFailed {
    std::string text;
};
struct DownloadFinished {
    std::filesystem::path path;
};
using DownloadUpdate = std::variant<DownloadProgressed, DownloadFailed, DownloadFinished>;
using DownloadUpdates = BoundedChannel<DownloadUpdate>;

struct DownloadJob {
    std::optional<std::uint64_t> total{};
    std::string title{};
    std::string message = std::string(download_preparing_text);
    DownloadCancel cancel{};
    std::uint64_t received = 0;
    DownloadJobState state = DownloadJobState::Running;

    // Applies one update; a finished download hands back its file.
    std::optional<std::filesystem::path> apply_update(const DownloadUpdate& update,
                                                      kui::Context<DownloadJob>& cx);
    void cancel_job(kui::Context<DownloadJob>& cx);
    bool cancelled() const { return cancel && cancel->load(); }
    // "1.0 / 4.0 MB" with the total known, else "1.0 MB" (decimal megabytes).
    std::string size_text() const;
    // Received of the total in percent; 0 without a total, or a total of 0.
    float percent() const;
};

struct StartedDownload {
    kui::Entity<DownloadJob> job;
    DownloadUpdates::Receiver updates;
};

struct DeviceDownloads {
    std::shared_ptr<DeviceDownloadSession> session;
    std::unordered_map<std::string, kui::Entity<DownloadJob>> jobs;

    static void install(kui::App& app, std::shared_ptr<DeviceDownloadSession> session);
    // Starts the job for a checked link: the transfer runs on the session's threads. None when
    // there are no downloads, or the latest job for the address is still running.
    static std::optional<StartedDownload> start(kui::App& app,
                                                const application::DeviceOutingLink& link,
                                                DeviceHttpTimeouts timeouts = {});
    // The quit's clean-up: every job cancelled, the threads stopped, the session folder removed.
    static void clean_up(kui::App& app);
};

// The job's key: the download address as the device serves it.
std::string download_address(const application::AbsoluteUrl& url);

}  // namespace kelvanor::desk
