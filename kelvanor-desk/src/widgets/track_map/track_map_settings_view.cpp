/*
 * Draws the settings panel of one track map and writes changes back into its saved widget. The
 * widget is read through access_ whenever the panel is drawn or edited, so the panel keeps no
 * second copy of the settings. The text inputs and sliders are made on the first frame that has a
 * saved widget and stay in inputs_ for later frames. Their events and the picks of the selects go
 * through edit_view, the switches go through View::flip, and both end in View::edit, which
 * validates a changed copy before it is written.
 */
#include "kelvanor-desk/widgets/track_map/track_map_settings_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "kelvanor-application/settings/track_map_settings.hpp"
#include "kelvanor-desk/axis/unit_suffix.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/bound_inputs.hpp"
#include "kelvanor-desk/components/settings_form/bound_text.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/widgets/channel_settings_row.hpp"
#include "kelvanor-desk/widgets/track_map/palette_option_titles.hpp"
#include "kelvanor-desk/widgets/track_map/pixel_value_row.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_settings_panel.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"
#include "widgets/track_map/track_map_settings_titles.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
namespace wr = application::records::widgets;
using settings_form::Section;
using View = TrackMapSettingsView;
using Form = PersistedTrackMapWidget;

constexpr float least_line_width = 0.2F;
constexpr float most_line_width = 16.0F;
constexpr float default_line_width = 6.0F;
// The stops start and end at the least and the most width. Their spacing grows from 0.05 at the
// thin end to 2 at the thick end, which suits the slider's logarithmic scale.
constexpr std::array<float, 26> line_width_stops{
    0.2F, 0.25F, 0.3F, 0.35F, 0.4F, 0.5F, 0.6F, 0.7F, 0.8F, 1.0F,  1.2F,  1.4F,  1.6F,
    2.0F, 2.5F,  3.0F, 3.5F,  4.0F, 5.0F, 6.0F, 7.0F, 8.0F, 10.0F, 12.0F, 14.0F, 16.0F};
// The palette preview shows the whole palette in this many cells.
constexpr float band_opacity_step = 0.05F;
// The lap line width select beside its width slider: wide enough for "Car width" and its
// chevron.
constexpr float beside_select_width_px = 112.0F;
constexpr float beside_select_gap_px = 8.0F;

// A refused edit is dropped without a message; the view is drawn again all the same.
void edit_view(const kui::WeakEntity<View>& view, const std::function<void(Form&)>& change,
               kui::App& app) {
    (void)app.update(view, [&](View& v, kui::Context<View>& cx) {
        (void)v.edit(change, app);
        cx.notify();
    });
    // This runs whether or not the edit was taken, so that the windows show the saved state again
    // after a refused one.
    app.refresh_windows();
}

// One typed bound into the saved form's flag and value; a text that does not read changes neither.
void take_bound(const BoundText& bound, std::optional<bool>& saved_automatic, double& value) {
    // While a text does not read, the last saved bound stays in force.
    if (bound.kind == BoundKind::invalid)
        return;
    // The saved flag is optional while take_typed_bound fills a plain bool, so the result goes
    // through a local. From then on the saved flag holds a value.
    bool automatic = false;
    settings_form::take_typed_bound(bound, automatic, value);
    saved_automatic = automatic;
}

void take_bounds(Form& f, const BoundText& minimum, const BoundText& maximum) {
    // Both bounds go into the same edit and are therefore validated as a pair. If only the maximum
    // does not read, the minimum is still taken and the maximum keeps its saved value.
    take_bound(minimum, f.value_min_auto, f.value_min);
    take_bound(maximum, f.value_max_auto, f.value_max);
}

// A select of `titles` standing for `order`, reporting the chosen value to `on_pick`; unslotted,
// it fills the box its caller puts it in.
template <class E>
kui::AnyElement choice_of(const char* name, std::uint64_t identity, const std::vector<E>& order,
                          E value, std::string_view (*title)(E),
                          std::function<void(E, kui::App&)> on_pick, kui::Window& window,
                          kui::App& app, bool slotted = true) {
    std::vector<kui::SharedString> texts;
    for (E each : order)
        texts.emplace_back(std::string(title(each)));
    ChoiceField field{
        .choices = std::move(texts),
        .id = kui::ElementId(kui::SharedString(name), identity),
        .value = kui::SharedString(std::string(title(value))),
        .on_change =
            [order, title, on_pick = std::move(on_pick)](kui::SharedString text, kui::App& a) {
                // The select reports the title that was picked, and the value is found again by
                // comparing it with the titles of `order`. This relies on the titles being
                // different from one another; palettes, which can share one, are picked by place
                // in palette_control instead.
                for (E each : order)
                    if (title(each) == text.view())
                        on_pick(each, a);
            },
        .full_width = !slotted,
    };
    auto rendered = std::move(field).render(window, app);
    return slotted ? settings_form::control_slot(std::move(rendered)) : std::move(rendered);
}

