// Replacing a trace by a rebuilt one: the snapshot a staged rebuild takes of the live trace, the
// test that the live trace was not edited since, and the swap that installs the rebuilt state.
#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include <utility>

namespace kelvanor::desk::traces {

std::optional<TraceSnapshot> ChannelTrace::snapshot() const {
    if (suspended_)
        return std::nullopt;
    return TraceSnapshot{.generation = generation_, .cells = shared_, .record = style_snapshot()};
}

bool ChannelTrace::unchanged_since(const TraceSnapshot& snapshot) const {
    const PersistedTelemetryPlotChannel& record = snapshot.record;
    return !suspended_ && id_ == record.id && generation_ == snapshot.generation &&
           fill_opacity_ == record.fill_opacity && line_style_ == record.line_style &&
           point_radius_ == record.point_radius && show_value_ == record.show_value &&
           shared_ == snapshot.cells;
}

std::optional<ChannelTrace> ChannelTrace::recreate_if_unchanged(
    const TraceSnapshot& snapshot) const {
    if (!unchanged_since(snapshot))
        return std::nullopt;
    ChannelTrace replacement(snapshot.record, false, *app_, *environment_);
    replacement.page_gate_ = page_gate_;
    replacement.fixed_laps_ = fixed_laps_;
    replacement.extra_laps_ = extra_laps_;
    replacement.most_extra_laps_ = most_extra_laps_;
    replacement.laps_ = laps_;
    replacement.color_by_ = color_by_;
    replacement.collect_readouts_ = collect_readouts_;
    replacement.collect_statistics_ = collect_statistics_;
    replacement.generation_ = generation_ + 1;
    return replacement;
}

ChannelTrace ChannelTrace::replace_state(ChannelTrace replacement) {
    // Edits of the look made while the replacement was prepared are kept.
    replacement.fill_opacity_ = fill_opacity_;
    replacement.line_style_ = line_style_;
    replacement.point_radius_ = point_radius_;
    replacement.show_value_ = show_value_;
    replacement.suspended_ = false;
    replacement.staged_ = false;
    replacement.settled_.reset();
    if (replacement.pending_cache_) {
        LapCacheSlot slot = std::move(*replacement.pending_cache_);
        replacement.pending_cache_.reset();
        replacement.install_lap_cache(slot.lap, std::move(slot.cache));
    }
    replacement.readiness_.open();
    replacement.shared_->version.fetch_add(1);
    ChannelTrace old = std::exchange(*this, std::move(replacement));
    old.suspended_ = true;
    old.settled_.reset();
    old.shared_->cancelled.store(true);
    old.readiness_.release();
    return old;
}

}  // namespace kelvanor::desk::traces
