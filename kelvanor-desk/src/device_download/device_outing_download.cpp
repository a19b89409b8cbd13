#include "kelvanor-desk/device_download/device_outing_download.hpp"

#include <chrono>
#include <future>
#include <system_error>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::chrono::milliseconds cancellation_poll{10};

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
    return final_file;
}

DownloadOutcome download_outing(const DeviceOutingDownload& download,
                                const DeviceTransferClient& client) {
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