// The same select, whose pick is written into the widget through `apply`.
template <class E>
kui::AnyElement choice(const char* name, std::uint64_t identity, const std::vector<E>& order,
                       E value, std::string_view (*title)(E), void (*apply)(Form&, E),
                       const kui::WeakEntity<View>& view, kui::Window& window, kui::App& app,
                       bool slotted = true) {
    // Callers name E explicitly. That lets the overloaded track_map_titles::title resolve to the
    // overload for E, and lets a lambda without captures convert to the plain function pointer
    // `apply`.
    return choice_of<E>(
        name, identity, order, value, title,
        [apply, view](E each, kui::App& a) {
            edit_view(
                view, [&](Form& f) { apply(f, each); }, a);
        },
        window, app, slotted);
}

// Picking the orientation the map already has applies and announces nothing: the windows are
// only redrawn.
void pick_orientation(const kui::WeakEntity<View>& view, wr::TrackMapOrientation picked,
                      kui::App& app) {
    // The update gives no value when the view can no longer be reached, which counts as not held;
    // edit_view then finds no view to edit either. A view without a saved widget also answers
    // false, and its edit is refused in View::edit.
    const bool held = app.update(view,
                                 [&](View& v, kui::Context<View>&) {
                                     const std::optional<Form> form = v.form(app);
                                     return form && form->orientation == picked;
                                 })
                          .value_or(false);
    if (held)
        app.refresh_windows();
    else
        edit_view(
            view, [picked](Form& f) { f.orientation = picked; }, app);
}

kui::AnyElement switch_control(const char* name, std::uint64_t identity, bool on, int toggle,
                               const kui::WeakEntity<View>& view, kui::Window& window,
                               kui::App& app) {
    return kui::into_any(kit::Switch(kui::ElementId(kui::SharedString(name), identity))
                             .checked(on)
                             .on_click([view, toggle](bool, kui::Window& w, kui::App& a) {
                                 (void)a.update(view, [&](View& v, kui::Context<View>& cx) {
                                     // The state reported by the click is ignored: flip inverts
                                     // the saved setting, so the result depends on what is stored
                                     // and not on what the switch showed.
                                     v.flip(toggle, w, cx);
                                 });
                             })
                             .render(window, app));
}

void show_text(const kui::Entity<kit::InputState>& input, std::string text, kui::Window& window,
               kui::App& app) {
    app.update(input, [&](kit::InputState& state, kui::Context<kit::InputState>& cx) {
        // An input that already shows the text is left alone, so its value is not set again
        // without need.
        if (state.text() != text)
            state.set_value(std::move(text), window, cx);
    });
}

// An input whose text cannot stand (a bound that does not read, or out of order) has a red
// border.
kui::AnyElement input_control(const kui::Entity<kit::InputState>& input, kui::Window& window,
                              kui::App& app, bool valid = true) {
    auto field = kit::Input(input).min_w(kui::Length(kui::relative(1))).render(window, app);
    if (!valid)
        field.border_color(kit::design::design_color("danger"));
    return settings_form::control_slot(std::move(field));
}

