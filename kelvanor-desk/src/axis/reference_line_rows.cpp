/*
 * Draws the editable rows for an axis's reference lines and the button that adds a line. Each row
 * keeps its text inputs in window element state between renders, while its count, colour and
 * validity are read afresh. User changes travel back through a weak handle to the axis, which
 * validates them and is notified so that it is drawn again. Rows address their line by index, so
 * the element keys include the line count to keep inputs from being reused for a different line.
 */
#include "kelvanor-desk/axis/reference_line_rows.hpp"

#include <memory>
#include <string>
#include <vector>

#include "kelvanor-desk/axis/axis_field_text.hpp"
#include "kelvanor-desk/axis/axis_settings_fields.hpp"
#include "kelvanor-desk/axis/unit_suffix.hpp"
#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"
#include "kelvanor-desk/plot/axis_reference_line.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::axis {
namespace {

namespace kit = orsolt::ui;
using AxisRef = kui::WeakEntity<TelemetryPlotAxis>;

// Limits only the button's enabled state; add_reference_line applies its own limit when the click
// arrives.
inline constexpr std::size_t most_reference_lines = 16;
// A line's remove button shows only this icon; its tooltip names what it does.
inline constexpr const char* trash_icon = "icons/figma-trash.svg";

// The unit the axis shows now: the row rewrites it at every render, so a value typed after a
// change of the unit system is stored in the unit it was typed in.
using SharedDisplayUnit = std::shared_ptr<std::optional<telemetry::ConcreteUnit>>;

// Holds one row's inputs together with the subscriptions that carry their changes to the axis, so
// they share a lifetime. The display unit has its own shared pointer because the value handler
// captures it: the handler can then see later units without holding the RowStates that owns its
// subscription.
struct RowStates {
    kui::Entity<kit::InputState> value;
    kui::Entity<kit::InputState> label;
    SharedDisplayUnit display_unit;
    std::vector<kui::Subscription> edits;
};
using SharedRowStates = std::shared_ptr<RowStates>;

// Runs `edit` on the axis; a refusal (the line is gone, or the edit does not validate) is
// dropped, as the marks already show what does not fit.
void edit_axis(
    const AxisRef& axis, kui::App& app,
    const std::function<std::expected<void, ApplicationError>(TelemetryPlotAxis&)>& edit) {
    (void)app.update(axis, [&](TelemetryPlotAxis& held, kui::Context<TelemetryPlotAxis>& cx) {
        // Notifies only after an accepted edit, since a refused one leaves the axis as it was.
        if (edit(held))
            cx.notify();
    });
}

// The line's value in the unit the axis shows; a line whose unit the axis cannot convert is
// shown with its stored number.
double displayed_value(const AxisReferenceLine& line,
                       std::optional<telemetry::ConcreteUnit> display_unit) {
    return reference_line_value_in_axis_unit(line, display_unit).value_or(line.value);
}

kui::AnyElement line_color_picker(const kui::Entity<TelemetryPlotAxis>& axis, std::size_t index,
                                  const std::string& prefix, kui::Window& window, kui::App& app) {
    // The line is copied, and at() throws for an index past the end, so a row may be built only
    // for an index below the current count.
    const AxisReferenceLine line = axis.read(app).settings().reference_lines.at(index);
    auto choose = [weak = axis.downgrade(), index](std::size_t position, kui::Window&,
                                                   kui::App& a) {
        edit_axis(weak, a, [&](TelemetryPlotAxis& held) {
            // The picker reports a position in its list while the line stores a colour index, so
            // the choice is converted here and the stored index is converted the other way for
            // display below.
            return held.set_reference_line_color(index, reference_color_index(position));
        });
    };
    return color_picker_field(
        reference_line_color_choices(reference_color_position(line.color_index), choose),
        prefix + "-color", true, window, app);
}

// The text is only the starting content. A null placeholder leaves that setting untouched, as for
// the value input.
kui::Entity<kit::InputState> input_state(std::string text, const char* placeholder,
                                         kui::Window& window, kui::App& app) {
    return app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        auto state = kit::InputState::make(window, cx).default_value(std::move(text));
        return placeholder ? std::move(state).placeholder(placeholder) : std::move(state);
    });
}

