/*
 * Builds the settings panel of a histogram widget and turns what is typed, chosen or clicked there
 * into changes of the saved form. Controls hand a small change function to edit_view, which enters
 * the view and calls edit: that reads a copy of the form, changes it, has check_histogram_form
 * judge the result and writes it back only if it passes. Reading, writing and reloading go through
 * the access object given to make, so render works from a freshly read form. The text inputs are
 * the exception: they are made once, on the first render that finds a form, and keep their own
 * text from then on.
 */
#include "kelvanor-desk/widgets/histogram/histogram_settings_view.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "kelvanor-application/settings/axis_settings.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/axis/unit_suffix.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/settings_form/bound_inputs.hpp"
#include "kelvanor-desk/components/settings_form/bound_text.hpp"
#include "kelvanor-desk/components/settings_form/channel_fields.hpp"
#include "kelvanor-desk/components/settings_form/field_rows.hpp"
#include "kelvanor-desk/components/settings_form/section.hpp"
#include "kelvanor-desk/widgets/channel_settings_row.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/switch/switch.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
namespace wr = application::records::widgets;
using application::ApplicationError;
using application::ErrorCode;
using settings_form::Section;
using View = HistogramSettingsView;

// The refusal message in check_histogram_form spells this number out, so the two have to change
// together.
constexpr std::uint64_t most_buckets = 512;

