#pragma once

#include <atomic>
#include <cstdint>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// OS load readings written by the headroom sampler thread and read by the
// diagnostics; the sampler itself belongs to the analysis worker client.
struct HeadroomReadings {
    std::atomic<std::uint64_t> native_or_analysis_jobs{0};
    std::atomic<std::uint64_t> samples{0};
    std::atomic<std::uint64_t> last_sample_us{0};  // tracker microseconds; 0 = none
    std::atomic<std::uint64_t> sample_max_us{0};
    std::atomic<std::uint64_t> disk_gpu_samples{0};
    std::atomic<std::uint64_t> interaction_deferrals{0};
    std::atomic<std::uint64_t> disk_gpu_error_code{0};
    std::atomic<std::uint64_t> cpu_busy_percent{0};
    std::atomic<std::uint64_t> gpu_engine_permille{0};
    std::atomic<std::uint64_t> disk_busy_permille{0};
    std::atomic<std::uint64_t> disk_latency_us{0};
    std::atomic<bool> started{false};

    Json to_json(std::uint64_t now_us) const;
};

}  // namespace kelvanor::application
