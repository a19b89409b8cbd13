/*
 * Adapts a stint view to the channel owner interface, so that its traces can be reached without
 * keeping the view alive. Queries answer from the weak handle alone, while visits enter the view
 * through the app and report failure as false when the update yields no result.
 */
#include "widgets/stint_channel_owner.hpp"

namespace kelvanor::desk::widgets {
namespace {

using traces::ChannelTrace;
using traces::OwnerLapScope;

class StintChannelOwner final : public traces::ChannelOwner {
  public:
    explicit StintChannelOwner(kui::WeakEntity<StintView> stint) : stint_(std::move(stint)) {}

    kui::EntityId entity() const override { return stint_.id(); }
    bool gone() const override { return stint_.is_released(); }

    // An empty optional means the view has been released, which callers must tell apart from a
    // real answer.
    std::optional<OwnerLapScope> lap_scope(kui::App&) const override {
        return gone() ? std::nullopt : std::optional(OwnerLapScope::Available);
    }
    std::optional<bool> follows_selection(kui::App&) const override {
        return gone() ? std::nullopt : std::optional(false);
    }

    traces::TraceUpdate update_traces(
        std::span<const std::size_t> indices,
        const std::function<void(std::size_t, ChannelTrace&, kui::App&)>& visit, bool laps_changed,
        kui::App& app) override {
        traces::TraceUpdate update;
        auto updated = app.update(stint_, [&](StintView& stint, kui::Context<StintView>& cx) {
            bool all_found = true;
            // The visit stands left of && so that it still runs after an earlier index was not
            // found; swapping the operands would skip the remaining traces. The callback gets k,
            // the position in indices, not the listed index: for indices {4, 7}, trace 7 is
            // visited with k = 1. An empty span counts as all found.
            for (std::size_t k = 0; k < indices.size(); ++k)
                all_found =
                    stint.visit_listed_trace(
                        indices[k], [&](ChannelTrace& trace) { visit(k, trace, app); }, cx) &&
                    all_found;
            // The refresh is requested even if some index was not found.
            if (laps_changed) {
                stint.request_data_refresh();  // the traces are handed their laps afresh
                cx.notify();
            }
            return all_found;
        });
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
