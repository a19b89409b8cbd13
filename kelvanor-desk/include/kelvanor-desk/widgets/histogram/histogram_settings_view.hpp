#pragma once
// The side panel in which the user edits one histogram widget: its label, which laps it counts
// and how it colours them, its layout and weighting, the bucket count and bounds, its axes and
// how its channel is shown (the channel itself stays the one the widget was made with). Like the
// scatter's panel it shows the widget's present values at every draw and hands every edit back at
// once as the widget's changed saved form, which the widget takes only when it passes the
// histogram's checks.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace orsolt::ui {
class InputState;
}  // namespace orsolt::ui

namespace kelvanor::desk {

using application::records::widgets::PersistedHistogramWidget;

// The histogram's checks, in order: the label, 1 to 512 buckets, and finite increasing manual
// bounds.
std::expected<void, application::ApplicationError> check_histogram_form(
    const PersistedHistogramWidget& form);

struct HistogramSettingsAccess {
    std::function<std::optional<PersistedHistogramWidget>(const kui::App&)> read;
    std::function<void(PersistedHistogramWidget, kui::App&)> write;
    std::uint64_t identity = 0;
    // The quantity the channel measures in the drawn laps; none while no drawn lap has it.
    std::function<std::optional<telemetry::CanonicalUnit>(const kui::App&)> quantity = nullptr;
    // The symbol of the unit the channel is shown in, written after the bounds; empty for none.
    std::function<std::string(const kui::App&)> unit_label = nullptr;
    // Has the widget compute its channel again and empty its caches (none: nothing to reload).
    std::function<void(kui::App&)> reload = nullptr;
};

class HistogramSettingsView {
  public:
    static kui::Entity<HistogramSettingsView> make(HistogramSettingsAccess access, kui::App& app);

    void keep_subscription(kui::Subscription subscription) {
        kept_.push_back(std::move(subscription));
    }
    // Applies `change` to the widget's current saved form; a form that fails the checks is
    // dropped. Returns whether the widget took it.
    bool edit(const std::function<void(PersistedHistogramWidget&)>& change, kui::App& app);
    // Has the widget reload its channel when its current saved form passes `same`.
    void reload_if(const std::function<bool(const PersistedHistogramWidget&)>& same, kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<HistogramSettingsView>& cx);

    // The panel's text inputs, made at its first render.
    struct Inputs {
        kui::Entity<orsolt::ui::InputState> name;
        kui::Entity<orsolt::ui::InputState> buckets;
        kui::Entity<orsolt::ui::InputState> minimum;
        kui::Entity<orsolt::ui::InputState> maximum;
    };
    const std::optional<Inputs>& inputs() const { return inputs_; }

  private:
    explicit HistogramSettingsView(HistogramSettingsAccess access) : access_(std::move(access)) {}
    void make_inputs(const PersistedHistogramWidget& form, kui::Window& window,
                     kui::Context<HistogramSettingsView>& cx);

    HistogramSettingsAccess access_;
    std::optional<Inputs> inputs_;
    std::vector<kui::Subscription> kept_;
};

}  // namespace kelvanor::desk
