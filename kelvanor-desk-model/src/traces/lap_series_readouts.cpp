// Reading a lap series' readouts: the shared list of them all, and an evenly spaced sample of
// them that a growing lap extends instead of sampling again.
#include <algorithm>
#include <bit>

#include "kelvanor-desk-model/traces/lap_series.hpp"

namespace kelvanor::desk::traces {
namespace {

std::uint64_t ceil_quotient(std::uint64_t a, std::uint64_t b) {
    return a / b + (a % b != 0 ? 1 : 0);
}

// A power of two, so that the indices a growing lap samples stay those it sampled before.
std::uint64_t readout_stride(std::uint64_t count, std::uint64_t budget) {
    if (count < 2)
        return 1;
    const std::uint64_t quotient = ceil_quotient(count - 1, std::max<std::uint64_t>(budget, 2) - 1);
    return quotient < 2 ? 1 : std::bit_ceil(quotient);
}

// Readout `index` at the value of the last finite readout at or before it: held across a
// stride's worth of readouts, or further when no gap came between.
ReadoutValue sampled_readout(const std::vector<ReadoutValue>& readouts,
                             const std::vector<std::uint64_t>& finite,
                             const std::vector<std::uint64_t>& gaps, std::uint64_t index,
                             std::uint64_t stride) {
    ReadoutValue entry{readouts[index].x, std::nullopt};
    const auto at_or_before = std::upper_bound(finite.begin(), finite.end(), index);
    if (at_or_before == finite.begin())
        return entry;
    const std::uint64_t last = *std::prev(at_or_before);
    const auto gap = std::upper_bound(gaps.begin(), gaps.end(), last);
    if (index - last < stride || gap == gaps.end() || *gap > index)
        entry.value = readouts[last].value;
    return entry;
}

}  // namespace

ReadoutsSnapshot LapSeries::readouts_snapshot() const {
    if (!readouts_snapshot_)
        readouts_snapshot_ = std::make_shared<const std::vector<ReadoutValue>>(readouts_);
    return readouts_snapshot_;
}

ReadoutsSnapshot LapSeries::sampled_readouts(std::uint64_t budget) const {
    SampledReadouts& cache = sampled_readouts_;
    const std::uint64_t n = readouts_.size();
    const std::uint64_t stride = readout_stride(n, budget);
    const bool same_stride = cache.list && cache.stride == stride;
    if (same_stride && cache.count == n && cache.progress == SampledReadouts::complete)
        return cache.list;
    // The last entry may sit off the grid, so it is always taken again.
    const std::uint64_t keep =
        same_stride && cache.count > 0
            ? ceil_quotient(std::min(cache.progress, cache.count - 1), stride)
            : 0;
    // A list someone still holds stays as they saw it: the kept entries go to a new one.
    if (!cache.list || cache.list.use_count() > 1) {
        auto fresh = std::make_shared<std::vector<ReadoutValue>>();
        if (keep > 0)
            fresh->assign(cache.list->begin(),
                          cache.list->begin() + static_cast<std::ptrdiff_t>(keep));
        cache.list = std::move(fresh);
    }
    cache.list->resize(keep);
    const auto entry = [&](std::uint64_t i) {
        return sampled_readout(readouts_, finite_readouts_, readout_gaps_, i, stride);
    };
    std::vector<ReadoutValue>& list = *cache.list;
    for (std::uint64_t i = keep * stride; i < n; i += stride)
        list.push_back(entry(i));
    if (n > 0 && (n - 1) % stride != 0)
        list.push_back(entry(n - 1));
    cache.stride = stride;
    cache.count = n;
    cache.progress = SampledReadouts::complete;
    return cache.list;
}

}  // namespace kelvanor::desk::traces