// The palette select, and under it the chosen palette as it will colour the map.
// The palette select: each palette and the current one shown by its colours and name, inverted
// as the settings have it.
kui::AnyElement palette_control(const Form& form, std::uint64_t identity,
                                const kui::WeakEntity<View>& view, kui::Window& window,
                                kui::App& app) {
    using P = wr::TrackMapPalette;
    // This order is shared by the titles, the position of the current palette and the lookup of a
    // pick, so the three have to stay in step. A palette added to the enum appears in the select
    // only once it is listed here.
    const std::vector<P> order{P::sequential, P::diverging, P::green_gray_red, P::viridis,
                               P::plasma};
    std::vector<kui::SharedString> texts;
    for (P each : order)
        texts.emplace_back(std::string(track_map_titles::title(each)));
    // Under the red-green colour mode two palettes share a name: they are told apart by place.
    const auto shown = std::find(order.begin(), order.end(), form.palette);
    // Picks arrive by position through on_pick, so on_change stays unset. A saved palette that is
    // not in `order` has no position, and the field then has only its title to go by.
    ChoiceField field{
        .choices = std::move(texts),
        .id = kui::ElementId(kui::SharedString("track-map-palette"), identity),
        .value = kui::SharedString(std::string(track_map_titles::title(form.palette))),
        .on_change = nullptr,
        .value_position =
            shown == order.end() ? std::nullopt : std::optional<std::size_t>(shown - order.begin()),
        .on_pick =
            [order, view](std::size_t chosen, kui::App& a) {
                // The position is checked before it is used as an index into the captured order.
                if (chosen < order.size())
                    edit_view(
                        view, [&](Form& f) { f.palette = order[chosen]; }, a);
            },
        .title_element = palette_option_titles(order, form.palette_inverted),
    };
    return settings_form::control_slot(std::move(field).render(window, app));
}

kit::SliderState band_opacity_slider(float opacity) {
    return kit::SliderState{}
        .min(0.0F)
        .max(1.0F)
        .step(band_opacity_step)
        .default_value(kit::SliderValue::single(std::clamp(opacity, 0.0F, 1.0F)));
}

// A control with a second one beside it in the same row.
kui::AnyElement side_by_side(kui::AnyElement first, kui::AnyElement second) {
    // The first control grows into the free width. Its minimum width of zero lets it shrink below
    // the width of its content, which a flex item does not do by default, so the second control
    // keeps its room in a narrow panel.
    return kui::into_any(kui::div()
                             .flex()
                             .flex_row()
                             .items_center()
                             .gap(kui::rems(4.0F / 14.0F))
                             .child(kui::div().flex_1().min_w(kui::px(0)).child(std::move(first)))
                             .child(std::move(second)));
}

// A select narrower than a control's room with a second control beside it, both in one row.
kui::AnyElement select_beside(kui::AnyElement select, kui::AnyElement second) {
    // Neither box grows or shrinks: the select stays at its design width and the second control
    // keeps its own. The select has to be made unslotted, since this box is what sets its width.
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(settings_form::design_px(beside_select_gap_px));
    row.child(kui::div()
                  .flex_none()
                  .w(settings_form::design_px(beside_select_width_px))
                  .child(std::move(select)));
    row.child(kui::div().flex_none().child(std::move(second)));
    return kui::into_any(std::move(row));
}

// Two controls sharing one control's room: the first takes what the second leaves.
kui::AnyElement sharing_slot(kui::AnyElement first, kui::AnyElement second) {
    // The row fills the slot it is wrapped in, so the controls passed in must not be slotted
    // themselves. The zero minimum width lets the first one give way to the second.
    auto row = kui::div();
    row.w_full().flex().flex_row().items_center().gap(kui::rems(8.0F / 14.0F));
    row.child(kui::div().flex_1().min_w(kui::px(0)).child(std::move(first)));
    row.child(kui::div().flex_none().child(std::move(second)));
    return settings_form::control_slot(kui::into_any(std::move(row)));
}

}  // namespace

// Validation takes the settings record and not the saved widget, so the fields are copied across
// one by one. A setting left out here would be validated at its default value whatever the widget
// holds. The automatic flags are optional in the saved form and are resolved to plain values by
// the two helpers.
wr::TrackMapSettings track_map_settings_of(const Form& saved) {
    return {.name = saved.name,
            .color_mode = saved.color_mode,
            .channel_layout = saved.channel_layout,
            .palette = saved.palette,
            .palette_inverted = saved.palette_inverted,
            .logarithmic = saved.logarithmic,
            .value_min = saved.value_min,
            .value_max = saved.value_max,
            .value_min_auto = wr::value_min_automatic(saved),
            .value_max_auto = wr::value_max_automatic(saved),
            .following_car = saved.following_car,
            .satellite_visible = saved.satellite_visible,
            .show_legend = saved.show_legend,
            .channel_line_width = saved.channel_line_width,
            .orientation = saved.orientation,
            .lap_line_width = saved.lap_line_width,
            .band_opacity = saved.band_opacity,
            .offset_to_reference = saved.offset_to_reference};
}

