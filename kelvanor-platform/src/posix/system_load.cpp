/*
 * Measures processor, disk and GPU load from /proc and /sys. The disk counters only add up, so
 * LoadCounterQuery keeps its last sample with the time it was taken, and a collect compares the
 * new sample with that one. The first collect therefore has nothing to report. GPU load is read as
 * a ready percentage, and processor times are handed out as running totals for the caller to
 * compare.
 */
#include "kelvanor-platform/system_load.hpp"

#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace kelvanor::platform {
namespace {

// The test subtracts from the maximum because a + b could already have wrapped around.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// A counter that went backwards gives 0, where a plain unsigned subtraction would give a huge
// difference.
std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// Whole disks: partitions and virtual devices are left out.
bool is_physical_disk(const std::string& name) {
    // Partitions such as sda1 have no entry of their own directly under /sys/block, and virtual
    // devices such as loop0 have no device link.
    return std::filesystem::exists("/sys/block/" + name + "/device");
}

DiskTotalsByName read_disks() {
    DiskTotalsByName disks;
    std::ifstream in("/proc/diskstats");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::uint64_t major = 0, minor = 0;
        std::string name;
        std::uint64_t v[11] = {};
        fields >> major >> minor >> name;
        // Newer kernels add more columns, which are left unread; a line with fewer than eleven
        // fails the stream and is skipped below.
        for (auto& value : v) {
            fields >> value;
        }
        if (!fields || !is_physical_disk(name)) {
            continue;
        }
        // reads, merged, sectors, read ms, writes, merged, sectors, write ms,
        // in flight, io ms, weighted ms
        disks[name] = DiskTotals{.io_ms = v[9],
                                 .ios = saturating_add(v[0], v[4]),
                                 .wait_ms = saturating_add(v[3], v[7])};
    }
    return disks;
}

// a / b rounded up; b is not 0.
std::uint64_t divide_up(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// The busiest card counts. A card whose file cannot be read is passed over, and with none readable
// the result is empty, which is not the same as an idle 0.
std::optional<std::uint64_t> gpu_busy_percent() {
    std::optional<std::uint64_t> busiest;
    std::error_code error;
    for (const auto& card : std::filesystem::directory_iterator("/sys/class/drm", error)) {
        std::ifstream in(card.path() / "device" / "gpu_busy_percent");
        std::uint64_t percent = 0;
        if (in >> percent) {
            busiest = std::max(busiest.value_or(0), percent);
        }
    }
    return busiest;
}

}  // namespace

std::optional<SystemTimes> read_system_times() {
    std::ifstream in("/proc/stat");
    std::string cpu;
    in >> cpu;
    if (cpu != "cpu") {
        return std::nullopt;
    }
    SystemTimes times;
    std::uint64_t value = 0;
    // The eight fields end with steal. The guest times after them are already part of user and
    // nice, so adding them would count them twice.
    for (int field = 0; field < 8 && (in >> value); ++field) {
        times.total = saturating_add(times.total, value);
        if (field == 3 || field == 4) {  // idle, iowait
            times.idle = saturating_add(times.idle, value);
        }
    }
    // A line with fewer than eight numbers leaves the stream failed and gives nothing rather than
    // a partial total.
    return in ? std::optional(times) : std::nullopt;
}

// Takes the highest busy share and the highest latency, which may come from two different disks.
// The result is empty when no disk is in both samples.
std::optional<DiskLoad> disk_load_between(const DiskTotalsByName& before,
                                          const DiskTotalsByName& after,
                                          std::chrono::milliseconds interval) {
    const auto interval_ms =
        static_cast<std::uint64_t>(std::max<std::int64_t>(interval.count(), 0));
    std::optional<DiskLoad> load;
    for (const auto& [name, now] : after) {
        const auto then = before.find(name);
        if (then == before.end()) {
            continue;  // a disk that just appeared has no interval yet
        }
        const std::uint64_t io_ms = saturating_sub(now.io_ms, then->second.io_ms);
        const std::uint64_t ios = saturating_sub(now.ios, then->second.ios);
        const std::uint64_t wait_ms = saturating_sub(now.wait_ms, then->second.wait_ms);
        // 250 ms of I/O in a 2000 ms interval is 250000 / 2000 = 125 permille. The cap holds the
        // share at 1000 when the disk's counter ran slightly ahead of the measured interval.
        const std::uint64_t busy =
            interval_ms == 0 ? 0
                             : std::min<std::uint64_t>(divide_up(io_ms * 1000, interval_ms), 1000);
        // 30 ms of waiting over 4 requests is 30000 / 4 = 7500 microseconds each.
        const std::uint64_t latency = ios == 0 ? 0 : divide_up(wait_ms * 1000, ios);
        load = DiskLoad{.busy_permille = std::max(busy, load ? load->busy_permille : 0),
                        .latency_us = std::max(latency, load ? load->latency_us : 0)};
    }
    return load;
}

std::expected<LoadCounters, std::uint64_t> LoadCounterQuery::collect() {
    const auto now = std::chrono::steady_clock::now();
    // The new time and sample are stored before any early return, so a call that reports no data
    // still sets the start of the next interval.
    const auto previous_at = std::exchange(previous_at_, now);
    const DiskTotalsByName previous = std::exchange(previous_disks_, read_disks());
    if (!previous_at) {
        return std::unexpected(load_counters_no_data);
    }
    const auto disks = disk_load_between(
        previous, previous_disks_,
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *previous_at));
    const auto gpu = gpu_busy_percent();
    // Both readings are required: without a readable GPU percentage the disk figures are not
    // reported either.
    if (!disks || !gpu) {
        return std::unexpected(load_counters_no_data);
    }
    return LoadCounters{.disk_busy_permille = disks->busy_permille,
                        .disk_latency_us = disks->latency_us,
                        .gpu_engine_permille = *gpu * 10};
}

}  // namespace kelvanor::platform
