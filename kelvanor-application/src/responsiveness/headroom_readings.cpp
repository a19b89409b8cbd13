/*
 * Renders the atomic headroom readings as a JSON record, loading them one by one, so the record is
 * not a single consistent snapshot.
 */
#include "kelvanor-application/responsiveness/headroom_readings.hpp"

namespace kelvanor::application {

Json HeadroomReadings::to_json(std::uint64_t now_us) const {
    const bool is_started = started.load();
    const std::uint64_t last = last_sample_us.load();
    // A sample stamped later than now_us gets age 0 instead of a wrapped, huge one.
    const std::uint64_t age = now_us > last ? now_us - last : 0;
    Json value = Json::object();
    value["started"] = is_started;
    value["samples"] = samples.load();
    value["native_or_analysis_jobs"] = native_or_analysis_jobs.load();
    // True while not started. After that it takes a sample at most two seconds old: one from
    // 1,000,000 read at 3,500,000 has age 2,500,000 and is not fresh.
    value["fresh"] = !is_started || (last != 0 && age <= 2'000'000);
    value["sample_age_us"] = last == 0 ? Json(nullptr) : Json(age);
    value["sample_max_us"] = sample_max_us.load();
    value["disk_gpu_samples"] = disk_gpu_samples.load();
    value["interaction_deferrals"] = interaction_deferrals.load();
    value["disk_gpu_error_code"] = disk_gpu_error_code.load();
    value["cpu_busy_percent"] = cpu_busy_percent.load();
    value["gpu_engine_permille"] = gpu_engine_permille.load();
    value["disk_busy_permille"] = disk_busy_permille.load();
    value["disk_latency_us"] = disk_latency_us.load();
    value["gates_work"] = false;
    value["counter_interval_ms"] = 1000;
    value["stale_after_ms"] = 2000;
    return value;
}

}  // namespace kelvanor::application
