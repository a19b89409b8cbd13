// The stint widget's settings panel, drawn top-down from the widget's saved form each frame: the
// "Display" section, the axis tabs with their actions, and the selected axis's "Axis" and
// "Channels" sections. Channels are numbered across the axes (the first channel of the second
// axis follows the channels of the first), and that flat number names their controls.

#include "kelvanor-desk/widgets/stint/stint_settings_view.hpp"

#include <algorithm>
#include <functional>
#include <string>

#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/axis/axis_settings_fields.hpp"
#include "kelvanor-desk/axis/axis_settings_section.hpp"
#include "kelvanor-desk/components/aggregation_select/aggregation_choices.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/components/settings_form/setting_rows.hpp"
#include "kelvanor-desk/components/tab_list/tab_list_page.hpp"
#include "kelvanor-desk/widgets/aggregation_argument_block.hpp"
#include "kelvanor-desk/widgets/channel_settings_row.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "kelvanor-desk/widgets/stint/widget_argument_binding.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

using orsolt::ui::IconName;

namespace {

namespace kit = orsolt::ui;
namespace wr = application::records::widgets;
namespace plot = application::records::plot;
using WeakStint = kui::WeakEntity<StintView>;
using WeakSettings = kui::WeakEntity<StintSettingsView>;
using StintEdit = std::function<EditedStint(const StintSaved&)>;

// Runs one edit on the widget's current saved form; with `checked` the settings checks decide.
// Every edit made is signalled as a change of the widget, one the widget refused too.
void edit_stint(const WeakStint& stint, kui::App& app, bool checked, const StintEdit& edit) {
    (void)app.update(stint, [&](StintView& view, kui::Context<StintView>& cx) {
        // An edit that changes nothing (the same name or value, an axis gone meanwhile) applies
        // the current settings again; a refusal is the widget's to drop.
        const StintSaved current = view.saved();
        const EditedStint edited = edit(current);
        (void)view.apply_edit(edited ? *edited : current, checked, cx.app());
        cx.notify();
    });
    app.refresh_windows();
}

template <class E>
kui::AnyElement enum_select(const char* id, std::initializer_list<E> values, E current,
                            const WeakStint& stint, StintEdit (*edit_for)(E), kui::Window& window,
                            kui::App& app) {
    // Keyed by the widget too: two stint settings open at once keep their own selects.
    const auto widget = static_cast<std::uint64_t>(stint.id());
    std::vector<kui::SharedString> choices;
    for (E value : values)
        choices.emplace_back(std::string(select_title(value)));
    std::vector<E> listed(values);
    return ChoiceField{
        .choices = std::move(choices),
        .id = kui::ElementId(kui::SharedString(id), widget),
        .value = kui::SharedString(std::string(select_title(current))),
        .on_change =
            [stint, listed, edit_for](kui::SharedString text, kui::App& a) {
                for (E value : listed)
                    if (std::string_view(text) == select_title(value))
                        edit_stint(stint, a, true, edit_for(value));
            },
    }
        .render(window, app);
}

StintEdit show_edit(wr::StintShow show) {
    return [show](const StintSaved& s) { return with_stint_show(s, show); };
}

StintEdit color_edit(wr::ColorBy color_by) {
    return [color_by](const StintSaved& s) { return with_stint_color_by(s, color_by); };
}

std::string channel_prefix(kui::EntityId view, std::size_t flat) {
    return "stint-" + std::to_string(view) + "-" + std::to_string(flat);
}

kui::AnyElement lap_value_select(const wr::PersistedStintChannel& channel, std::size_t a,
                                 std::size_t c, const std::string& prefix, const WeakStint& stint,
                                 kui::Window& window, kui::App& app) {
    // Every built-in is offered; `current` gives no value per lap, so the widget refuses it when
    // chosen. A script the library no longer has stays listed, so the stored choice shows.
    const std::vector<AggregationValue> offered =
        aggregation_choices(true, aggregation_value_of(channel.value), app);
    const auto shown = offered_value_of(channel.value, offered);
    return AggregationSelect{
        .sections = aggregation_choice_sections(offered),
        .value = shown,
        .id = kui::ElementId(kui::SharedString(prefix + "-value")),
        .on_change =
            [stint, a, c](const AggregationValue& value, kui::App& app_) {
                const auto saved = saved_aggregation_of(value);
                edit_stint(stint, app_, true, [&](const StintSaved& s) {
                    return with_stint_lap_value(s, a, c, saved);
                });
            },
    }
        .render(window, app);
}

// The row's controls call the widget's channel setters for the channel's flat index.
ChannelRowSetters channel_setters(const WeakStint& stint, std::size_t flat) {
    const auto on_stint = [stint](kui::App& app, const auto& set) {
        (void)app.update(stint, [&](StintView& view, kui::Context<StintView>& cx) {
            if (set(view, cx.app()))
                cx.notify();
        });
    };
    return {
        .channel =
            [on_stint, flat](std::optional<telemetry::scripting::Channel> chosen, kui::App& app) {
                on_stint(app, [&](StintView& v, kui::App& a) {
                    return v.set_channel(flat, std::move(chosen), a);
                });
            },
        .display_unit =
            [on_stint, flat](std::optional<telemetry::ConcreteUnit> unit, kui::App& app) {
                on_stint(app, [&](StintView& v, kui::App& a) {
                    return v.set_channel_display_unit(flat, unit, a);
                });
            },
        .smoothness =
            [on_stint, flat](double smoothness, kui::App& app) {
                on_stint(app, [&](StintView& v, kui::App& a) {
                    return v.set_channel_smoothness(flat, smoothness, a);
                });
            },
        .argument =
            [stint, flat](const std::string& name,
                          std::optional<telemetry::scripting::ScriptArgBinding> binding,
                          kui::App& app) {
                (void)app.update(stint, [&](StintView& view, kui::Context<StintView>& cx) {
                    apply_widget_argument_binding(view, {.guard = 0, .channel = flat},
                                                  {.argument = name, .binding = std::move(binding)},
                                                  cx);
                });  // a stint that has gone takes nothing
            },
    };
}

// The step that replaces a channel's lap value script by the script with one argument changed.
ScriptArgumentChange lap_value_argument_change(const WeakStint& stint, std::size_t a,
                                               std::size_t c) {
    return [stint, a, c](const ScriptArgumentEdit& edit, kui::App& app) {
        edit_stint(stint, app, true, [&](const StintSaved& s) -> EditedStint {
            if (a >= s.axes.size() || c >= s.axes[a].channels.size())
                return std::nullopt;
            const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
                &s.axes[a].channels[c].value.value);
            if (script == nullptr)
                return std::nullopt;
            const auto edited =
                std::make_shared<const telemetry::scripting::ScriptedAggregation>(edit(**script));
            return with_stint_lap_value(s, a, c, saved_aggregation_of(AggregationValue{edited}));
        });
    };
}

