#include "kelvanor-desk-model/device_download/device_outing_download.hpp"

#include <chrono>
#include <future>
#include <system_error>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::chrono::milliseconds cancellation_poll{10};
constexpr std::string_view unsupported_format_text =
    "The link is not a supported device outing export.";
constexpr std::string_view incomplete_text = "The device download is incomplete.";

// Only the two formats of a device link name the finished file, so no link can place it
// anywhere but in its job's folder.
bool is_outing_format(std::string_view extension) {
    return extension == "kln" || extension == "xkln";
}

// A transfer that says it succeeded is taken at its word only when the finished file is there
// and the partial one is gone: a partial file is never handed on as an outing.
bool finished_whole(const std::filesystem::path& temporary,
                    const std::filesystem::path& final_file) {
    std::error_code error;
    return std::filesystem::is_regular_file(final_file, error) &&
           !std::filesystem::exists(temporary, error);
}

// The transfer on a thread of its own, so that a cancellation decides at once; the transfer
// sees the same flag and stops, and is waited for before its folder goes.
DownloadOutcome transfer_or_cancel(const DeviceTransfer& transfer,
                                   const DeviceOutingDownload& download,
                                   const std::filesystem::path& temporary,
                                   const std::filesystem::path& final_file) {
    auto running = std::async(std::launch::async, [&] {
        return transfer(temporary, final_file, *download.progress, *download.cancelled);
    });
    while (running.wait_for(cancellation_poll) != std::future_status::ready) {
        if (download.cancelled->load()) {
            running.wait();
            return std::unexpected(std::string(download_cancelled_text));
        }
    }
    auto transferred = running.get();
    if (!transferred)
        return std::unexpected(std::move(transferred.error()));
    if (!finished_whole(temporary, final_file))
        return std::unexpected(std::string(incomplete_text));
    return final_file;
}

DownloadOutcome download_outing(const DeviceOutingDownload& download,
                                const DeviceTransferClient& client) {
    if (!is_outing_format(download.file_extension))
        return std::unexpected(std::string(unsupported_format_text));
    auto transfer = client();
    if (!transfer)
        return std::unexpected(std::move(transfer.error()));
    const std::filesystem::path folder =
        download.staging_folder / application::Uuid::random_v4().to_string();
    std::error_code error;
    // The staging folder must exist already; an existing folder of this name is refused too.
    if (!std::filesystem::create_directory(folder, error)) {
        return std::unexpected(error ? error.message()
                                     : std::make_error_code(std::errc::file_exists).message());
    }
    auto outcome = transfer_or_cancel(*transfer, download, folder / "download.partial",
                                      folder / ("outing." + download.file_extension));
    if (!outcome)
        std::filesystem::remove_all(folder, error);  // a folder left behind is not the job's error
    return outcome;
}

}  // namespace

void run_device_outing_download(const DeviceOutingDownload& download,
                                const DeviceTransferClient& client,
                                const std::function<void(DownloadOutcome)>& send) {
    send(download_outing(download, client));
}

}  // namespace kelvanor::desk
