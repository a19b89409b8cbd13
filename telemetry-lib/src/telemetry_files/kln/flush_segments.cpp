/*
 * Searches a DEFLATE stream for the flush marker and returns the offsets after each match in
 * rising order. The stream is split into parts, the first scanned on the calling thread and the
 * others on threads of their own, and the lists are joined in part order.
 */
#include "telemetry_files/kln/flush_segments.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "kelvanor-platform/usable_cpus.hpp"

namespace kelvanor::telemetry::kln {

namespace {

constexpr std::array<std::uint8_t, 4> marker = {0x00, 0x00, 0xFF, 0xFF};

// The candidates whose marker starts in [from, to).
std::vector<std::size_t> candidates_between(std::span<const std::uint8_t> stream, std::size_t from,
                                            std::size_t to) {
    std::vector<std::size_t> cuts;
    const std::uint8_t* at = stream.data() + from;
    // The end reaches three bytes past `to`, so a marker that starts at to - 1 is seen whole,
    // while one that starts at `to` is left to the next part. No marker is found twice or missed
    // at a border.
    const std::uint8_t* const end = stream.data() + std::min(to + marker.size() - 1, stream.size());
    while (at < end) {
        const void* found = ::memmem(at, static_cast<std::size_t>(end - at), marker.data(), 4);
        if (found == nullptr) {
            break;
        }
        const auto* next = static_cast<const std::uint8_t*>(found) + marker.size();
        if (next < stream.data() + stream.size()) {
            cuts.push_back(static_cast<std::size_t>(next - stream.data()));
        }
        at = static_cast<const std::uint8_t*>(found) + 1;
    }
    return cuts;
}

}  // namespace

// Scanned in parallel parts: the scan is the first pass over the mapped file,
// and faulting its pages in one by one would hold up every block.
std::vector<std::size_t> flush_point_candidates(std::span<const std::uint8_t> stream) {
    constexpr std::size_t min_part = std::size_t{8} << 20;
    // A 20 MiB stream gives at most 2 parts, and one under 16 MiB a single part.
    const std::size_t parts =
        std::clamp<std::size_t>(stream.size() / min_part, 1, platform::usable_cpu_count());
    // The extra byte makes up for the remainder of the division, so the parts cover the whole
    // stream.
    const std::size_t part = stream.size() / parts + 1;
    std::vector<std::vector<std::size_t>> found(parts);
    std::vector<std::thread> threads;
    for (std::size_t p = 1; p < parts; ++p) {
        threads.emplace_back([&, p] {
            // Each thread fills just its own slot, so no lock is needed.
            found[p] =
                candidates_between(stream, p * part, std::min((p + 1) * part, stream.size()));
        });
    }
    found[0] = candidates_between(stream, 0, std::min(part, stream.size()));
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::vector<std::size_t> cuts;
    for (const auto& some : found) {
        cuts.insert(cuts.end(), some.begin(), some.end());
    }
    return cuts;
}

}  // namespace kelvanor::telemetry::kln
