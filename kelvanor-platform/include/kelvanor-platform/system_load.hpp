#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

// Machine load readings for the headroom sampler. Linux form: processor times
// from /proc/stat, disks from /proc/diskstats (whole devices only), the GPU
// from the busy percentage that DRM drivers publish in sysfs.
namespace kelvanor::platform {

struct SystemTimes {
    std::uint64_t idle = 0;   // idle and I/O wait
    std::uint64_t total = 0;  // every state, saturating
};

std::optional<SystemTimes> read_system_times();

// What one collection of the disk and GPU counters yields.
struct LoadCounters {
    std::uint64_t disk_busy_permille = 0;
    std::uint64_t disk_latency_us = 0;
    std::uint64_t gpu_engine_permille = 0;
};

// One disk's running totals, as the kernel counts them from boot.
struct DiskTotals {
    std::uint64_t io_ms = 0;    // time spent doing I/O
    std::uint64_t ios = 0;      // completed transfers
    std::uint64_t wait_ms = 0;  // time the transfers took
};

using DiskTotalsByName = std::map<std::string, DiskTotals>;

struct DiskLoad {
    std::uint64_t busy_permille = 0;
    std::uint64_t latency_us = 0;
};

// The disks' load over the interval between two readings of their totals:
// the busiest disk's share of the interval spent on I/O, in tenths of a
// percent rounded up and at most 1000, and the slowest disk's average time
// per transfer in microseconds rounded up (0 for a disk without transfers).
// A disk counts only when both readings hold it; none when no disk does.
std::optional<DiskLoad> disk_load_between(const DiskTotalsByName& before,
                                          const DiskTotalsByName& after,
                                          std::chrono::milliseconds interval);

// The status a collection fails with when a counter has nothing to report
// (no disk yet, or no GPU), as the counter library of the other platform
// reports it.
inline constexpr std::uint64_t load_counters_no_data = 0x800007D1;

// Keeps the previous totals of every disk: loads are differences between
// collections.
class LoadCounterQuery {
  public:
    // The first collection after opening has no interval yet: no data.
    std::expected<LoadCounters, std::uint64_t> collect();

  private:
    std::optional<std::chrono::steady_clock::time_point> previous_at_;
    DiskTotalsByName previous_disks_;
};

}  // namespace kelvanor::platform