// Used as the initialiser of a row's element state, so the inputs take their text from the stored
// line once. Later renders reuse them, which keeps half-typed text such as "1." from being
// replaced by the formatted stored value.
SharedRowStates make_row_states(const kui::Entity<TelemetryPlotAxis>& axis, std::size_t index,
                                std::optional<telemetry::ConcreteUnit> display_unit,
                                int value_decimals, kui::Window& window, kui::App& app) {
    const AxisReferenceLine line = axis.read(app).settings().reference_lines.at(index);
    auto states = std::make_shared<RowStates>(RowStates{
        .value = input_state(fixed_value_text(displayed_value(line, display_unit), value_decimals),
                             nullptr, window, app),
        .label = input_state(line.label, "Label", window, app),
        .display_unit = std::make_shared<std::optional<telemetry::ConcreteUnit>>(display_unit),
        .edits = {},
    });
    states->edits.push_back(app.subscribe<kit::InputEvent>(
        states->value,
        [weak = axis.downgrade(), index, unit = states->display_unit](
            const kui::Entity<kit::InputState>& from, const kit::InputEvent& event, kui::App& a) {
            // Other input events carry no new text to store.
            if (event.kind != kit::InputEvent::Kind::change)
                return;
            // Text that does not parse never reaches the axis, so the line keeps its last accepted
            // value while the user is still typing.
            if (const auto value = parse_reference_value(from.read(a).text()))
                edit_axis(weak, a, [&](TelemetryPlotAxis& held) {
                    // The unit is read when the change happens, not when the handler was made.
                    // Number and unit are stored together, so a line typed as 5 keeps the unit in
                    // which 5 was entered.
                    return held.set_reference_line_value(index, *value, *unit);
                });
        }));
    states->edits.push_back(app.subscribe<kit::InputEvent>(
        states->label, [weak = axis.downgrade(), index](const kui::Entity<kit::InputState>& from,
                                                        const kit::InputEvent& event, kui::App& a) {
            if (event.kind != kit::InputEvent::Kind::change)
                return;
            const std::string text = from.read(a).text();
            // The axis refuses a line that has gone; it is drawn again all the same.
            if (is_valid_reference_label(text))
                (void)a.update(weak,
                               [&](TelemetryPlotAxis& held, kui::Context<TelemetryPlotAxis>& cx) {
                                   (void)held.set_reference_line_label(index, text);
                                   cx.notify();
                               });
        }));
    return states;
}

// An invalid entry changes only the text colour; the text itself stays for the user to correct.
kui::AnyElement marked(kui::Div input, bool valid) {
    input.w_full();
    if (!valid)
        input.text_color(kit::design::design_color("danger"));
    return kui::into_any(std::move(input));
}