kit::SliderState channel_line_width_slider(float width) {
    // A width that is not finite falls back to 6, because clamping a NaN would give a NaN back.
    // Other widths are brought into the range: 40 shows as 16 and 0.05 as 0.2. Only the slider's
    // starting value is adjusted; the saved width stays as it is until an edit writes it.
    const float shown = std::isfinite(width) ? std::clamp(width, least_line_width, most_line_width)
                                             : default_line_width;
    return kit::SliderState{}
        .min(least_line_width)
        .max(most_line_width)
        .scale(kit::SliderScale::Logarithmic)
        .stops({line_width_stops.begin(), line_width_stops.end()})
        .default_value(kit::SliderValue::single(shown));
}

kui::Entity<View> View::make(TrackMapSettingsAccess access, kui::App& app) {
    return app.new_entity_with(View(std::move(access)));
}

// The one way a change reaches the saved widget. It returns false when there is no widget or when
// the changed settings do not validate, and in both cases nothing is written.
bool View::edit(const std::function<void(Form&)>& change, kui::App& app) {
    std::optional<Form> form = access_.read(app);
    if (!form)
        return false;
    // The change works on the copy that was just read, so a refused one is simply dropped.
    // Validation looks at the settings as a whole, which means that a change can be refused
    // because of how it fits with the fields it did not touch.
    change(*form);
    if (!application::validate_track_map_settings(track_map_settings_of(*form)))
        return false;
    access_.write(std::move(*form), app);
    return true;
}

void View::flip(int toggle, kui::Window& window, kui::Context<View>& cx) {
    kui::App& app = cx.app();
    if (!edit([toggle](Form& f) { f = toggle_track_map_setting(f, toggle); }, app))
        return;
    // The form is read again because the toggle may have changed more than its own flag. Switching
    // to logarithmic with a minimum of -5 saves 0.1, and the input still showing -5 has to be
    // given the new text. The other toggles leave the bounds alone, and before the first drawn
    // frame there are no inputs to update.
    const std::optional<Form> form = access_.read(app);
    if (toggle == track_map_logarithmic_toggle && form && form->logarithmic && inputs_) {
        show_text(
            inputs_->minimum,
            settings_form::optional_number_text(form->value_min, wr::value_min_automatic(*form)),
            window, app);
        show_text(
            inputs_->maximum,
            settings_form::optional_number_text(form->value_max, wr::value_max_automatic(*form)),
            window, app);
    }
    cx.notify();
}

