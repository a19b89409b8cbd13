#pragma once
// The lap details settings view, as far as its metric editor goes: the section in which the
// user adds, removes, selects and edits the metric columns of the lap details table. The editor
// is rebuilt every frame; each metric keeps its own name input, keyed by the metric's id, so a
// redraw or a reordering never resets what is being typed.

#include "kelvanor-desk/lap_details/lap_details.hpp"

#include "ui-framework/context.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/subscription.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace kelvanor::desk {

// A metric's column-name input: its text, announced to subscribers on every change.
struct MetricNameChanged {
    std::string text;
};
struct MetricNameInput {
    std::string text;
    void set_text(std::string value, kui::Context<MetricNameInput>& cx);
};

// The better select of one metric; empty means "No coloring".
struct BetterSelectState {
    std::optional<BetterDirection> selected;
};

class LapDetailsSettings {
  public:
    struct NameInput {
        kui::Entity<MetricNameInput> input;
        kui::Subscription changes;
    };

    explicit LapDetailsSettings(kui::Entity<LapDetails> lap_details)
        : lap_details(std::move(lap_details)) {}

    kui::Entity<LapDetails> lap_details;
    std::unordered_map<std::uint64_t, NameInput> name_inputs;
    // Clamped to the list when read; only the three actions below change it.
    std::size_t selected_metric = 0;
    // The selection and content hash last reported to the lap details.
    std::optional<std::pair<std::size_t, std::uint64_t>> reported_metric;

    kui::Div render_metric_editor(kui::Window& window, kui::Context<LapDetailsSettings>& cx);
    kui::AnyElement render(kui::Window& window, kui::Context<LapDetailsSettings>& cx);

    // "Add metric": the new metric becomes the selection.
    void add_metric(kui::Context<LapDetailsSettings>& cx);
    // "Remove metric" of the metric shown when the button was built.
    void remove_metric(std::size_t index, kui::Context<LapDetailsSettings>& cx);
    // Choosing an item of the metric list.
    void select_metric(std::size_t index, kui::Context<LapDetailsSettings>& cx);

  private:
    void sync_name_inputs(const std::vector<LapDetailsMetric>& metrics,
                          kui::Context<LapDetailsSettings>& cx);
    void report_selection(std::size_t selection, const LapDetailsMetric& metric,
                          kui::Context<LapDetailsSettings>& cx);
};

}  // namespace kelvanor::desk
