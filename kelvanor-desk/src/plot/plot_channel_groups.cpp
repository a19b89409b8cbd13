// The trace groups of the plot settings panel: for one axis, a settings-form section
// "Channels" with "Add channel", then one card per trace with its channel, its removal and its
// look, laid out as the axis's own card above it. Element ids
// begin with "{axis entity id}-{index}"; the panel builds new axis entities whenever a trace is
// added, removed or restyled, so the sliders and selects of a trace that moved start afresh.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/plot/plot_settings_panel.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace plot_records = application::records::plot;
using PanelRef = kui::WeakEntity<TelemetryPlotSettings>;
using ChannelEdit = std::function<void(PersistedTelemetryPlotChannel&)>;

// Must stay above zero, because the fill slider runs on a logarithmic scale and zero has no place
// on one.
constexpr float min_fill_opacity = 0.02F;
constexpr float max_fill_opacity = 1.0F;
constexpr float fill_opacity_step = 0.01F;
constexpr float min_point_radius = 0.5F;
constexpr float max_point_radius = 8.0F;
constexpr float point_radius_step = 0.25F;
// Stands in for a saved radius that is NaN or infinite; it equals the default radius of a trace in
// the plot frame.
constexpr float unreadable_point_radius = 1.5F;
constexpr float max_smoothness = 1.0F;
constexpr float smoothness_step = 0.01F;
constexpr float header_inset_y_px = 8;

// Every plain change to a trace's saved settings goes through here to the panel's own method.
// `index` is the trace's position in its axis's channel list. `reload` is passed as true only by
// the unit choice; the look settings leave it false.
void edit_channel(const PanelRef& panel, std::size_t index, ChannelEdit edit, kui::App& app,
                  bool reload = false) {
    (void)app.update(panel, [&](TelemetryPlotSettings& p, kui::Context<TelemetryPlotSettings>& cx) {
        p.edit_channel(index, edit, cx, reload);
    });
}

// A slider kept under its id; each value a drag passes is handed to `apply` (the end of the
// drag, or of a key step, carries the value its last move handed over already).
struct SliderField {
    // The state and the subscription to its events are held together so that they last equally
    // long: the slider keeps reporting for as long as it is kept.
    kui::Entity<kit::SliderState> state;
    kui::Subscription moved;
};

// `made` and `apply` count only on the first render under an id. Later renders find the kept
// slider and ignore both, so new limits, a new starting value or a handler for another trace need
// a new id. This is why ids carry the axis entity, the trace index and the setting.
kui::AnyElement slider_field(const std::string& id, kit::SliderState made,
                             std::function<void(float, kui::App&)> apply, kui::Window& window,
                             kui::App& app) {
    auto& kept = window.element_state<std::shared_ptr<SliderField>>(
        kui::ElementId(kui::SharedString(id)), [&] {
            auto field = std::make_shared<SliderField>(
                SliderField{.state = app.new_entity_with(std::move(made)), .moved = {}});
            // The handler outlives this render, so it holds its own copy of `apply` and uses the
            // app it is handed, not the `app` reference of this call.
            field->moved = app.subscribe<kit::SliderEvent>(
                field->state, [apply](const auto&, const kit::SliderEvent& event, kui::App& a) {
                    if (event.kind == kit::SliderEvent::Kind::Change)
                        apply(event.value.end, a);
                });
            return field;
        });
    return kui::into_any(kit::Slider(kept->state).render(window, app));
}

// Serves both as the first choice and as the text shown when no unit is set. Since it is looked up
// among the unit titles and not found there, choosing it clears the trace's own unit.
constexpr const char* global_unit_text = "Use global";
// The width every choice field of the settings forms takes.
constexpr float unit_choice_rems = 200.F / 14;

