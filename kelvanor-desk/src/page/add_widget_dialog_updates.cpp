/*
 * Applies small updates to dialogs that are already open, and notifies only when something
 * differs. One keeps an input's placeholder in step with a suggested name, the other binds an
 * argument of a scripted channel in a table metric.
 */
#include "kelvanor-desk/page/add_widget_dialog_updates.hpp"

#include <algorithm>

namespace kelvanor::desk {

using telemetry::scripting::MathChannel;

// Only the placeholder is replaced, never the typed text. The last suggestion is remembered, so
// this can be called on every draw.
void DialogNameField::sync_suggested_name(kui::SharedString suggestion, kui::App& app) {
    if (suggestion.view() == suggested_name.view())
        return;
    suggested_name = suggestion;
    app.update(input, [&](orsolt::ui::InputState& state, kui::Context<orsolt::ui::InputState>& cx) {
        state.placeholder_text = std::string(suggestion.view());
        cx.notify();
    });
}

// The metric is found by key, not position. If the dialog or metric is gone, or its channel is not
// scripted, nothing happens.
void bind_metric_argument(const kui::WeakEntity<AddTableDialogState>& dialog, std::uint64_t key,
                          const std::string& argument,
                          std::optional<telemetry::scripting::ScriptArgBinding> binding,
                          kui::App& app) {
    bool changed = false;
    (void)app.update(
        dialog, [&](AddTableDialogState& state, kui::Context<AddTableDialogState>& cx) {
            const auto metric = std::ranges::find(state.metrics, key, &TableMetricEntry::key);
            if (metric == state.metrics.end() || !metric->channel || !metric->channel->math())
                return;
            const auto* scripted = metric->channel->math()->scripted_channel();
            if (scripted == nullptr)
                return;  // a smoothed channel or any other kind takes no arguments here
            telemetry::scripting::Channel bound =
                MathChannel::scripted(scripted->with_argument(argument, std::move(binding)));
            if (bound == *metric->channel)
                return;
            metric->channel = std::move(bound);
            changed = true;
            cx.notify();
        });
    // The flag is set only after a real change, so an equal binding refreshes no window.
    if (changed)
        app.refresh_windows();
}

}  // namespace kelvanor::desk