ApplicationError refusal(const char* message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// Both numbers must be finite even when their bound is automatic, but the order is checked only
// when both are manual. With 5 as minimum and 3 as maximum the form is refused; with either one
// automatic it holds, as the stored number is then not in use as a pair. Equal manual bounds are
// refused too, since they would leave no width to divide.
bool bounds_hold(const PersistedHistogramWidget& form) {
    if (!std::isfinite(form.value_min) || !std::isfinite(form.value_max))
        return false;
    return form.value_min_auto || form.value_max_auto || form.value_min < form.value_max;
}

// A whole number as typed, an optional plus sign before it and nothing else around it.
std::optional<std::uint64_t> parse_count(std::string_view text) {
    // Only one plus sign is taken off: "+12" gives 12, while in "++5" the second sign fails the
    // digit test below.
    if (text.starts_with('+'))
        text.remove_prefix(1);
    // The first character is tested before parsing, so an empty text, a lone "+", a leading space
    // and "+-3" all end here. The cast matters because isdigit is undefined for negative char
    // values, which bytes outside ASCII can have.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front())))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits sets the error code, and "12 " or "1.5" stops before the end
    // of the text; both count as not a number. "0" does pass, and is refused later by the bucket
    // range in check_histogram_form.
    if (failed != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The one way from a control's callback into the form. It takes the view weakly, so a callback
// that outlives the panel does not keep it alive. The change is run inside this call, which is why
// callers may capture their locals in it by reference.
void edit_view(const kui::WeakEntity<View>& view,
               const std::function<void(PersistedHistogramWidget&)>& change, kui::App& app) {
    // A refused edit is dropped without a message; the view is drawn again all the same.
    (void)app.update(view, [&](View& v, kui::Context<View>& cx) {
        (void)v.edit(change, app);
        cx.notify();
    });
    // Reached whether or not the view still exists or took the change, because the result of the
    // update is discarded.
    app.refresh_windows();
}

// The channel's setters; a unit or smoothing equal to the one the widget has reloads its
// channel and empties its caches all the same (another one builds them anew).
ChannelRowSetters channel_setters(const kui::WeakEntity<View>& weak) {
    ChannelRowSetters setters =
        record_setters([weak](const ChannelRecordEdit& change, kui::App& a) {
            edit_view(
                weak, [&](PersistedHistogramWidget& f) { change(f.channel); }, a);
        });
    // Compares with the form as it is at the moment of the call, so it has to run before the
    // setter it is paired with. After the setter the stored value would equal the new one and a
    // real change would look like a repeat.
    const auto reload_if_same = [weak](kui::App& a, auto same) {
        (void)a.update(weak, [&](View& v, kui::Context<View>&) { v.reload_if(same, a); });
    };
    // Wraps the setter already in place: the old function is moved into the capture before the new
    // one is assigned over it.
    setters.display_unit = [reload_if_same, set = std::move(setters.display_unit)](
                               std::optional<telemetry::ConcreteUnit> unit, kui::App& a) {
        reload_if_same(a, [&](const PersistedHistogramWidget& f) {
            return f.channel.display_unit_override == unit;
        });
        set(unit, a);
    };
    setters.smoothness = [reload_if_same, set = std::move(setters.smoothness)](double value,
                                                                               kui::App& a) {
        reload_if_same(
            a, [&](const PersistedHistogramWidget& f) { return f.channel.smoothness == value; });
        set(value, a);
    };
    return setters;
}

// The panel titles its choices as every select of the program does, except the lap scope, which
// reads "All Laps" and "Selected Laps" here.
template <class E>
std::string_view panel_title(E value) {
    return select_title(value);
}
std::string_view panel_title(wr::DrawnLaps value) {
    return value == wr::DrawnLaps::all ? "All Laps" : "Selected Laps";
}

// A select of an enum's values in `order`, titled by `panel_title`. It is handed the widget's
// current value on every render, not only when its state is made: an undo or an assistant's
// change made while the panel is open would otherwise leave the select showing a mode, lap
// scope, colouring or weight that the histogram no longer has.
template <class E>
kui::AnyElement enum_select(const char* name, std::uint64_t identity, std::vector<E> order, E value,
                            void (*apply)(PersistedHistogramWidget&, E),
                            const kui::WeakEntity<View>& view, kui::Window& window, kui::App& app) {
    std::vector<kui::SharedString> texts;
    for (E each : order)
        texts.emplace_back(std::string(panel_title(each)));
    // The field deals in texts, not in enum values, so on_change finds the value again by
    // comparing titles. The titles within one order must therefore differ: with two alike, both
    // values would be applied and the later one would stay.
    ChoiceField field{
        .choices = std::move(texts),
        .id = kui::ElementId(kui::SharedString(name), identity),
        .value = kui::SharedString(std::string(panel_title(value))),
        .on_change =
            [order, apply, view](kui::SharedString text, kui::App& a) {
                // The order is captured by value, since the callback runs long after this function
                // has returned. A text that matches no title changes nothing.
                for (E each : order)
                    if (panel_title(each) == text.view())
                        edit_view(
                            view, [&](PersistedHistogramWidget& f) { apply(f, each); }, a);
            },
    };
    return settings_form::control_slot(std::move(field).render(window, app));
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

// The switch reports its new state, but the callback ignores it and lets flip invert the stored
// flag instead. The result thus depends on the form at the time of the click and not on what was
// drawn.
kui::AnyElement switch_control(const char* name, std::uint64_t identity, bool on,
                               void (*flip)(PersistedHistogramWidget&),
                               const kui::WeakEntity<View>& view, kui::Window& window,
                               kui::App& app) {
    return kui::into_any(
        kit::Switch(kui::ElementId(kui::SharedString(name), identity))
            .checked(on)
            .on_click([view, flip](bool, kui::Window&, kui::App& a) { edit_view(view, flip, a); })
            .render(window, app));
}

}  // namespace

// Judges the whole form, not just the part that was changed, so a form that already breaks one
// rule refuses edits of its other fields until that rule holds again. The first rule broken gives
// the error. The name is dereferenced unchecked and must not be null.
std::expected<void, ApplicationError> check_histogram_form(const PersistedHistogramWidget& form) {
    if (auto label = application::validate_widget_label(*form.name); !label)
        return label;
    if (form.buckets < 1 || form.buckets > most_buckets)
        return std::unexpected(refusal("Histogram buckets must be between 1 and 512."));
    if (!bounds_hold(form))
        return std::unexpected(refusal("Manual bounds must be finite and increasing."));
    return {};
}

kui::Entity<View> View::make(HistogramSettingsAccess access, kui::App& app) {
    return app.new_entity_with(View(std::move(access)));
}

// Does nothing when there is no form to read, when the test fails, or when the access object was
// given no reload function.
void View::reload_if(const std::function<bool(const PersistedHistogramWidget&)>& same,
                     kui::App& app) {
    const std::optional<PersistedHistogramWidget> form = access_.read(app);
    if (form && same(*form) && access_.reload)
        access_.reload(app);
}

// False covers two cases, no form to read and a changed form that was refused; callers can't tell
// them apart.
bool View::edit(const std::function<void(PersistedHistogramWidget&)>& change, kui::App& app) {
    std::optional<PersistedHistogramWidget> form = access_.read(app);
    if (!form)
        return false;
    // Works on a copy, so a refused change leaves the stored form as it was.
    change(*form);
    if (!check_histogram_form(*form))
        return false;
    access_.write(std::move(*form), app);
    return true;
}

// Fills the inputs from the form and ties each to one kind of edit. The callbacks hold the view
// weakly because the view itself owns the inputs.
void View::make_inputs(const PersistedHistogramWidget& form, kui::Window& window,
                       kui::Context<View>& cx) {
    kui::App& app = cx.app();
    const kui::WeakEntity<View> weak = cx.weak_entity();
    using Typed = std::function<void(const std::string&, kui::App&)>;
    const auto watched = [&](std::string text, Typed typed) {
        return settings_form::subscribed_text_input(
            std::move(text), window, app,
            [typed](const kui::Entity<kit::InputState>& from, const kit::InputEvent& event,
                    kui::App& a) {
                // Other input events carry no new text to store and are passed over.
                if (event.kind == kit::InputEvent::Kind::change)
                    typed(from.read(a).text(), a);
            });
    };
    auto bounds = settings_form::subscribed_bound_inputs(
        settings_form::optional_number_text(form.value_min, form.value_min_auto),
        settings_form::optional_number_text(form.value_max, form.value_max_auto), window, app,
        [weak](const BoundText& minimum, const BoundText& maximum, kui::App& a) {
            // Both bounds are taken in one edit, so the order check sees them together. To move 0
            // to 10 up to 20 to 30, typing 20 as minimum is refused against the old 10; once the
            // maximum reads 30, both texts are handed over again and the pair 20 and 30 is
            // accepted.
            edit_view(
                weak,
                [&](PersistedHistogramWidget& f) {
                    settings_form::take_typed_bound(minimum, f.value_min_auto, f.value_min);
                    settings_form::take_typed_bound(maximum, f.value_max_auto, f.value_max);
                },
                a);
        });
    inputs_ = Inputs{
        .name = watched(*form.name,
                        [weak](const std::string& t, kui::App& a) {
                            edit_view(
                                weak,
                                [&](PersistedHistogramWidget& f) {
                                    // The name is a shared constant string, so a new one is put in
                                    // its place and other holders of the old one keep their text.
                                    f.name = std::make_shared<const std::string>(t);
                                },
                                a);
                        }),
        // A text that is not a count stays in the input and leaves the widget alone: writing its
        // unchanged form back would still count as a change of the page.
        .buckets = watched(std::to_string(form.buckets),
                           [weak](const std::string& t, kui::App& a) {
                               if (const auto count = parse_count(t))
                                   edit_view(
                                       weak,
                                       [&](PersistedHistogramWidget& f) { f.buckets = *count; }, a);
                           }),
        .minimum = std::move(bounds.minimum),
        .maximum = std::move(bounds.maximum),
    };
}

kui::AnyElement View::render(kui::Window& window, kui::Context<View>& cx) {
    kui::App& app = cx.app();
    const std::optional<PersistedHistogramWidget> saved = access_.read(app);
    // Without a form there is nothing to edit, and an empty element stands in for the panel.
    if (!saved)
        return kui::into_any(kui::div());
    const PersistedHistogramWidget& form = *saved;
    // Made only once, so drawing the panel again does not overwrite a half-typed text.
    if (!inputs_)
        make_inputs(form, window, cx);
    // Judged by the texts in the inputs and not by the form: a refused bound never reaches the
    // form, so the form alone could not show that the text is wrong.
    const BoundValidity bounds = check_range_bounds(inputs_->minimum.read(app).text(),
                                                    inputs_->maximum.read(app).text(), false);
    const kui::WeakEntity<View> weak = cx.weak_entity();
    const std::uint64_t id = access_.identity;

    const std::string unit = access_.unit_label ? access_.unit_label(app) : std::string();

    std::vector<kui::AnyElement> sections;
    // The enum is named at each enum_select call because a lambda converts to the function pointer
    // parameter only when the template argument is given and need not be deduced. The lambdas must
    // stay without captures for the same reason.
    sections.push_back(
        Section("Display")
            .field("Name", input_control(inputs_->name, window, app))
            .field("Mode",
                   enum_select<wr::HistogramMode>(
                       "histogram-mode", id,
                       {wr::HistogramMode::multiple, wr::HistogramMode::interleaved}, form.mode,
                       [](PersistedHistogramWidget& f, wr::HistogramMode v) { f.mode = v; }, weak,
                       window, app))
            .field("Laps",
                   enum_select<wr::DrawnLaps>(
                       "histogram-laps", id, {wr::DrawnLaps::all, wr::DrawnLaps::selected},
                       form.laps, [](PersistedHistogramWidget& f, wr::DrawnLaps v) { f.laps = v; },
                       weak, window, app))
            .field("Color by",
                   enum_select<wr::ColorBy>(
                       "histogram-color-by", id, {wr::ColorBy::lap, wr::ColorBy::outing},
                       form.color_by,
                       [](PersistedHistogramWidget& f, wr::ColorBy v) { f.color_by = v; }, weak,
                       window, app))
            .field("Axis values", switch_control(
                                      "histogram-axis-values", id, form.show_x_axis_values,
                                      [](PersistedHistogramWidget& f) {
                                          f.show_x_axis_values = !f.show_x_axis_values;
                                      },
                                      weak, window, app))
            .render());
    sections.push_back(
        Section("Histogram")
            .field("Weight",
                   enum_select<wr::HistogramWeight>(
                       "histogram-weight", id,
                       {wr::HistogramWeight::sample_count, wr::HistogramWeight::time_occupancy},
                       form.weight,
                       [](PersistedHistogramWidget& f, wr::HistogramWeight v) { f.weight = v; },
                       weak, window, app))
            .field("Buckets", input_control(inputs_->buckets, window, app))
            .field("Logarithmic count axis",
                   switch_control(
                       "histogram-logarithmic-count-axis", id, form.logarithmic_count_axis,
                       [](PersistedHistogramWidget& f) {
                           f.logarithmic_count_axis = !f.logarithmic_count_axis;
                       },
                       weak, window, app))
            .field("Min", axis::bound_control(inputs_->minimum, bounds.minimum, unit, window, app))
            .field("Max", axis::bound_control(inputs_->maximum, bounds.maximum, unit, window, app))
            .render());
    // The quantity function is optional, as the unit label is; without it the channel row is built
    // with no quantity.
    const auto quantity = access_.quantity ? access_.quantity(app) : std::nullopt;
    // The histogram keeps the channel it was made with: its section offers the channel's
    // display unit, smoothness and arguments only.
    sections.push_back(settings_form::channel_setting_fields(
                           Section("Channel"),
                           channel_settings_row("histogram-" + std::to_string(id), form.channel,
                                                quantity, channel_setters(weak), window, app))
                           .render());
    return kui::into_any(settings_form::settings_page(std::move(sections)));
}

}  // namespace kelvanor::desk