// The trace's own display unit: "Use global" (the unit settings decide), or one of the units of
// the quantity its channel has; only "Use global" while no drawn lap knows that quantity.
kui::AnyElement unit_choice(const PersistedTelemetryPlotChannel& channel, std::size_t index,
                            std::optional<telemetry::CanonicalUnit> quantity,
                            const std::string& prefix, const PanelRef& panel, kui::Window& window,
                            kui::App& app) {
    // The handler below keeps a copy of this list, so a chosen title is matched against the same
    // units that were offered.
    const std::vector<telemetry::ConcreteUnit> units =
        quantity ? display_unit_options(*quantity) : std::vector<telemetry::ConcreteUnit>{};
    std::vector<kui::SharedString> choices{kui::SharedString(global_unit_text)};
    for (telemetry::ConcreteUnit unit : units)
        choices.emplace_back(display_unit_title(unit));
    // The saved unit is shown even while the quantity is unknown and the list holds nothing but
    // "Use global", so a set unit stays visible.
    const kui::SharedString value(channel.display_unit_override
                                      ? display_unit_title(*channel.display_unit_override)
                                      : std::string(global_unit_text));
    return ChoiceField{
        .choices = std::move(choices),
        .id = kui::ElementId(kui::SharedString(prefix + "-unit")),
        .value = value,
        .on_change =
            [panel, index, units](kui::SharedString text, kui::App& a) {
                // The field reports only the text, so the unit is found again by its title. If
                // nothing matches, `chosen` stays empty and the edit removes the override, leaving
                // the unit to the global settings.
                std::optional<telemetry::ConcreteUnit> chosen;
                for (telemetry::ConcreteUnit unit : units)
                    if (display_unit_title(unit) == text.view())
                        chosen = unit;
                // Confirming the unit already set loads the trace again too.
                edit_channel(
                    panel, index, [chosen](auto& edited) { edited.display_unit_override = chosen; },
                    a, true);
            }}
        .render(window, app);
}

// Each handler in this row takes the panel handle and the index by value, because it runs long
// after this call has returned and its reference parameters are gone.
kui::Div channel_header(const PersistedTelemetryPlotChannel& channel, std::size_t index,
                        std::optional<telemetry::CanonicalUnit> quantity, const std::string& prefix,
                        const PanelRef& panel, kui::Window& window, kui::App& app) {
    // The chooser, the unit and the removal share the first row of the trace's card, inset as
    // the card's field rows are.
    const settings_form::RowPadding inset = settings_form::row_padding(false, false);
    auto header = kui::div();
    header.id(kui::SharedString(prefix))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(0.5F))
        .w_full()
        .py(settings_form::design_px(header_inset_y_px))
        .pl(settings_form::design_px(inset.left_px))
        .pr(settings_form::design_px(inset.right_px));
    // The chooser takes the width left over by the other two. The zero minimum width lets it
    // shrink below its content's natural width, so a long channel name does not push the unit and
    // the button out of the row.
    header.child(kui::div()
                     .flex_1()
                     .min_w(kui::px(0))
                     .child(ChannelChoiceSelect{
                         .value = channel.channel,
                         .id = kui::ElementId(kui::SharedString(prefix + "-channel")),
                         .placeholder = std::nullopt,
                         .on_change =
                             [panel, index](std::optional<telemetry::scripting::Channel> chosen,
                                            kui::App& a) {
                                 (void)a.update(panel,
                                                [&](TelemetryPlotSettings& p,
                                                    kui::Context<TelemetryPlotSettings>& cx) {
                                                    // Goes to a method of its own on the panel, not
                                                    // through `edit_channel`. The choice is optional, so
                                                    // an empty one is passed on as well.
                                                    p.choose_channel(index, std::move(chosen), cx);
                                                });
                             },
                     }
                                .render(window, app)));
    // Neither grows nor shrinks: the unit field keeps 200/14, about 14.3 rems, whatever the
    // chooser next to it needs.
    header.child(kui::div()
                     .flex_none()
                     .w(kui::rems(unit_choice_rems))
                     .child(unit_choice(channel, index, quantity, prefix, panel, window, app)));
    header.child(kit::Button(kui::ElementId(kui::SharedString(prefix + "-remove")))
                     .icon("icons/figma-trash.svg")
                     .tooltip("Remove channel")
                     .on_click([panel, index](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                         (void)a.update(panel, [&](TelemetryPlotSettings& p,
                                                   kui::Context<TelemetryPlotSettings>& cx) {
                             // Removing a trace moves the later ones up by one: after trace 1
                             // goes, the former trace 2 has index 1. Handlers built before that
                             // hold old positions, so the groups must be rendered again under
                             // fresh ids.
                             p.remove_channel(index, cx);
                         });
                     })
                     .render(window, app));
    return header;
}