kui::Div line_row(const kui::Entity<TelemetryPlotAxis>& axis, std::size_t index, std::size_t count,
                  std::optional<telemetry::ConcreteUnit> display_unit, int value_decimals,
                  const ReferenceLineRemoved& removed, kui::Window& window, kui::App& app) {
    // With three lines the keys end in 3-0, 3-1 and 3-2. Removing the first leaves two lines with
    // keys 2-0 and 2-1, so both rows build new inputs from the shifted lines. With the index
    // alone, the row at 0 would go on showing the removed line's text.
    const std::string prefix = std::to_string(axis.id()) + "-reference-" + std::to_string(count) +
                               "-" + std::to_string(index);
    const SharedRowStates states = window.element_state<SharedRowStates>(
        kui::ElementId(kui::SharedString(prefix)),
        [&] { return make_row_states(axis, index, display_unit, value_decimals, window, app); });
    *states->display_unit = display_unit;
    // Validity is judged on the text in the inputs, not on the stored line, because refused text
    // is never stored and the stored line would still look valid.
    const bool value_valid = parse_reference_value(states->value.read(app).text()).has_value();
    const bool label_valid = is_valid_reference_label(states->label.read(app).text());

    auto value_box = kui::div();
    value_box.w(kui::rems(8.5714F))
        .flex_none()
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(0.25F));
    value_box.child(kui::div()
                        .flex_1()
                        .min_w(kui::px(0))
                        .child(marked(kit::Input(states->value).render(window, app), value_valid)));
    // The suffix is optional, so the box may hold the input alone.
    if (auto suffix = unit_suffix(unit_label(display_unit)))
        value_box.child(std::move(*suffix));

    auto row = kui::div();
    row.flex().flex_row().items_center().w_full().gap(kui::rems(0.5714F));
    row.child(std::move(value_box));
    row.child(kui::div()
                  .flex_1()
                  .min_w(kui::px(0))
                  .child(marked(kit::Input(states->label).render(window, app), label_valid)));
    row.child(line_color_picker(axis, index, prefix, window, app));
    // The button id extends the row's prefix, which keeps it distinct between rows and between
    // axes.
    row.child(kit::Button(kui::ElementId(kui::SharedString(prefix + "-remove")))
                  .icon(kui::SharedString(trash_icon))
                  .tooltip("Remove line")
                  .on_click([weak = axis.downgrade(), index, removed](const kui::ClickEvent&,
                                                                      kui::Window&, kui::App& a) {
                      // The index is the one from this render. If the list has since become too
                      // short for it, the axis refuses and edit_axis drops the error.
                      edit_axis(weak, a, [&](TelemetryPlotAxis& held) {
                          return held.remove_reference_line(index);
                      });
                      // Called after the removal attempt, so the callback sees the resulting list.
                      // It runs even if the axis refused or is gone, and an empty callback is
                      // skipped.
                      if (removed)
                          removed(a);
                  })
                  .render(window, app));
    return row;
}

}  // namespace

kui::AnyElement render_add_line_button(const kui::Entity<TelemetryPlotAxis>& axis,
                                       std::optional<telemetry::ConcreteUnit> display_unit,
                                       kui::Window& window, kui::App& app) {
    // Counted at each render, so the button becomes usable again once a line is removed and the
    // axis is redrawn.
    const std::size_t count = axis.read(app).settings().reference_lines.size();
    return kui::into_any(kit::Button("add-reference-line", axis)
                             .icon(kit::IconName::path(kit::IconName::figma_plus))
                             .label("Add line")
                             .disabled(count >= most_reference_lines)
                             .on_click([weak = axis.downgrade(), display_unit](
                                           const kui::ClickEvent&, kui::Window&, kui::App& a) {
                                 edit_axis(weak, a, [&](TelemetryPlotAxis& held) {
                                     // A new line starts at 0 in the unit shown when the button
                                     // was rendered. The axis returns the new line's index, but
                                     // edit_axis expects no value, so only success or the error is
                                     // passed on.
                                     auto added = held.add_reference_line(0.0, display_unit);
                                     return added ? std::expected<void, ApplicationError>{}
                                                  : std::unexpected(added.error());
                                 });
                             })
                             .render(window, app));
}

kui::Div render_reference_line_list(const kui::Entity<TelemetryPlotAxis>& axis,
                                    std::optional<telemetry::ConcreteUnit> display_unit,
                                    int value_decimals, kui::Window& window, kui::App& app,
                                    ReferenceLineRemoved removed) {
    // One count serves the whole list: it bounds the loop and is part of every row's key, so all
    // rows change keys together when a line is added or removed.
    const std::size_t count = axis.read(app).settings().reference_lines.size();
    auto list = kui::div();
    list.flex().flex_col().w_full().gap(kui::rems(reference_line_gap_px / 14));
    for (std::size_t index = 0; index < count; ++index)
        list.child(
            line_row(axis, index, count, display_unit, value_decimals, removed, window, app));
    return list;
}

}  // namespace kelvanor::desk::axis
