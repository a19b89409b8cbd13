#include "kelvanor-desk/axis/axis_settings_section.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/axis/axis_field_text.hpp"
#include "kelvanor-desk/axis/axis_settings_fields.hpp"
#include "kelvanor-desk/axis/reference_line_rows.hpp"
#include "kelvanor-desk/axis/unit_suffix.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/settings/axis_grid_step.hpp"
#include "orsolt-ui/checkbox/checkbox.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk::axis {
namespace {

namespace kit = orsolt::ui;
using AxisEntity = kui::Entity<TelemetryPlotAxis>;
using application::records::plot::ShowAxisGrid;

constexpr const char* no_grid_text = "Don't show";
constexpr float reference_lines_inset_x_px = 16;
constexpr float reference_lines_inset_y_px = 8;
constexpr int plot_line_value_decimals = 6;
constexpr int widget_line_value_decimals = 3;
// A widget's "Reference lines" header: its title and "Add line" this far apart.
constexpr float reference_lines_header_gap_px = 16;
// As far apart as the plot settings' other sections.
constexpr float plot_sections_gap_px = 24;

enum class TextField { name, min, max, step };

// The name of one of the axis's controls: the panel's when it names them, else `fallback` with
// the axis entity's id.
std::string control_name(const AxisRowChoice& rows, const char* field, const char* fallback,
                         const AxisEntity& axis) {
    if (!rows.ids)
        return std::string(fallback) + "-" + std::to_string(axis.id());
    const AxisControlIds& ids = *rows.ids;
    return fmt::format("{}-{}-{}-{}-{}", ids.prefix, field, ids.panel, ids.generation,
                       ids.axis_index);
}

kui::ElementId control_id(const AxisRowChoice& rows, const char* field, const char* fallback,
                          const AxisEntity& axis) {
    return kui::ElementId(kui::SharedString(control_name(rows, field, fallback, axis)));
}

// The text fields of one axis, made with the axis's values when the section first draws it.
struct AxisFieldStates {
    kui::Entity<kit::InputState> name;
    kui::Entity<kit::InputState> min;
    kui::Entity<kit::InputState> max;
    kui::Entity<kit::InputState> step;
    // The axis the texts edit: a panel may rebuild the axis under the same identity, and the
    // texts as typed (a limit not yet a number among them) stay with it.
    std::shared_ptr<kui::WeakEntity<TelemetryPlotAxis>> target;
    std::vector<kui::Subscription> edits;
};
using SharedFieldStates = std::shared_ptr<AxisFieldStates>;

// Applies `change` to the axis's settings; a refusal keeps the axis as it was.
void apply_change(const kui::WeakEntity<TelemetryPlotAxis>& axis, kui::App& app,
                  const std::function<std::optional<AxisSettings>(AxisSettings)>& change) {
    (void)app.update(axis, [&](TelemetryPlotAxis& held, kui::Context<TelemetryPlotAxis>& cx) {
        // Text that reads as no value changes nothing; a refused apply is dropped, and the axis
        // is told of it all the same.
        std::optional<AxisSettings> changed = change(held.settings());
        if (!changed)
            return;
        (void)held.apply_settings(*changed, true);
        cx.notify();
    });
}

void apply_text(TextField field, const std::string& text,
                const kui::WeakEntity<TelemetryPlotAxis>& axis, kui::App& app) {
    apply_change(axis, app, [&](AxisSettings settings) -> std::optional<AxisSettings> {
        switch (field) {
            case TextField::name:
                settings.name = text;  // as typed; the axis refuses what it cannot show
                return settings;
            case TextField::min:
                return with_limit_text(std::move(settings), text, true);
            case TextField::max:
                return with_limit_text(std::move(settings), text, false);
            case TextField::step: {
                auto step = parse_grid_step(text);
                if (!step)
                    return std::nullopt;
                settings.step = *step;
                return settings;
            }
        }
        return std::nullopt;
    });
}

kui::Entity<kit::InputState> text_state(std::string text, bool automatic_placeholder,
                                        kui::Window& window, kui::App& app) {
    return app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        auto state = kit::InputState::make(window, cx).default_value(std::move(text));
        return automatic_placeholder ? std::move(state).placeholder("Auto") : std::move(state);
    });
}

