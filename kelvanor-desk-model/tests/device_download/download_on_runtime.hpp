#pragma once
// One outing download through the whole task on a download runtime of its own, waited for as the
// job's follower waits: the outcome it sent, or "never sent" when none came within 30 s.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "kelvanor-desk-model/device_download/device_outing_download.hpp"
#include "kelvanor-desk-model/device_download/download_runtime.hpp"

namespace kelvanor::desk::testing {

inline DownloadOutcome download_on_runtime(const DeviceOutingDownload& download,
                                           const DeviceTransferClient& client) {
    auto runtime = DownloadRuntime::start();
    if (!runtime)
        return std::unexpected(runtime.error());
    auto sent = std::make_shared<std::promise<DownloadOutcome>>();
    auto outcome = sent->get_future();
    (*runtime)->spawn([download, client, sent](DownloadWorker& worker) {
        start_device_outing_download(worker, download, client,
                                     [sent](DownloadOutcome o) { sent->set_value(std::move(o)); });
    });
    if (outcome.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return std::unexpected(std::string("never sent"));
    return outcome.get();
}

}  // namespace kelvanor::desk::testing
