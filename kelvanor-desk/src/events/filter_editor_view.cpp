// How the filter editor and its rules are drawn each frame, and what their controls do. The
// editor's drawing also keeps its type choices current: it follows the page's sources, starts a
// gathering of their types when they changed, and hands new types to one rule per frame.

#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/components/settings_form/setting_rows.hpp"
#include "kelvanor-desk/events/event_type_combobox.hpp"
#include "kelvanor-desk/events/filter_editor.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
using settings_form::design_px;

// The Unit and Message rows are the settings forms' labelled rows: the label on the left, the
// input in a box of 280 on the right that gives way down to 120 and never takes more than 72 %
// of the row, so the label keeps its room.
constexpr float text_gap_px = 12;
constexpr float text_box_px = 280;
constexpr float text_box_min_px = 120;
// On a row of 300 design pixels the share allows 216, so this cap decides the width and not the
// 280; from a row of about 389 the full 280 fits under it.
constexpr float text_box_max_share = 0.72F;

// Draws the switch and input of one bound. The switch keeps no state of its own here: it shows the
// flag the caller took from the rule, and a click goes through set_bound, so the next drawing
// shows whatever the rule then holds.
kui::AnyElement bound_row(const char* label, const char* switch_id, FilterBound bound, bool enabled,
                          const kui::Entity<kit::InputState>& input,
                          const kui::WeakEntity<FilterRule>& rule, kui::Window& window,
                          kui::App& app) {
    // Each rule draws its switches under the same names, so the rule's entity id is part of the
    // element id; without it the "Min" switches of two rules would share one identity.
    auto toggle = kit::Switch(kui::ElementId(kui::SharedString(switch_id), rule.id()))
                      .checked(enabled)
                      .on_click([rule, bound](bool on, kui::Window&, kui::App& a) {
                          (void)a.update(rule, [&](FilterRule& held, kui::Context<FilterRule>& cx) {
                              held.set_bound(bound, on, cx);
                          });
                      })
                      .render(window, app);
    return kui::into_any(settings_form::setting_row(label, kui::into_any(std::move(toggle)), input,
                                                    !enabled, window, app));
}

kui::AnyElement text_row(const char* label, const kui::Entity<kit::InputState>& input,
                         kui::Window& window, kui::App& app) {
    auto name = kui::div();
    name.flex_none()
        .whitespace_nowrap()
        .text_color(design::design_color("support"))
        .child(kui::text(kui::SharedString(label)));
    auto box = kui::div();
    box.flex()
        .flex_col()
        .w(design_px(text_box_px))
        .min_w(design_px(text_box_min_px))
        .max_w(kui::relative(text_box_max_share))
        .flex_shrink(1)
        .child(kit::Input(input).render(window, app));
    auto row = kui::div();
    row.flex()
        .flex_row()
        .w_full()
        .items_center()
        .justify_between()
        .gap(design_px(text_gap_px))
        .child(std::move(name))
        .child(std::move(box));
    return kui::into_any(std::move(row));
}

// Puts the type choice and the remove button side by side. A rule without a type box still gets
// the empty growing box, which keeps the button at the right edge.
kui::AnyElement rule_header(const FilterRule& rule, const kui::WeakEntity<FilterRule>& weak,
                            kui::Window& window, kui::App& app) {
    auto box = kui::div();
    // The zero minimum lets this box become narrower than its content, so a long type name gives
    // way instead of pushing the remove button out of the row.
    box.flex_grow().flex_shrink(1.0F).min_w(kui::px(0));
    if (rule.type_box)
        box.child(event_type_combobox(*rule.type_box).render(window, app));
    auto remove = kit::Button(kui::ElementId(kui::SharedString("remove-filter"), weak.id()))
                      .icon("icons/figma-trash.svg")
                      .tooltip("Remove filter")
                      .on_click([weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                          (void)a.update(weak, [](FilterRule&, kui::Context<FilterRule>& cx) {
                              // Nothing is taken out of a list here: the rule only emits the
                              // event, and the removal is left to whoever subscribes to it. The
                              // weak handle makes a click that arrives after the rule has gone do
                              // nothing.
                              cx.emit(FilterRuleRemoved{});
                          });
                      })
                      .render(window, app);
    auto header = kui::div();
    header.flex()
        .flex_row()
        .w_full()
        .items_center()
        .p(design_px(8))
        .gap(design_px(8))
        .bg(design::design_color("panel"))
        .child(std::move(box))
        .child(std::move(remove));
    return kui::into_any(std::move(header));
}

}  // namespace

