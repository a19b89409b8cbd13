/*
 * Records pairs of UI durations as samples in a ring and tracks the largest sample, overall and
 * per category. The overloads taking an app look the ring up among its globals and skip it when it
 * is absent. Untagged timings also go on to the figures' tracker, whereas tagged ones reach the
 * ring only. UiStepTimer feeds the same path with the time since its previous mark.
 */
#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"

#include <algorithm>

#include "kelvanor-application/responsiveness/responsiveness.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::traces {
namespace {

std::uint16_t whole_ms(UiDuration duration) {
    using std::chrono::nanoseconds;
    // A negative duration counts as zero.
    const auto ns =
        std::max<std::int64_t>(std::chrono::duration_cast<nanoseconds>(duration).count(), 0);
    // Rounds up, so any nonzero time shows as at least 1 ms: 1 ns gives 1, 1,000,000 ns gives 1
    // and 1,000,001 ns gives 2.
    const std::int64_t ms = (ns + 999'999) / 1'000'000;
    // Longer times saturate at the 16-bit maximum instead of wrapping to a small number.
    return static_cast<std::uint16_t>(std::min<std::int64_t>(ms, 65535));
}

// The larger sample counts the longer of its two durations.
std::uint32_t weight(const UiTimingSample& sample) {
    return std::max(sample.first_ms, sample.second_ms);
}

// On equal weight the earlier sample stays.
void keep_larger(std::optional<UiTimingSample>& kept, const UiTimingSample& sample) {
    if (!kept || weight(sample) > weight(*kept))
        kept = sample;
}

bool is_channel_step(UiTimingCategory category) {
    return category == UiTimingCategory::channel_context ||
           category == UiTimingCategory::channel_capture ||
           category == UiTimingCategory::channel_spawn ||
           category == UiTimingCategory::channel_cache;
}

// Relies on the enumerators' order: any category numbered between these two counts as a commit
// step.
bool is_track_commit_step(UiTimingCategory category) {
    return category >= UiTimingCategory::track_commit_checks &&
           category <= UiTimingCategory::track_commit_channels;
}

// The categories carry the numbers of the figures' phases: the channel steps go into the
// channel step ring, a track command's commit steps into the UI steps.
void record_figures(const kui::App& app, UiTimingCategory category, UiDuration first,
                    UiDuration second) {
    const auto* figures = app.try_global<ChannelStepFigures>();
    if (!figures || !figures->tracker)
        return;
    const auto phase = static_cast<application::UiStepPhase>(category);
    // The figures get running totals where the ring gets separate durations: 3 ms and 4 ms are
    // passed as 0, 3 and 7.
    if (is_channel_step(category))
        figures->tracker->channel_steps.record(phase, 0, first, first + second);
    else if (is_track_commit_step(category))
        figures->tracker->record_ui_step(phase, first + second);
}

}  // namespace

void record_ui_timing(UiTimingRing& ring, UiTimingCategory category, UiDuration first,
                      UiDuration second, std::uint16_t tag) {
    const UiTimingSample sample{.category = static_cast<std::uint8_t>(category),
                                .tag = tag,
                                .first_ms = whole_ms(first),
                                .second_ms = whole_ms(second)};
    // The counter modulo the ring size picks the slot, so a full ring overwrites its oldest
    // sample. The counter advances only after the sample is stored.
    const std::uint64_t at = ring.counter.load();
    ring.samples[at % kUiTimingSamples] = sample;
    keep_larger(ring.largest, sample);
    // The modulo keeps the index below kUiTimingCategories whatever number the category carries.
    keep_larger(ring.largest_by_category[sample.category % kUiTimingCategories], sample);
    ring.counter.fetch_add(1);
}

void record_ui_timing(kui::App& app, UiTimingCategory category, UiDuration first,
                      UiDuration second) {
    if (const auto* global = app.try_global<UiTimingRingGlobal>(); global && global->ring)
        record_ui_timing(*global->ring, category, first, second);
    record_figures(app, category, first, second);
}

void record_tagged_ui_timing(kui::App& app, UiTimingCategory category, std::uint16_t tag,
                             UiDuration first, UiDuration second) {
    if (const auto* global = app.try_global<UiTimingRingGlobal>(); global && global->ring)
        record_ui_timing(*global->ring, category, first, second, tag);
}

void UiStepTimer::record(UiTimingCategory category) {
    if (!app_)
        return;
    const auto now = std::chrono::steady_clock::now();
    record_ui_timing(*app_, category, now - mark_);
    // The new mark is the time read before recording, so the cost of recording falls into the next
    // step and no time is lost between steps.
    mark_ = now;
}

}  // namespace kelvanor::desk::traces
