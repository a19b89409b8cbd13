/*
 * Draws an editor for a set of named numbers with optional units: a row per setting, then a line
 * for adding one. What is shown comes from the source on each frame, and an edit reads the source
 * again, changes a copy and writes the whole set back before the windows are redrawn. Text being
 * typed, the unsaved new setting and its last error live in window element state, so they survive
 * between frames.
 */
#include "kelvanor-desk/components/setting_values/setting_values_editor.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/state/script_settings_file.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/setting_values/setting_value_edits.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/input/number_input.hpp"
#include "telemetry-lib/util/log.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
using telemetry::ConcreteUnit;

constexpr float value_cell_px = 130;
constexpr float unit_cell_px = 110;
constexpr const char* no_unit_text = "None";
constexpr const char* log_target = "kelvanor_desk::components::setting_values";

using NumberReport = std::function<void(double, kui::App&)>;

// A number field's input, kept under its id; its report is the one of the latest frame, and
// `value` the number last reported (or shown), so that a text naming it again reports nothing.
struct NumberFieldState {
    kui::Entity<kit::InputState> input;
    // Shared with the input's subscription, which is made once; each frame replaces the function
    // inside, so an edit calls the latest closure and not the first one.
    std::shared_ptr<NumberReport> report;
    std::shared_ptr<double> value;
    // Held here so that the subscription lasts as long as the field's state.
    kui::Subscription changes{};
};

// The setting being put together in the add line. It stays out of the source until the button is
// pressed and the source accepts it.
struct NewSetting {
    std::optional<std::string> error;
    kui::Entity<kit::InputState> name_input;
    double value = 0;
    std::optional<ConcreteUnit> unit;
};

// Writes the shortest text that reads back as the same double, so 0.1 gives "0.1" and showing a
// value never changes it. The longest such text is far below 64 characters.
std::string number_text(double value) {
    char buffer[64];
    const auto written = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return std::string(buffer, written.ptr);
}

