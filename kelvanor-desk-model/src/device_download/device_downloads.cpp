#include "kelvanor-desk-model/device_download/device_downloads.hpp"

#include <fmt/format.h>

namespace kelvanor::desk {
namespace {

constexpr double bytes_per_megabyte = 1'000'000.0;

std::string megabytes(std::uint64_t bytes) {
    return fmt::format("{:.1f}", static_cast<double>(bytes) / bytes_per_megabyte);
}

// The transfer on a worker of the session's runtime: progress offered without waiting (dropped
// when the job's channel is full), the outcome sent with waiting so that it always arrives.
void run_device_download(DownloadWorker& worker, const application::DeviceOutingLink& link,
                         const std::filesystem::path& session_folder, DownloadCancel cancel,
                         DownloadUpdates::Sender sender, DeviceHttpTimeouts timeouts) {
    DeviceOutingDownload download{.staging_folder = session_folder,
                                  .file_extension = link.format,
                                  .cancelled = std::move(cancel)};
    auto updates = std::make_shared<DownloadUpdates::Sender>(std::move(sender));
    download.progress->report = [updates](std::optional<std::uint64_t> total,
                                          std::uint64_t received) {
        DownloadUpdate progress = DownloadProgressed{.total = total, .received = received};
        (void)updates->try_send(progress);  // a UI that falls behind skips progress
    };
    const std::string url = download_address(link.url);
    const DeviceTransferClient client = [&] { return build_device_http_client(url, timeouts); };
    start_device_outing_download(worker, download, client, [updates](DownloadOutcome outcome) {
        if (outcome)
            (void)updates->send(DownloadFinished{.path = std::move(*outcome)});
        else
            (void)updates->send(DownloadFailed{.text = std::move(outcome.error())});
    });  // a job no one follows any more is told nothing
}

}  // namespace

std::optional<std::filesystem::path> DownloadJob::apply_update(const DownloadUpdate& update,
                                                               kui::Context<DownloadJob>& cx) {
    std::optional<std::filesystem::path> finished;
    if (const auto* progress = std::get_if<DownloadProgressed>(&update)) {
        total = progress->total;
        received = progress->received;
        message = std::string(download_running_text);
    } else if (const auto* failed = std::get_if<DownloadFailed>(&update)) {
        state = cancelled() ? DownloadJobState::Cancelled : DownloadJobState::Failed;
        message = failed->text;
    } else if (const auto* done = std::get_if<DownloadFinished>(&update)) {
        state = DownloadJobState::Completed;
        message = std::string(download_opening_text);
        finished = done->path;
    }
    cx.notify();
    return finished;
}

void DownloadJob::cancel_job(kui::Context<DownloadJob>& cx) {
    if (cancel)
        *cancel = true;
    cx.notify();
}

std::string DownloadJob::size_text() const {
    if (total)
        return megabytes(received) + " / " + megabytes(*total) + " MB";
    return megabytes(received) + " MB";
}

float DownloadJob::percent() const {
    if (!total || *total == 0)
        return 0.0F;
    return static_cast<float>(static_cast<double>(received) / static_cast<double>(*total) * 100.0);
}

std::string download_address(const application::AbsoluteUrl& url) {
    std::string text = url.scheme + "://" + url.host;
    if (url.port)
        text += ":" + std::to_string(*url.port);
    return text + url.path;
}

void DeviceDownloads::install(kui::App& app, std::shared_ptr<DeviceDownloadSession> session) {
    app.set_global(DeviceDownloads{.session = std::move(session), .jobs = {}});
}

std::optional<StartedDownload> DeviceDownloads::start(kui::App& app,
                                                      const application::DeviceOutingLink& link,
                                                      DeviceHttpTimeouts timeouts) {
    if (!app.has_global<DeviceDownloads>())
        return std::nullopt;
    auto& downloads = app.global_mut<DeviceDownloads>();
    if (!downloads.session)
        return std::nullopt;
    const std::string key = download_address(link.url);
    if (const auto earlier = downloads.jobs.find(key);
        earlier != downloads.jobs.end() &&
        earlier->second.read(app).state == DownloadJobState::Running)
        return std::nullopt;  // the outing is downloading already
    DownloadCancel cancel = downloads.session->job_cancel();
    auto job = app.new_entity_with(DownloadJob{
        .total = std::nullopt,
        .title = link.name.empty() ? std::string(device_outing_title) : link.name,
        .cancel = cancel,
    });
    downloads.jobs.insert_or_assign(key, job);
    auto [sender, receiver] = DownloadUpdates::make(download_update_capacity);
    downloads.session->spawn([link, folder = downloads.session->session(), cancel,
                              sender = std::move(sender),
                              timeouts](DownloadWorker& worker) mutable {
        run_device_download(worker, link, folder, std::move(cancel), std::move(sender), timeouts);
    });
    return StartedDownload{.job = job, .updates = std::move(receiver)};
}

void DeviceDownloads::clean_up(kui::App& app) {
    if (!app.has_global<DeviceDownloads>())
        return;
    if (const auto& session = app.global<DeviceDownloads>().session)
        session->clean_up();
}

}  // namespace kelvanor::desk
