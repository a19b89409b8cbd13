/*
 * Lets the user pick one channel for a new plot and bind the inputs its script asks for. The
 * picker and the argument fields both end in choose_channel, which stores the new choice and
 * notifies the entity. Readiness is worked out from the stored choice, and a render shows a hint
 * while it is false.
 */
#include "kelvanor-desk/page/add_plot_dialog.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

constexpr const char* prefix = "add-plot";
using DialogRef = kui::WeakEntity<AddPlotDialogState>;

void choose(const DialogRef& dialog, ChannelChoice chosen, kui::App& app) {
    edit_dialog(dialog, app, [&](AddPlotDialogState& s, kui::Context<AddPlotDialogState>& cx) {
        s.choose_channel(std::move(chosen), cx);
    });
}

}  // namespace

kui::Entity<AddPlotDialogState> AddPlotDialogState::make(kui::App& app) {
    return app.new_entity_with(AddPlotDialogState{});
}

void AddPlotDialogState::choose_channel(ChannelChoice chosen,
                                        kui::Context<AddPlotDialogState>& cx) {
    // An equal choice returns before the notification, so picking the current channel again
    // changes nothing.
    if (chosen == channel)
        return;
    channel = std::move(chosen);
    cx.notify();
}

bool AddPlotDialogState::is_ready() const {
    // An empty choice is ready, so a plot can be added without a channel; a chosen channel has to
    // pass the check.
    return !channel || channel_passes_check(channel);
}

kui::AnyElement AddPlotDialogState::render(kui::Window& window,
                                           kui::Context<AddPlotDialogState>& cx) {
    kui::App& app = cx.app();
    const DialogRef dialog = cx.weak_entity();
    // The plot's one field needs no label: the picker says what it is for.
    auto form = form_column();
    form.child(channel_picker(
        prefix, channel,
        [dialog](ChannelChoice chosen, kui::App& a) { choose(dialog, std::move(chosen), a); },
        window, app));
    auto fields = channel_argument_fields(
        prefix, channel,
        [dialog](const std::string& input,
                 std::optional<telemetry::scripting::ScriptArgBinding> binding, kui::App& a) {
            edit_dialog(
                dialog, a, [&](AddPlotDialogState& s, kui::Context<AddPlotDialogState>& cx) {
                    // The channel is read from the state inside the update, not captured at render
                    // time. Two edits in a row therefore build on each other, where a captured
                    // copy would drop the first binding.
                    s.choose_channel(with_input_bound(s.channel, input, std::move(binding)), cx);
                });
        },
        window, app);
    if (fields)
        form.child(arguments_section("Required", std::move(*fields), app));
    if (!is_ready()) {
        auto hint = kui::div();
        hint.text_color(orsolt::ui::design::design_color("muted"))
            .child(kui::text(kui::SharedString(add_plot_unbound_hint)));
        form.child(std::move(hint));
    }
    return kui::into_any(std::move(form));
}

}  // namespace kelvanor::desk
