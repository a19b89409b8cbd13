/*
 * Works out how many processors the program can use: the smaller of the affinity mask's count and
 * the cgroup quota, but at least one. The quota is looked up once, on first use, and then kept,
 * while the mask is read again on each call. If the mask cannot be read, the number of online
 * processors takes its place.
 */
#include "kelvanor-platform/usable_cpus.hpp"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kelvanor::platform {
namespace {

constexpr const char* cgroup_root = "/sys/fs/cgroup";
// Masks grow to this many processors when the system has more than the
// default set holds.
constexpr int most_mask_cpus = 1 << 16;

// The whole text has to be a number: "max", an empty text or "12 " gives nothing.
std::optional<std::uint64_t> read_number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> read_first_line(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    return line;
}

// The process's cgroup v2 path: the "0::" line of /proc/self/cgroup.
std::optional<std::filesystem::path> own_cgroup() {
    std::ifstream file("/proc/self/cgroup");
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with("0::")) {
            return std::filesystem::path(line.substr(3));
        }
    }
    return std::nullopt;
}

std::optional<unsigned> own_cgroup_limit() {
    const auto cgroup = own_cgroup();
    return cgroup ? cgroup_cpu_limit(cgroup_root, *cgroup) : std::nullopt;
}

// The processors of the affinity mask; nothing when it cannot be read.
std::optional<unsigned> affinity_cpu_count() {
    for (int cpus = CPU_SETSIZE; cpus <= most_mask_cpus; cpus *= 2) {
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        // The division rounds down, so one more element makes sure the vector covers all size
        // bytes.
        std::vector<cpu_set_t> mask(size / sizeof(cpu_set_t) + 1);
        if (::sched_getaffinity(0, size, mask.data()) == 0) {
            return static_cast<unsigned>(CPU_COUNT_S(size, mask.data()));
        }
        // EINVAL means the mask is smaller than the kernel's, so the next pass doubles it; a
        // larger mask would not cure another error.
        if (errno != EINVAL) {
            break;
        }
    }
    return std::nullopt;
}

unsigned online_cpu_count() {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace

std::optional<unsigned> cpu_max_limit(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.remove_suffix(1);
    }
    // The text is a quota and a period, both in microseconds, with a space between.
    const auto space = text.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    const auto quota = read_number(text.substr(0, space));
    const auto period = read_number(text.substr(space + 1));
    if (!quota || !period || *period == 0) {
        return std::nullopt;  // "max": no quota
    }
    // Rounds up, so "150000 100000" gives 249999 / 100000 = 2 processors. The clamp turns a quota
    // of 0 into 1 and keeps the result within an unsigned.
    const std::uint64_t whole = (*quota + *period - 1) / *period;
    return static_cast<unsigned>(std::clamp<std::uint64_t>(whole, 1, 1u << 20));
}

// A quota on a parent group binds the groups inside it as well, so the walk goes from the group up
// to the root and keeps the smallest limit. For /a/b it reads cpu.max in a/b, in a and in the root
// itself.
std::optional<unsigned> cgroup_cpu_limit(const std::filesystem::path& root,
                                         const std::filesystem::path& cgroup) {
    std::optional<unsigned> tightest;
    // The leading slash has to go, since appending an absolute path to root would replace root.
    std::filesystem::path at = cgroup.lexically_normal().relative_path();
    while (true) {
        if (const auto text = read_first_line(root / at / "cpu.max")) {
            if (const auto limit = cpu_max_limit(*text)) {
                tightest = std::min(tightest.value_or(*limit), *limit);
            }
        }
        // Tested after the read, so that the root's own file is still looked at.
        if (at.empty()) {
            return tightest;
        }
        at = at.has_parent_path() ? at.parent_path() : std::filesystem::path();
    }
}

unsigned usable_cpu_count() {
    static const std::optional<unsigned> quota = own_cgroup_limit();
    const unsigned cpus = affinity_cpu_count().value_or(online_cpu_count());
    return std::max(1u, std::min(cpus, quota.value_or(cpus)));
}

}  // namespace kelvanor::platform
