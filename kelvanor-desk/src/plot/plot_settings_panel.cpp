#include "kelvanor-desk/plot/plot_settings_panel.hpp"

#include <algorithm>
#include <string>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "kelvanor-desk/axis/axis_settings_fields.hpp"
#include "kelvanor-desk/axis/axis_settings_section.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/tab_list/tab_list_page.hpp"
#include "kelvanor-desk/page/shown_page_gate.hpp"
#include "kelvanor-desk/plot/trace_style_change.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {

namespace {

namespace plot_records = application::records::plot;
namespace widgets = application::records::widgets;
using PanelRef = kui::WeakEntity<TelemetryPlotSettings>;

template <class F>
void on_panel(const PanelRef& panel, kui::App& app, F&& f) {
    (void)app.update(panel, [&](TelemetryPlotSettings& p, kui::Context<TelemetryPlotSettings>& cx) {
        f(p, cx);
    });
}

kui::Div section_title(const char* title) {
    return kui::div().child(kui::text(kui::SharedString(title)));
}

kui::Div plot_field(const char* label, kui::AnyElement control) {
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::rems(0.5F));
    row.child(kui::div().w(kui::rems(7)).child(kui::text(kui::SharedString(label))));
    row.child(std::move(control));
    return row;
}

template <class E>
kui::AnyElement enum_field(const char* id, const std::vector<E>& values, E value,
                           std::function<void(E, kui::App&)> choose, kui::Window& window,
                           kui::App& app) {
    return ChoiceField{.choices = select_titles(values),
                       .id = kui::ElementId(id),
                       .value = kui::SharedString(std::string(select_title(value))),
                       .on_change =
                           [values, choose](kui::SharedString text, kui::App& a) {
                               for (E candidate : values)
                                   if (select_title(candidate) == text.view())
                                       choose(candidate, a);
                           }}
        .render(window, app);
}

kui::Div plot_section(const TelemetryPlotSettings& panel, const PanelRef& handle,
                      kui::Window& window, kui::App& app) {
    const PersistedTelemetryPlot& plot = panel.edited();
    auto section = kui::div();
    section.flex().flex_col().gap(kui::rems(0.5F));
    section.child(section_title("Plot"));
    section.child(plot_field(
        "Laps", enum_field<widgets::DrawnLaps>(
                    "plot-laps", {widgets::DrawnLaps::all, widgets::DrawnLaps::selected}, plot.laps,
                    [handle](widgets::DrawnLaps laps, kui::App& a) {
                        on_panel(handle, a, [&](auto& p, auto& cx) { p.set_laps(laps, cx); });
                    },
                    window, app)));
    section.child(plot_field("Color by", enum_field<widgets::ColorBy>(
                                             "plot-color-by", color_by_choices(), plot.color_by,
                                             [handle](widgets::ColorBy by, kui::App& a) {
                                                 on_panel(handle, a, [&](auto& p, auto& cx) {
                                                     p.set_color_by(by, cx);
                                                 });
                                             },
                                             window, app)));
    return section;
}

// One tab per axis, each with a tile that removes its axis (a plot may be left with none), and
// "Add axis" drawn disabled once the plot holds as many axes as it may.
TabList axis_tabs(const TelemetryPlotSettings& panel, const PanelRef& handle) {
    const auto& axes = panel.edited().axes;
    std::vector<kui::SharedString> labels;
    for (std::size_t i = 0; i < axes.size(); ++i)
        labels.emplace_back(axis::axis_display_name(axes[i].name, i));
    const std::optional<std::size_t> shown =
        axes.empty() ? std::nullopt : std::optional(panel.selected_axis());
    return TabList("plot-axes", std::move(labels), shown)
        .on_select([handle](std::size_t index, kui::Window&, kui::App& a) {
            on_panel(handle, a, [&](auto& p, auto& cx) { p.select_axis(index, cx); });
        })
        .on_add("Add axis",
                [handle](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                    on_panel(handle, a, [&](auto& p, auto& cx) { p.add_axis(cx); });
                })
        .add_disabled(axes.size() >= max_plot_axes)
        .on_remove("Remove axis", [handle](std::size_t index, kui::Window&, kui::App& a) {
            on_panel(handle, a, [&](auto& p, auto& cx) { p.remove_axis(index, cx); });
        });
}

