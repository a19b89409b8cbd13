// The editor's sector list: per row its number, its name, how far its start lies before the next
// braking or lift point, a "Set position" popover with the row's position form and a "Remove
// sector" button (disabled on the start/finish line).

#include "kelvanor-desk/track_editor/sector_list_view.hpp"

#include "kelvanor-desk/components/measure_text_width.hpp"
#include "kelvanor-desk/track_editor/sector_row_state.hpp"
#include "kelvanor-desk/track_editor/sector_rows.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/popover/popover.hpp"

#include "ui-framework/into_element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace kelvanor::desk {

namespace design = orsolt::ui::design;
namespace kit = orsolt::ui;

namespace {

using Weak = kui::WeakEntity<TrackEditor>;

float px_of(float value, const kui::Window& window) {
    return value / 14.0F * window.rem_size();
}

template <class F>
void edit(const Weak& weak, kui::App& app, F&& change) {
    (void)app.update(weak, [&](TrackEditor& editor, kui::Context<TrackEditor>& cx) {
        if (change(editor))
            cx.notify();
    });
}

// The row's lap distance from the start/finish line and its coordinates, each beside its label;
// a label turns to the danger colour while its value is refused.
kui::Div position_form(const SectorPositionInputs& inputs, kui::Window& window, kui::App& app) {
    auto form = kui::div();
    // Enter in the position's fields stays with them: it does not save the track.
    form.on_action<kit::input::Enter>([](const kit::input::Enter&, kui::Window&, kui::App&) {});
    form.flex().flex_col().w(kui::px(px_of(236.0F, window))).gap(kui::px(px_of(8.0F, window)));
    struct Field {
        PositionInput which;
        const char* label;
    };
    for (const Field field : {Field{PositionInput::lap_distance, "Lap distance (m)"},
                              Field{PositionInput::latitude, "Latitude"},
                              Field{PositionInput::longitude, "Longitude"}}) {
        auto row = kui::div();
        row.flex().flex_row().items_center().gap(kui::px(px_of(8.0F, window)));
        row.child(kui::div()
                      .flex_none()
                      .w(kui::px(px_of(104.0F, window)))
                      .text_color(design::design_color(inputs.is_invalid(field.which) ? "danger"
                                                                                      : "support"))
                      .child(kui::text(field.label)));
        row.child(kui::div()
                      .flex_1()
                      .min_w(kui::px(0))
                      .flex()
                      .flex_col()
                      .child(kit::Input(inputs.input(field.which))
                                 .style(design::apply_type_spec(kui::StyleRefinement{},
                                                                design::TypeRole::Number))
                                 .min_w(kui::px(0))
                                 .render(window, app)));
        form.child(std::move(row));
    }
    return form;
}

// The position form inside a sector's popover: drawn again whenever the editor changes, so a
// refused value turns its label red at once.
struct SectorPositionForm {
    Weak editor;
    kui::Subscription watching;

    kui::AnyElement render(kui::Window& window, kui::Context<SectorPositionForm>& cx) {
        const auto strong = editor.upgrade();
        if (!strong || !cx.app().read(*strong).position_inputs())
            return kui::into_any(kui::div());
        return kui::into_any(
            position_form(*cx.app().read(*strong).position_inputs(), window, cx.app()));
    }
};

// The row's "set-position" button and the popover it opens with the sector's position form. The
// popover is open while the editor positions this sector, so opening it from elsewhere shows it
// too; a press outside it or Escape closes it.
kui::AnyElement position_popover(const TrackEditor& editor, const Weak& weak, std::size_t row,
                                 kui::Window& window, kui::App& app) {
    const auto identity = editor.sectors()[row].name_input.id();
    const bool positioning = editor.position_row() == row;
    std::optional<kui::FocusHandle> focus;
    if (const auto& inputs = editor.position_inputs())
        focus = app.read(inputs->input(row == 0 ? PositionInput::latitude
                                                : PositionInput::lap_distance))
                    .focus_handle;
    return kit::Popover(kui::SharedString(fmt::format("sector-position-{}", identity)))
        .open(positioning)
        .trigger(kit::Button(kui::SharedString("set-position"))
                     .icon(kui::SharedString("icons/figma-spot.svg"))
                     .tooltip("Set position")
                     .accessible_label("Set position"))
        .content([weak, focus](kui::Window&, kui::App& a) {
            auto form = a.new_entity<SectorPositionForm>([&](kui::Context<SectorPositionForm>& cx) {
                SectorPositionForm made{.editor = weak, .watching = {}};
                if (const auto strong = weak.upgrade())
                    made.watching = cx.observe(
                        *strong, [](SectorPositionForm&, const kui::Entity<TrackEditor>&,
                                    kui::Context<SectorPositionForm>& c) { c.notify(); });
                return made;
            });
            return kit::PopoverContent{kui::to_any_view(form), focus};
        })
        .on_open_change([weak, row, identity](bool open, kui::Window& w, kui::App& a) {
            const auto strong = weak.upgrade();
            if (!strong)
                return;
            const auto& inputs = a.read(*strong).position_inputs();
            if (open)
                TrackEditor::open_position_form(*strong, row, w, a);
            else if (inputs && inputs->target == identity)
                TrackEditor::close_position_form(*strong, a);
        })
        .render(window, app);
}

std::string badge_text(std::size_t row) {
    return fmt::format("S{}", row + 1);
}

float measure_text_width(std::string_view text, const kui::Window& window, kui::App& app) {
    return std::ceil(desk::measure_text_width(text, design::TypeRole::T1, window, app));
}

// A row's number or hint: one line of muted text at least as wide as its column; a row without
// a hint keeps the empty column.
kui::Div row_text_cell(const std::string& text, float column_width) {
    auto cell = design::apply_type_spec(kui::div(), design::TypeRole::T1);
    cell.flex_none()
        .min_w(kui::px(column_width))
        .whitespace_nowrap()
        .text_color(design::design_color("muted"));
    if (!text.empty())
        cell.child(kui::text(kui::SharedString(text)));
    return cell;
}

}  // namespace