// One card of rows for the channel, closed so that the next channel starts its own.
void channel_group(settings_form::Section& section, const StintSaved& saved, std::size_t a,
                   std::size_t c, std::size_t flat, kui::EntityId view, const WeakStint& stint,
                   kui::Window& window, kui::App& app) {
    const auto& channel = saved.axes[a].channels[c];
    const std::string prefix = channel_prefix(view, flat);
    const auto held = stint.upgrade();
    const auto quantity = held ? held->read(app).channel_quantity(a, c) : std::nullopt;
    auto fields = channel_settings_row(prefix, channel.channel, quantity,
                                       channel_setters(stint, flat), window, app);
    auto remove = kit::Button(kui::SharedString(prefix + "-remove"))
                      .icon("icons/figma-trash.svg")
                      .tooltip("Remove channel")
                      .on_click([stint, a, c](const kui::ClickEvent&, kui::Window&, kui::App& ap) {
                          edit_stint(stint, ap, false, [&](const StintSaved& s) {
                              return with_stint_channel_removed(s, a, c);
                          });
                      })
                      .render(window, app);
    // One row without labels: the channel, the unit it is shown in and its remove button.
    auto row = settings_form::settings_card_row(std::move(fields.channel_select),
                                                std::move(fields.display_unit),
                                                kui::into_any(std::move(remove)));
    row.id(kui::SharedString(prefix));
    // Each step changes `section` in place.
    std::move(section).row(kui::into_any(std::move(row)));
    if (saved.show == wr::StintShow::per_lap) {
        std::move(section).field("Value", settings_form::control_slot(lap_value_select(
                                              channel, a, c, prefix, stint, window, app)));
        if (auto block = aggregation_argument_block(
                channel.value, channel.channel.channel, prefix + "-value-args",
                lap_value_argument_change(stint, a, c), window, app))
            std::move(section).row(kui::into_any(std::move(*block)));
    }
    std::move(section).field("Smoothness",
                             settings_form::control_slot(std::move(fields.smoothness)));
    // The arguments belong to the channel chosen above, so they sit under it.
    if (fields.arguments)
        std::move(section).indented_stacked_field("Channel arguments", std::nullopt,
                                                  std::move(*fields.arguments));
    std::move(section).close_group();
}

