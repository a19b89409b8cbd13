#pragma once
// The body of the dialog that adds a lap table to a page: the table's name, which laps it lists,
// and its metrics, each a channel with the aggregation that makes one value per lap. Metrics
// carry a key that is never reused, so the element states of a metric's selects survive the
// removal of another; the numbers "Metric 1", "Metric 2" ... are positions at render time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/records/widgets/widget_enums.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_select.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

struct TableMetricEntry {
    AggregationValue aggregation{telemetry::Aggregation::Current};
    std::optional<telemetry::scripting::Channel> channel;
    std::uint64_t key = 0;
};

class AddTableDialogState {
  public:
    static kui::Entity<AddTableDialogState> make(kui::Window& window, kui::App& app);

    kui::Entity<orsolt::ui::InputState> name;
    std::vector<TableMetricEntry> metrics;
    application::records::widgets::TableLapScope lap_scope =
        application::records::widgets::TableLapScope::selected;
    std::uint64_t next_metric_key = 0;

    // A metric with the first built-in aggregation and no channel, under the next key.
    void add_metric(kui::Window& window, kui::Context<AddTableDialogState>& cx);
    // Removes the metric of the key when it is there; the dialog draws again either way.
    void remove_metric(std::uint64_t key, kui::Window& window,
                       kui::Context<AddTableDialogState>& cx);
    // The metric's new channel (none clears it); its own channel again changes nothing.
    void choose_channel(std::uint64_t key, std::optional<telemetry::scripting::Channel> channel,
                        kui::Context<AddTableDialogState>& cx);
    // Another aggregation from the select; the one the metric holds changes nothing.
    void choose_aggregation(std::uint64_t key, AggregationValue aggregation,
                            kui::Context<AddTableDialogState>& cx);
    // The metric's aggregation with changed arguments, which the select counts as the same one.
    void replace_aggregation(std::uint64_t key, AggregationValue aggregation,
                             kui::Context<AddTableDialogState>& cx);

    // Nothing to add yet: no metric, a metric without a channel, or a math channel or an
    // aggregation script with a required channel input that no channel is bound to.
    bool is_incomplete() const;

    kui::AnyElement render(kui::Window& window, kui::Context<AddTableDialogState>& cx);
};

}  // namespace kelvanor::desk
