/*
 * Builds the form for a new stint widget from a name and one channel, with argument fields when
 * the channel has them. Changes reach the state through a weak handle, and the suggested name and
 * readiness are worked out from the stored channel.
 */
#include "kelvanor-desk/page/add_stint_dialog.hpp"

#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using State = AddStintDialogState;

constexpr const char* prefix = "add-stint";

}  // namespace

kui::Entity<State> State::make(application::records::widgets::StintShow show, kui::Window& window,
                               kui::App& app) {
    // The caller decides show here; the form has no control for it.
    return app.new_entity_with(
        State{.channel = {}, .name = new_name_field(window, app), .show = show});
}

std::string State::default_name(const kui::App& app) const {
    // The suggestion is the bare channel label, and it is empty until a channel is chosen.
    return channel ? channel_label(*channel, app) : std::string();
}

bool State::is_ready() const {
    return channel_passes_check(channel);
}

kui::AnyElement State::render(kui::Window& window, kui::Context<State>& cx) {
    kui::App& app = cx.app();
    const kui::WeakEntity<State> dialog = cx.weak_entity();
    name.sync_suggested_name(kui::SharedString(default_name(app)), app);
    const auto store = [dialog](ChannelChoice chosen, kui::App& a) {
        edit_dialog(dialog, a, [&](State& s, kui::Context<State>& c) {
            set_dialog_field(s, &State::channel, std::move(chosen), c);
        });
    };
    auto form = form_column();
    form.child(name_row(name.input, window, app));
    form.child(labelled_row("Channel", channel_picker(prefix, channel, store, window, app)));
    // An empty result adds no section, so the heading does not appear without fields beneath it.
    if (auto args = channel_argument_fields(
            prefix, channel, channel_input_binder(dialog, &State::channel), window, app))
        form.child(arguments_section("Channel Arguments", std::move(*args), app));
    return kui::into_any(std::move(form));
}

}  // namespace kelvanor::desk