// A plot's grid step starts in the same six-decimal form as its limits; the widgets' editors
// start with the shortest text that reads back as the same step.
SharedFieldStates make_field_states(const AxisEntity& axis, AxisEditorHost host,
                                    kui::Window& window, kui::App& app) {
    const AxisSettings now = axis.read(app).settings();
    std::string step =
        host == AxisEditorHost::plot ? axis_field_text(now.step) : axis_step_text(now.step);
    auto states = std::make_shared<AxisFieldStates>(AxisFieldStates{
        .name = text_state(now.name, false, window, app),
        .min = text_state(axis_limit_text(now.min, now.min_auto), true, window, app),
        .max = text_state(axis_limit_text(now.max, now.max_auto), true, window, app),
        .step = text_state(std::move(step), true, window, app),
        .target = std::make_shared<kui::WeakEntity<TelemetryPlotAxis>>(axis.downgrade()),
        .edits = {},
    });
    const auto watch = [&](const kui::Entity<kit::InputState>& input, TextField field) {
        states->edits.push_back(app.subscribe<kit::InputEvent>(
            input, [target = states->target, field](const kui::Entity<kit::InputState>& from,
                                                    const kit::InputEvent& event, kui::App& a) {
                if (event.kind == kit::InputEvent::Kind::change)
                    apply_text(field, from.read(a).text(), *target, a);
            }));
    };
    watch(states->name, TextField::name);
    watch(states->min, TextField::min);
    watch(states->max, TextField::max);
    watch(states->step, TextField::step);
    return states;
}

// Turning the scale logarithmic may repair the limits: a plot shows the manual ones as repaired.
void toggle_logarithmic(const kui::WeakEntity<TelemetryPlotAxis>& axis,
                        const SharedFieldStates& states, AxisEditorHost host, kui::Window& window,
                        kui::App& app) {
    apply_change(axis, app, [](AxisSettings settings) {
        return std::optional(with_logarithmic_toggled(std::move(settings)));
    });
    const auto held = axis.upgrade();
    if (!held || host != AxisEditorHost::plot)
        return;
    const AxisSettings now = held->read(app).settings();
    if (!now.logarithmic)
        return;
    const auto rewrite = [&](const kui::Entity<kit::InputState>& input, double value) {
        app.update(input, [&](kit::InputState& state, kui::Context<kit::InputState>& cx) {
            state.set_value(axis_limit_text(value, false), window, cx);
        });
    };
    if (!now.min_auto)
        rewrite(states->min, now.min);
    if (!now.max_auto)
        rewrite(states->max, now.max);
}

// The palette position is the colour index itself; an index past the palette from a saved file
// outlines no swatch and stays until the user picks one.
kui::AnyElement color_control(const AxisEntity& axis, const AxisSettings& now, std::string id,
                              kui::Window& window, kui::App& app) {
    auto choose = [weak = axis.downgrade()](std::size_t position, kui::Window&, kui::App& a) {
        apply_change(weak, a, [&](AxisSettings settings) {
            settings.color_index = position;
            return std::optional(std::move(settings));
        });
    };
    return color_picker_field(
        axis_color_choices(static_cast<std::size_t>(now.color_index), std::move(choose)),
        std::move(id), true, window, app);
}

kui::SharedString grid_text(std::optional<ShowAxisGrid> grid) {
    if (!grid)
        return kui::SharedString("");
    return kui::SharedString(std::string(select_title(*grid)));
}

kui::AnyElement grid_control(const AxisEntity& axis, const AxisSettings& now, kui::ElementId id,
                             kui::Window& window, kui::App& app) {
    const auto set_grid = [weak = axis.downgrade()](std::optional<ShowAxisGrid> grid, kui::App& a) {
        apply_change(weak, a, [&](AxisSettings settings) {
            settings.show_grid = grid;
            return std::optional(std::move(settings));
        });
    };
    const std::vector<ShowAxisGrid> modes = {ShowAxisGrid::ShowZeroline, ShowAxisGrid::ShowGrid};
    auto choose = [set_grid, modes](kui::SharedString text, kui::App& a) {
        for (ShowAxisGrid mode : modes)
            if (select_title(mode) == text.view())
                set_grid(mode, a);
    };
    // Clearing the select is how the axis goes back to no grid.
    auto clear = [set_grid](kui::App& a) { set_grid(std::nullopt, a); };
    return ChoiceField{
        .choices = select_titles(modes),
        .id = std::move(id),
        .value = grid_text(now.show_grid),
        .on_change = std::move(choose),
        .placeholder = kui::SharedString(no_grid_text),
        .on_clear = std::move(clear),
    }
        .render(window, app);
}

