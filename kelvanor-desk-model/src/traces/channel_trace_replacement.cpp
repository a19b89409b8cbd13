// Replacing a trace by a rebuilt one: the snapshot a staged rebuild takes of the live trace, the
// test that the live trace was not edited since, the swap that installs the rebuilt state, and
// the carry-over of loaded data into a trace rebuilt from an unchanged saved form.
#include "kelvanor-desk-model/traces/channel_trace.hpp"

#include "kelvanor-desk-model/traces/current_channel_definition.hpp"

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

std::optional<ChannelTrace> ChannelTrace::carry_over_trace(
    ChannelTrace& old, const PersistedTelemetryPlotChannel& record, TraceEnvironment& environment) {
    if (old.suspended_)
        return std::nullopt;
    ChannelTrace carried(record, false, *old.app_, environment);
    // Compared as a trace shown at once draws it: the channel as the library defines it now.
    if (carried.channel_)
        if (auto current = current_channel_definition(*carried.channel_, *old.app_))
            carried.channel_ = std::move(*current);
    const bool same_data = carried.id_ == old.id_ && carried.channel_ == old.channel_ &&
                           carried.display_unit_override_ == old.display_unit_override_ &&
                           carried.smoothness_ == old.smoothness_;
    const bool same_look =
        carried.fill_opacity_ == old.fill_opacity_ && carried.line_style_ == old.line_style_ &&
        carried.point_radius_ == old.point_radius_ && carried.show_value_ == old.show_value_;
    if (!same_data || !same_look)
        return std::nullopt;
    // The caches pass for the new trace's own only under the inputs they were computed with; a
    // context that moved since is caught up by the trace's next refresh, as for the old one.
    carried.shared_ = old.shared_;
    carried.lap_caches_ = old.lap_caches_;
    carried.cache_versions_ = old.cache_versions_;
    carried.generation_ = old.generation_;
    carried.reference_lap_ = old.reference_lap_;
    carried.lap_focus_ = old.lap_focus_;
    carried.x_axis_ = old.x_axis_;
    carried.unit_system_ = old.unit_system_;
    carried.collect_readouts_ = old.collect_readouts_;
    carried.collect_statistics_ = old.collect_statistics_;
    carried.suspended_ = false;
    carried.readiness_.open();
    carried.shared_->version.fetch_add(1);
    // The old trace computes nothing more into the cells it now shares.
    old.suspended_ = true;
    old.settled_.reset();
    return carried;
}

std::optional<ChannelTrace> ChannelTrace::carry_over_trace_for_owner(
    ChannelTrace& old, const PersistedTelemetryPlotChannel& record,
    std::optional<TraceOwnerLink> owner, TraceEnvironment& environment) {
    std::optional<ChannelTrace> carried = carry_over_trace(old, record, environment);
    if (carried)
        carried->owner_ = std::move(owner);
    return carried;
}

void ChannelTrace::go_live() {
    suspended_ = false;
    staged_ = false;
    settled_.reset();
    if (pending_cache_) {
        LapCacheSlot slot = std::move(*pending_cache_);
        pending_cache_.reset();
        install_lap_cache(slot.lap, std::move(slot.cache));
    }
    readiness_.open();
    shared_->version.fetch_add(1);
}

ChannelTrace ChannelTrace::replace_state(ChannelTrace replacement) {
    // The replacement takes this trace's place in its view.
    replacement.owner_ = owner_;
    // Edits of the look made while the replacement was prepared are kept.
    replacement.fill_opacity_ = fill_opacity_;
    replacement.line_style_ = line_style_;
    replacement.point_radius_ = point_radius_;
    replacement.show_value_ = show_value_;
    replacement.go_live();
    ChannelTrace old = std::exchange(*this, std::move(replacement));
    old.suspended_ = true;
    old.settled_.reset();
    old.shared_->cancelled.store(true);
    old.readiness_.release();
    return old;
}

}  // namespace kelvanor::desk::traces
