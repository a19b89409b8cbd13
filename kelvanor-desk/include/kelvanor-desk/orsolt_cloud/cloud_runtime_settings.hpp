#pragma once
// Where the cloud runtime's cloud is, where its downloads go, and how its jobs pace their
// retries and waits (the cloud's own pace by default; tests shorten it).

#include "kelvanor-desk/orsolt_cloud/cloud_session.hpp"

#include <chrono>
#include <filesystem>

namespace kelvanor::desk {

struct CloudJobPace {
    std::chrono::milliseconds part_retry_pause{200};
    std::chrono::milliseconds job_poll_interval{2'000};
    std::chrono::milliseconds import_poll_interval{1'000};
    std::chrono::milliseconds wait_limit{900'000};
};

struct CloudRuntimeSettings {
    CloudSessionSettings session;
    std::filesystem::path downloads_folder;
    // Where an earlier version kept its transfer journal, and the folder of temporary upload
    // files: both are cleared once before the first job.
    std::filesystem::path transfer_journal_folder;
    std::filesystem::path temp_folder;
    CloudJobPace pace;
};

}  // namespace kelvanor::desk
