#pragma once
// What the bodies of the add-widget dialogs share: the form column, the labelled row (label on
// the left, the control in a 280 px box on the right), the Name row, the channel row with its
// picker, the argument fields of a chosen script channel, the option selects kept per element
// id, and the check a chosen channel must pass before the widget can be added.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/page/add_widget_dialog_updates.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using ChannelChoice = std::optional<telemetry::scripting::Channel>;

// A vertical column of rows, full width, 8 px apart.
kui::Div form_column();
// The label in the support colour on the left, the control in its box on the right.
kui::Div labelled_row(std::string label, kui::AnyElement control);
// The same row with a control box of a fixed width that neither grows nor shrinks.
kui::Div labelled_row_fixed(std::string label, kui::AnyElement control, float box_width_px);
// The labelled row "Name" holding the name input at full width.
kui::AnyElement name_row(const kui::Entity<orsolt::ui::InputState>& input, kui::Window& window,
                         kui::App& app);
// A boxed section under its title ("Channel Arguments") holding the fields. A `detail` (the
// aggregation script's name) follows the title in muted text, cut with "…" where the row ends,
// so that the title itself stays whole.
kui::Div arguments_section(std::string title, kui::Div fields, const kui::App& app,
                           std::optional<std::string> detail = std::nullopt);

// The channel's label as the picker lists it.
std::string channel_label(const telemetry::scripting::Channel& channel, const kui::App& app);

// The picker under `{prefix}-channel`; `on_change` is told every confirmed choice, the current
// channel itself when that is chosen again, so the owner drops a choice equal to what it holds.
kui::AnyElement channel_picker(const std::string& prefix, const ChannelChoice& current,
                               ChannelChange on_change, kui::Window& window, kui::App& app);

// An input of a script channel and the binding chosen for it (none unbinds it). The owner binds
// it in the channel it holds when told, since its fields keep their first frame's handler.
using InputBinding =
    std::function<void(const std::string& input,
                       std::optional<telemetry::scripting::ScriptArgBinding> binding, kui::App&)>;

// The channel with `input` bound as given; a channel other than a script channel as it is.
ChannelChoice with_input_bound(const ChannelChoice& channel, const std::string& input,
                               std::optional<telemetry::scripting::ScriptArgBinding> binding);

// One channel field per channel input of the chosen script channel, under `{prefix}-args`;
// `on_bound` gets the input and its new binding. None for a channel without inputs.
std::optional<kui::Div> channel_argument_fields(const std::string& prefix,
                                                const ChannelChoice& channel, InputBinding on_bound,
                                                kui::Window& window, kui::App& app);

// Fails when nothing is chosen, or when a computed channel reports required inputs that no
// channel is bound to.
bool channel_passes_check(const ChannelChoice& channel);

// A fresh name input with no suggestion yet.
DialogNameField new_name_field(kui::Window& window, kui::App& app);

// The typed name, or the suggested one when the typed text is blank.
std::string chosen_widget_name(const orsolt::ui::InputState& input, std::string_view suggested);

// Runs `edit` on the dialog's state, when the dialog is still open. An edit that changes the
// state notifies it, which draws the windows again; one that changes nothing draws nothing.
template <class State, class Edit>
void edit_dialog(const kui::WeakEntity<State>& dialog, kui::App& app, Edit&& edit) {
    (void)app.update(dialog, [&](State& state, kui::Context<State>& cx) { edit(state, cx); });
}

// Stores a new value in a field of the dialog's state; the value it holds changes nothing.
template <class State, class T>
void set_dialog_field(State& state, T State::*field, T value, kui::Context<State>& cx) {
    if (state.*field == value)
        return;
    state.*field = std::move(value);
    cx.notify();
}

// A handler that binds an input of the script channel held in a field of the dialog's state.
template <class State>
InputBinding channel_input_binder(kui::WeakEntity<State> dialog, ChannelChoice State::*field) {
    return [dialog = std::move(dialog), field](
               const std::string& input,
               std::optional<telemetry::scripting::ScriptArgBinding> binding, kui::App& app) {
        edit_dialog(dialog, app, [&](State& state, kui::Context<State>& cx) {
            set_dialog_field(state, field,
                             with_input_bound(state.*field, input, std::move(binding)), cx);
        });
    };
}

// A handler that stores a confirmed option in a field of the dialog's state.
template <class State, class T>
std::function<void(T, kui::App&)> dialog_field_setter(kui::WeakEntity<State> dialog,
                                                      T State::*field) {
    return [dialog = std::move(dialog), field](T value, kui::App& app) {
        edit_dialog(dialog, app, [&](State& state, kui::Context<State>& cx) {
            set_dialog_field(state, field, std::move(value), cx);
        });
    };
}

// A select of fixed values under `id`, shown by their labels; `on_change` is told the value of
// a confirmed item. The window keeps the select per id, so the handler of its first frame is
// the one called: it should reach the dialog through a weak handle.
template <class T>
struct OptionSelect {
    kui::ElementId id;
    std::vector<std::pair<T, std::string>> options;
    T selected;
    std::function<void(T, kui::App&)> on_change;
    // When set, the rows and the field show this element for an option, by its place.
    std::shared_ptr<const orsolt::ui::ItemTitleRenderer> title_element = nullptr;

    kui::AnyElement render(kui::Window& window, kui::App& app) && {
        std::vector<kui::SharedString> labels;
        kui::SharedString shown;
        std::optional<std::size_t> position;
        for (const auto& [value, label] : options) {
            if (value == selected && !position) {
                shown = kui::SharedString(label);
                position = labels.size();
            }
            labels.emplace_back(label);
        }
        // Options are told apart by their place, so two that share a label stay two choices.
        return ChoiceField{
            .choices = std::move(labels),
            .id = std::move(id),
            .value = std::move(shown),
            .on_change = nullptr,
            .value_position = position,
            .on_pick =
                [options = options, handler = std::move(on_change)](std::size_t chosen,
                                                                    kui::App& a) {
                    if (chosen < options.size())
                        handler(options[chosen].first, a);
                },
            .placeholder = std::nullopt,
            .full_width = true,
            .title_element = std::move(title_element),
        }
            .render(window, app);
    }
};

}  // namespace kelvanor::desk
