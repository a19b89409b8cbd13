#pragma once
// A widget whose traces draw the lap selection (or, when the view says so through
// `owner_lap_scope`, the laps of every shown outing), as the owner of its traces for the script
// reload lane, the page gate and the staged rebuilds of every trace: its traces counted as the
// widget lists them (`View::visit_listed_trace`), the widget drawing again once the laps changed.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/reload/channel_owner.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::widgets {

template <class View>
class SelectionChannelOwner final : public traces::ChannelOwner {
  public:
    explicit SelectionChannelOwner(kui::WeakEntity<View> view) : view_(std::move(view)) {}

    kui::EntityId entity() const override { return view_.id(); }
    bool gone() const override { return view_.is_released(); }

    // A view that can draw the laps of every shown outing says which laps it draws now.
    std::optional<traces::OwnerLapScope> lap_scope(kui::App& app) const override {
        if (gone())
            return std::nullopt;
        if constexpr (requires(const View& v) { v.owner_lap_scope(); }) {
            const auto held = view_.upgrade();
            return held ? std::optional(held->read(app).owner_lap_scope()) : std::nullopt;
        }
        return traces::OwnerLapScope::Selected;
    }
    std::optional<bool> follows_selection(kui::App& app) const override {
        const auto scope = lap_scope(app);
        return scope ? std::optional(*scope == traces::OwnerLapScope::Selected) : std::nullopt;
    }

    traces::TraceUpdate update_traces(
        std::span<const std::size_t> indices,
        const std::function<void(std::size_t, traces::ChannelTrace&, kui::App&)>& visit,
        bool laps_changed, kui::App& app) override {
        traces::TraceUpdate update;
        auto updated = app.update(view_, [&](View& view, kui::Context<View>& cx) {
            bool all_found = true;
            for (std::size_t k = 0; k < indices.size(); ++k)
                all_found = view.visit_listed_trace(
                                indices[k],
                                [&](traces::ChannelTrace& trace) { visit(k, trace, app); }, cx) &&
                            all_found;
            if (laps_changed)
                cx.notify();
            return all_found;
        });
        update.all_found = updated.value_or(false);
        return update;
    }

    bool visit_trace(std::size_t index,
                     const std::function<void(traces::ChannelTrace&, kui::App&)>& visit,
                     kui::App& app) override {
        auto visited = app.update(view_, [&](View& view, kui::Context<View>& cx) {
            return view.visit_listed_trace(
                index, [&](traces::ChannelTrace& trace) { visit(trace, app); }, cx);
        });
        return visited.value_or(false);
    }

  private:
    kui::WeakEntity<View> view_;
};

// A widget's one trace (index 0) as the owner visits it: false for any other index or without a
// trace; `adopted` runs when the visit left the trace drawing another generation (a reloaded
// script), for the widget to keep the new channel in its saved form and draw it afresh.
template <class Adopted>
bool visit_single_trace(std::optional<traces::ChannelTrace>& trace, std::size_t index,
                        const std::function<void(traces::ChannelTrace&)>& visit, Adopted adopted) {
    if (index != 0 || !trace)
        return false;
    const std::uint64_t generation = trace->generation();
    visit(*trace);
    if (trace->generation() != generation)
        adopted(*trace);
    return true;
}

template <class View>
traces::ChannelOwnerHandle make_selection_channel_owner(kui::WeakEntity<View> view) {
    return std::make_shared<SelectionChannelOwner<View>>(std::move(view));
}

}  // namespace kelvanor::desk::widgets