// The line style decides which setting is offered: the radius for points, the fill opacity for
// every other style, the invisible one included. `channel_group` tests the same condition for the
// label, so the two must change together.
kui::AnyElement look_slider(const PersistedTelemetryPlotChannel& channel, std::size_t index,
                            const std::string& prefix, const PanelRef& panel, kui::Window& window,
                            kui::App& app) {
    if (channel.line_style == plot_records::LineStyle::Points) {
        // NaN or infinity would give the slider no position to start from. The replacement is only
        // shown; the saved radius stays as it is until the slider is moved.
        const float radius =
            std::isfinite(channel.point_radius) ? channel.point_radius : unreadable_point_radius;
        // The id differs from that of the opacity slider. With a shared id, switching the line
        // style would bring back the other slider's kept state, with its limits and its handler.
        return slider_field(
            prefix + "-point-radius",
            kit::SliderState{}
                .min(min_point_radius)
                .max(max_point_radius)
                .step(point_radius_step)
                .default_value(kit::SliderValue::single(radius)),
            [panel, index](float value, kui::App& a) {
                edit_channel(
                    panel, index, [value](auto& edited) { edited.point_radius = value; }, a);
            },
            window, app);
    }
    // The logarithmic scale gives small opacities more room: going from 0.02 to 0.2 takes as much
    // travel as 0.1 to 1. The starting value is clamped to the slider's limits, so a saved opacity
    // of 0 is shown as 0.02, while the saved 0 remains until the user moves the slider.
    return slider_field(
        prefix + "-fill-opacity",
        kit::SliderState{}
            .min(min_fill_opacity)
            .max(max_fill_opacity)
            .step(fill_opacity_step)
            .scale(kit::SliderScale::Logarithmic)
            .default_value(kit::SliderValue::single(static_cast<float>(
                std::clamp(channel.fill_opacity, double{min_fill_opacity}, 1.0)))),
        [panel, index](float value, kui::App& a) {
            // The slider works in float while the saved setting is a double, hence the cast.
            edit_channel(
                panel, index,
                [value](auto& edited) { edited.fill_opacity = static_cast<double>(value); }, a);
        },
        window, app);
}

// The arguments of the trace's script, one field per declared input; none for another channel.
std::optional<kui::Div> channel_arguments(const PersistedTelemetryPlotChannel& channel,
                                          std::size_t index, const std::string& prefix,
                                          const PanelRef& panel, kui::Window& window,
                                          kui::App& app) {
    // Any missing link ends the search: no channel chosen, a channel that is not a math channel,
    // or a math channel without a script. The result is then empty and the card gets no argument
    // row.
    const auto* math = channel.channel ? channel.channel->math() : nullptr;
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (scripted == nullptr)
        return std::nullopt;
    auto fields = kui::div();
    fields.id(kui::SharedString(prefix + "-args")).w_full();
    fields.child(MathChannelArgs::create(
                     prefix, *scripted,
                     [panel, index](const std::string& input,
                                    std::optional<telemetry::scripting::ScriptArgBinding> binding,
                                    kui::App& a) {
                         (void)a.update(panel, [&](TelemetryPlotSettings& p,
                                                   kui::Context<TelemetryPlotSettings>& cx) {
                             // The argument is addressed by the trace's index and the input's
                             // declared name. The binding may be empty and is handed to the panel
                             // as it is.
                             p.bind_argument(index, input, std::move(binding), cx);
                         });
                     })
                     .render(window, app));
    return fields;
}

