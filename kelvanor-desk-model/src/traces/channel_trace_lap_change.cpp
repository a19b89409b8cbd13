// How a trace answers a live lap's change notice: ignore it, extend the lap's series in place,
// or refresh; scripted math channels refresh at most once a second.

#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include <algorithm>
#include <chrono>

#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::traces {
namespace {

constexpr std::uint64_t kScriptedIntervalMs = 1000;

bool is_scripted(const std::optional<telemetry::scripting::Channel>& channel) {
    if (!channel)
        return false;
    const auto* math = std::get_if<telemetry::scripting::MathChannel>(&channel->value());
    return math && math->scripted_channel() != nullptr;
}

// A status of the merged report that carries no change (2) or could not be read (3).
bool carries_change(const LapChange& merged) {
    return merged.status != kNoChangeStatus && merged.status != 3;
}

// Once the second that held a refresh back is over, the owning view draws again, and its
// frame runs the due retry; one redraw waits per trace at a time.
void schedule_retry_redraw(const std::shared_ptr<TraceSharedCells>& shared,
                           TraceEnvironment* environment, kui::App& app, std::uint64_t elapsed_ms) {
    if (shared->retry_scheduled.exchange(true))
        return;
    const std::uint64_t part = elapsed_ms % kScriptedIntervalMs;
    const auto wait = std::chrono::milliseconds(kScriptedIntervalMs - part);
    app.foreground().post_after(wait, [shared, environment] {
        shared->retry_scheduled.store(false);
        if (!shared->cancelled.load())
            environment->request_redraw();
    });
}

}  // namespace

bool ChannelTrace::handle_lap_change(const LapChange& event) {
    // A trace held back by its page's refresh deadline waits for a later frame.
    if (suspended_ || page_gate_expired(page_gate_, environment_->now_ms()))
        return false;
    const std::vector<TraceLap> drawn = drawn_laps();
    const auto lap = std::find_if(drawn.begin(), drawn.end(),
                                  [&](const TraceLap& l) { return l.identity == event.lap_id; });
    // A trace that missed changes catches up with the lap's merged change since its version.
    LapChange record = event;
    if (lap != drawn.end() && lap->kind == TraceLapKind::Live) {
        const auto version = cache_version(*lap);
        if (version && version->lap_revision + 1 != event.revision) {
            const auto merged = environment_->changes_since(*lap, version->lap_revision);
            if (merged && carries_change(*merged)) {
                record.changed_from = merged->changed_from;
                record.changed_to = merged->changed_to;
                record.previous_sample_count = merged->previous_sample_count;
                record.sample_count = merged->sample_count;
                record.kind = merged->kind;
                record.status = merged->status;
            }
        }
    }
    const bool is_drawn = lap != drawn.end();
    const auto reference = environment_->reference_lap();
    const bool reference_change =
        channel_ && channel_->uses_reference() && reference && reference->identity == record.lap_id;
    if (is_scripted(channel_)) {
        const bool same_outing = std::any_of(drawn.begin(), drawn.end(), [&](const TraceLap& l) {
            return environment_->outing_of(l) == record.outing_id;
        });
        if (!is_drawn && !same_outing && !reference_change)
            return false;
        const std::uint64_t now = environment_->now_ms();
        // A clock read before the last refresh counts as within its second.
        if (last_retry_ms_ &&
            (now < *last_retry_ms_ || now - *last_retry_ms_ < kScriptedIntervalMs)) {
            retry_pending_ = true;
            schedule_retry_redraw(shared_, environment_, *app_,
                                  now < *last_retry_ms_ ? 0 : now - *last_retry_ms_);
            return false;
        }
        retry_pending_ = false;
        last_retry_ms_ = now;
    } else if (!is_drawn && !reference_change) {
        return false;
    }
    if (!reference_change && is_drawn && extend_lap_series(record))
        return true;
    refresh_series(drawn_laps(), true);
    return true;
}

}  // namespace kelvanor::desk::traces
