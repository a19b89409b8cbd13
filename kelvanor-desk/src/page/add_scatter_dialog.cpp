/*
 * Builds the form for a new scatter plot from a name, one channel per axis and an aspect ratio.
 * Both axes share one helper, which is told through a member pointer which channel to write. The
 * suggested name and the readiness test each depend on both channels.
 */
#include "kelvanor-desk/page/add_scatter_dialog.hpp"

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/page/widget_titles.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using State = AddScatterDialogState;
using application::records::widgets::ScatterAspectRatio;

// One axis's picker and, for a script channel, its argument fields; each writes only its own
// channel.
void axis_rows(kui::Div& form, const char* label, const char* prefix, const ChannelChoice& current,
               ChannelChoice State::*field, const kui::WeakEntity<State>& dialog,
               kui::Window& window, kui::App& app) {
    // The member pointer names a field of whichever state the update hands over, so the callback
    // holds no address inside the state that could go stale.
    const auto store = [dialog, field](ChannelChoice chosen, kui::App& a) {
        edit_dialog(dialog, a, [&](State& s, kui::Context<State>& cx) {
            set_dialog_field(s, field, std::move(chosen), cx);
        });
    };
    form.child(labelled_row(label, channel_picker(prefix, current, store, window, app)));
    // The binder gets the same field as the picker, so an argument edit lands in the channel shown
    // directly above it.
    if (auto args = channel_argument_fields(prefix, current, channel_input_binder(dialog, field),
                                            window, app))
        form.child(std::move(*args));
}

}  // namespace

kui::Entity<State> State::make(kui::Window& window, kui::App& app) {
    return app.new_entity_with(
        State{.horizontal = {}, .vertical = {}, .name = new_name_field(window, app)});
}

std::string State::default_name(const kui::App& app) const {
    // With only one axis chosen the suggestion stays empty, so no title is built from half a pair.
    if (!horizontal || !vertical)
        return {};
    return default_scatter_title(channel_label(*horizontal, app), channel_label(*vertical, app));
}

bool State::is_ready() const {
    // There is no exemption for an empty choice, as the plot dialog has; each axis is left to the
    // check.
    return channel_passes_check(horizontal) && channel_passes_check(vertical);
}

kui::AnyElement State::render(kui::Window& window, kui::Context<State>& cx) {
    kui::App& app = cx.app();
    const kui::WeakEntity<State> dialog = cx.weak_entity();
    name.sync_suggested_name(kui::SharedString(default_name(app)), app);
    std::vector<std::pair<ScatterAspectRatio, std::string>> ratios;
    // The select offers only the ratios listed here, in this order, so a new enum value has to be
    // added to the list to be selectable.
    for (auto ratio : {ScatterAspectRatio::fill, ScatterAspectRatio::square,
                       ScatterAspectRatio::four_three, ScatterAspectRatio::sixteen_nine})
        ratios.emplace_back(ratio, std::string(select_title(ratio)));
    auto ratio_select =
        OptionSelect<ScatterAspectRatio>{
            .id = "add-scatter-aspect-ratio",
            .options = std::move(ratios),
            .selected = aspect_ratio,
            .on_change = dialog_field_setter(dialog, &State::aspect_ratio),
        }
            .render(window, app);

    auto form = form_column();
    form.child(name_row(name.input, window, app));
    // The channel passed for display and the member pointer passed for writing must name the same
    // axis, or a picker would show one channel and change the other.
    axis_rows(form, "Horizontal Channel", "add-scatter-x", horizontal, &State::horizontal, dialog,
              window, app);
    axis_rows(form, "Vertical Channel", "add-scatter-y", vertical, &State::vertical, dialog, window,
              app);
    form.child(labelled_row("Aspect Ratio", std::move(ratio_select)));
    return kui::into_any(std::move(form));
}

}  // namespace kelvanor::desk
