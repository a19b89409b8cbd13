#pragma once

// The floor a reader of a whole file is measured against on this machine: the
// file read in large blocks and as many fresh bytes first touched as the
// decoded columns hold, both spread over every core. And the spread of
// repeated timings, as their median and slowest.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kelvanor-platform/usable_cpus.hpp"

namespace kelvanor::telemetry::bench {

// Reads `path` and first-touches `bytes` of fresh memory on all cores.
inline void read_and_touch_in_parallel(const std::string& path, std::size_t bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const off_t length = fd < 0 ? 0 : ::lseek(fd, 0, SEEK_END);
    const std::size_t threads = kelvanor::platform::usable_cpu_count();
    constexpr std::size_t block = std::size_t{1} << 20;
    void* mapped = ::mmap(nullptr, std::max<std::size_t>(bytes, 1), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    auto* columns = static_cast<unsigned char*>(mapped);
    std::atomic<std::size_t> sum{0};
    auto work = [&](std::size_t t) {
        std::vector<unsigned char> buffer(block);
        std::size_t local = 0;
        const auto file_size = static_cast<std::size_t>(length);
        for (std::size_t at = t * block; at < file_size; at += threads * block) {
            const ssize_t got = ::pread(fd, buffer.data(), block, static_cast<off_t>(at));
            local += got > 0 ? buffer[static_cast<std::size_t>(got) - 1] : 0;
        }
        const std::size_t share = (bytes + threads - 1) / threads;
        const std::size_t from = std::min(bytes, t * share);
        const std::size_t to = std::min(bytes, from + share);
        std::memset(columns + from, static_cast<int>(local & 1), to - from);
        sum += local;
    };
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work, t);
    }
    work(0);
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (fd >= 0) {
        ::close(fd);
    }
    ::munmap(mapped, std::max<std::size_t>(bytes, 1));
}

struct Spread {
    double median = 0.0;
    double slowest = 0.0;
};

inline Spread spread_of(std::vector<double> values) {
    if (values.empty()) {
        return {};
    }
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.back()};
}

}  // namespace kelvanor::telemetry::bench
