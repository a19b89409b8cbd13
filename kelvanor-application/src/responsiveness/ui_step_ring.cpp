/*
 * Records UI step timings in a fixed ring of 64-bit words and reports the largest as JSON. Phase,
 * location and both durations share one word, so a reader gets an entry whole with one atomic load
 * and no lock. The largest entry overall and for each phase is kept beside the ring, so it
 * survives being overwritten there.
 */
#include "kelvanor-application/responsiveness/ui_step_ring.hpp"

#include <algorithm>
#include <vector>

namespace kelvanor::application {
namespace {

// Indexed by the phase number, so the order must match UiStepPhase. A missing name would shift
// those after it and leave an empty one at the end.
constexpr std::array<std::string_view, ui_step_phase_count> phase_names = {
    "factory",
    "validation",
    "page_header",
    "channel",
    "channel_lap",
    "axis",
    "plot",
    "widget_row",
    "widget",
    "widget_row_assembly",
    "page_finalize",
    "commit",
    "retirement",
    "channel_context",
    "channel_capture",
    "channel_spawn",
    "channel_cache",
    "commit_validation",
    "commit_structure",
    "commit_publication",
    "commit_persistence",
    "commit_activation",
    "commit_swap",
    "commit_invalidation",
    "settings_control",
    "capture_submit",
    "capture_readiness",
    "capture_unmap",
    "capture_setup",
};

std::uint64_t capped_micros(std::chrono::nanoseconds duration) {
    const auto ns = duration.count() < 0 ? 0 : static_cast<std::uint64_t>(duration.count());
    // Rounds up, then caps so that the result fits 16 bits: 1,500 ns gives 2 and 70 ms gives
    // 65,535. A larger value would spill into the neighbouring field of the entry.
    return std::min<std::uint64_t>((ns + 999) / 1000, 65'535);
}

std::uint64_t total_of(std::uint64_t entry) {
    return entry & 0xffff;
}

// Undoes the packing in record: bits 0 to 15 hold the total, 16 to 31 the body, 32 to 39 the phase
// and 40 to 55 the location.
Json entry_json(std::uint64_t entry) {
    Json value = Json::object();
    value["phase"] = std::string(ui_step_phase_name(static_cast<std::uint8_t>(entry >> 32)));
    value["location"] = (entry >> 40) & 0xffff;
    value["total_us"] = entry & 0xffff;
    value["body_us"] = (entry >> 16) & 0xffff;
    return value;
}

// Compares totals alone but stores the whole entry, so a peak keeps its phase and location. On a
// tie the earlier entry stays.
void raise_peak(std::atomic<std::uint64_t>& peak, std::uint64_t entry) {
    std::uint64_t current = peak.load(std::memory_order_relaxed);
    while (total_of(current) < total_of(entry) &&
           !peak.compare_exchange_weak(current, entry, std::memory_order_relaxed)) {
    }
}

}  // namespace

std::string_view ui_step_phase_name(std::uint8_t phase) {
    return phase < ui_step_phase_count ? phase_names[phase] : "unknown";
}

void UiStepRing::record(UiStepPhase phase, std::uint16_t location, std::chrono::nanoseconds body,
                        std::chrono::nanoseconds total) {
    const std::uint64_t entry = capped_micros(total) | (capped_micros(body) << 16) |
                                (static_cast<std::uint64_t>(phase) << 32) |
                                (static_cast<std::uint64_t>(location) << 40);
    const std::uint64_t index = count.load(std::memory_order_relaxed) % slots.size();
    slots[index].store(entry, std::memory_order_relaxed);
    raise_peak(peak, entry);
    // The phase is an index here without a check, so it must be a declared one.
    raise_peak(phase_peaks[static_cast<std::size_t>(phase)], entry);
    count.fetch_add(1, std::memory_order_relaxed);
}

Json UiStepRing::summary() const {
    const std::uint64_t retained = std::min<std::uint64_t>(count.load(), slots.size());
    struct Listed {
        std::uint64_t entry;
        std::size_t order;
    };
    std::vector<Listed> listed;
    for (std::size_t i = 0; i < retained; ++i) {
        listed.push_back({slots[i].load(std::memory_order_relaxed), i});
    }
    const std::uint64_t overall = peak.load(std::memory_order_relaxed);
    // The ring may have overwritten the peak; it is then added so that largest_steps still shows
    // it. `retained` does not count this extra entry.
    const bool peak_listed = std::any_of(listed.begin(), listed.end(),
                                         [&](const Listed& item) { return item.entry == overall; });
    if (overall != 0 && !peak_listed) {
        listed.push_back({overall, listed.size()});
    }
    // Stable, so entries with equal totals stay in slot order.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return total_of(a.entry) > total_of(b.entry);
    });
    Json largest = Json::array();
    for (std::size_t i = 0; i < listed.size() && i < 16; ++i) {
        largest.push_back(entry_json(listed[i].entry));
    }
    Json peaks = Json::array();
    for (const auto& phase_peak : phase_peaks) {
        // raise_peak needs a larger total to store anything, so a phase whose steps took 0 µs is
        // left out like one never recorded.
        if (const auto entry = phase_peak.load(std::memory_order_relaxed); entry != 0) {
            peaks.push_back(entry_json(entry));
        }
    }
    Json value = Json::object();
    value["retained"] = retained;
    value["largest_steps"] = std::move(largest);
    value["phase_peaks"] = std::move(peaks);
    return value;
}

}  // namespace kelvanor::application
