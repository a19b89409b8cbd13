/*
 * Runs the dialog that turns a few choices into a math channel script in the library. One
 * BuilderState entity holds the inputs, the selects and the chosen values; confirmed choices are
 * written into it, and each render reads it to decide which fields to show. Create or Enter takes
 * a BuilderForm from that state and generates the source on the foreground, then a background task
 * writes the file. After a successful write the registry is rescanned, the script is shown in the
 * scripts window and a notification names it; a failed write only notifies.
 */
#include "kelvanor-desk/scripts_window/math_channel_builder.hpp"

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/scripts_window/script_library_writes.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/select/select_element.hpp"
#include "orsolt-ui/select/select_state.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

using BuilderWeak = kui::WeakEntity<BuilderState>;

// Strips blanks, tabs and line ends from both ends: in a tab, "m/s" and a blank, the first kept
// index is 1 and the last 3, so 3 - 1 + 1 = 3 characters remain.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of whitespace alone ends here; `npos` as the start would make `substr` throw.
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The telemetry of the lap selection's outings, the current lap's outing first and then the
// selected laps' outings in their order, so that the outing the user works on names the units;
// a released outing, or one without telemetry, is left out.
std::vector<telemetry::FileHandle> loaded_outings(const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (selection == nullptr)
        return {};
    const SelectedLaps& laps = selection->entity.read(app);
    std::vector<kui::WeakEntity<LoadedOuting>> outings;
    if (const auto current = focus_lap(laps, app); current && current->outing)
        outings.push_back(*current->outing);
    // Repeats are kept: if the current lap and two selected laps share an outing, its telemetry is
    // listed three times.
    for (const SelectedLapEntry& entry : laps.entries)
        if (entry.lap.outing)
            outings.push_back(*entry.lap.outing);
    std::vector<telemetry::FileHandle> out;
    for (const auto& weak : outings)
        if (const auto outing = weak.upgrade(); outing && outing->read(app).telemetry)
            out.push_back(outing->read(app).telemetry);
    return out;
}

kui::Div small_muted(std::string text) {
    return kit::muted_caption(kui::SharedString(std::move(text)));
}

// With a 14 px rem this is 140 px; one width for all labels lines the controls up.
constexpr float field_label_width_rems = 10;

// A labelled field of the form: the label in a box of fixed width, the control taking the rest.
kui::AnyElement field(std::string label, kui::AnyElement control) {
    auto row = kit::labeled_row(kui::SharedString(std::move(label)), field_label_width_rems);
    auto content = kui::div();
    content.flex().flex_col().flex_grow().child(std::move(control));
    row.child(std::move(content));
    return kui::into_any(std::move(row));
}

// Every value of a choice from its first through `last`, in their order: the rows of its select.
template <class Value>
std::vector<Value> values_through(Value last) {
    std::vector<Value> values;
    // Relies on enumerators numbered from 0 without gaps: a `last` of 2 yields 0, 1 and 2. An
    // enumerator added after `last` stays out of the select until the constant passed in moves
    // with it.
    for (std::size_t i = 0; i <= static_cast<std::size_t>(last); ++i)
        values.push_back(static_cast<Value>(i));
    return values;
}

// A select of the choice's values up to `last` by their titles, `chosen` chosen at the start.
template <class Value>
kui::Entity<kit::SelectState> choice_select(Value last, Value chosen, kui::Window& window,
                                            kui::App& app) {
    // The value serves as its own row index, which holds because `values_through` puts value n at
    // row n.
    const kit::IndexPath row{.row = static_cast<std::size_t>(chosen)};
    return app.new_entity<kit::SelectState>([&](kui::Context<kit::SelectState>& cx) {
        return kit::SelectState::make(select_titles(values_through(last)), row, window, cx);
    });
}

// The value whose title was confirmed; none for a cleared choice.
template <class Value>
std::optional<Value> confirmed_value(Value last, const kit::SelectEvent& event) {
    if (event.values.empty())
        return std::nullopt;
    // The event is matched by title, so titles within one choice must differ; with two alike, the
    // earlier value would be taken.
    for (Value value : values_through(last))
        if (select_title(value) == event.values.front().view())
            return value;
    return std::nullopt;
}