std::optional<double> parse_number(std::string_view text) {
    // The number input lets a leading plus be typed; "+5" is five, but "+-5" is no number.
    if (text.size() > 1 && text[0] == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    double value = 0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be a number: "12abc" stops early, "1e999" is out of range, and "inf"
    // parses but isn't finite. All three give nothing, as does an empty text.
    if (read.ec != std::errc() || read.ptr != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

kui::AnyElement small_text(std::string text, float size_px, const char* color) {
    auto line = kui::div();
    line.text_size(settings_form::design_px(size_px))
        .text_color(design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return kui::into_any(std::move(line));
}

// A number entry over any finite number; each edit whose whole text reads as a finite number
// other than the last one reports it (the field's range is every finite number, so no number
// typed is ever put back in range). The shown number follows `value` unless the user is typing.
kui::AnyElement number_field(const std::string& id, double value, NumberReport report,
                             kui::Window& window, kui::App& app) {
    // The closure runs when the window has no state under this id; later frames get the same input
    // back with its text and cursor.
    auto& field = window.element_state<std::shared_ptr<NumberFieldState>>(
        kui::ElementId(kui::SharedString(id)), [&] {
            auto input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
                return kit::InputState::make(window, cx).default_value(number_text(value));
            });
            auto made = std::make_shared<NumberFieldState>(
                NumberFieldState{.input = input,
                                 .report = std::make_shared<NumberReport>(),
                                 .value = std::make_shared<double>(value)});
            // Captures the two shared pointers and not the field state itself. The state owns this
            // subscription, so a captured state would keep itself alive in a circle.
            made->changes = app.subscribe<kit::InputEvent>(
                input, [report = made->report, last = made->value](
                           const kui::Entity<kit::InputState>& from, const kit::InputEvent& event,
                           kui::App& a) {
                    if (event.kind != kit::InputEvent::Kind::change)
                        return;
                    const auto typed = parse_number(a.read(from).text());
                    // Half-typed texts such as "-" are passed over, and so is a change that leaves
                    // the number alone, such as 5 to 5.0.
                    if (!typed || *typed == *last)
                        return;
                    *last = *typed;
                    // The function is empty until the frame that creates the field has stored its
                    // report.
                    if (*report)
                        (*report)(*typed, a);
                });
            return made;
        });
    *field->report = std::move(report);
    app.update(field->input, [&](kit::InputState& input, kui::Context<kit::InputState>& cx) {
        // While the user types, the text is left alone; otherwise "1." would be rewritten as "1"
        // before the next digit.
        if (input.focus_handle.is_focused(window))
            return;
        // A value changed elsewhere (an undo, an import) is the one shown and compared with.
        *field->value = value;
        // Compares numbers, not texts, so "5.0" stays as typed when the value is 5. A text that
        // isn't a number compares unequal and is replaced by the current value.
        if (parse_number(input.text()) != value)
            input.set_value(number_text(value), window, cx);
    });
    auto cell = kui::div();
    cell.w(settings_form::design_px(value_cell_px))
        .flex_shrink_0()
        .child(kit::NumberInput(field->input).render(window, app));
    return kui::into_any(std::move(cell));
}

// Built on the first call and reused afterwards. The entry for no unit comes first, followed by
// the catalogue in its own order.
const std::vector<kui::SharedString>& unit_texts() {
    static const std::vector<kui::SharedString> texts = [] {
        std::vector<kui::SharedString> made{kui::SharedString(no_unit_text)};
        for (const ScriptUnitLabel& unit : script_unit_catalogue())
            made.emplace_back(std::string(unit.label));
        return made;
    }();
    return texts;
}

// The reverse of the text chosen in unit_field: "None" stands for no unit and is never looked up
// as one.
std::optional<ConcreteUnit> unit_of_text(std::string_view text) {
    return text == no_unit_text ? std::nullopt : script_unit_from_text(text);
}

using UnitReport = std::function<void(std::optional<ConcreteUnit>, kui::App&)>;

kui::AnyElement unit_field(const std::string& id, std::optional<ConcreteUnit> unit,
                           UnitReport report, kui::Window& window, kui::App& app) {
    // A unit that has no script text is shown as "None", like a missing one.
    const std::optional<std::string> text = unit ? script_unit_text(*unit) : std::nullopt;
    auto cell = kui::div();
    cell.w(settings_form::design_px(unit_cell_px))
        .flex_shrink_0()
        .child(ChoiceField{.choices = unit_texts(),
                           .id = kui::ElementId(kui::SharedString(id)),
                           .value = kui::SharedString(text.value_or(no_unit_text)),
                           .on_change =
                               [report = std::move(report)](kui::SharedString chosen, kui::App& a) {
                                   report(unit_of_text(chosen.view()), a);
                               },
                           .full_width = true}
                   .render(window, app));
    return kui::into_any(std::move(cell));
}

kui::Div line() {
    auto row = kui::div();
    row.flex().flex_row().w_full().items_center().gap(settings_form::design_px(8));
    return row;
}

// Takes the width left over by the fixed cells. The zero minimum and hidden overflow make a long
// name get clipped instead of pushing the value and unit out of the row.
kui::Div name_cell() {
    auto cell = kui::div();
    cell.flex_1().min_w(kui::px(0)).overflow_hidden();
    return cell;
}

// Reads the set afresh, changes it, and writes it whole; a refusal is only logged, the row
// showing the source's values again on the next frame.
template <class Edit>
void edit_values(const std::shared_ptr<const SettingValuesSource>& source, const std::string& name,
                 kui::App& app, Edit edit) {
    // The row's values may be older than the source by the time an event arrives; starting from
    // the current set keeps changes made to other settings since the last draw.
    const ScriptSettingsSnapshot current = source->values(app);
    // A source without values counts as an empty set. The edits used here then don't find the name
    // and return nothing, so nothing is written.
    std::optional<ScriptSettings> changed = edit(current ? *current : ScriptSettings{});
    if (!changed)
        return;
    if (auto written = source->set_values(std::move(*changed), app); !written)
        telemetry::module_logger(log_target)
            ->warn("script setting '{}': {}", name, written.error());
    app.refresh_windows();
}

kui::AnyElement setting_row(const SettingValuesEditor& editor, const std::string& name,
                            const SettingValue& setting, kui::Window& window, kui::App& app) {
    // The ids are built from the setting's name and not its position, so after a row is removed
    // the ones below keep their own input state.
    const std::string row_id = editor.id + "-" + name;
    const auto source = editor.source;
    auto entry = line();
    entry.child(name_cell().child(small_text(name, 13, "foreground")));
    // The callbacks run after this frame, when the references to the name and the setting may be
    // gone, so they capture copies of the source pointer and the name.
    entry.child(number_field(
        row_id + "-value", setting.value,
        [source, name](double value, kui::App& a) {
            edit_values(source, name, a, [&](const ScriptSettings& s) {
                return with_setting_number(s, name, value);
            });
        },
        window, app));
    // A stored unit text that can't be read shows as "None"; the stored text itself changes only
    // when the user picks a unit.
    entry.child(unit_field(
        row_id + "-unit", setting.unit ? script_unit_from_text(*setting.unit) : std::nullopt,
        [source, name](std::optional<ConcreteUnit> unit, kui::App& a) {
            edit_values(source, name, a,
                        [&](const ScriptSettings& s) { return with_setting_unit(s, name, unit); });
        },
        window, app));
    entry.child(kit::Button(kui::SharedString(row_id + "-remove"))
                    .compact(true)
                    .icon(kit::Icon(kui::SharedString("icons/figma-trash.svg"))
                              .with_color(design::design_color("support")))
                    .label("Remove")
                    .on_click([source, name](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                        edit_values(source, name, a, [&](const ScriptSettings& s) {
                            return without_setting(s, name);
                        });
                    })
                    .render(window, app));
    auto row = kui::div();
    row.id(kui::ElementId(kui::SharedString(row_id)))
        .flex()
        .flex_col()
        .w_full()
        .gap(settings_form::design_px(2))
        .child(std::move(entry));
    // The hint appears when the editor was given global values to compare with, and it also says
    // when the name isn't set there.
    if (editor.global_values)
        row.child(small_text(global_setting_hint(*editor.global_values, name), 11, "support"));
    return kui::into_any(std::move(row));
}

void add_setting(const std::shared_ptr<const SettingValuesSource>& source,
                 const std::shared_ptr<NewSetting>& adding, kui::Window& window, kui::App& app) {
    // The name is taken as typed: a space around it is refused by the validation, so that the
    // user sees why rather than getting a setting under another name.
    const std::string name(app.read(adding->name_input).text());
    const ScriptSettingsSnapshot current = source->values(app);
    auto added =
        with_new_setting(current ? *current : ScriptSettings{}, name, adding->value, adding->unit);
    std::optional<std::string> error;
    // The source is asked to write only after the new set passed its own checks; a refusal from
    // either step ends up as the same kind of message.
    if (!added) {
        error = added.error();
    } else if (auto written = source->set_values(std::move(*added), app); !written) {
        error = written.error();
    }
    // Assigned on success as well, which clears the message of an earlier failed attempt.
    adding->error = error;
    // After a success only the name is emptied; number and unit stay for the next setting. After a
    // refusal the name stays too, so that it can be corrected.
    if (!error)
        app.update(adding->name_input,
                   [&](kit::InputState& input, kui::Context<kit::InputState>& cx) {
                       input.set_value("", window, cx);
                   });
    app.refresh_windows();
}

kui::AnyElement add_line(const SettingValuesEditor& editor,
                         const std::shared_ptr<NewSetting>& adding, kui::Window& window,
                         kui::App& app) {
    auto row = line();
    auto name_input = kit::Input(adding->name_input).render(window, app);
    name_input.w_full();
    row.child(name_cell().child(std::move(name_input)));
    // The window's element state owns the entry. The callback holds it weakly, so an edit that
    // arrives after the entry was dropped does nothing.
    row.child(number_field(
        editor.id + "-new-value", adding->value,
        [weak = std::weak_ptr<NewSetting>(adding)](double value, kui::App& a) {
            if (auto kept = weak.lock()) {
                kept->value = value;
                a.refresh_windows();
            }
        },
        window, app));
    row.child(unit_field(
        editor.id + "-new-unit", adding->unit,
        [weak = std::weak_ptr<NewSetting>(adding)](std::optional<ConcreteUnit> unit, kui::App& a) {
            if (auto kept = weak.lock()) {
                // Stored without any check or conversion: changing the unit here leaves the typed
                // number as it is, unlike in a row of an existing setting.
                kept->unit = unit;
                a.refresh_windows();
            }
        },
        window, app));
    row.child(kit::Button(kui::SharedString(editor.id + "-add"))
                  .compact(true)
                  .icon(IconName::path(IconName::figma_plus))
                  .label(editor.add_label)
                  .on_click([source = editor.source, weak = std::weak_ptr<NewSetting>(adding)](
                                const kui::ClickEvent&, kui::Window& w, kui::App& a) {
                      // The locked pointer keeps the entry alive through the whole addition,
                      // including the redraw request at its end.
                      if (auto kept = weak.lock())
                          add_setting(source, kept, w, a);
                  })
                  .render(window, app));
    return kui::into_any(std::move(row));
}

}  // namespace

kui::AnyElement SettingValuesEditor::render(kui::Window& window, kui::App& app) && {
    // One snapshot serves the whole draw, so the rows and the empty text agree with each other.
    const ScriptSettingsSnapshot values = source->values(app);
    // Created on the first draw under "{id}-new" and found again on later ones, so two editors in
    // the same place need different ids to keep their entries apart.
    auto& adding = window.element_state<std::shared_ptr<NewSetting>>(
        kui::ElementId(kui::SharedString(id + "-new")), [&] {
            return std::make_shared<NewSetting>(NewSetting{
                .error = std::nullopt,
                .name_input =
                    app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
                        return kit::InputState::make(window, cx).placeholder("Name, e.g. car_mass");
                    }),
                .value = 0,
                .unit = std::nullopt});
        });
    auto column = kui::div();
    column.id(kui::ElementId(kui::SharedString(id)))
        .flex()
        .flex_col()
        .w_full()
        .gap(settings_form::design_px(8));
    if (values)
        for (const auto& [name, setting] : *values)
            column.child(setting_row(*this, name, setting, window, app));
    // A missing snapshot and an empty set look the same to the user, and the add line below is
    // drawn in both cases.
    if (!values || values->empty())
        column.child(small_text(empty_text, 12, "support"));
    column.child(add_line(*this, adding, window, app));
    // The last refusal stays under the add line until another attempt replaces or clears it;
    // typing alone doesn't remove it.
    if (adding->error)
        column.child(small_text(*adding->error, 11, "warning"));
    return kui::into_any(std::move(column));
}

}  // namespace kelvanor::desk
