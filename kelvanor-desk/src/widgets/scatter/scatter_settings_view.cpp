/*
 * Draws the settings form of a scatter widget and writes each accepted edit straight back through
 * access_. render() reads the saved widget anew, brings it into axis form, makes the controls on
 * first use, brings sliders and axis editors in line with it and then builds the sections. The
 * controls' callbacks end in edit(), which reads again, applies one change, checks the whole form
 * and writes it only if it passes. Slots number the axes throughout: 0 is the X axis and n the
 * n-th Y axis.
 */
#include "kelvanor-desk/widgets/scatter/scatter_settings_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"
#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk-model/scatter/scatter_y_axes.hpp"
#include "kelvanor-desk/axis/axis_settings_section.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/components/tab_list/tab_list_page.hpp"
#include "kelvanor-desk/widgets/channel_settings_row.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk::widgets {

namespace {

namespace wr = application::records::widgets;
namespace kit = orsolt::ui;
using application::ApplicationError;
using application::ErrorCode;
using application::records::plot::AxisSettings;
using settings_form::Section;
using View = ScatterSettingsView;

// One range both sets up a slider and feeds within(), so the control and the check go by the same
// limits.
struct SliderRange {
    float minimum;
    float maximum;
    float step;
};
// The native ranges of the point styling; the checks below refuse anything outside them.
constexpr SliderRange opacity_range{0.02F, 1.0F, 0.01F};
constexpr SliderRange radius_range{0.5F, 3.25F, 0.25F};
constexpr SliderRange current_radius_range{1.5F, 6.5F, 0.5F};
constexpr const char* y_axis_prefix = "Y axis ";

// These tables are read in both directions, value to text and text to value, so the texts within
// one table must differ.
const std::array<std::pair<wr::DrawnLaps, const char*>, 2> lap_choices{{
    {wr::DrawnLaps::selected, "Selected"},
    {wr::DrawnLaps::all, "All"},
}};
const std::array<std::pair<wr::ColorBy, const char*>, 2> color_choices{{
    {wr::ColorBy::lap, "Lap"},
    {wr::ColorBy::outing, "Outing"},
}};
const std::array<std::pair<wr::ScatterAspectRatio, const char*>, 4> aspect_choices{{
    {wr::ScatterAspectRatio::fill, "Fill"},
    {wr::ScatterAspectRatio::square, "Square"},
    {wr::ScatterAspectRatio::four_three, "4:3"},
    {wr::ScatterAspectRatio::sixteen_nine, "16:9"},
}};

ApplicationError refusal(const char* message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

bool within(float value, SliderRange range) {
    // Both ends are allowed. A NaN fails both comparisons and is refused.
    return value >= range.minimum && value <= range.maximum;
}

// The form in which the X axis and every Y axis carry their own settings, the older widget-wide
// range keys gone.
SavedScatterWidget axis_form(SavedScatterWidget form) {
    // The upgrade runs on the form as it was read, so it has to come before the older keys are
    // cleared below.
    if (form.y_axes.empty() || !form.x_axis) {
        const wr::PersistedScatterWidget upgraded = wr::upgrade_saved_scatter(form);
        form.x_axis = upgraded.x_axis;
        form.x_channel = upgraded.x_channel;
        form.y_axes = upgraded.y_axes;
    }
    // From here on the ranges live in the axes alone; edit() writes this form, so the first
    // accepted edit also stores an older widget in the axis form.
    form.y_channel.reset();
    form.x_min.reset();
    form.x_max.reset();
    form.x_min_auto.reset();
    form.x_max_auto.reset();
    form.x_auto.reset();
    form.y_min.reset();
    form.y_max.reset();
    form.y_min_auto.reset();
    form.y_max_auto.reset();
    form.y_auto.reset();
    return form;
}

template <class E, std::size_t N>
std::vector<kui::SharedString> choice_texts(const std::array<std::pair<E, const char*>, N>& all) {
    std::vector<kui::SharedString> texts;
    for (const auto& [value, text] : all)
        texts.emplace_back(text);
    return texts;
}

template <class E, std::size_t N>
kui::SharedString choice_text(const std::array<std::pair<E, const char*>, N>& all, E value) {
    for (const auto& [each, text] : all)
        if (each == value)
            return kui::SharedString(text);
    // A value that the table lacks shows as an empty text.
    return kui::SharedString();
}

template <class E, std::size_t N>
std::optional<E> choice_value(const std::array<std::pair<E, const char*>, N>& all,
                              std::string_view text) {
    for (const auto& [value, each] : all)
        if (text == each)
            return value;
    return std::nullopt;
}

// A select of `all` that hands the chosen value to `apply`.
template <class E, std::size_t N>
kui::AnyElement choice_control(const char* name, std::uint64_t identity,
                               const std::array<std::pair<E, const char*>, N>& all, E value,
                               const kui::WeakEntity<View>& view,
                               void (*apply)(SavedScatterWidget&, E), kui::Window& window,
                               kui::App& app) {
    // `all` is captured by reference and must outlive the field; the tables above live as long as
    // the program. `apply` is a plain function pointer, so the setters passed in cannot capture
    // anything.
    ChoiceField field{
        .choices = choice_texts(all),
        .id = kui::ElementId(kui::SharedString(name), identity),
        .value = choice_text(all, value),
        .on_change =
            [&all, view, apply](kui::SharedString text, kui::App& a) {
                const std::optional<E> chosen = choice_value(all, text.view());
                const auto held = view.upgrade();
                // Nothing is written when the text matches no choice or the view is already gone.
                if (!chosen || !held)
                    return;
                const E picked = *chosen;
                a.update(*held, [&](View& v, kui::Context<View>& cx) {
                    // A refused choice asks for no redraw here, unlike the name and the sliders,
                    // which redraw either way.
                    if (v.edit([&](SavedScatterWidget& form) { apply(form, picked); }, a))
                        cx.notify();
                });
            },
    };
    return settings_form::control_slot(std::move(field).render(window, app));
}

kui::Entity<kit::SliderState> slider_state(SliderRange range, float value, kui::App& app) {
    return app.new_entity_with(kit::SliderState{}
                                   .min(range.minimum)
                                   .max(range.maximum)
                                   .step(range.step)
                                   .default_value(kit::SliderValue::single(value)));
}

void show_slider_value(const kui::Entity<kit::SliderState>& slider, float value, kui::App& app) {
    app.update(slider, [&](kit::SliderState& state, kui::Context<kit::SliderState>& cx) {
        // A slider under the pointer is left alone, so a redraw in the middle of a drag does not
        // pull the thumb back. A single value is read through `end`.
        if (state.value().end != value && !state.dragging)
            state.set_value(kit::SliderValue::single(value), cx);
    });
}

kui::StyleRefinement full_width() {
    kui::StyleRefinement style;
    style.size_value.width = kui::Length(kui::relative(1));
    return style;
}

kui::AnyElement slider_control(const kui::Entity<kit::SliderState>& slider, kui::Window& window,
                               kui::App& app) {
    return settings_form::control_slot(kit::Slider(slider).render(window, app));
}

using application::records::plot::PersistedTelemetryPlotChannel;

// The channel record of slot `slot` (0 the X channel, n the n-th Y axis) in the axis form; none
// for a slot the form has not.
PersistedTelemetryPlotChannel* slot_channel(SavedScatterWidget& form, std::size_t slot) {
    // An absent X channel is created in the form, so that the first edit has a record to change.
    // The pointer leads into `form` and holds only while its Y axes are not added to or removed.
    if (slot == 0) {
        if (!form.x_channel)
            form.x_channel = PersistedTelemetryPlotChannel{};
        return &*form.x_channel;
    }
    // With two Y axes, slot 2 gives entry 1, while slot 3 fails 2 < 2 and gives null.
    return slot - 1 < form.y_axes.size() ? &form.y_axes[slot - 1].channel : nullptr;
}

void edit_slot_channel(const kui::WeakEntity<View>& view, std::size_t slot,
                       const std::function<void(PersistedTelemetryPlotChannel&)>& change,
                       kui::App& app) {
    (void)app.update(view, [&](View& v, kui::Context<View>& cx) {
        if (v.edit(
                [&](SavedScatterWidget& form) {
                    // The axis may have gone since its row was drawn; the change is then skipped.
                    if (PersistedTelemetryPlotChannel* record = slot_channel(form, slot))
                        change(*record);
                },
                app))
            cx.notify();
    });
}

}  // namespace

// "  Speed " becomes "Speed"; an empty or blank name at index 1 becomes "Y axis 2".
std::string scatter_y_axis_label(std::string_view name, std::size_t index) {
    constexpr std::string_view blank = " \t\n\r\f\v";
    const auto first = name.find_first_not_of(blank);
    if (first == std::string_view::npos)
        return y_axis_prefix + std::to_string(index + 1);
    const auto last = name.find_last_not_of(blank);
    // Both positions are inclusive, hence the + 1: in "  Speed " they are 2 and 6, which makes
    // five characters.
    return std::string(name.substr(first, last - first + 1));
}

// The first rule that fails decides the error. View::edit() runs this on the whole form, so a
// value that was already out of range blocks edits of other fields too, until it is put right.
std::expected<void, ApplicationError> check_scatter_form(const SavedScatterWidget& form) {
    if (auto label = application::validate_widget_label(form.name); !label)
        return label;
    if (!within(form.point_opacity, opacity_range) || !within(form.point_radius, radius_range) ||
        !within(form.current_radius, current_radius_range))
        return std::unexpected(refusal("Point styling is outside the native control range."));
    // A form without an X axis passes; the axis form that edit() hands in is meant to carry one.
    if (form.x_axis) {
        if (auto axis = application::records::plot::validate_axis_settings(*form.x_axis); !axis)
            return axis;
        if (form.x_axis->logarithmic)
            return std::unexpected(refusal("The X axis of a scatter is not logarithmic."));
    }
    // The message spells out the number, so a change of scatter_y_axis_limit needs a change of the
    // text as well.
    if (form.y_axes.size() > scatter_y_axis_limit)
        return std::unexpected(refusal("A scatter has at most four Y axes."));
    for (const auto& axis : form.y_axes)
        if (auto checked = application::records::plot::validate_axis_settings(axis.axis); !checked)
            return checked;
    return {};
}

// Keeps the same axis selected when one before it goes: selected 2, removed 0 gives 1. Removing
// the selected axis moves to the one before it, 2 to 1, but 0 stays 0. Removing a later one
// changes nothing.
std::size_t selection_after_removal(std::size_t selected, std::size_t removed) {
    if (selected >= removed && selected > 0)
        return selected - 1;
    return selected;
}

kui::Entity<View> View::make(ScatterSettingsAccess access, kui::App& app) {
    return app.new_entity_with(View(std::move(access)));
}

bool View::edit(const std::function<void(SavedScatterWidget&)>& change, kui::App& app) {
    // The record is read anew for each edit, so a change made elsewhere since the last redraw is
    // kept.
    std::optional<SavedScatterWidget> current = access_.read(app);
    if (!current)
        return false;
    SavedScatterWidget form = axis_form(std::move(*current));
    // The change runs at once, within this call, so callers may capture their locals by reference
    // and read results from them afterwards.
    change(form);
    // A form that fails is dropped whole: nothing is written, and the caller learns only that the
    // edit was refused.
    if (!check_scatter_form(form))
        return false;
    access_.write(std::move(form), app);
    return true;
}

void View::select_y_axis(std::size_t index, kui::Context<View>& cx) {
    // The index is stored unchecked; render() limits it to the axes there are.
    selected_y_axis_ = index;
    cx.notify();
}

void View::add_y_axis(kui::Context<View>& cx) {
    std::size_t count = 0;
    (void)edit(
        [&](SavedScatterWidget& form) {
            (void)add_scatter_y_axis(form);  // none past four: the count below says what is there
            count = form.y_axes.size();
        },
        cx.app());
    // Selects the last axis, which is the new one if it was added. The count stays 0 when there
    // was no widget to read, and 0 - 1 would wrap around.
    selected_y_axis_ = count == 0 ? 0 : count - 1;
    cx.notify();
}

void View::remove_y_axis(std::size_t index, kui::Context<View>& cx) {
    bool removed = false;
    (void)edit([&](SavedScatterWidget& form) { removed = remove_scatter_y_axis(form, index); },
               cx.app());
    // Without a removal the axis editors keep their state and the tab stays as it is.
    if (!removed)
        return;
    // Every Y axis section starts afresh: the sections after the removed one now edit others.
    ++y_axes_generation_;
    selected_y_axis_ = selection_after_removal(selected_y_axis_, index);
    cx.notify();
}

// Runs once, from the first render(), because the controls need a window and their first values.
// The callbacks hold the view weakly: the view keeps these controls, and a strong handle inside
// them would keep the view alive for good.
void View::make_controls(const SavedScatterWidget& form, kui::Window& window,
                         kui::Context<View>& cx) {
    kui::App& app = cx.app();
    const kui::WeakEntity<View> weak = cx.weak_entity();
    Controls controls{
        .name = settings_form::subscribed_text_input(
            form.name, window, app,
            [weak](const kui::Entity<kit::InputState>& input, const kit::InputEvent& event,
                   kui::App& a) {
                if (event.kind != kit::InputEvent::Kind::change)
                    return;
                const std::string text = input.read(a).text();
                // A refused name is dropped; the view is drawn again all the same.
                (void)a.update(weak, [&](View& v, kui::Context<View>& vcx) {
                    (void)v.edit([&](SavedScatterWidget& f) { f.name = text; }, a);
                    vcx.notify();
                });
            }),
        .opacity = slider_state(opacity_range, form.point_opacity, app),
        .radius = slider_state(radius_range, form.point_radius, app),
        .current_radius = slider_state(current_radius_range, form.current_radius, app),
        .edits = {},
    };
    // One callback serves the three sliders, the member pointer saying which field it writes. It
    // adds to `controls` by reference, so the calls below must come before `controls` is moved
    // away.
    const auto watch = [&](const kui::Entity<kit::SliderState>& slider,
                           float SavedScatterWidget::*member) {
        controls.edits.push_back(app.subscribe<kit::SliderEvent>(
            slider, [weak, member](const kui::Entity<kit::SliderState>&,
                                   const kit::SliderEvent& event, kui::App& a) {
                // The end of a drag or a key step only repeats the value its change applied.
                if (event.kind != kit::SliderEvent::Kind::Change)
                    return;
                (void)a.update(weak, [&](View& v, kui::Context<View>& vcx) {
                    (void)v.edit([&](SavedScatterWidget& f) { f.*member = event.value.end; }, a);
                    // Redrawn even after a refusal, so that show_slider_value() can put the stored
                    // value back.
                    vcx.notify();
                });
            }));
    };
    watch(controls.opacity, &SavedScatterWidget::point_opacity);
    watch(controls.radius, &SavedScatterWidget::point_radius);
    watch(controls.current_radius, &SavedScatterWidget::current_radius);
    controls_ = std::move(controls);
}

// Keeps one axis editor per slot and brings each in line with the form. render_axis() indexes
// axis_editors_ without a check, so this has to run before it in each render.
void View::sync_axis_editors(const SavedScatterWidget& form, kui::Context<View>& cx) {
    kui::App& app = cx.app();
    // The X axis plus the Y axes: two Y axes need three editors, slots 0 to 2.
    const std::size_t wanted = 1 + form.y_axes.size();
    // A removal moved later axes to other slots, so the Y editors are dropped and made again while
    // the X editor in slot 0 stays. The min keeps the start within an empty list.
    if (editors_generation_ != y_axes_generation_) {
        axis_editors_.erase(
            axis_editors_.begin() +
                static_cast<std::ptrdiff_t>(std::min<std::size_t>(axis_editors_.size(), 1)),
            axis_editors_.end());
        editors_generation_ = y_axes_generation_;
    }
    // Y axes can also disappear without remove_y_axis(), for instance by an undo; surplus editors
    // go from the end.
    if (axis_editors_.size() > wanted)
        axis_editors_.erase(axis_editors_.begin() + static_cast<std::ptrdiff_t>(wanted),
                            axis_editors_.end());
    const auto settings_of = [&](std::size_t slot) -> const AxisSettings& {
        // Slot 0 is dereferenced without a test and counts on axis_form() having set x_axis.
        return slot == 0 ? *form.x_axis : form.y_axes[slot - 1].axis;
    };
    // Only missing slots get a new editor; the others keep what the user has open or half typed.
    for (std::size_t slot = axis_editors_.size(); slot < wanted; ++slot) {
        auto axis = app.new_entity_with(axis::TelemetryPlotAxis::from_prepared(
            application::Uuid::random_v4(), settings_of(slot), {}));
        // An edit in the axis rows becomes the widget's; one it refuses is shown as it was.
        auto edits =
            app.observe(axis, [weak = cx.weak_entity(), slot](
                                  const kui::Entity<axis::TelemetryPlotAxis>& edited, kui::App& a) {
                // The editor hands over all of its settings, not only the changed one, so the
                // whole axis is replaced. They are copied before the view is updated.
                const AxisSettings settings = edited.read(a).settings();
                (void)a.update(weak, [&](View& v, kui::Context<View>& vcx) {
                    (void)v.edit(
                        [&](SavedScatterWidget& f) {
                            // The observer knows its axis by position alone, so a slot beyond the
                            // present axes is ignored.
                            if (slot == 0)
                                f.x_axis = settings;
                            else if (slot - 1 < f.y_axes.size())
                                f.y_axes[slot - 1].axis = settings;
                        },
                        a);
                    // Leads to a new render(), where the loop at the end of sync_axis_editors()
                    // puts the stored settings back after a refusal.
                    vcx.notify();
                });
            });
        // Editor and observer share one entry, so erasing it drops both together.
        axis_editors_.push_back({std::move(axis), std::move(edits)});
    }
    // Changes made elsewhere (the assistant, an undo) show in the rows without being sent back.
    for (std::size_t slot = 0; slot < wanted; ++slot)
        app.update(axis_editors_[slot].axis,
                   [&](axis::TelemetryPlotAxis& held, kui::Context<axis::TelemetryPlotAxis>&) {
                       // Settings that already match are not applied again, so an ordinary redraw
                       // leaves the editor as it is.
                       if (held.settings() != settings_of(slot))
                           (void)held.apply_settings(settings_of(slot), false);
                   });
}

kui::AnyElement View::render_display(const SavedScatterWidget& form, kui::Window& window,
                                     kui::Context<View>& cx) {
    kui::App& app = cx.app();
    const kui::WeakEntity<View> weak = cx.weak_entity();
    // Part of the ids of the selects, which keeps the controls of two scatters apart.
    const std::uint64_t identity = access_.identity;
    // The name input comes from controls_, so make_controls() must have run before this.
    return std::move(
               Section("Display")
                   .field("Name",
                          kui::into_any(settings_form::control_slot(
                              kit::Input(controls_->name).style(full_width()).render(window, app))))
                   .field("Laps", choice_control<wr::DrawnLaps>(
                                      "scatter-laps", identity, lap_choices, form.laps, weak,
                                      [](SavedScatterWidget& f, wr::DrawnLaps v) { f.laps = v; },
                                      window, app))
                   .field("Color by",
                          choice_control<wr::ColorBy>(
                              "scatter-color-by", identity, color_choices, form.color_by, weak,
                              [](SavedScatterWidget& f, wr::ColorBy v) { f.color_by = v; }, window,
                              app))
                   .field("Aspect ratio", choice_control<wr::ScatterAspectRatio>(
                                              "scatter-aspect-ratio", identity, aspect_choices,
                                              form.aspect_ratio, weak,
                                              [](SavedScatterWidget& f, wr::ScatterAspectRatio v) {
                                                  f.aspect_ratio = v;
                                              },
                                              window, app)))
        .render();
}

kui::AnyElement View::render_axis(const SavedScatterWidget& form, std::size_t slot,
                                  const std::string& prefix, kui::Window& window,
                                  kui::Context<View>& cx) {
    kui::App& app = cx.app();
    // An absent X channel is shown as an empty record without being stored; slot_channel() creates
    // it on the first edit.
    const PersistedTelemetryPlotChannel record =
        slot == 0 ? form.x_channel.value_or(PersistedTelemetryPlotChannel{})
                  : form.y_axes[slot - 1].channel;
    // The quantity lookup is optional: an unset function would throw when called, so the row then
    // goes without a quantity.
    const auto quantity = access_.slot_quantity ? access_.slot_quantity(slot, app) : std::nullopt;
    // The X axis is neither named, coloured nor logarithmic. No axis's rows carry a heading of
    // their own: the X axis's section names it and a Y axis's tab does.
    const axis::AxisRowChoice rows =
        slot == 0 ? axis::AxisRowChoice{.heading = false,
                                        .name = false,
                                        .color = false,
                                        .logarithmic = false,
                                        .host = axis::AxisEditorHost::widget}
                  : axis::AxisRowChoice{.heading = false, .host = axis::AxisEditorHost::widget};
    Section section = Section().child(kui::into_any(axis::render_axis_settings(
        axis_editors_[slot].axis, slot_unit(slot, app), window, app, rows)));
    // The channel row's setters all end in edit_slot_channel() with this slot, so channel edits
    // pass the same check as the others.
    return settings_form::channel_fields(
               std::move(section),
               channel_settings_row(
                   prefix, record, quantity,
                   record_setters([view = cx.weak_entity(), slot](const ChannelRecordEdit& change,
                                                                  kui::App& a) {
                       edit_slot_channel(view, slot, change, a);
                   }),
                   window, app),
               "Channel")
        .render();
}

kui::AnyElement View::render(kui::Window& window, kui::Context<View>& cx) {
    kui::App& app = cx.app();
    std::optional<SavedScatterWidget> saved = access_.read(app);
    // With no widget to read the page is empty; the controls made earlier stay in place.
    if (!saved)
        return kui::into_any(kui::div());
    const SavedScatterWidget form = axis_form(std::move(*saved));
    // The controls are kept across redraws, since making them anew would lose the text cursor or a
    // drag in progress.
    if (!controls_)
        make_controls(form, window, cx);
    // Brings changes made elsewhere into the sliders; on the first render the values match already
    // and nothing is set.
    show_slider_value(controls_->opacity, form.point_opacity, app);
    show_slider_value(controls_->radius, form.point_radius, app);
    show_slider_value(controls_->current_radius, form.current_radius, app);
    sync_axis_editors(form, cx);

    std::vector<kui::AnyElement> sections;
    sections.push_back(render_display(form, window, cx));
    sections.push_back(
        Section("Points")
            .field("Opacity", slider_control(controls_->opacity, window, app))
            .field("Point radius", slider_control(controls_->radius, window, app))
            .field("Current marker radius", slider_control(controls_->current_radius, window, app))
            .render());
    sections.push_back(
        Section("X axis")
            .child(
                render_axis(form, 0, "scatter-x-" + std::to_string(access_.identity), window, cx))
            .render());

    const std::size_t count = form.y_axes.size();
    std::vector<kui::SharedString> labels;
    for (std::size_t i = 0; i < count; ++i)
        labels.emplace_back(scatter_y_axis_label(form.y_axes[i].axis.name, i));
    // The stored tab can lie beyond the axes after a change made elsewhere: tab 3 with two axes
    // becomes 1. With no axes nothing is selected, and count - 1 is not evaluated.
    const std::optional<std::size_t> selected =
        count == 0 ? std::nullopt : std::optional(std::min(selected_y_axis_, count - 1));
    const kui::WeakEntity<View> weak = cx.weak_entity();
    // Tabs and sections are matched by index, so labels, selection and the pages below must come
    // from the same form.
    auto tabs =
        TabList("scatter-y-axes-" + std::to_string(access_.identity), std::move(labels), selected)
            .on_select([weak](std::size_t index, kui::Window&, kui::App& a) {
                (void)a.update(
                    weak, [&](View& v, kui::Context<View>& vcx) { v.select_y_axis(index, vcx); });
            })
            .on_add("Add axis",
                    [weak](const kui::ClickEvent&, kui::Window&, kui::App& a) {
                        (void)a.update(
                            weak, [&](View& v, kui::Context<View>& vcx) { v.add_y_axis(vcx); });
                    })
            .add_disabled(count >= scatter_y_axis_limit);
    // Removal is offered only from two axes up, so the last Y axis cannot be removed from here.
    if (count > 1)
        (void)std::move(tabs).on_remove(
            "Remove axis", [weak](std::size_t index, kui::Window&, kui::App& a) {
                (void)a.update(
                    weak, [&](View& v, kui::Context<View>& vcx) { v.remove_y_axis(index, vcx); });
            });
    // Every Y axis's section is built so that each keeps its controls' state (a limit typed but
    // not yet taken) while another tab is shown; only the selected one is shown.
    std::vector<Section> pages;
    for (std::size_t i = 0; i < count; ++i) {
        // The generation is part of the prefix so that an axis moving into a freed index does not
        // take over the fields of the one before. For identity 7, index 1 goes from
        // "scatter-y-7-0-1" to "scatter-y-7-1-1" after a removal.
        kui::AnyElement page =
            render_axis(form, 1 + i,
                        "scatter-y-" + std::to_string(access_.identity) + "-" +
                            std::to_string(y_axes_generation_) + "-" + std::to_string(i),
                        window, cx);
        // Comparing with an empty optional gives false, so no page is added without a selection;
        // otherwise exactly one is.
        if (i == selected)
            pages.push_back(Section().child(std::move(page)));
    }
    // With no Y axes the tab list still appears with an empty page list, which leaves "Add axis"
    // within reach.
    sections.push_back(
        Section().child(tab_list_page(std::move(tabs), std::move(pages), window, app)).render());
    return kui::into_any(settings_form::settings_page(std::move(sections)));
}

}  // namespace kelvanor::desk::widgets