kui::AnyElement channels_section(const StintSaved& saved, std::size_t a, kui::EntityId view,
                                 const WeakStint& stint, kui::Window& window, kui::App& app) {
    std::size_t flat = 0;
    for (std::size_t i = 0; i < a; ++i)
        flat += saved.axes[i].channels.size();
    auto add = kit::Button(kui::SharedString("stint-add-channel-" + std::to_string(view) + "-" +
                                             std::to_string(a)))
                   .icon(IconName::path(IconName::figma_plus))
                   .label("Add channel")
                   .on_click([stint, a](const kui::ClickEvent&, kui::Window&, kui::App& ap) {
                       edit_stint(stint, ap, false, [a](const StintSaved& s) {
                           return with_stint_channel_added(s, a);
                       });
                   })
                   .render(window, app);
    settings_form::Section section("Channels");
    std::move(section).header_action(kui::into_any(std::move(add)));
    for (std::size_t c = 0; c < saved.axes[a].channels.size(); ++c)
        channel_group(section, saved, a, c, flat + c, view, stint, window, app);
    return std::move(section).render();
}

// One tab per axis; a "Remove axis" tile from two axes on (a stint keeps one), and "Add axis"
// drawn disabled once the stint holds as many axes as it may.
TabList axis_tabs(const StintSaved& saved, std::optional<std::size_t> selected, kui::EntityId view,
                  const WeakSettings& weak) {
    std::vector<kui::SharedString> labels;
    for (std::size_t i = 0; i < saved.axes.size(); ++i)
        labels.emplace_back(axis::axis_display_name(saved.axes[i].axis.name, i));
    auto tabs = TabList("stint-axes-" + std::to_string(view), std::move(labels), selected)
                    .on_select([weak](std::size_t index, kui::Window&, kui::App& a) {
                        (void)a.update(weak, [index](StintSettingsView& v, auto& cx) {
                            v.select_axis(index, cx);
                        });
                    })
                    .on_add("Add axis",
                            [weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                                (void)a.update(
                                    weak, [](StintSettingsView& v, auto& cx) { v.add_axis(cx); });
                            })
                    .add_disabled(saved.axes.size() >= max_stint_axes);
    if (saved.axes.size() >= 2)
        (void)std::move(tabs).on_remove(
            "Remove axis", [weak](std::size_t index, kui::Window&, kui::App& a) {
                (void)a.update(
                    weak, [index](StintSettingsView& v, auto& cx) { v.remove_axis(index, cx); });
            });
    return tabs;
}

}  // namespace

kui::Entity<StintSettingsView> StintSettingsView::create(const kui::Entity<StintView>& stint,
                                                         kui::Window& window, kui::App& app) {
    auto view = app.new_entity_with(StintSettingsView{});
    auto name = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        return kit::InputState::make(window, cx).default_value(stint.read(app).saved().name);
    });
    auto changes = app.subscribe<kit::InputEvent>(
        name, [weak = stint.downgrade()](const kui::Entity<kit::InputState>& from,
                                         const kit::InputEvent& event, kui::App& a) {
            if (event.kind != kit::InputEvent::Kind::change)
                return;
            const std::string text = from.read(a).text();
            edit_stint(weak, a, true,
                       [&](const StintSaved& s) { return with_stint_name(s, text); });
        });
    app.update(view, [&](StintSettingsView& v, kui::Context<StintSettingsView>& cx) {
        v.stint_ = stint.downgrade();
        v.name_ = std::move(name);
        v.name_changes_ = std::move(changes);
        // A change of the widget from anywhere (an axis added by the assistant) redraws the view.
        v.widget_changes_ =
            cx.observe(stint, [](StintSettingsView&, const kui::Entity<StintView>&,
                                 kui::Context<StintSettingsView>& c) { c.notify(); });
    });
    return view;
}

