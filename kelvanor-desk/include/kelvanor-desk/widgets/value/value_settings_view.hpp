#pragma once
// The side panel in which the user edits one value widget: its label and aggregation under
// "Display", and its channel under "Channel". Like the other widget panels it shows the widget's
// present values at every draw and hands every edit back at once as the widget's changed saved
// form, which the widget takes only when the value settings' checks pass (a label over 256 bytes
// or with control characters leaves the widget as it was).

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"

namespace orsolt::ui {
class InputState;
}  // namespace orsolt::ui

namespace kelvanor::desk {

using application::records::widgets::PersistedValueWidget;

struct ValueSettingsAccess {
    std::function<std::optional<PersistedValueWidget>(const kui::App&)> read;
    std::function<void(PersistedValueWidget, kui::App&)> write;
    std::uint64_t identity = 0;
    // The quantity the channel measures in the drawn laps; none while no drawn lap has it.
    std::function<std::optional<telemetry::CanonicalUnit>(const kui::App&)> quantity = nullptr;
};

class ValueSettingsView {
  public:
    static kui::Entity<ValueSettingsView> make(ValueSettingsAccess access, kui::App& app);

    void keep_subscription(kui::Subscription subscription) {
        kept_.push_back(std::move(subscription));
    }
    // Applies `change` to the widget's current saved form through the value settings' checks;
    // a refused change is dropped. Returns whether the widget took it.
    bool edit(const std::function<void(PersistedValueWidget&)>& change, kui::App& app);

    kui::AnyElement render(kui::Window& window, kui::Context<ValueSettingsView>& cx);

  private:
    explicit ValueSettingsView(ValueSettingsAccess access) : access_(std::move(access)) {}

    ValueSettingsAccess access_;
    std::optional<kui::Entity<orsolt::ui::InputState>> name_;
    std::vector<kui::Subscription> kept_;
};

}  // namespace kelvanor::desk
