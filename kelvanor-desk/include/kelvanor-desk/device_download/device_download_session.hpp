#pragma once
// The per-run staging area for outings downloaded from devices: `<temporary folder>/
// kelvanor-device-outings/session-<uuid>`. The staging root must be a real folder of the current
// user that no one else may enter; at start, the session folders of earlier runs are removed
// (only entries named "session-" and a UUID; everything else stays). The run's own session
// folder goes when the last reference to the session does.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace kelvanor::desk {

inline constexpr std::string_view staging_root_name = "kelvanor-device-outings";

class DeviceDownloadSession {
  public:
    DeviceDownloadSession(std::filesystem::path root, std::filesystem::path session)
        : root_(std::move(root)), session_(std::move(session)) {}
    ~DeviceDownloadSession();
    DeviceDownloadSession(const DeviceDownloadSession&) = delete;
    DeviceDownloadSession& operator=(const DeviceDownloadSession&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& session() const { return session_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path session_;
};

// Makes the staging root safe, cleans earlier sessions and creates this run's folder. The error
// starts with "create device download session: " and says what is wrong, for instance
// "The temporary download directory is a link.".
std::expected<std::shared_ptr<DeviceDownloadSession>, std::string> create_device_download_session(
    const std::filesystem::path& temporary_folder);

// Whether a staging entry's name is "session-" followed by a UUID.
bool is_session_entry_name(std::string_view name);

}  // namespace kelvanor::desk
