#pragma once
// The lap table's settings view: the table's name and lap scope, one tab per metric with "Add
// metric" and a "Remove metric" tile on the tabs, and for the selected metric its channel,
// column name, aggregations (chips that remove themselves on a click, and a select that adds one
// the metric does not have yet) and better direction. Every control writes straight into the table,
// which checks the change first; a refused change is logged and the table stays as it was, while
// the input keeps what was typed.
//
// A view entity of the UI thread, alive while the table's settings are open. Each metric has its
// own column-name input, keyed by the metric's identity and made anew when its channel changes;
// a selected index past the last metric shows the last one.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace kelvanor::desk::widgets {

class TableSettingsView {
  public:
    static kui::Entity<TableSettingsView> create(const kui::Entity<TableView>& table,
                                                 kui::Window& window, kui::App& app);

    // Clamped to the metrics when shown; only the three actions below change it.
    std::size_t selected_metric() const { return selected_; }
    void select_metric(std::size_t index, kui::Context<TableSettingsView>& cx);
    // "Add metric": the new metric is selected at once.
    void add_metric(kui::Context<TableSettingsView>& cx);
    // "Remove metric" on the tab of metric `index`; a selection at or past it moves up by one.
    void remove_metric(std::size_t index, kui::Context<TableSettingsView>& cx);

    kui::AnyElement render(kui::Window& window, kui::Context<TableSettingsView>& cx);

  private:
    struct MetricNameInput {
        application::Uuid metric;
        std::optional<telemetry::scripting::Channel> channel;
        kui::Entity<orsolt::ui::InputState> input;
        kui::Subscription changes;
    };
    TableSettingsView() = default;
    void sync_metric_name_inputs(kui::Window& window, kui::App& app);
    const MetricNameInput* name_input(const application::Uuid& metric) const;

    kui::WeakEntity<TableView> table_;
    std::optional<kui::Entity<orsolt::ui::InputState>> name_;
    kui::Subscription name_changes_;
    std::vector<MetricNameInput> metric_names_;
    std::size_t selected_ = 0;
    // The selected metric and its settings' hash last brought into the table's view.
    std::optional<std::pair<std::size_t, std::size_t>> scrolled_to_;
};

}  // namespace kelvanor::desk::widgets
