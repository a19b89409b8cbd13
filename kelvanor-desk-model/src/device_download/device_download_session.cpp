#include "kelvanor-desk-model/device_download/device_download_session.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <thread>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-platform/owner_only_folder.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::string_view session_prefix = "session-";
constexpr std::string_view fatal_prefix = "create device download session: ";

std::string refusal(std::string_view reason) {
    return std::string(fatal_prefix) + std::string(reason);
}

// Whether the path exists as a link (never followed).
bool is_link(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

void remove_earlier_sessions(const std::filesystem::path& root) {
    auto log = telemetry::module_logger("kelvanor_desk::device_download");
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        if (!is_session_entry_name(entry.path().filename().native())) {
            continue;
        }
        std::error_code removal;
        // A link or a file is removed itself; only a real folder is emptied first (remove_all
        // never follows links).
        std::filesystem::remove_all(entry.path(), removal);
        if (removal) {
            log->warn("Could not clean previous device download: {}",
                      telemetry::utf8::to_valid_lossy(removal.message()));
        }
    }
    if (error) {
        log->warn("Could not clean previous device download: {}", error.message());
    }
}

}  // namespace

DeviceDownloadSession::~DeviceDownloadSession() {
    clean_up();
}

DownloadCancel DeviceDownloadSession::job_cancel() {
    std::lock_guard lock(mutex_);
    auto cancel = std::make_shared<std::atomic<bool>>(cancelled_);
    std::erase_if(jobs_, [](const auto& job) { return job.expired(); });
    jobs_.push_back(cancel);
    return cancel;
}

void DeviceDownloadSession::spawn(std::function<void(DownloadWorker&)> work) {
    std::lock_guard lock(mutex_);
    if (runtime_)
        runtime_->spawn(std::move(work));
}

void DeviceDownloadSession::clean_up() {
    std::unique_ptr<DownloadRuntime> runtime;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        for (const auto& job : jobs_)
            if (const auto cancel = job.lock())
                *cancel = true;
        runtime = std::move(runtime_);
    }
    if (!runtime)
        return;                                           // cleaned up before
    (void)runtime->shutdown(download_shutdown_deadline);  // a transfer still busy ends alone
    auto removed = remove_session_folder(session_, session_removal_attempts, session_removal_pause);
    if (!removed)
        telemetry::module_logger("kelvanor_desk::device_download")
            ->warn("Could not clean device downloads on exit; startup will retry: {}",
                   removed.error());
}

std::expected<void, std::string> remove_session_folder(const std::filesystem::path& folder,
                                                       int attempts,
                                                       std::chrono::milliseconds pause) {
    std::error_code error;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(pause);
        error.clear();
        const auto status = std::filesystem::symlink_status(folder, error);
        if (status.type() == std::filesystem::file_type::not_found)
            return {};  // nothing to remove
        if (!error && std::filesystem::is_directory(status))
            std::filesystem::remove_all(folder, error);
        else if (!error)
            std::filesystem::remove(folder, error);  // a link goes, never what it points to
        if (!error || error == std::errc::no_such_file_or_directory)
            return {};
    }
    return std::unexpected(telemetry::utf8::to_valid_lossy(error.message()));
}

bool is_session_entry_name(std::string_view name) {
    if (!name.starts_with(session_prefix)) {
        return false;
    }
    return application::parse_uuid(name.substr(session_prefix.size())).has_value();
}

std::expected<std::shared_ptr<DeviceDownloadSession>, std::string> create_device_download_session(
    const std::filesystem::path& temporary_folder) {
    const std::filesystem::path root = temporary_folder / staging_root_name;
    std::error_code error;
    std::filesystem::create_directories(temporary_folder, error);
    if (is_link(root)) {
        return std::unexpected(refusal("The temporary download directory is a link."));
    }
    auto safe = platform::ensure_owner_only_folder(root);
    if (!safe) {
        return std::unexpected(refusal(safe.error().message));
    }
    remove_earlier_sessions(root);
    const std::filesystem::path session =
        root / (std::string(session_prefix) + application::Uuid::random_v4().to_string());
    if (::mkdir(session.c_str(), 0700) != 0) {
        return std::unexpected(refusal(std::error_code(errno, std::generic_category()).message()));
    }
    auto runtime = DownloadRuntime::start();
    if (!runtime) {
        return std::unexpected(refusal(runtime.error()));
    }
    return std::make_shared<DeviceDownloadSession>(root, session, std::move(*runtime));
}

}  // namespace kelvanor::desk
