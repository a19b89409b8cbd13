#pragma once
// Where the cloud runtime's cloud is, where its downloads go, and how its jobs pace their
// retries and waits (the cloud's own pace by default; tests shorten it).

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

#include <chrono>
#include <filesystem>
#include <string>

namespace kelvanor::desk {

struct CloudJobPace {
    std::chrono::milliseconds part_retry_pause{200};
    std::chrono::milliseconds job_poll_interval{2'000};
    std::chrono::milliseconds import_poll_interval{1'000};
    std::chrono::milliseconds wait_limit{900'000};
};

struct CloudRuntimeSettings {
    CloudSessionSettings session{};
    std::filesystem::path downloads_folder{};
    // The program's data folder and this copy's instance identity (empty for the installed
    // copy): copies other instances downloaded lie in their own folders below it.
    std::filesystem::path data_folder{};
    std::string cache_instance{};
    // Where an earlier version kept its transfer journal, and the folder of temporary upload
    // files: both are cleared once before the first job.
    std::filesystem::path transfer_journal_folder{};
    std::filesystem::path temp_folder{};
    // Where uploads are prepared now; files an earlier run left there go at the same time.
    std::filesystem::path upload_folder{};
    CloudJobPace pace{};
};

}  // namespace kelvanor::desk