// Makes the inputs and sliders with the values the form has now, and connects their events. Later
// frames reuse them, so a setting changed by other means does not reach their text by itself; flip
// passes on the bounds for this reason. The handlers hold the view weakly, because the view keeps
// the slider subscriptions and a strong handle in them would keep the view alive.
void View::make_inputs(const Form& form, kui::Window& window, kui::Context<View>& cx) {
    kui::App& app = cx.app();
    const kui::WeakEntity<View> weak = cx.weak_entity();
    using Apply = std::function<void(Form&, const std::string&)>;
    const auto watched = [&](std::string text, Apply apply) {
        return settings_form::subscribed_text_input(
            std::move(text), window, app,
            [weak, apply](const kui::Entity<kit::InputState>& from, const kit::InputEvent& event,
                          kui::App& a) {
                // Other kinds of input event carry no new text to save; each change is written as
                // it is typed.
                if (event.kind != kit::InputEvent::Kind::change)
                    return;
                const std::string typed = from.read(a).text();
                edit_view(
                    weak, [&](Form& f) { apply(f, typed); }, a);
            });
    };
    // The callback gets both bounds whichever of the two was typed in, which is what lets
    // take_bounds apply them together.
    auto bounds = settings_form::subscribed_bound_inputs(
        settings_form::optional_number_text(form.value_min, wr::value_min_automatic(form)),
        settings_form::optional_number_text(form.value_max, wr::value_max_automatic(form)), window,
        app, [weak](const BoundText& minimum, const BoundText& maximum, kui::App& a) {
            edit_view(
                weak, [&](Form& f) { take_bounds(f, minimum, maximum); }, a);
        });
    auto slider = app.new_entity_with(channel_line_width_slider(form.channel_line_width));
    // The subscription is stored in kept_ so that it lasts beyond this function. The slider holds
    // a single value, which is read from the `end` of the event's value.
    kept_.push_back(app.subscribe<kit::SliderEvent>(
        slider, [weak](const auto&, const kit::SliderEvent& event, kui::App& a) {
            if (event.kind == kit::SliderEvent::Kind::Change)
                edit_view(
                    weak, [&](Form& f) { f.channel_line_width = event.value.end; }, a);
        }));
    // Without a saved opacity the slider starts at the default for the map's background: 0.35 over
    // satellite images, 0.6 otherwise. Moving it saves an opacity of the map's own, which from
    // then on takes precedence over both defaults.
    auto opacity = app.new_entity_with(band_opacity_slider(track_map_band_opacity(form)));
    kept_.push_back(app.subscribe<kit::SliderEvent>(
        opacity, [weak](const auto&, const kit::SliderEvent& event, kui::App& a) {
            if (event.kind == kit::SliderEvent::Kind::Change)
                edit_view(
                    weak,
                    [&](Form& f) { f.band_opacity = std::clamp(event.value.end, 0.0F, 1.0F); }, a);
        }));
    // Assigned last, once every input exists: a filled inputs_ is what tells render and flip that
    // the controls are ready.
    inputs_ = Inputs{
        .name = watched(form.name, [](Form& f, const std::string& t) { f.name = t; }),
        .minimum = std::move(bounds.minimum),
        .maximum = std::move(bounds.maximum),
        .line_width = slider,
        .band_opacity = opacity,
    };
}