// Stores each choice confirmed in `select`, a select of the values up to `last`, in `field`.
template <class Value>
kui::Subscription store_confirmed(const kui::Entity<kit::SelectState>& select, Value last,
                                  Value BuilderState::*field, kui::Context<BuilderState>& cx) {
    return cx.subscribe<kit::SelectEvent>(
        select, [last, field](BuilderState& s, const kui::Entity<kit::SelectState>&,
                              const kit::SelectEvent& event, kui::Context<BuilderState>& c) {
            // A cleared choice, or a title that matches no value, leaves the field at its former
            // value and triggers no redraw.
            if (const auto value = confirmed_value(last, event)) {
                s.*field = *value;
                c.notify();
            }
        });
}

// The select as the form shows it, in a box that assistive technology finds by the name `id`
// and reads the shown choice from.
kui::AnyElement choice_field(const kui::Entity<kit::SelectState>& select, const char* id,
                             kui::Window& window, kui::App& app) {
    kit::SelectElement element{select, kui::ElementId(id)};
    element.style.w_full();
    const std::optional<kui::SharedString> shown = app.read(select).highlighted_title(app);
    auto box = kui::div();
    box.role(kui::AccessRole::combo_box).aria_label(kui::SharedString(id));
    // With no title to show, the value is left unset rather than announced as empty text.
    if (shown)
        box.aria_text_value(*shown);
    box.child(std::move(element).render(window, app));
    return kui::into_any(std::move(box));
}

using OperandSetter = void (*)(const BuilderWeak&, std::optional<telemetry::scripting::Channel>,
                               kui::App&);

// The program's channel select, in a box that assistive technology finds by the name `id`; the
// channel chosen in it is handed to `set`.
kui::AnyElement channel_field(const char* id,
                              const std::optional<telemetry::scripting::Channel>& shown,
                              OperandSetter set, BuilderWeak weak, kui::Window& window,
                              kui::App& app) {
    // The callback holds the state weakly, so an open select does not keep a closed form's state
    // alive. An empty channel is passed on as well, which clears the operand.
    auto select = ChannelChoiceSelect{
        .value = shown,
        .id = kui::ElementId(id),
        .placeholder = kui::SharedString("None"),
        .on_change = [weak, set](std::optional<telemetry::scripting::Channel> channel,
                                 kui::App& a) { set(weak, std::move(channel), a); },
    };
    auto box = kui::div();
    box.role(kui::AccessRole::combo_box).aria_label(kui::SharedString(id));
    box.child(std::move(select).render(window, app));
    return kui::into_any(std::move(box));
}

// Shared by both operand setters, which differ only in the member they name. The result of the
// update is discarded, so a choice that cannot reach the state is dropped without a report.
void set_operand(const BuilderWeak& state,
                 std::optional<telemetry::scripting::Channel> BuilderState::*operand,
                 std::optional<telemetry::scripting::Channel> channel, kui::App& app) {
    (void)app.update(state, [&](BuilderState& s, kui::Context<BuilderState>& cx) {
        s.*operand = std::move(channel);
        cx.notify();
    });
}

void create_generated_script(GeneratedScript script, kui::WindowHandle handle, kui::App& app) {
    // The root is copied out before the task starts, so the background work needs no access to the
    // app.
    const std::filesystem::path root =
        app.global<MathChannelRegistryEntity>().entity.read(app).root;
    // The wait happens in a foreground task, where the app may be used again once the write is
    // done. The task carries a window handle instead of a reference, since the window may close in
    // the meantime.
    app.foreground()
        .spawn([root, script = std::move(script), handle, &app]() -> kui::Task<void> {
            // Captures its own copies of the root and the script, and touches nothing else.
            auto creating = app.background().spawn([root, script] {
                return create_library_script_text(root, script.path, script.source);
            });
            auto created = co_await creating;
            // Leaves before the rescan, so a failed write changes neither the registry nor the
            // scripts window.
            if (!created) {
                root::show_error_notification(handle, app, created.error());
                co_return;
            }
            MathChannelRegistry::rescan(app);
            show_script_in_scripts_window(created->path, *created->text, app);
            root::show_success_notification(handle, app, "Created " + created->path);
        })
        .detach();
}

