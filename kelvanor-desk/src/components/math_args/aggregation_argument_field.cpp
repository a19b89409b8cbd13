/*
 * Draws the form field for one channel argument of an aggregation: the label and a channel select
 * in one row, and status lines below. An empty field value means the argument is automatic; the
 * select then shows the channel that the availability answers point to. Choosing a channel and
 * resetting both go through the owner's change handler, the reset with an empty value. Nothing
 * here stores the choice, so the owner has to pass the new value in with a later frame.
 */
#include "kelvanor-desk/components/math_args/aggregation_argument_field.hpp"

#include "kelvanor-desk/components/math_args/argument_availability.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "telemetry-lib/scripting/aggregation/lap_channel_inputs.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
namespace kit = orsolt::ui;

constexpr float status_text_px = 11;
constexpr float control_column_px = 280;
constexpr float control_column_min_px = 120;
constexpr float control_column_max_share = 0.72F;

kui::Div status_line(const std::string& id, std::string text, const char* color) {
    auto line = kui::div();
    line.id(kui::ElementId(kui::SharedString(id)))
        .text_size(kui::px(status_text_px))
        .text_color(orsolt::ui::design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return line;
}

// Under an automatic argument, what it takes: its default, nothing when it may stay empty, else
// the owner's request for a channel. Under a chosen one, that the person chose it and the way
// back to the automatic choice.
kui::AnyElement channel_status(const AggregationArgumentField& field) {
    // Read without a check, so the field's input must be one that declares a channel; the select's
    // unit kind relies on the same.
    const ts::ChannelInputDecl& declared = *field.input.channel();
    // The order of the cases matters: a chosen value hides all the others, and a default is named
    // even when the argument is also optional. The owner's hint is reached only with no value, no
    // default and no permission to stay empty.
    if (field.value) {
        auto reset = kit::Button(field.id + "-automatic")
                         .label("Reset to automatic")
                         .variant({orsolt::ui::design::ButtonKind::secondary, {}})
                         .on_click([on_change = field.on_change](const kui::ClickEvent&,
                                                                 kui::Window&, kui::App& a) {
                             // The empty value is what makes the argument automatic again.
                             on_change(std::nullopt, a);
                         });
        auto row = kui::div();
        row.flex().flex_row().items_center().justify_between().w_full();
        row.child(status_line(field.id + "-overridden", "Overridden", "support"))
            .child(kui::into_any(std::move(reset)));
        return kui::into_any(std::move(row));
    }
    if (declared.default_channel)
        return kui::into_any(status_line(
            field.id + "-automatic-text",
            "Automatic: " + ts::channel_default_text(*declared.default_channel), "support"));
    if (declared.optional)
        return kui::into_any(
            status_line(field.id + "-optional", "Optional, nil when unavailable", "support"));
    if (field.required_text)
        return kui::into_any(status_line(field.id + "-hint", *field.required_text, "warning"));
    // With nothing to tell, an empty element is returned, so the caller can add the status without
    // a special case.
    return kui::into_any(kui::div());
}

// The column that holds the select, and under it the status lines: 280 px wide on the right of
// the row, at most 72 % of it and never narrower than 120 px.
kui::Div control_column() {
    // In a row of 300 px the share caps the column at 216 px. In one of 150 px the cap would be
    // 108 px, and the minimum of 120 px wins.
    auto column = kui::div();
    column.flex()
        .flex_col()
        .gap(kui::px(2))
        .w(kui::px(control_column_px))
        .min_w(kui::px(control_column_min_px))
        .max_w(kui::relative(control_column_max_share))
        .flex_shrink();
    return column;
}

}  // namespace

kui::AnyElement render_aggregation_argument_fields(const AggregationArgumentField& field,
                                                   kui::Window& window, kui::App& app) {
    const auto answers = argument_availability(field.id, field.input, field.value, window, app);
    // A local copy for display only: filling in the automatic channel leaves the field's value
    // empty, so the status below still describes the argument as automatic. Without answers the
    // select gets no value, just its placeholder text.
    std::optional<ts::Channel> shown = field.value;
    if (!shown && answers)
        shown = automatic_value(*answers);
    auto label = kui::div();
    label.flex_1().child(
        render_argument_label(field.id + "-help", field.label, field.input.description, "support"));
    auto select = control_column();
    select.child(ChannelChoiceSelect{
        .value = std::move(shown),
        .id = kui::ElementId(kui::SharedString(field.id)),
        .placeholder = kui::SharedString(field.empty_text),
        .on_change = field.on_change,
        .unit_kind = field.input.channel()->canonical_unit,
        .argument_choices = true,
    }
                     .render(window, app));
    auto choice = kui::div();
    choice.flex().flex_row().items_center().gap(kui::px(12)).w_full();
    choice.child(std::move(label)).child(std::move(select));

    // Uses the same column as the select and is pushed to the right edge, so the status lines up
    // beneath it.
    auto status = control_column();
    status.child(channel_status(field));
    // Added whether the channel was chosen or automatic, but only when there are answers and they
    // yield a line.
    if (answers)
        if (auto line = unavailable_sources_line(field.id, *answers))
            status.child(std::move(*line));
    auto under = kui::div();
    under.flex().flex_row().justify_end().w_full().child(std::move(status));

    auto column = kui::div();
    column.flex().flex_col().gap(kui::px(2)).w_full();
    column.child(std::move(choice)).child(std::move(under));
    return kui::into_any(std::move(column));
}

}  // namespace kelvanor::desk