// The saved form of an axis with the fields the panel edited, keeping its traces.
plot_records::PersistedTelemetryPlotAxis with_fields_of(
    const axis::TelemetryPlotAxis& edited, plot_records::PersistedTelemetryPlotAxis saved) {
    plot_records::PersistedTelemetryPlotAxis fields = edited.to_persisted();
    fields.channels = std::move(saved.channels);
    return fields;
}

// The channel, its unit and smoothness are the same: only the fill, line style, point radius
// or shown value differ.
bool same_except_look(const PersistedTelemetryPlotChannel& before,
                      const PersistedTelemetryPlotChannel& after) {
    return before.id == after.id && before.channel == after.channel &&
           before.display_unit_override == after.display_unit_override &&
           before.smoothness == after.smoothness;
}

axis::TraceSettings trace_style(const PersistedTelemetryPlotChannel& channel) {
    return {.fill_opacity = channel.fill_opacity,
            .line_style = channel.line_style,
            .point_radius = channel.point_radius,
            .show_value = channel.show_value};
}

traces::LineStyle trace_line_style(plot_records::LineStyle style) {
    return static_cast<traces::LineStyle>(static_cast<std::uint8_t>(style));
}

}  // namespace

kui::Entity<TelemetryPlotSettings> TelemetryPlotSettings::make(
    PersistedTelemetryPlot saved, std::shared_ptr<traces::TraceEnvironment> environment,
    kui::App& app, std::optional<kui::EntityId> page) {
    auto panel =
        app.new_entity_with(TelemetryPlotSettings(std::move(saved), std::move(environment)));
    app.update(panel, [page](TelemetryPlotSettings& p, kui::Context<TelemetryPlotSettings>& cx) {
        p.page_ = page;
        p.rebuild(cx);
    });
    return panel;
}

std::size_t TelemetryPlotSettings::selected_axis() const {
    if (record_.axes.empty())
        return 0;
    return std::min(selected_, record_.axes.size() - 1);
}

void TelemetryPlotSettings::rebuild(kui::Context<TelemetryPlotSettings>& cx) {
    kui::App& app = cx.app();
    // The preview draws the plot's script channels as the page does, with its script settings.
    const ShownPageGate gate(page_);
    plot_ = environment_ ? TelemetryPlot::create(app, record_, environment_)
                         : TelemetryPlot::create(app, record_);
    // The preview is no row of a page: it never shows the range length label.
    app.update(*plot_, [](TelemetryPlot& plot, kui::Context<TelemetryPlot>&) {
        plot.set_overlay_hosted(false, false);
    });
    axes_.clear();
    edits_.clear();
    const std::vector<PlotAxisTraces>& built = plot_->read(app).axes();
    for (std::size_t i = 0; i < built.size(); ++i) {
        axis::TelemetryPlotAxis fields = built[i].axis;
        fields.set_on_structure_changed({});
        axes_.push_back(app.new_entity_with(std::move(fields)));
        edits_.push_back(cx.observe(
            axes_.back(), [i](TelemetryPlotSettings& self, const auto&,
                              kui::Context<TelemetryPlotSettings>& c) { self.axis_edited(i, c); }));
    }
    cx.notify();
}

void TelemetryPlotSettings::axis_edited(std::size_t index,
                                        kui::Context<TelemetryPlotSettings>& cx) {
    kui::App& app = cx.app();
    if (index >= axes_.size() || index >= record_.axes.size())
        return;
    const axis::TelemetryPlotAxis& fields = axes_[index].read(app);
    record_.axes[index] = with_fields_of(fields, record_.axes[index]);
    const axis::AxisSettings settings = fields.settings();
    app.update(*plot_, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& pcx) {
        if (index < plot.axes().size() && plot.axes()[index].axis.apply_settings(settings, true))
            pcx.notify();
    });
    cx.notify();
}

void TelemetryPlotSettings::select_axis(std::size_t index,
                                        kui::Context<TelemetryPlotSettings>& cx) {
    if (index >= record_.axes.size() || index == selected_axis())
        return;
    selected_ = index;
    cx.notify();
}

