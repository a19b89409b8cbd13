#include "kelvanor-desk-model/device_download/device_outing_download.hpp"

#include <system_error>

#include "kelvanor-application/uuid.hpp"

namespace kelvanor::desk {
namespace {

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

// The job's folder and the transfer that fills it.
struct Prepared {
    DeviceTransfer transfer;
    std::filesystem::path folder;
};

std::expected<Prepared, std::string> prepare(const DeviceOutingDownload& download,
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
    return Prepared{.transfer = std::move(*transfer), .folder = folder};
}

// What the job is told of a transfer that ended: a cancelled one that failed says so, whatever
// stopped it.
DownloadOutcome outcome_of(std::expected<void, std::string> transferred,
                           const TransferTarget& target) {
    if (!transferred)
        return std::unexpected(target.cancelled->load() ? std::string(download_cancelled_text)
                                                        : std::move(transferred.error()));
    if (!finished_whole(target.temporary, target.final_file))
        return std::unexpected(std::string(incomplete_text));
    return target.final_file;
}

}  // namespace

void start_device_outing_download(DownloadWorker& worker, const DeviceOutingDownload& download,
                                  const DeviceTransferClient& client,
                                  std::function<void(DownloadOutcome)> send) {
    auto prepared = prepare(download, client);
    if (!prepared)
        return send(std::unexpected(std::move(prepared.error())));
    TransferTarget target{.temporary = prepared->folder / "download.partial",
                          .final_file = prepared->folder / ("outing." + download.file_extension),
                          .progress = download.progress,
                          .cancelled = download.cancelled};
    prepared->transfer(worker, target,
                       [target, folder = prepared->folder,
                        send = std::move(send)](std::expected<void, std::string> transferred) {
                           DownloadOutcome outcome = outcome_of(std::move(transferred), target);
                           std::error_code error;
                           if (!outcome)
                               std::filesystem::remove_all(
                                   folder, error);  // a folder left behind is no error
                           send(std::move(outcome));
                       });
}

}  // namespace kelvanor::desk
