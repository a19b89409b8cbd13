/*
 * Draws the form of a dialog that adds a value, and holds its channel, aggregation and name field.
 * Each draw first brings the suggested name up to date, then builds the controls from the stored
 * state. Their callbacks reach the dialog through a weak handle and go through its setters, which
 * store the change and notify. Picking a channel or aggregation and editing the arguments of one
 * take separate setters, because they differ in what counts as a change.
 */
#include "kelvanor-desk/page/add_value_dialog.hpp"

#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/channel_select/same_chosen_channel.hpp"
#include "kelvanor-desk/page/add_table_aggregation_args.hpp"
#include "kelvanor-desk/page/widget_titles.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

// Starts the ids of the controls, giving "add-value-aggregation" for the select and
// "add-value-aggregation-args" for its argument fields.
constexpr const char* prefix = "add-value";
using DialogRef = kui::WeakEntity<AddValueDialogState>;

}  // namespace

kui::Entity<AddValueDialogState> AddValueDialogState::make(kui::Window& window, kui::App& app) {
    return app.new_entity_with(
        AddValueDialogState{.aggregation = AggregationValue{telemetry::Aggregation::Current},
                            .channel = {},
                            .name = new_name_field(window, app)});
}

// Takes the channel rebuilt by the argument fields. It compares the whole choice, so an edit that
// leaves an equal channel causes no redraw.
void AddValueDialogState::choose_channel(ChannelChoice chosen,
                                         kui::Context<AddValueDialogState>& cx) {
    if (chosen == channel)
        return;
    channel = std::move(chosen);
    cx.notify();
}

// Takes a pick from the channel picker. When same_chosen_channel holds, the stored channel stays
// as it is, along with the arguments bound on it. A real change redraws all windows, not just this
// dialog.
void AddValueDialogState::set_value_channel(ChannelChoice chosen,
                                            kui::Context<AddValueDialogState>& cx) {
    if (same_chosen_channel(channel, chosen))
        return;
    channel = std::move(chosen);
    cx.notify();
    cx.app().refresh_windows();
}

// Picking what same_aggregation takes for the current aggregation keeps the stored value, so
// arguments already edited into it are not lost.
void AddValueDialogState::choose_aggregation(AggregationValue chosen,
                                             kui::Context<AddValueDialogState>& cx) {
    if (same_aggregation(aggregation, chosen))
        return;
    aggregation = std::move(chosen);
    cx.notify();
}

// Unlike choose_aggregation this makes no comparison, so an argument edit is stored even if
// same_aggregation would call the two values equal.
void AddValueDialogState::replace_aggregation(AggregationValue changed,
                                              kui::Context<AddValueDialogState>& cx) {
    aggregation = std::move(changed);
    cx.notify();
}

// Empty until a channel is chosen; after that the name follows both the channel's label and the
// aggregation.
std::string AddValueDialogState::default_name(const kui::App& app) const {
    if (!channel)
        return {};
    return default_value_title(channel_label(*channel, app), aggregation);
}

// Only the channel is checked, since the aggregation has a value from the start and a name left
// blank does not hold the dialog back.
bool AddValueDialogState::is_ready() const {
    return channel_passes_check(channel);
}

kui::AnyElement AddValueDialogState::render(kui::Window& window,
                                            kui::Context<AddValueDialogState>& cx) {
    kui::App& app = cx.app();
    const DialogRef dialog = cx.weak_entity();
    // Done on every draw, so the suggestion follows each change of channel or aggregation. The
    // call returns early on an unchanged name, so a plain redraw does not notify the input again.
    name.sync_suggested_name(kui::SharedString(default_name(app)), app);

    auto select =
        AggregationSelect{
            .sections = aggregation_choice_sections(aggregation_choices(true, aggregation, app)),
            .value = aggregation,
            .id = kui::ElementId(kui::SharedString(std::string(prefix) + "-aggregation")),
            .on_change =
                [dialog](const AggregationValue& value, kui::App& a) {
                    edit_dialog(dialog, a,
                                [&](AddValueDialogState& s, kui::Context<AddValueDialogState>& c) {
                                    s.choose_aggregation(value, c);
                                });
                },
        }
            .render(window, app);
    auto picker = channel_picker(
        prefix, channel,
        [dialog](ChannelChoice chosen, kui::App& a) {
            edit_dialog(dialog, a,
                        [&](AddValueDialogState& s, kui::Context<AddValueDialogState>& c) {
                            s.set_value_channel(std::move(chosen), c);
                        });
        },
        window, app);
    auto channel_args = channel_argument_fields(
        prefix, channel,
        [dialog](const std::string& input,
                 std::optional<telemetry::scripting::ScriptArgBinding> binding, kui::App& a) {
            edit_dialog(
                dialog, a, [&](AddValueDialogState& s, kui::Context<AddValueDialogState>& c) {
                    // The binding is applied to the channel stored now, not to the one this draw
                    // saw, so two edits made between draws both last.
                    s.choose_channel(with_input_bound(s.channel, input, std::move(binding)), c);
                });
        },
        window, app);
    auto aggregation_args = aggregation_argument_fields(
        aggregation, channel, std::string(prefix) + "-aggregation-args",
        [dialog](const AggregationScriptEdit& edit, kui::App& a) {
            edit_dialog(
                dialog, a, [&](AddValueDialogState& s, kui::Context<AddValueDialogState>& c) {
                    // The aggregation may have changed since these fields were drawn. If it no
                    // longer holds a script, or holds an empty pointer, the edit is dropped.
                    const auto* script =
                        std::get_if<telemetry::scripting::SharedScriptedAggregation>(
                            &s.aggregation.value);
                    if (script == nullptr || !*script)
                        return;
                    // The script is shared and const, so the edit makes a new object, and other
                    // holders of the old one see no change.
                    s.replace_aggregation(
                        AggregationValue{
                            std::make_shared<const telemetry::scripting::ScriptedAggregation>(
                                edit(**script))},
                        c);
                });
        },
        window, app);

    auto form = form_column();
    form.child(name_row(name.input, window, app));
    form.child(labelled_row("Channel", std::move(picker)));
    form.child(labelled_row("Aggregation", std::move(select)));
    if (channel_args)
        form.child(arguments_section("Channel Arguments", std::move(*channel_args), app));
    if (aggregation_args)
        form.child(arguments_section("Aggregation Arguments", std::move(*aggregation_args), app,
                                     aggregation.name()));
    return kui::into_any(std::move(form));
}

}  // namespace kelvanor::desk
