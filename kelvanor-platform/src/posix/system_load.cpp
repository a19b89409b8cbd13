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

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// Whole disks: partitions and virtual devices are left out.
bool is_physical_disk(const std::string& name) {
    return std::filesystem::exists("/sys/block/" + name + "/device");
}

struct DiskLine {
    std::uint64_t io_ms = 0;
    std::uint64_t ios = 0;
    std::uint64_t wait_ms = 0;
};

std::map<std::string, DiskLine> read_disks() {
    std::map<std::string, DiskLine> disks;
    std::ifstream in("/proc/diskstats");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::uint64_t major = 0, minor = 0;
        std::string name;
        std::uint64_t v[11] = {};
        fields >> major >> minor >> name;
        for (auto& value : v) {
            fields >> value;
        }
        if (!fields || !is_physical_disk(name)) {
            continue;
        }
        // reads, merged, sectors, read ms, writes, merged, sectors, write ms,
        // in flight, io ms, weighted ms
        disks[name] = DiskLine{v[9], saturating_add(v[0], v[4]), saturating_add(v[3], v[7])};
    }
    return disks;
}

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
    for (int field = 0; field < 8 && (in >> value); ++field) {
        times.total = saturating_add(times.total, value);
        if (field == 3 || field == 4) {  // idle, iowait
            times.idle = saturating_add(times.idle, value);
        }
    }
    return in ? std::optional(times) : std::nullopt;
}

std::expected<LoadCounters, std::uint64_t> LoadCounterQuery::collect() {
    const auto now = std::chrono::steady_clock::now();
    const auto disks = read_disks();
    // The busiest disk is the one that spent the most time on I/O since the
    // last collection; without an interval, the first one listed.
    LoadCounters counters;
    std::optional<DiskTotals> busiest;
    std::uint64_t busiest_io_ms = 0;
    for (const auto& [name, disk] : disks) {
        const DiskTotals totals{disk.io_ms, disk.ios, disk.wait_ms};
        if (!busiest || totals.io_ms > busiest_io_ms) {
            busiest = totals;
            busiest_io_ms = totals.io_ms;
        }
    }
    const auto previous_at = std::exchange(previous_at_, now);
    const auto previous = std::exchange(previous_busiest_, busiest);
    if (!busiest || !previous || !previous_at) {
        return std::unexpected(load_counters_no_data);
    }
    const auto elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *previous_at).count());
    const std::uint64_t io_ms = saturating_sub(busiest->io_ms, previous->io_ms);
    const std::uint64_t ios = saturating_sub(busiest->ios, previous->ios);
    const std::uint64_t wait_ms = saturating_sub(busiest->wait_ms, previous->wait_ms);
    counters.disk_busy_permille =
        elapsed_ms == 0
            ? 0
            : std::min<std::uint64_t>((io_ms * 1000 + elapsed_ms - 1) / elapsed_ms, 1000);
    counters.disk_latency_us = ios == 0 ? 0 : (wait_ms * 1000 + ios - 1) / ios;
    const auto gpu = gpu_busy_percent();
    if (!gpu) {
        return std::unexpected(load_counters_no_data);
    }
    counters.gpu_engine_permille = *gpu * 10;
    return counters;
}

}  // namespace kelvanor::platform