// Builds the rows from the inputs the rule has at the moment, so a missing input means no row.
// Having an input and having a bound are separate: with a minimum input but no min_value, the
// "Min" row is drawn with its switch off.
kui::AnyElement FilterRule::render(kui::Window& window, kui::Context<FilterRule>& cx) {
    kui::App& app = cx.app();
    // The click handlers get this weak handle, so elements left over from a drawing don't keep a
    // removed rule alive.
    const kui::WeakEntity<FilterRule> weak = cx.weak_entity();
    auto column = kui::div();
    column.flex().flex_col().w_full().py(design_px(16)).gap(design_px(8));
    column.child(rule_header(*this, weak, window, app));
    if (minimum)
        column.child(bound_row("Min", "event-min-enabled", FilterBound::minimum,
                               rule.min_value.has_value(), *minimum, weak, window, app));
    if (maximum)
        column.child(bound_row("Max", "event-max-enabled", FilterBound::maximum,
                               rule.max_value.has_value(), *maximum, weak, window, app));
    if (unit)
        column.child(text_row("Unit", *unit, window, app));
    if (message)
        column.child(text_row("Message", *message, window, app));
    return kui::into_any(std::move(column));
}

// Brings the type choices up to date before it lays anything out, so drawing has side effects: it
// can start a gathering, change one rule and ask for another frame.
kui::AnyElement FilterEditor::render(kui::Window& window, kui::Context<FilterEditor>& cx) {
    kui::App& app = cx.app();
    // Has to come before the generation check, so that a change of sources noticed in this drawing
    // can start its gathering in the same one.
    follow_sources(app);
    // One gathering runs at a time. If the generation moves on meanwhile, a drawing after
    // refreshing is cleared finds the two numbers still different and starts the next.
    if (!refreshing && generation != applied_generation)
        start_type_refresh(cx);
    // next_type_update is the index of the next rule to receive the types; at or past the end
    // there is nothing to hand out. With three rules and an index of 0, three drawings serve rules
    // 0, 1 and 2, and the first two ask for a further frame.
    if (next_type_update < rules.size()) {
        (void)app.update(rules[next_type_update],
                         [&](FilterRule& rule, kui::Context<FilterRule>& rcx) {
                             rule.install_types(available, window, rcx);
                         });
        next_type_update += 1;
        // Without this request the remaining rules would keep their old choices until something
        // else caused a drawing.
        if (next_type_update < rules.size())
            window.request_animation_frame();
    }

    auto column = kui::div();
    column.flex().flex_col().w_full().gap(design_px(12));
    for (const auto& rule : rules)
        column.child(rule);
    kui::Div summary = design::apply_type_spec(kui::div(), design::TypeRole::T2);
    summary.text_color(design::design_color("support"))
        .child(kui::text(
            kui::SharedString(rules.empty() ? no_filter_text : alternative_filters_text)));
    auto add =
        kit::Button("add-event-filter")
            .icon(IconName::path(IconName::figma_plus))
            .label("Add filter")
            .on_click([weak = cx.weak_entity()](const kui::ClickEvent&, kui::Window& w,
                                                kui::App& a) {
                (void)a.update(weak, [&](FilterEditor& editor, kui::Context<FilterEditor>& ecx) {
                    editor.add_empty_rule(w, ecx);
                });
            })
            .render(window, app);
    auto footer = kui::div();
    footer.flex()
        .flex_row()
        .w_full()
        .items_center()
        .justify_between()
        .gap(design_px(12))
        .child(std::move(summary))
        .child(std::move(add));
    column.child(std::move(footer));
    return kui::into_any(std::move(column));
}

}  // namespace kelvanor::desk