// One card of rows for the trace, closed so that the next trace starts its own.
void channel_group(settings_form::Section& section, const PersistedTelemetryPlotChannel& channel,
                   std::size_t index, std::optional<telemetry::CanonicalUnit> quantity,
                   const std::string& prefix, const PanelRef& panel, kui::Window& window,
                   kui::App& app) {
    using settings_form::control_slot;
    // Gives the choices their order, and the handler searches a copy of the same list to turn a
    // title back into a style.
    const std::vector<PlotLineStyle> styles = {PlotLineStyle::Solid, PlotLineStyle::Dashed,
                                               PlotLineStyle::Points, PlotLineStyle::Invisible};
    const bool points = channel.line_style == plot_records::LineStyle::Points;
    // The finite test has to come first, because clamping NaN returns NaN. A saved 1.4 starts the
    // slider at 1, -0.2 at 0, and NaN or infinity at 0 too.
    const float smoothness =
        std::isfinite(channel.smoothness)
            ? std::clamp(static_cast<float>(channel.smoothness), 0.0F, max_smoothness)
            : 0.0F;
    // Offered whatever the line style is, so its id has no part that depends on the style and the
    // kept slider survives a change of style within the same axis entity.
    auto smoothness_slider = slider_field(
        prefix + "-smoothness",
        kit::SliderState{}
            .min(0.0F)
            .max(max_smoothness)
            .step(smoothness_step)
            .default_value(kit::SliderValue::single(smoothness)),
        [panel, index](float value, kui::App& a) {
            edit_channel(
                panel, index,
                [value](auto& edited) { edited.smoothness = static_cast<double>(value); }, a);
        },
        window, app);
    // Each step changes `section` in place.
    std::move(section)
        .row(kui::into_any(channel_header(channel, index, quantity, prefix, panel, window, app)))
        .field("Show value",
               kit::Switch(kui::ElementId(kui::SharedString(prefix + "-show-value")))
                   .checked(channel.show_value)
                   .on_click([panel, index](bool, kui::Window&, kui::App& a) {
                       // Flips the value saved at the moment of the click and ignores the state
                       // the switch passes in, so the result does not depend on what was last
                       // drawn.
                       edit_channel(
                           panel, index,
                           [](auto& edited) { edited.show_value = !edited.show_value; }, a);
                   })
                   .render(window, app))
        .field("Line style",
               control_slot(ChoiceField{
                   .choices = select_titles(styles),
                   .id = kui::ElementId(kui::SharedString(prefix + "-line-style")),
                   .value = kui::SharedString(std::string(select_title(channel.line_style))),
                   .on_change =
                       [panel, index, styles](kui::SharedString text, kui::App& a) {
                           // A text matching no style changes nothing, unlike the unit choice,
                           // where an unmatched text clears the setting.
                           for (PlotLineStyle style : styles)
                               if (select_title(style) == text.view())
                                   edit_channel(
                                       panel, index,
                                       [style](auto& edited) { edited.line_style = style; }, a);
                       }}.render(window, app)))
        .field(points ? "Point size" : "Fill opacity",
               control_slot(look_slider(channel, index, prefix, panel, window, app)))
        .field("Smoothness", control_slot(std::move(smoothness_slider)));
    // Comes last in the card and is the one row that may be absent; the other rows are there for
    // every trace.
    if (auto arguments = channel_arguments(channel, index, prefix, panel, window, app))
        std::move(section).channel_arguments_field(std::nullopt,
                                                   kui::into_any(std::move(*arguments)));
    std::move(section).close_group();
}

}  // namespace

// The cards show the settings being edited, while the quantity behind each unit choice comes from
// the preview, which holds the loaded traces. Both are looked up by the same axis and trace
// position.
kui::AnyElement render_plot_channel_groups(const TelemetryPlotSettings& panel, PanelRef handle,
                                           std::size_t axis_index, kui::Window& window,
                                           kui::App& app) {
    settings_form::Section section("Channels");
    // The axis entities and the edited axes are separate lists and both are indexed below, so both
    // sizes are checked. An index past either gives a section with its title and no cards.
    if (axis_index >= panel.axes().size() || axis_index >= panel.edited().axes.size())
        return std::move(section).render();
    const kui::Entity<axis::TelemetryPlotAxis>& axis = panel.axes()[axis_index];
    // The limit holds for the whole plot, so the traces of all axes are counted: axes with 3, 0
    // and 5 traces make 8. At the limit the button is disabled on every axis.
    std::size_t traces = 0;
    for (const auto& saved : panel.edited().axes)
        traces += saved.channels.size();
    std::move(section).header_action(
        kui::into_any(kit::Button("add-channel", axis)
                          .icon(IconName::path(IconName::figma_plus))
                          .label("Add channel")
                          .disabled(traces >= max_plot_traces)
                          .on_click([handle](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                              (void)a.update(handle, [&](TelemetryPlotSettings& p,
                                                         kui::Context<TelemetryPlotSettings>& cx) {
                                  // No axis index is passed along: the panel itself settles where
                                  // the new trace goes.
                                  p.add_channel(cx);
                              });
                          })
                          .render(window, app)));
    const auto& channels = panel.edited().axes[axis_index].channels;
    const std::vector<PlotAxisTraces>& previewed = panel.preview().read(app).axes();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Built from the entity's id, not the axis's position, so a rebuilt axis entity gives
        // every control a new id. For entity 42 the second trace gets "42-1", and its smoothness
        // slider "42-1-smoothness".
        const std::string prefix = std::to_string(axis.id()) + "-" + std::to_string(i);
        std::optional<telemetry::CanonicalUnit> quantity;
        // The preview may hold fewer axes or traces than the edited settings, for instance when a
        // trace is not in it yet. The quantity then stays empty, and the unit choice offers "Use
        // global" alone.
        if (axis_index < previewed.size() && i < previewed[axis_index].traces.size())
            quantity = previewed[axis_index].traces[i].source_quantity();
        // All cards go into the one section in saved order; each call closes its own group, so
        // none of the next trace's rows join it.
        channel_group(section, channels[i], i, quantity, prefix, handle, window, app);
    }
    return std::move(section).render();
}

}  // namespace kelvanor::desk