kui::Div render_sector_rows(const TrackEditor& editor, std::optional<std::size_t> focused,
                            const kui::WeakEntity<TrackEditor>& weak, kui::Window& window,
                            kui::App& app) {
    auto list = kui::div();
    list.w_full().flex().flex_col().gap(kui::px(px_of(6.0F, window)));
    SectorPositionContext context{.outline_distances_m = editor.outline().cumulative_distances,
                                  .cue_points = editor.markers(),
                                  .closed = editor.outline().closed,
                                  .lap_length_m = editor.outline().lap_length,
                                  .distance_unit = sector_distance_unit(app)};
    // The number and the hint are columns as wide as their widest text in the list, so that every
    // row's name field starts and ends where the others do, whatever its number or distance.
    std::vector<std::string> hints;
    float badge_width = 0.0F;
    float hint_width = 0.0F;
    for (std::size_t row = 0; row < editor.sectors().size(); ++row) {
        hints.push_back(
            describe_sector_position(context, editor.sectors()[row].start_sample).value_or(""));
        badge_width = std::max(badge_width, measure_text_width(badge_text(row), window, app));
        hint_width = std::max(hint_width, measure_text_width(hints.back(), window, app));
    }
    for (std::size_t row = 0; row < editor.sectors().size(); ++row) {
        const auto& entry = editor.sectors()[row];
        const bool highlighted = row == focused || row == editor.dragged_row();
        const auto identity = entry.name_input.id();
        // The row and its position control are named by the sector, not by its place, so what
        // they keep from frame to frame stays with the sector when an earlier one is removed.
        auto line = kui::div().id(kui::ElementId(kui::SharedString("sector-row"), identity));
        // The row spans the panel, so the name takes what the other parts leave.
        line.w_full().flex().flex_row().items_center().gap(kui::px(px_of(6.0F, window)));
        if (highlighted)
            line.bg(design::design_color("selected"));
        line.on_hover([weak, identity](bool hovered, kui::Window&, kui::App& a) {
            edit(weak, a, [&](TrackEditor& e) { return e.hover_row(identity, hovered); });
        });
        line.child(row_text_cell(badge_text(row), badge_width));
        // The name takes what the badge, the hint and the buttons leave; the hint keeps one line
        // of its own width, so neither is ever drawn over the other.
        line.child(kui::div()
                       .flex_1()
                       .min_w(kui::px(0))
                       .flex()
                       .flex_col()  // the field stretches across the cell
                       .child(kit::Input(entry.name_input).min_w(kui::px(0)).render(window, app)));
        line.child(row_text_cell(hints[row], hint_width));
        line.child(position_popover(editor, weak, row, window, app));
        auto remove = kit::Button(kui::ElementId(kui::SharedString("delete"), row))
                          .icon(kui::SharedString("icons/figma-trash.svg"));
        if (sector_row_deletable(row)) {
            line.child(
                std::move(remove)
                    .tooltip("Remove sector")
                    .accessible_label("Remove sector")
                    .on_click([weak, row](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                        edit(weak, a, [&](TrackEditor& e) {
                            if (row == 0 || row >= e.sectors().size())
                                return false;
                            e.remove_sector(row);
                            return true;
                        });
                    })
                    .render(window, app));
        } else {
            // The start/finish line cannot be removed: its button is shown disabled.
            line.child(std::move(remove)
                           .tooltip("Remove sector")
                           .accessible_label("Remove sector")
                           .disabled(true)
                           .render(window, app));
        }
        list.child(std::move(line));
    }
    return list;
}

}  // namespace kelvanor::desk