// The plot axis the "Axis" fields edit; each of its changes is handed to the widget's axis, one
// field at a time. The fields start again from the widget's axis when that changed elsewhere (the
// assistant, an undo); an edit the widget refused leaves them as typed.
const kui::Entity<axis::TelemetryPlotAxis>& StintSettingsView::axis_editor(std::size_t index,
                                                                           const StintSaved& saved,
                                                                           kui::App& app) {
    const plot::AxisSettings& now = saved.axes[index].axis;
    if (axis_editor_ && axis_editor_->index == index && axis_editor_->axes == saved.axes.size()) {
        if (now == axis_editor_->synced)
            return axis_editor_->axis;
        if (now == axis_editor_->axis.read(app).settings()) {
            axis_editor_->synced = now;  // the widget took the fields' own edit
            return axis_editor_->axis;
        }
    }
    auto edited = app.new_entity_with(
        axis::TelemetryPlotAxis::from_prepared(application::Uuid::random_v4(), now, {}));
    auto seen = std::make_shared<plot::AxisSettings>(now);
    auto changes =
        app.observe(edited, [stint = stint_, index, seen](
                                const kui::Entity<axis::TelemetryPlotAxis>& from, kui::App& a) {
            const plot::AxisSettings before = std::exchange(*seen, from.read(a).settings());
            edit_stint(stint, a, true, [&](const StintSaved& s) {
                return with_stint_axis_fields(s, index, before, *seen);
            });
        });
    ++generation_;  // every axis control starts again from the axis
    axis_editor_ = AxisEditor{.index = index,
                              .axes = saved.axes.size(),
                              .synced = now,
                              .axis = std::move(edited),
                              .changes = std::move(changes)};
    return axis_editor_->axis;
}

void StintSettingsView::select_axis(std::size_t index, kui::Context<StintSettingsView>& cx) {
    selected_axis_ = index;
    cx.notify();
}

// Adding or removing an axis leaves the selected tab where the user put it: the draw limits it to
// the last axis.
void StintSettingsView::add_axis(kui::Context<StintSettingsView>& cx) {
    edit_stint(stint_, cx.app(), false,
               [](const StintSaved& s) { return with_stint_axis_added(s); });
    cx.notify();
}

void StintSettingsView::remove_axis(std::size_t index, kui::Context<StintSettingsView>& cx) {
    edit_stint(stint_, cx.app(), false,
               [index](const StintSaved& s) { return with_stint_axis_removed(s, index); });
    cx.notify();
}

kui::AnyElement StintSettingsView::render(kui::Window& window,
                                          kui::Context<StintSettingsView>& cx) {
    kui::App& app = cx.app();
    const auto stint = stint_.upgrade();
    auto body = kui::div();
    body.id("stint-settings").flex().flex_col().w_full().gap(kui::rems(24.0F / 14.0F));
    if (!stint || !name_)
        return kui::into_any(std::move(body));
    const StintSaved saved = stint->read(app).saved();
    const kui::EntityId view = cx.entity_id();

    auto display =
        settings_form::Section("Display")
            .field("Name",
                   settings_form::control_slot(
                       kit::Input(*name_).min_w(kui::Length(kui::relative(1))).render(window, app)))
            .field("Show", settings_form::control_slot(enum_select(
                               "stint-show", {wr::StintShow::trace, wr::StintShow::per_lap},
                               saved.show, stint_, show_edit, window, app)))
            .field("Color by", settings_form::control_slot(enum_select(
                                   "stint-color-by", {wr::ColorBy::lap, wr::ColorBy::outing},
                                   saved.color_by, stint_, color_edit, window, app)))
            .render();
    body.child(std::move(display));

    // Without axes the tab group holds only "Add axis", with no tab selected and no axis page.
    std::optional<std::size_t> selected;
    std::vector<settings_form::Section> pages;
    if (!saved.axes.empty()) {
        selected = std::min(selected_axis_, saved.axes.size() - 1);
        // The axis fields come under their own "Axis" title.
        const auto& edited = axis_editor(*selected, saved, app);
        axis::AxisControlIds ids{
            .prefix = "stint-axis",
            .panel = view,
            .generation = generation_,
            .axis_index = *selected,
            .refresh =
                [weak = cx.weak_entity()](kui::App& a) {
                    (void)a.update(weak, [](StintSettingsView& v, auto& vcx) {
                        ++v.generation_;
                        vcx.notify();
                    });
                },
        };
        pages.push_back(settings_form::Section().child(axis::render_axis_settings(
            edited, stint->read(app).axis_unit(*selected), window, app,
            {.host = axis::AxisEditorHost::stint, .ids = std::move(ids)})));
        pages.push_back(settings_form::Section().child(
            channels_section(saved, *selected, view, stint_, window, app)));
    }
    body.child(tab_list_page(axis_tabs(saved, selected, view, cx.weak_entity()), std::move(pages),
                             window, app));
    return kui::into_any(std::move(body));
}

}  // namespace kelvanor::desk::widgets
