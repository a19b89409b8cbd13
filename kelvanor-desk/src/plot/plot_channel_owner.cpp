/*
 * Gives a staged trace rebuild access to the traces of one plot through a weak handle, so the
 * rebuild doesn't keep the plot alive. Both visiting methods enter the plot with app.update, look
 * each trace up by index and pass it to the caller's visitor. Once the plot is released, the two
 * questions about laps and selection answer nullopt, and a visit whose update yields no value
 * reports false.
 */
#include "plot/plot_channel_owner.hpp"

namespace kelvanor::desk {
namespace {

using traces::ChannelTrace;
using traces::OwnerLapScope;

class PlotChannelOwner final : public traces::ChannelOwner {
  public:
    explicit PlotChannelOwner(kui::WeakEntity<TelemetryPlot> plot) : plot_(std::move(plot)) {}

    kui::EntityId entity() const override { return plot_.id(); }
    bool gone() const override { return plot_.is_released(); }

    std::optional<OwnerLapScope> lap_scope(kui::App&) const override {
        return gone() ? std::nullopt : std::optional(OwnerLapScope::Selected);
    }
    std::optional<bool> follows_selection(kui::App&) const override {
        return gone() ? std::nullopt : std::optional(true);
    }

    traces::TraceUpdate update_traces(
        std::span<const std::size_t> indices,
        const std::function<void(std::size_t, ChannelTrace&, kui::App&)>& visit, bool laps_changed,
        kui::App& app) override {
        traces::TraceUpdate update;
        auto updated = app.update(plot_, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& cx) {
            bool all_found = true;
            // The visitor gets the position in indices, not the trace index: for {4, 7} it sees 0
            // with trace 4 and 1 with trace 7. A missing trace is noted but doesn't stop the loop,
            // so the later ones are still visited.
            for (std::size_t k = 0; k < indices.size(); ++k) {
                ChannelTrace* trace = plot.trace_at(indices[k]);
                if (trace)
                    visit(k, *trace, app);
                else
                    all_found = false;
            }
            if (laps_changed)
                cx.notify();  // the values column and colours follow the new laps
            return all_found;
        });
        // An empty list of indices counts as all found, but only if the update ran.
        update.all_found = updated.value_or(false);
        return update;
    }

    bool visit_trace(std::size_t index, const std::function<void(ChannelTrace&, kui::App&)>& visit,
                     kui::App& app) override {
        auto visited = app.update(plot_, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>&) {
            ChannelTrace* trace = plot.trace_at(index);
            if (trace)
                visit(*trace, app);
            return trace != nullptr;
        });
        return visited.value_or(false);
    }

  private:
    kui::WeakEntity<TelemetryPlot> plot_;
};

}  // namespace

traces::ChannelOwnerHandle make_plot_channel_owner(kui::WeakEntity<TelemetryPlot> plot) {
    return std::make_shared<PlotChannelOwner>(std::move(plot));
}

}  // namespace kelvanor::desk
