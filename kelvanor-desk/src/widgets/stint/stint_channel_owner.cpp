/*
 * Lets trace reloads and rebuilds reach the traces of one stint widget through a weak handle, so
 * holding the owner doesn't keep the widget alive. Visits run inside app.update on the widget and
 * pass each listed trace to the caller's function. When the laps changed, update_traces also
 * invalidates the widget and hands its old caches to the caller, recording how long the swap and
 * the handover took.
 */
#include "widgets/stint/stint_channel_owner.hpp"

#include <algorithm>
#include <chrono>

#include "kelvanor-desk-model/traces/ui_timing_ring.hpp"

namespace kelvanor::desk::widgets {
namespace {

using traces::ChannelTrace;
using traces::OwnerLapScope;

class StintChannelOwner final : public traces::ChannelOwner {
  public:
    explicit StintChannelOwner(kui::WeakEntity<StintView> stint) : stint_(std::move(stint)) {}

    kui::EntityId entity() const override { return stint_.id(); }
    bool gone() const override { return stint_.is_released(); }

    // Empty once the widget is released, so callers can tell "gone" from an answer;
    // follows_selection does the same.
    std::optional<OwnerLapScope> lap_scope(kui::App&) const override {
        return gone() ? std::nullopt : std::optional(OwnerLapScope::Available);
    }
    std::optional<bool> follows_selection(kui::App&) const override {
        return gone() ? std::nullopt : std::optional(false);
    }

    // Unlike visit_trace, `visit` here gets k, the position within `indices`, not the widget's own
    // trace index.
    traces::TraceUpdate update_traces(
        std::span<const std::size_t> indices,
        const std::function<void(std::size_t, ChannelTrace&, kui::App&)>& visit, bool laps_changed,
        kui::App& app) override {
        traces::TraceUpdate update;
        auto updated = app.update(stint_, [&](StintView& stint, kui::Context<StintView>& cx) {
            using Clock = std::chrono::steady_clock;
            const auto started = Clock::now();
            // A trace that has gone ends the update: the ones swapped before it keep their new
            // state, and nothing is taken.
            for (std::size_t k = 0; k < indices.size(); ++k)
                if (!stint.visit_listed_trace(
                        indices[k], [&](ChannelTrace& trace) { visit(k, trace, app); }, cx))
                    return false;
            if (laps_changed) {
                // The traces are handed their laps afresh, and drawn from new caches.
                const auto count =
                    static_cast<std::uint16_t>(std::min<std::size_t>(indices.size(), 65535));
                // Splits the time in two: up to here the visits, after it the cache handover.
                const auto swapped = Clock::now();
                traces::record_tagged_ui_timing(app, traces::UiTimingCategory::widget_channel_swap,
                                                count, swapped - started, swapped - started);
                // Comes after every visit succeeded. Without changed laps, taken_caches keeps its
                // default and no timing is recorded.
                update.taken_caches = stint.invalidate_and_take_caches(cx);
                const auto taking = Clock::now() - swapped;
                traces::record_tagged_ui_timing(
                    app, traces::UiTimingCategory::widget_cache_handover, count, taking, taking);
            }
            return true;
        });
        // An update that could not run on the widget counts as not all found.
        update.all_found = updated.value_or(false);
        return update;
    }

    bool visit_trace(std::size_t index, const std::function<void(ChannelTrace&, kui::App&)>& visit,
                     kui::App& app) override {
        auto visited = app.update(stint_, [&](StintView& stint, kui::Context<StintView>& cx) {
            return stint.visit_listed_trace(
                index, [&](ChannelTrace& trace) { visit(trace, app); }, cx);
        });
        return visited.value_or(false);
    }

  private:
    kui::WeakEntity<StintView> stint_;
};

}  // namespace

traces::ChannelOwnerHandle make_stint_channel_owner(kui::WeakEntity<StintView> stint) {
    return std::make_shared<StintChannelOwner>(std::move(stint));
}

}  // namespace kelvanor::desk::widgets