// An on-off row: a switch in a plot's or a scatter's settings, a check box in a stint's.
kui::AnyElement toggle_control(kui::ElementId id, bool on, AxisEditorHost host,
                               kit::ToggleClick click, kui::Window& window, kui::App& app) {
    if (host == AxisEditorHost::stint)
        return kui::into_any(kit::Checkbox(std::move(id))
                                 .checked(on)
                                 .on_click(std::move(click))
                                 .render(window, app));
    return kui::into_any(
        kit::Switch(std::move(id)).checked(on).on_click(std::move(click)).render(window, app));
}

kui::AnyElement grid_values_control(const AxisEntity& axis, const AxisSettings& now,
                                    kui::ElementId id, AxisEditorHost host, kui::Window& window,
                                    kui::App& app) {
    return toggle_control(
        std::move(id), now.axis_values, host,
        [weak = axis.downgrade()](bool, kui::Window&, kui::App& a) {
            apply_change(weak, a, [](AxisSettings settings) {
                settings.axis_values = !settings.axis_values;
                return std::optional(std::move(settings));
            });
        },
        window, app);
}

// A value field shows the axis's unit, when it has one, inside the end of its input. Text that
// does not read is drawn in the danger colour, except in a stint's settings, whose inputs all
// take the danger border instead.
kui::AnyElement text_control(const kui::Entity<kit::InputState>& state, bool valid,
                             AxisEditorHost host, kui::Window& window, kui::App& app,
                             const std::optional<kui::SharedString>& unit = std::nullopt) {
    auto input = kit::Input(state).suffix(unit_suffix_builder(unit)).render(window, app);
    input.w_full();
    if (!valid && host == AxisEditorHost::stint)
        input.border_color(kit::design::design_color("danger"));
    else if (!valid)
        input.text_color(kit::design::design_color("danger"));
    return kui::into_any(std::move(input));
}

// A plot's lines are a section of their own under "Axis", with "Add line" in its title row and
// the lines' rows in a card inset as the field rows are.
kui::AnyElement with_plot_reference_lines(settings_form::Section section, const AxisEntity& axis,
                                          std::optional<telemetry::ConcreteUnit> unit,
                                          kui::Window& window, kui::App& app) {
    settings_form::Section lines(kui::SharedString("Reference lines"));
    std::move(lines).header_action(render_add_line_button(axis, unit, window, app));
    if (!axis.read(app).settings().reference_lines.empty()) {
        auto rows = render_reference_line_list(axis, unit, plot_line_value_decimals, window, app);
        rows.text_color(kit::design::design_color("foreground"))
            .py(settings_form::design_px(reference_lines_inset_y_px))
            .px(settings_form::design_px(reference_lines_inset_x_px));
        std::move(lines).row(kui::into_any(std::move(rows)));
    }
    auto both = kui::div();
    both.flex()
        .flex_col()
        .w_full()
        .gap(settings_form::design_px(plot_sections_gap_px))
        .child(std::move(section).render())
        .child(std::move(lines).render());
    return kui::into_any(std::move(both));
}

// A widget's lines are an entry of the form: a labelled one holding only "Add line" while there
// are none, else a full-width header line of the title and the button over the rows.
settings_form::Section with_widget_reference_lines(settings_form::Section section,
                                                   const AxisEntity& axis,
                                                   std::optional<telemetry::ConcreteUnit> unit,
                                                   ReferenceLineRemoved removed,
                                                   kui::Window& window, kui::App& app) {
    auto add = render_add_line_button(axis, unit, window, app);
    if (axis.read(app).settings().reference_lines.empty())
        return std::move(section).field("Reference lines",
                                        settings_form::control_slot(std::move(add)));
    auto header = kui::div();
    header.flex()
        .flex_row()
        .items_center()
        .w_full()
        .gap(settings_form::design_px(reference_lines_header_gap_px))
        .child(kui::text(kui::SharedString("Reference lines")))
        .child(std::move(add));
    auto entry = kui::div();
    entry.flex()
        .flex_col()
        .w_full()
        .gap(settings_form::design_px(reference_line_gap_px))
        .text_color(kit::design::design_color("foreground"))
        .py(settings_form::design_px(reference_lines_inset_y_px))
        .px(settings_form::design_px(reference_lines_inset_x_px))
        .child(std::move(header))
        .child(render_reference_line_list(axis, unit, widget_line_value_decimals, window, app,
                                          std::move(removed)));
    return std::move(section).row(kui::into_any(std::move(entry)));
}