kui::AnyElement View::render(kui::Window& window, kui::Context<View>& cx) {
    using Mode = wr::TrackMapColorMode;
    using Orientation = wr::TrackMapOrientation;
    kui::App& app = cx.app();
    const std::optional<Form> saved = access_.read(app);
    // Without a saved widget there is nothing to edit, so the panel is an empty element. The check
    // comes before make_inputs, which needs a form to take its first values from.
    if (!saved)
        return kui::into_any(kui::div());
    const Form& form = *saved;
    if (!inputs_)
        make_inputs(form, window, cx);
    // The check reads the texts as they stand in the inputs and not the saved bounds, because a
    // text that does not read never reaches the form and could not be noticed there.
    const BoundValidity bounds = check_range_bounds(
        inputs_->minimum.read(app).text(), inputs_->maximum.read(app).text(), form.logarithmic);
    const kui::WeakEntity<View> weak = cx.weak_entity();
    // Every control's id carries the widget's identity: a keyed control keeps the handler of the
    // frame that made it, which edits this panel's widget, and the window carries it into the next
    // frame. Under ids shared by every track map, the panel of another track map opened in its
    // place would find these controls and send its edits to this widget.
    const std::uint64_t id = access_.identity;
    // The unit label is an optional callback of the access; without one the bounds are shown with
    // an empty unit.
    const std::string unit = access_.unit_label ? access_.unit_label(app) : std::string();
    // Each line width setting shows the slider with the width it stands at.
    const auto width_slider = [&] {
        // The slider always edits channel_line_width, whichever colour mode shows it, so a width
        // set in one mode carries over to the others. It comes unslotted here for use beside a
        // select; line_width wraps it in a slot for a row of its own.
        return render_pixel_value_row(inputs_->line_width, form.channel_line_width,
                                      kit::design::design_color("foreground"), window, app);
    };
    const auto line_width = [&] { return settings_form::control_slot(width_slider()); };

    auto mode_select = choice<Mode>(
        "track-map-color-mode", id, {Mode::lap_colors, Mode::channel, Mode::best_sectors},
        form.color_mode, track_map_titles::title, [](Form& f, Mode m) { f.color_mode = m; }, weak,
        window, app);
    Section display("Display");
    if (form.color_mode == Mode::best_sectors)
        std::move(display).field_with_support("Color", best_sectors_description,
                                              std::move(mode_select));
    else
        std::move(display).field("Color", std::move(mode_select));
    switch (form.color_mode) {
        case Mode::channel:
            std::move(display)
                .field("Name", input_control(inputs_->name, window, app))
                .field("Lap layout",
                       choice<wr::TrackMapChannelLayout>(
                           "track-map-layout", id, track_map_titles::layout_order(),
                           form.channel_layout, track_map_titles::title,
                           [](Form& f, wr::TrackMapChannelLayout l) { f.channel_layout = l; }, weak,
                           window, app))
                .field("Line width", line_width())
                .field("Legend", switch_control("track-map-legend", id, form.show_legend,
                                                track_map_legend_toggle, weak, window, app));
            break;
        case Mode::lap_colors: {
            // The width slider matters only for a fixed width. In that case the select is made
            // unslotted, to sit in the narrow box of select_beside; with the car's width it takes
            // the whole control slot and no slider is shown.
            const bool fixed = form.lap_line_width == wr::TrackMapLineWidth::fixed;
            auto width_select = choice<wr::TrackMapLineWidth>(
                "track-map-lap-line-width", id,
                {wr::TrackMapLineWidth::car_width, wr::TrackMapLineWidth::fixed},
                form.lap_line_width, track_map_titles::title,
                [](Form& f, wr::TrackMapLineWidth w) { f.lap_line_width = w; }, weak, window, app,
                !fixed);
            auto opacity = kit::Slider(inputs_->band_opacity).render(window, app);
            opacity.w_full();
            // The percent is worked out from the form on each frame, so it follows the saved
            // opacity, or the default while none is saved.
            auto percent =
                kui::text(kui::SharedString(track_map_opacity_text(track_map_band_opacity(form))));
            std::move(display)
                .field("Line width", fixed ? select_beside(std::move(width_select), width_slider())
                                           : std::move(width_select))
                .field("Opacity", sharing_slot(kui::into_any(std::move(opacity)),
                                               kui::into_any(kui::div().child(std::move(percent)))))
                .field("Offset to reference",
                       switch_control("track-map-offset", id, form.offset_to_reference,
                                      track_map_offset_toggle, weak, window, app));
            break;
        }
        case Mode::best_sectors:
            std::move(display).field("Line width", line_width());
            break;
    }
    // The orientation comes after the switch because it applies in every colour mode. It uses
    // choice_of directly, so that a pick goes through pick_orientation and choosing the current
    // value writes nothing.
    std::move(display).field(
        "Orientation",
        choice_of<Orientation>(
            "track-map-orientation", id, {Orientation::track, Orientation::north_up},
            form.orientation, track_map_titles::title,
            [weak](Orientation o, kui::App& a) { pick_orientation(weak, o, a); }, window, app));

    std::vector<kui::AnyElement> sections;
    sections.push_back(std::move(display).render());
    // The palette and the value range are offered only while the lap is coloured by a channel. In
    // the other modes their saved values stay in the widget untouched.
    if (form.color_mode == Mode::channel) {
        sections.push_back(
            Section("Range")
                .field("Palette",
                       side_by_side(palette_control(form, id, weak, window, app),
                                    switch_control("track-map-inverted", id, form.palette_inverted,
                                                   track_map_inverted_toggle, weak, window, app)))
                .field("Logarithmic",
                       switch_control("track-map-logarithmic", id, form.logarithmic,
                                      track_map_logarithmic_toggle, weak, window, app))
                .field("Min",
                       axis::bound_control(inputs_->minimum, bounds.minimum, unit, window, app))
                .field("Max",
                       axis::bound_control(inputs_->maximum, bounds.maximum, unit, window, app))
                .render());
        if (form.channel) {
            // The quantity callback may be unset too; the row is then built without a quantity.
            const auto quantity = access_.quantity ? access_.quantity(app) : std::nullopt;
            sections.push_back(
                settings_form::channel_fields(
                    Section("Channel"),
                    channel_settings_row(
                        "track-map-" + std::to_string(id), *form.channel, quantity,
                        record_setters([weak](const ChannelRecordEdit& change, kui::App& a) {
                            edit_view(
                                weak,
                                [&](Form& f) {
                                    // The edit runs later, on a form read at that moment, so the
                                    // channel seen while drawing may be gone by then and is
                                    // checked again.
                                    if (f.channel)
                                        change(*f.channel);
                                },
                                a);
                        }),
                        window, app),
                    "Channel")
                    .render());
        }
    }
    return kui::into_any(settings_form::settings_page(std::move(sections)));
}

}  // namespace kelvanor::desk
