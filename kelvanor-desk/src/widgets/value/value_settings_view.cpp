/*
 * Draws the settings page of one value widget and writes each edit back as it is made. Every
 * render reads the saved widget through access_ and builds the controls from it. Their callbacks
 * hold a weak handle to the view and go through edit_view to View::edit, which reads the widget
 * again, changes that copy, checks its label and writes it. The name's text input is the one
 * control kept between renders.
 */
#include "kelvanor-desk/widgets/value/value_settings_view.hpp"

#include <string>

#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/widgets/aggregation_argument_block.hpp"
#include "kelvanor-desk/widgets/channel_settings_row.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
using settings_form::Section;
using View = ValueSettingsView;

// The path shared by the callbacks of all the controls. The view is redrawn only when the edit was
// written.
void edit_view(const kui::WeakEntity<View>& view,
               const std::function<void(PersistedValueWidget&)>& change, kui::App& app) {
    (void)app.update(view, [&](View& v, kui::Context<View>& cx) {
        if (v.edit(change, app))
            cx.notify();
    });
}

// Every aggregation, `current` included, and the widget's own script when the library no longer
// has it; choosing the one the widget has changes nothing.
kui::AnyElement aggregation_control(const PersistedValueWidget& form,
                                    const kui::WeakEntity<View>& view, kui::Window& window,
                                    kui::App& app) {
    // Passing the widget's aggregation along lets the list include a script that the library no
    // longer has, so the select can still show it as chosen.
    const std::vector<AggregationValue> offered =
        aggregation_choices(true, aggregation_value_of(form.aggregation), app);
    return settings_form::control_slot(AggregationSelect{
        .sections = aggregation_choice_sections(offered),
        .value = offered_value_of(form.aggregation, offered),
        .id = kui::ElementId(kui::SharedString("value-aggregation"), view.id()),
        .on_change =
            [view](const AggregationValue& value, kui::App& a) {
                const auto chosen = saved_aggregation_of(value);
                edit_view(
                    view,
                    [&](PersistedValueWidget& f) {
                        if (!same_saved_aggregation(f.aggregation, chosen))
                            f.aggregation = chosen;
                    },
                    a);
            },
    }
                                           .render(window, app));
}

// An argument edited in the aggregation's block: the widget's script with that argument changed,
// as a new choice of the aggregation select would apply it.
ScriptArgumentChange argument_change(const kui::WeakEntity<View>& view) {
    // Captures only the view, not the script. The script is looked up in the widget when the
    // argument is edited, so the change applies to the one it has then.
    return [view](const ScriptArgumentEdit& edit, kui::App& app) {
        edit_view(
            view,
            [&](PersistedValueWidget& f) {
                const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
                    &f.aggregation.value);
                if (script == nullptr)
                    return;  // a built-in takes no arguments
                // The edit makes a new script object and leaves the old one untouched, since
                // others may share it.
                const auto edited =
                    std::make_shared<const telemetry::scripting::ScriptedAggregation>(
                        edit(**script));
                f.aggregation = saved_aggregation_of(AggregationValue{edited});
            },
            app);
    };
}

}  // namespace

kui::Entity<View> View::make(ValueSettingsAccess access, kui::App& app) {
    return app.new_entity_with(View(std::move(access)));
}

// Returns false, with nothing written, when there is no widget to read or when the changed label
// is invalid. The change runs on a copy read just before, so a rejected edit is dropped whole, and
// a control overwrites only the fields it sets, not what other controls wrote earlier.
bool View::edit(const std::function<void(PersistedValueWidget&)>& change, kui::App& app) {
    std::optional<PersistedValueWidget> form = access_.read(app);
    if (!form)
        return false;
    change(*form);
    // The aggregation is chosen whole here (a script with its source), so the label is what
    // is left to check.
    if (!application::validate_widget_label(form->name))
        return false;
    access_.write(std::move(*form), app);
    return true;
}

kui::AnyElement View::render(kui::Window& window, kui::Context<View>& cx) {
    kui::App& app = cx.app();
    const std::optional<PersistedValueWidget> saved = access_.read(app);
    if (!saved)
        return kui::into_any(kui::div());
    // Refers to the local copy and ends with this call, so the callbacks below must not capture
    // it; they get the widget from edit_view.
    const PersistedValueWidget& form = *saved;
    const kui::WeakEntity<View> weak = cx.weak_entity();
    // Made on the first render and then kept, as a new input at each render would lose its editing
    // state. The saved name is only its starting text.
    if (!name_)
        name_ = settings_form::subscribed_text_input(
            form.name, window, app,
            [weak](const kui::Entity<kit::InputState>& from, const kit::InputEvent& event,
                   kui::App& a) {
                // Other input events leave the text as it is and must not cause a write.
                if (event.kind != kit::InputEvent::Kind::change)
                    return;
                const std::string typed = from.read(a).text();
                edit_view(
                    weak, [&](PersistedValueWidget& f) { f.name = typed; }, a);
            });
    std::vector<kui::AnyElement> sections;
    Section display("Display");
    // The section is used again after this statement, so field and row have to add to it in place;
    // only render uses it up.
    std::move(display)
        .field("Name",
               settings_form::control_slot(
                   kit::Input(*name_).min_w(kui::Length(kui::relative(1))).render(window, app)))
        .field("Aggregation", aggregation_control(form, weak, window, app));
    // Only a library script that declares inputs has arguments to edit.
    if (auto arguments =
            aggregation_argument_block(form.aggregation, form.channel.channel,
                                       "value-aggregation-args-" + std::to_string(access_.identity),
                                       argument_change(weak), window, app))
        std::move(display).row(kui::into_any(std::move(*arguments)));
    sections.push_back(std::move(display).render());
    // The quantity reader is optional, and calling an empty std::function would throw.
    const auto quantity = access_.quantity ? access_.quantity(app) : std::nullopt;
    // The widget's identity goes into the row's id, as it does for the argument block above, to
    // tell the controls of different widgets apart.
    sections.push_back(settings_form::channel_fields(
                           Section("Channel"),
                           channel_settings_row(
                               "value-" + std::to_string(access_.identity), form.channel, quantity,
                               record_setters([weak](const ChannelRecordEdit& change, kui::App& a) {
                                   // The change gets the channel record alone; the name and the
                                   // aggregation stay as just read.
                                   edit_view(
                                       weak, [&](PersistedValueWidget& f) { change(f.channel); },
                                       a);
                               }),
                               window, app),
                           "Channel")
                           .render());
    return kui::into_any(settings_form::settings_page(std::move(sections)));
}

}  // namespace kelvanor::desk
