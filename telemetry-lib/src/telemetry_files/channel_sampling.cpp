/*
 * Estimates the usual time between a channel's present samples and remembers the result per
 * channel. Time differences between neighbouring present samples are collected, either all of them
 * or from probes spread over the channel, then filtered and reduced to a median that counts only
 * if enough differences lie near it. The cache compares a small key of counts and end points under
 * a read lock, and recomputes only when that key has changed too much.
 */
#include "telemetry-lib/telemetry_files/channel_sampling.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace kelvanor::telemetry {
namespace {

constexpr std::size_t minimum_differences = 16;
// 4097 samples make 4096 neighbouring pairs, the same number that 64 probes of 64 pairs can give,
// so the work per estimate stays bounded for longer channels.
constexpr std::uint64_t all_pairs_limit = 4097;
constexpr std::uint64_t probe_count = 64;
constexpr std::uint64_t pairs_per_probe = 64;

// Repeated timestamps give 0, steps back give negative values, and NaN or infinite times give no
// finite difference; none of these may enter the median.
bool is_kept(double delta) {
    return std::isfinite(delta) && delta > 0.0;
}

// Reorders `kept` while selecting. Too few or too irregular differences give a default estimate.
SamplingEstimate estimate_from_kept(std::vector<double>& kept) {
    if (kept.size() < minimum_differences) {
        return {};
    }
    // The median by selection, not a full sort: a one-hour outing has
    // hundreds of thousands of differences.
    const std::size_t n = kept.size();
    std::nth_element(kept.begin(), kept.begin() + n / 2, kept.end());
    const double upper = kept[n / 2];
    // For an even count, nth_element has left the n / 2 smaller values in front, so their maximum
    // is the lower of the two middle values.
    const double median =
        n % 2 == 1 ? upper : (*std::max_element(kept.begin(), kept.begin() + n / 2) + upper) / 2.0;
    // With a median of 0.01 the band runs from 0.0067 to 0.015, so a difference of 0.02, left by
    // one missing sample, counts as irregular.
    const double low = 0.67 * median;
    const double high = 1.5 * median;
    const auto regular = static_cast<double>(
        std::count_if(kept.begin(), kept.end(), [&](double d) { return d >= low && d <= high; }));
    if (regular < 0.6 * static_cast<double>(n)) {
        return {};
    }
    // The second value is four medians but at least 0.25: a median of 0.01 gives 0.25, and 0.1
    // gives 0.4.
    return {median, std::max(4.0 * median, 0.25)};
}

// Gives a read hold back at the end of a scope.
struct ReadRelease {
    StorageLock& lock;
    ~ReadRelease() { lock.unlock_read(); }
};

// Needs the discontinuities in ascending order. One at index 5 separates samples 4 and 5, but not
// 5 and 6.
bool crosses_discontinuity(std::span<const std::uint64_t> discontinuities, std::uint64_t p,
                           std::uint64_t q) {
    // Any discontinuity in p + 1 .. q separates the two samples.
    auto it = std::lower_bound(discontinuities.begin(), discontinuities.end(), p + 1);
    return it != discontinuities.end() && *it <= q;
}

void add_pair(std::vector<double>& deltas, std::span<const double> timestamps,
              std::span<const std::uint64_t> discontinuities, std::uint64_t p, std::uint64_t q) {
    if (p >= timestamps.size() || q >= timestamps.size() ||
        crosses_discontinuity(discontinuities, p, q)) {
        return;
    }
    deltas.push_back(timestamps[q] - timestamps[p]);
}

}  // namespace

SamplingEstimate estimate_sampling_interval(std::vector<double>&& deltas) {
    std::erase_if(deltas, [](double delta) { return !is_kept(delta); });
    return estimate_from_kept(deltas);
}

