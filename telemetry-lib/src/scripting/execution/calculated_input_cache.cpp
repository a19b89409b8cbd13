/*
 * Keeps calculated columns by lap and channel name and charges their storage to an optional byte
 * budget. A miss is computed, charged and stored; evicting or clearing entries returns the same
 * charge, so the budget follows what the cache holds.
 */
#include "telemetry-lib/scripting/execution/calculated_input_cache.hpp"

#include <limits>

#include "telemetry-lib/scripting/execution/preview_limits.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

bool fits(std::uint64_t elements, std::uint64_t remaining) {
    // Dividing first keeps the product below from wrapping around to a small number that would
    // seem to fit.
    if (elements > std::numeric_limits<std::uint64_t>::max() / kCalculatedSampleBytes)
        return false;
    return elements * kCalculatedSampleBytes <= remaining;
}

}  // namespace

std::expected<const Column*, ScriptError> CalculatedInputCache::get_or_compute(
    std::uint64_t lap, std::string_view name, std::size_t expected_count, const Compute& compute) {
    auto key = std::make_pair(lap, std::string(name));
    if (auto found = entries_.find(key); found != entries_.end())
        return &found->second;
    // Refuses on the expected size before any work is done; the real size is checked again after
    // computing.
    if (budget_ && !fits(expected_count, *budget_))
        return std::unexpected(run_limit_error(RunLimit::NativeCalculatedInputStorage));
    auto computed = compute();
    if (!computed)
        return std::unexpected(computed.error());
    // A computation that yields no column is stored as an empty one, so it is not repeated.
    Column series = *computed ? std::move(**computed) : Column();
    if (budget_) {
        if (!fits(series.capacity(), *budget_))
            return std::unexpected(run_limit_error(RunLimit::NativeCalculatedInputStorage));
        *budget_ -= series.capacity() * kCalculatedSampleBytes;
    }
    return &entries_.emplace(std::move(key), std::move(series)).first->second;
}

void CalculatedInputCache::give_back(const Column& series) {
    if (!budget_)
        return;
    std::uint64_t bytes = series.capacity() * kCalculatedSampleBytes;
    // Adds at most what is left below the maximum, so the budget cannot wrap to a small value.
    std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - *budget_;
    *budget_ += bytes < room ? bytes : room;
}

void CalculatedInputCache::evict_other_laps(std::uint64_t lap) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->first.first != lap) {
            give_back(it->second);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

void CalculatedInputCache::clear() {
    for (const auto& [key, series] : entries_)
        give_back(series);
    entries_.clear();
}

}  // namespace kelvanor::telemetry::scripting