void TelemetryPlotSettings::add_axis(kui::Context<TelemetryPlotSettings>& cx) {
    if (record_.axes.size() >= max_plot_axes)
        return;
    // Named for its place when it is added, so that the name stays when another axis goes. It
    // starts with no traces: its "Channels" section adds them.
    plot_records::PersistedTelemetryPlotAxis added =
        axis::TelemetryPlotAxis("Axis " + std::to_string(record_.axes.size() + 1)).to_persisted();
    record_.axes.push_back(std::move(added));
    selected_ = record_.axes.size() - 1;
    rebuild(cx);
}

void TelemetryPlotSettings::remove_axis(std::size_t index,
                                        kui::Context<TelemetryPlotSettings>& cx) {
    // A plot may be left with no axis at all; "Add axis" starts it again.
    if (index >= record_.axes.size())
        return;
    record_.axes.erase(record_.axes.begin() + static_cast<std::ptrdiff_t>(index));
    // The choice moves back with the axes after the removed one (the first stays the first).
    if (selected_ >= index && selected_ > 0)
        --selected_;
    rebuild(cx);
}

void TelemetryPlotSettings::set_laps(application::records::widgets::DrawnLaps laps,
                                     kui::Context<TelemetryPlotSettings>& cx) {
    if (record_.laps == laps)
        return;
    record_.laps = laps;
    preview_lap_settings(cx);
}

void TelemetryPlotSettings::set_color_by(application::records::widgets::ColorBy color_by,
                                         kui::Context<TelemetryPlotSettings>& cx) {
    if (record_.color_by == color_by)
        return;
    record_.color_by = color_by;
    preview_lap_settings(cx);
}

void TelemetryPlotSettings::preview_lap_settings(kui::Context<TelemetryPlotSettings>& cx) {
    if (!plot_) {
        rebuild(cx);
        return;
    }
    const traces::DrawnLaps laps = record_.laps == application::records::widgets::DrawnLaps::all
                                       ? traces::DrawnLaps::All
                                       : traces::DrawnLaps::Selected;
    const traces::ColorBy color_by =
        record_.color_by == application::records::widgets::ColorBy::outing ? traces::ColorBy::Outing
                                                                           : traces::ColorBy::Lap;
    cx.app().update(*plot_, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& pcx) {
        plot.set_lap_settings(laps, color_by, pcx);
    });
    cx.notify();
}

void TelemetryPlotSettings::add_channel(kui::Context<TelemetryPlotSettings>& cx) {
    std::size_t traces = 0;
    for (const auto& axis : record_.axes)
        traces += axis.channels.size();
    if (record_.axes.empty() || traces >= max_plot_traces)
        return;
    // A new trace shows its value like one from the add menu, so that its plot is named among
    // those showing values as soon as it draws.
    record_.axes[selected_axis()].channels.push_back(
        PersistedTelemetryPlotChannel{.show_value = true});
    rebuild(cx);
}

void TelemetryPlotSettings::remove_channel(std::size_t index,
                                           kui::Context<TelemetryPlotSettings>& cx) {
    if (record_.axes.empty())
        return;
    auto& channels = record_.axes[selected_axis()].channels;
    if (index >= channels.size())
        return;
    channels.erase(channels.begin() + static_cast<std::ptrdiff_t>(index));
    rebuild(cx);
}

void TelemetryPlotSettings::edit_channel(
    std::size_t index, const std::function<void(PersistedTelemetryPlotChannel&)>& edit,
    kui::Context<TelemetryPlotSettings>& cx, bool reload) {
    if (record_.axes.empty())
        return;
    auto& channels = record_.axes[selected_axis()].channels;
    if (index >= channels.size())
        return;
    PersistedTelemetryPlotChannel changed = channels[index];
    edit(changed);
    // Only a changed look is held to the style bounds: a trace loaded with a look outside them
    // still takes another channel, unit or smoothing.
    const axis::TraceSettings style = trace_style(changed);
    if (style != trace_style(channels[index]) && !axis::is_valid_trace_style(style)) {
        cx.notify();  // the refused style is dropped; the panel is drawn again all the same
        return;
    }
    const bool look_only = !reload && same_except_look(channels[index], changed);
    channels[index] = std::move(changed);
    if (look_only && restyle_preview(channels[index], cx))
        return;
    rebuild(cx);
}