// Writes the script the form describes into the library; the outcome arrives as a notification.
void create_builder_script(const kui::Entity<BuilderState>& state, kui::Window& window,
                           kui::App& app) {
    // Form and outings are both read at the moment of the press; edits made while the file is
    // being written do not reach it.
    create_generated_script(generate_builder_script(app.read(state).form(app), loaded_outings(app)),
                            window.handle(), app);
}

}  // namespace

// Creates the inputs and selects first, while the app is at hand, and the entity that owns them
// last, because the subscriptions need that entity's context.
kui::Entity<BuilderState> BuilderState::make(kui::Window& window, kui::App& app) {
    const auto input = [&](const char* placeholder) {
        return app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
            return kit::InputState::make(window, cx).placeholder(placeholder);
        });
    };
    // The selects start on the form's first values.
    const BuilderForm first;
    // Each select and the value stored beside it start from the same default. They must agree,
    // since a select reports only later confirmations: a differing start would show one choice and
    // generate another.
    BuilderState state{
        .name_input = input("New Math Channel"),
        .file_path_input = input("e.g. braking/release.luau (optional)"),
        .output_unit_input = input("e.g. m/s, bar, % (optional)"),
        .operation_select = choice_select(last_builder_operation, first.operation, window, app),
        .axis_select = choice_select(last_builder_axis, first.axis, window, app),
        .accumulation_select = choice_select(last_integral_scope, first.scope, window, app),
        .operation = first.operation,
        .axis = first.axis,
        .scope = first.scope,
    };
    return app.new_entity<BuilderState>([&](kui::Context<BuilderState>& cx) {
        // Each subscription pairs a select with the `last` constant it was filled from and the
        // field it feeds. They are kept in the state, so they are held as long as the selects they
        // listen to.
        state.choices_confirmed.push_back(store_confirmed(
            state.operation_select, last_builder_operation, &BuilderState::operation, cx));
        state.choices_confirmed.push_back(
            store_confirmed(state.axis_select, last_builder_axis, &BuilderState::axis, cx));
        state.choices_confirmed.push_back(store_confirmed(
            state.accumulation_select, last_integral_scope, &BuilderState::scope, cx));
        // The state was captured by reference, so it is moved out explicitly, and only after every
        // subscription has been added to it.
        return std::move(state);
    });
}

// Takes a snapshot for the generator. The texts are passed as typed, without trimming, and the
// axis, scope and second operand are included even when the chosen operation hides their fields.
BuilderForm BuilderState::form(const kui::App& app) const {
    return BuilderForm{.name = app.read(name_input).text(),
                       .file_path = app.read(file_path_input).text(),
                       .output_unit = app.read(output_unit_input).text(),
                       .operation = operation,
                       .axis = axis,
                       .scope = scope,
                       .operand_a = operand_a ? builder_channel_of(*operand_a) : std::nullopt,
                       .operand_b = operand_b ? builder_channel_of(*operand_b) : std::nullopt};
}

void set_builder_operand_a(const kui::WeakEntity<BuilderState>& state,
                           std::optional<telemetry::scripting::Channel> channel, kui::App& app) {
    set_operand(state, &BuilderState::operand_a, std::move(channel), app);
}

void set_builder_operand_b(const kui::WeakEntity<BuilderState>& state,
                           std::optional<telemetry::scripting::Channel> channel, kui::App& app) {
    set_operand(state, &BuilderState::operand_b, std::move(channel), app);
}