// Where the text fields keep their states, and what a removed reference line does to them.
struct FieldKeying {
    kui::ElementId key;
    ReferenceLineRemoved removed;
};

// The plot's panel edits a working copy whose axes it rebuilds under their saved identity; a
// widget's axis entity is its own. A widget's fields start again from the stored axis once one of
// its reference lines is removed: the panel that names the controls raises its generation, else
// the key counts the removals.
FieldKeying field_keying(const AxisEntity& axis, const AxisRowChoice& rows, kui::Window& window,
                         const kui::App& app) {
    if (rows.ids)
        return {.key = control_id(rows, "fields", "", axis), .removed = rows.ids->refresh};
    if (rows.host == AxisEditorHost::plot)
        return {.key = kui::ElementId(
                    kui::SharedString("axis-fields-" + axis.read(app).id().to_string())),
                .removed = {}};
    const auto removals = window.element_state<std::shared_ptr<std::uint64_t>>(
        kui::ElementId("axis-line-removals", axis.id()),
        [] { return std::make_shared<std::uint64_t>(0); });
    return {.key = kui::ElementId(kui::SharedString("axis-fields-" + std::to_string(*removals)),
                                  axis.id()),
            .removed = [removals](kui::App&) { ++*removals; }};
}

}  // namespace

kui::AnyElement render_axis_settings(const AxisEntity& axis,
                                     std::optional<telemetry::ConcreteUnit> display_unit,
                                     kui::Window& window, kui::App& app, AxisRowChoice rows) {
    const auto [key, removed] = field_keying(axis, rows, window, app);
    const SharedFieldStates states = window.element_state<SharedFieldStates>(
        key, [&] { return make_field_states(axis, rows.host, window, app); });
    *states->target = axis.downgrade();
    const AxisSettings now = axis.read(app).settings();
    const AxisLimitMarks marks = axis_limit_marks(states->min.read(app).text(),
                                                  states->max.read(app).text(), now.logarithmic);

    using settings_form::control_slot;
    // Each operation changes `section` in place; it is handed on only by the final render.
    settings_form::Section section(kui::SharedString(rows.heading ? "Axis" : ""));
    const AxisEditorHost host = rows.host;
    if (rows.name)
        std::move(section).field("Name",
                                 control_slot(text_control(states->name, true, host, window, app)));
    if (rows.color)
        std::move(section).field(
            "Color",
            color_control(axis, now, control_name(rows, "color", "axis-color", axis), window, app));
    if (rows.logarithmic)
        std::move(section).field(
            "Logarithmic",
            toggle_control(
                control_id(rows, "logarithmic", "axis-logarithmic", axis), now.logarithmic, host,
                [weak = axis.downgrade(), states, host](bool, kui::Window& w, kui::App& a) {
                    toggle_logarithmic(weak, states, host, w, a);
                },
                window, app));
    const std::optional<kui::SharedString> unit = unit_label(display_unit);
    std::move(section)
        .field("Min",
               control_slot(text_control(states->min, marks.min_valid, host, window, app, unit)))
        .field("Max",
               control_slot(text_control(states->max, marks.max_valid, host, window, app, unit)))
        .field("Grid", control_slot(grid_control(
                           axis, now, control_id(rows, "grid", "axis-grid", axis), window, app)));
    if (now.show_grid == ShowAxisGrid::ShowGrid) {
        const bool step_valid = parse_grid_step(states->step.read(app).text()).has_value();
        // A stint's settings name the unit beside the limits only.
        const auto step_unit = host == AxisEditorHost::stint ? std::nullopt : unit;
        // The step only spaces the grid, so it sits under the grid's own rows.
        std::move(section)
            .field("Grid values",
                   grid_values_control(axis, now, control_id(rows, "values", "axis-values", axis),
                                       host, window, app))
            .indented_field("Grid step", control_slot(text_control(states->step, step_valid, host,
                                                                   window, app, step_unit)));
    }
    if (rows.host == AxisEditorHost::plot)
        return with_plot_reference_lines(std::move(section), axis, display_unit, window, app);
    return with_widget_reference_lines(std::move(section), axis, display_unit, removed, window, app)
        .render();
}

}  // namespace kelvanor::desk::axis