SamplingEstimate estimate_channel_sampling(const PresentSamples& present,
                                           std::span<const double> timestamps,
                                           std::span<const std::uint64_t> discontinuities) {
    const std::uint64_t n = present.count();
    if (n < 2) {
        return {};
    }
    std::vector<double> deltas;
    if (n <= all_pairs_limit) {
        deltas.reserve(n - 1);
        std::uint64_t previous = present.select(0);
        for (std::uint64_t k = 1; k < n; ++k) {
            const std::uint64_t next = present.select(k);
            add_pair(deltas, timestamps, discontinuities, previous, next);
            previous = next;
        }
    } else {
        deltas.reserve(probe_count * pairs_per_probe);
        const std::uint64_t first = *present.first();
        const std::uint64_t last = *present.last();
        // More than 4097 samples span at least 4097 indices, so the step is at least 64 and the
        // probes start at different places.
        const std::uint64_t step = (last - first) / probe_count;
        for (std::uint64_t probe = 0; probe < probe_count; ++probe) {
            auto p = present.first_at_or_after(first + probe * step);
            // Each probe walks neighbouring present samples from its start. Where samples are
            // sparse it can run past the next probe's start, and those pairs then count twice.
            for (std::uint64_t pair = 0; p && *p < last && pair < pairs_per_probe; ++pair) {
                auto q = present.first_at_or_after(*p + 1);
                if (!q) {
                    break;
                }
                add_pair(deltas, timestamps, discontinuities, *p, *q);
                p = q;
            }
        }
    }
    return estimate_sampling_interval(std::move(deltas));
}

ChannelSamplingCache::ChannelSamplingCache(const ChannelSamplingCache& other) {
    // Only the source is locked: no other thread can reach the cache under construction yet.
    other.lock_.lock_read();
    slots_ = other.slots_;
    other.lock_.unlock_read();
}

SamplingEstimate ChannelSamplingCache::estimate(
    std::size_t channel, const PresentSamples& present, std::span<const double> timestamps,
    std::span<const std::uint64_t> discontinuities) const {
    if (present.empty()) {
        return {};
    }
    Slot key;
    key.present_count = present.count();
    key.first_index = *present.first();
    key.last_index = *present.last();
    if (key.first_index >= timestamps.size() || key.last_index >= timestamps.size()) {
        return {};
    }
    // Times are compared as bits, so a NaN timestamp still matches itself.
    key.first_time_bits = std::bit_cast<std::uint64_t>(timestamps[key.first_index]);
    key.last_time_bits = std::bit_cast<std::uint64_t>(timestamps[key.last_index]);
    key.discontinuity_count = discontinuities.size();
    {
        lock_.lock_read();
        const ReadRelease release{lock_};
        if (channel < slots_.size() && slots_[channel]) {
            const Slot& stored = *slots_[channel];
            const bool unchanged = stored.first_time_bits == key.first_time_bits &&
                                   stored.last_time_bits == key.last_time_bits &&
                                   stored.present_count == key.present_count &&
                                   stored.first_index == key.first_index &&
                                   stored.last_index == key.last_index &&
                                   stored.discontinuity_count == key.discontinuity_count;
            // A live channel that only grew at its end by a little keeps its estimate.
            const bool grew_a_little =
                stored.first_time_bits == key.first_time_bits &&
                stored.first_index == key.first_index && stored.present_count > 16 &&
                key.present_count > stored.present_count &&
                key.present_count - stored.present_count <= stored.present_count / 4 &&
                key.last_index > stored.last_index &&
                key.discontinuity_count >= stored.discontinuity_count;
            if (unchanged || grew_a_little) {
                return stored.estimate;
            }
        }
    }
    // Computed with no lock held, so a long scan does not block other channels. Two threads may
    // compute the same channel at once; the later one's slot stays.
    key.estimate = estimate_channel_sampling(present, timestamps, discontinuities);
    lock_.lock_write();
    if (slots_.size() <= channel) {
        slots_.resize(channel + 1);
    }
    slots_[channel] = key;
    lock_.unlock_write();
    return key.estimate;
}

void ChannelSamplingCache::clear() {
    lock_.lock_write();
    slots_.clear();
    lock_.unlock_write();
}

}  // namespace kelvanor::telemetry