std::optional<std::string> builder_unit_recognition(std::string_view output_unit) {
    const std::string unit = trimmed(output_unit);
    // An empty or blank unit is allowed and gets no caption at all, unlike an unknown one.
    if (unit.empty())
        return std::nullopt;
    const telemetry::ConcreteUnit parsed = telemetry::ConcreteUnit::parse(unit);
    // A unit the parser does not know comes back as Custom rather than as an error, so the kind is
    // what tells the two captions apart.
    if (parsed.kind() == telemetry::CanonicalUnit::Custom)
        return builder_unknown_unit_text;
    return "Recognized: " + std::string(telemetry::canonical_unit_name(parsed.kind()));
}

kui::AnyElement render_builder_form(const kui::Entity<BuilderState>& entity, kui::Window& window,
                                    kui::App& app) {
    // Everything below follows from the state at this moment; a confirmed choice notifies the
    // entity so that the fields can be chosen anew.
    const BuilderState& s = entity.read(app);
    const BuilderWeak weak = entity.downgrade();
    auto form = kit::form_column();
    form.child(field("Name", kui::into_any(kit::Input(s.name_input).render(window, app))));
    form.child(
        field("File path", kui::into_any(kit::Input(s.file_path_input).render(window, app))));
    form.child(
        field("Operation", choice_field(s.operation_select, "builder-operation", window, app)));
    // Differentiating asks only for the axis, integrating for the axis and the accumulation, and
    // other operations for neither. A hidden select keeps its value and shows it again when its
    // operation returns.
    const bool calculus = s.operation == BuilderOperation::differentiate ||
                          s.operation == BuilderOperation::integrate;
    if (calculus)
        form.child(field("Over", choice_field(s.axis_select, "builder-axis", window, app)));
    if (s.operation == BuilderOperation::integrate)
        form.child(field("Accumulation",
                         choice_field(s.accumulation_select, "builder-accumulation", window, app)));
    // Decides both the first label and the second field, so "Channel a" never stands without
    // "Channel b".
    const bool two = takes_two_operands(s.operation);
    form.child(field(
        two ? "Channel a" : "Channel",
        channel_field("builder-operand-a", s.operand_a, set_builder_operand_a, weak, window, app)));
    if (two)
        form.child(field("Channel b", channel_field("builder-operand-b", s.operand_b,
                                                    set_builder_operand_b, weak, window, app)));
    auto unit = kui::div();
    unit.flex().flex_col().gap(kui::rems(2.f / 14));
    unit.child(kit::Input(s.output_unit_input).render(window, app));
    // Worked out from the current text on each render, so the caption needs no state of its own.
    if (auto recognition = builder_unit_recognition(app.read(s.output_unit_input).text()))
        unit.child(small_muted(*recognition));
    form.child(field("Output Unit", kui::into_any(std::move(unit))));
    form.child(small_muted(builder_closing_note));
    return kui::into_any(std::move(form));
}

void open_new_math_channel_dialog(kui::Window& window, kui::App& app) {
    // Made once, outside the callback that builds the dialog's content. Created inside it, each
    // call would start with empty inputs and default choices; captured here, the state lives as
    // long as the callback.
    auto state = BuilderState::make(window, app);
    open_form_dialog(
        [state](kui::Window& w, kui::App& a) {
            DialogForm form;
            form.title = "New Math Channel";
            form.width = kui::rems(40);
            form.children.push_back(render_builder_form(state, w, a));
            // The same id as the Create button in the footer, so the two must change together.
            form.confirm_id = "create-math-channel";
            form.footer.push_back(DialogButton{
                .id = "create-math-channel",
                .label = "Create",
                .style = ButtonKind::primary,
                .on_click = [state](const kui::ClickEvent&, kui::Window& win, kui::App& app2) {
                    // Only starts the write. The dialog closes straight after it without waiting,
                    // which is why success and failure are reported as notifications and not in
                    // the form.
                    create_builder_script(state, win, app2);
                    kit::close_top_dialog(win, app2);
                }});
            // Enter in a field confirms the dialog: it creates the script as Create does.
            form.on_confirm([state](const kui::ClickEvent&, kui::Window& win, kui::App& app2) {
                // Returns true instead of closing the dialog itself, as the button's handler does.
                create_builder_script(state, win, app2);
                return true;
            });
            return form;
        },
        window, app);
}

}  // namespace kelvanor::desk
