// The refresh a widget's frame starts. A widget such as the value draws again on every cursor
// move and takes its numbers straight from the lap caches, so its frames look at the laps only
// while the trace may be out of date, and then at most once a second; a frame held back within
// the second leaves the trace stale and has the view drawn again when the second is over.
#include <chrono>

#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk::traces {
namespace {

constexpr kui::Duration kFrameRefreshInterval = std::chrono::seconds(1);

}  // namespace

bool ChannelTrace::stale() const {
    if (!last_frame_refresh_)
        return true;
    if (x_axis_ != environment_->x_axis() || unit_system_ != environment_->unit_system())
        return true;
    if (channel_ && channel_->uses_reference() && reference_moved())
        return true;
    return !still_settled();
}

bool ChannelTrace::refresh_stale_at_most_once_a_second() {
    if (suspended_ || !stale())
        return false;
    const kui::Instant now = app_->clock().now();
    const bool settings_moved =
        x_axis_ != environment_->x_axis() || unit_system_ != environment_->unit_system();
    if (last_frame_refresh_ && !settings_moved) {
        // A clock read before the last refresh counts as within its second.
        const kui::Duration since =
            now > *last_frame_refresh_ ? now - *last_frame_refresh_ : kui::Duration::zero();
        if (since < kFrameRefreshInterval) {
            schedule_frame_refresh_redraw(kFrameRefreshInterval - since);
            return false;
        }
    }
    last_frame_refresh_ = now;
    refresh_unless_gated();
    return true;
}

void ChannelTrace::schedule_frame_refresh_redraw(kui::Duration wait) {
    if (!held_back_)
        held_back_ = std::make_shared<HeldBackFrameRefresh>();
    if (held_back_->redraw_waiting)
        return;
    held_back_->redraw_waiting = true;
    app_->foreground().post_after(
        wait, [held = std::weak_ptr<HeldBackFrameRefresh>(held_back_), environment = environment_] {
            const auto still = held.lock();
            if (!still)
                return;
            still->redraw_waiting = false;
            environment->request_redraw();
        });
}

}  // namespace kelvanor::desk::traces