void TelemetryPlotSettings::choose_channel(std::size_t index,
                                           std::optional<telemetry::scripting::Channel> chosen,
                                           kui::Context<TelemetryPlotSettings>& cx) {
    const auto quantity = chosen ? quantity_on_laps(*chosen, cx.app()) : std::nullopt;
    edit_channel(
        index,
        [&](PersistedTelemetryPlotChannel& edited) {
            if (edited.channel == chosen)
                return;
            edited.channel = chosen;
            // A unit of another quantity cannot show the new channel; while no lap tells the
            // quantity, the unit choice offers only the global unit, so a kept unit would hide.
            if (edited.display_unit_override &&
                (!quantity || edited.display_unit_override->kind() != *quantity))
                edited.display_unit_override.reset();
        },
        cx);
}

void TelemetryPlotSettings::bind_argument(
    std::size_t index, const std::string& input,
    std::optional<telemetry::scripting::ScriptArgBinding> binding,
    kui::Context<TelemetryPlotSettings>& cx) {
    if (record_.axes.empty())
        return;
    const auto& channels = record_.axes[selected_axis()].channels;
    if (index >= channels.size() || !channels[index].channel)
        return;
    const auto* math = channels[index].channel->math();
    const auto* script = math ? math->scripted_channel() : nullptr;
    if (script == nullptr)
        return;
    // Another input can make the script measure another quantity, so the unit is kept only
    // as for a newly chosen channel.
    choose_channel(index,
                   telemetry::scripting::MathChannel::scripted(
                       script->with_argument(input, std::move(binding))),
                   cx);
}

std::optional<telemetry::CanonicalUnit> TelemetryPlotSettings::quantity_on_laps(
    const telemetry::scripting::Channel& channel, const kui::App& app) const {
    if (!plot_ || !environment_)
        return std::nullopt;
    // Every trace of a plot draws the same laps; the first trace's stand for them all.
    for (const PlotAxisTraces& axis : plot_->read(app).axes()) {
        if (axis.traces.empty())
            continue;
        for (const traces::TraceLap& lap : axis.traces.front().drawn_laps()) {
            const auto data = environment_->read_lap(lap);
            if (!data || !data->view)
                continue;
            if (auto quantity = traces::channel_quantity(channel, *data->view))
                return quantity;
        }
        break;
    }
    return std::nullopt;
}

// A new look is drawn by the preview's trace as it is; anything else needs a new preview.
bool TelemetryPlotSettings::restyle_preview(const PersistedTelemetryPlotChannel& channel,
                                            kui::Context<TelemetryPlotSettings>& cx) {
    if (!plot_)
        return false;
    const TraceStyleChange change{.fill_opacity = channel.fill_opacity,
                                  .point_radius = channel.point_radius,
                                  .line_style = trace_line_style(channel.line_style),
                                  .show_value = channel.show_value};
    bool applied = false;
    cx.app().update(*plot_, [&](TelemetryPlot& plot, kui::Context<TelemetryPlot>& pcx) {
        applied = apply_trace_style(plot, channel.id.bytes, change, pcx).has_value();
    });
    if (applied)
        cx.notify();
    return applied;
}

kui::AnyElement TelemetryPlotSettings::render(kui::Window& window,
                                              kui::Context<TelemetryPlotSettings>& cx) {
    kui::App& app = cx.app();
    const PanelRef handle = cx.weak_entity();
    auto content = kui::div();
    content.id("plot-settings").flex().flex_col().w_full().gap(kui::rems(24.F / 14));
    content.child(plot_section(*this, handle, window, app));
    // Every axis's settings are built, the shown one's kept: the fields of the others keep
    // their element state, so text typed there and not yet taken is still there on return.
    const std::size_t chosen = selected_axis();
    std::vector<settings_form::Section> shown;
    for (std::size_t i = 0; i < axes_.size(); ++i) {
        kui::AnyElement fields = axis::render_axis_settings(
            axes_[i], plot_->read(app).axis_display_unit_at(i), window, app);
        kui::AnyElement channels = render_plot_channel_groups(*this, handle, i, window, app);
        if (i != chosen)
            continue;
        shown.push_back(settings_form::Section().child(std::move(fields)));
        shown.push_back(settings_form::Section().child(std::move(channels)));
    }
    content.child(tab_list_page(axis_tabs(*this, handle), std::move(shown), window, app));
    return kui::into_any(std::move(content));
}

}  // namespace kelvanor::desk
