/*
 * Draws one numeric script argument as a slider or a text box with its label and unit, and
 * converts between the canonical number the owner holds and the number shown.
 * render_number_argument puts the callback and display unit of this render into a new NumberSlot,
 * which slider_controls or text_controls attaches to the control it keeps in the window's element
 * state. An edit goes from the control's subscription through NumberSlot::report to the owner in
 * canonical units; a number changed by the owner is written into the control on the next render.
 * Choosing a unit bypasses the number callback and stores the choice through
 * set_script_argument_unit.
 */
#include "kelvanor-desk/components/math_args/number_argument.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/form_fields/widest_label_width.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"
#include "telemetry-lib/units/unit_names.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;
using telemetry::CanonicalUnit;
using telemetry::ConcreteUnit;

// An exclusive limit on the enum's underlying value. For a kind at or above it argument_units_of
// gives an empty list and argument_display_unit_of gives no unit, so a kind added after Percentage
// stays without units until this is raised.
constexpr std::uint8_t unit_kind_count = 13;  // Speed .. Percentage
// The gap between a select's title and its chevron.
constexpr float select_title_gap_rems = 4.F / 14;

// The callback of a field, replaced on every render so that a kept subscription reports to the
// owner as it is now; `syncing` is set while the field itself moves its control.
struct NumberSlot {
    NumberArgumentCallback on_number;
    // Empty when the number is shown as it is stored; report then passes it on unconverted.
    std::optional<ConcreteUnit> display;
    bool syncing = false;

    void report(double shown, kui::App& app) const {
        // Without the syncing check, writing the owner's number into the text box would come back
        // as an edit, and the owner would receive its own value rounded for display.
        if (syncing || !on_number)
            return;
        (*on_number)(display ? display->to_canonical(shown) : shown, app);
    }
};

// Held by shared pointer so that the subscription's handler can refer to it weakly. The field owns
// the subscription, so a strong pointer in the handler would make a cycle and neither would be
// released.
struct SliderField {
    kui::Entity<kit::SliderState> state;
    std::shared_ptr<NumberSlot> slot;
    kui::Subscription changes{};
};

// Owned in the same way as SliderField: the handler of `changes` keeps only a weak pointer to it.
struct TextField {
    kui::Entity<kit::InputState> input;
    std::shared_ptr<NumberSlot> slot;
    kui::Subscription changes{};
};

// The default format writes the shortest digits that read back as the same double and ignores the
// locale, so parse_argument_number gets the same number from the text again.
std::string format_number(double value) {
    return fmt::format("{}", value);
}

kui::AnyElement muted_text(std::string text) {
    auto line = kui::div();
    line.text_color(design::design_color("muted")).child(kui::text(kui::SharedString(text)));
    return kui::into_any(std::move(line));
}

constexpr std::string_view unitless_value_tooltip_text =
    "The channel has no unit, so this value is entered as recorded.";

// A value for a channel without a unit is the channel's own number; its hover says so.
kui::AnyElement unitless_value(const std::string& id) {
    auto line = kui::div();
    line.id(kui::ElementId(kui::SharedString(id + "-no-unit")))
        .text_color(design::design_color("muted"))
        .tooltip(kit::text_tooltip(kui::SharedString(std::string(unitless_value_tooltip_text))))
        .child(kui::text(kui::SharedString("no unit")));
    return kui::into_any(std::move(line));
}

// What a unit select offers and under which key its choice is remembered, as the latest frame
// gives them: the select keeps the handler of its first frame, which reads them here, so a field
// drawn for another script or another kind under the same id stores the choice where it belongs.
struct UnitChoices {
    std::string key;
    std::vector<ConcreteUnit> units;
};

// The unit select: every unit of the kind in table order, the display unit chosen. A choice is
// remembered under the field's key, and every window is drawn again with it.
kui::AnyElement unit_select(const std::string& id, const UnitSpec& unit,
                            std::vector<ConcreteUnit> units, ConcreteUnit display,
                            kui::Window& window, kui::App& app) {
    auto& offered = window.element_state<std::shared_ptr<UnitChoices>>(
        kui::ElementId(kui::SharedString(id + "-unit-choices")),
        [] { return std::make_shared<UnitChoices>(); });
    // The object is overwritten and the pointer stays, since the handler kept from the first frame
    // holds this same UnitChoices.
    offered->key = unit.key;
    offered->units = units;
    // The unit column is as wide as the widest unit it offers beside the field's padding, the
    // gap before its chevron and the chevron, so choosing another unit moves nothing beside it.
    float widest = 0.0F;
    std::vector<kui::SharedString> titles;
    std::optional<std::size_t> chosen;
    for (const ConcreteUnit choice : units) {
        widest = widest_unit_label(widest, choice, window, app);
        // Taken before the title is added, so it is this unit's place in the list: 1 when the
        // second unit is the one shown. It stays empty if the display unit is not among the
        // choices.
        if (choice == display)
            chosen = titles.size();
        titles.emplace_back(unit_select_title(choice));
    }
    // Summed in rems, while `widest` is in pixels, so it is multiplied by the rem size below. With
    // a label of 30.2 px, 4 rems of chrome and a rem of 14 px the box is 86.2 px, rounded up to 87
    // so that the title is not cut by a fraction.
    const float chrome = design::design_geometry("input_padding") +
                         design::design_geometry("field_action_inset") + select_title_gap_rems +
                         design::design_geometry("icon_tile");
    const kui::SharedString shown(unit_select_title(display));
    auto box = kui::div();
    box.flex_none()
        .w(kui::px(std::ceil(widest + chrome * window.rem_size())))
        .role(kui::AccessRole::combo_box)
        .aria_label(kui::SharedString("Unit"))
        .aria_text_value(shown)
        .child(ChoiceField{.choices = std::move(titles),
                           .id = kui::ElementId(kui::SharedString(id + "-unit")),
                           .value = shown,
                           .on_change = nullptr,
                           .value_position = chosen,
                           .on_pick =
                               [offered = offered](std::size_t place, kui::App& a) {
                                   // The place is checked against the list of the latest frame,
                                   // which can be shorter than the one the pick was made from; a
                                   // place past its end is ignored.
                                   if (place < offered->units.size())
                                       set_script_argument_unit(a, offered->key,
                                                                offered->units[place]);
                               },
                           .full_width = true}
                   .render(window, app));
    return kui::into_any(std::move(box));
}

kui::AnyElement unit_element(const std::string& id, const UnitSpec& unit,
                             std::optional<ConcreteUnit> display, kui::Window& window,
                             kui::App& app) {
    if (unit.kind == UnitSpec::Kind::Unitless)
        return unitless_value(id);
    auto units = argument_units_of(unit.unit_kind);
    // With fewer than two units there is nothing to choose, so the symbol is plain text. Without a
    // display unit the text is empty, but the row still gets its unit element.
    if (units.size() < 2 || !display)
        return muted_text(display ? std::string(display->symbol()) : std::string());
    return unit_select(id, unit, std::move(units), *display, window, app);
}

kui::Div controls_row() {
    auto row = kui::div();
    row.flex().flex_row().items_center().gap(kui::rems(0.571F));
    return row;
}

// A flex item does not shrink below its content by default. The zero minimum width lets a long
// name or a wide control give way instead of pushing its neighbours out.
kui::Div grow(kui::AnyElement element) {
    auto box = kui::div();
    box.flex_grow().min_w(kui::px(0)).child(std::move(element));
    return box;
}

// The control as assistive technology (and the assistant) finds it: by the input's name.
kui::Div named_control(kui::AnyElement control, kui::AccessRole role, const std::string& name) {
    auto box = grow(std::move(control));
    box.role(role).aria_label(kui::SharedString(name));
    return box;
}

// The bounds arrive already converted to the display unit, while the value and default in `spec`
// are canonical and are converted here.
kui::Div slider_controls(const std::string& id, const std::string& label,
                         const std::string& unit_name, const NumberArgumentSpec& spec,
                         std::shared_ptr<NumberSlot> slot, double shown_min, double shown_max,
                         kui::AnyElement unit, kui::Window& window, kui::App& app) {
    const std::optional<ConcreteUnit> display = slot->display;
    const double shown_value = shown_argument_number(spec.value, display);
    const double shown_default = shown_argument_number(spec.default_value, display);
    // The unit's name is part of the id, so choosing another unit makes a new slider with that
    // unit's range, step and value. The initializer runs only when nothing is kept under the id
    // yet.
    auto& field = window.element_state<std::shared_ptr<SliderField>>(
        kui::ElementId(kui::SharedString(id + "-" + unit_name + "-slider")), [&] {
            auto made = std::make_shared<SliderField>(SliderField{
                .state = app.new_entity_with(
                    kit::SliderState{}
                        .min(static_cast<float>(shown_min))
                        .max(static_cast<float>(shown_max))
                        .step(static_cast<float>(argument_slider_step(shown_min, shown_max)))
                        .default_value(kit::SliderValue::single(static_cast<float>(shown_value)))),
                .slot = slot});
            // Subscribed once, when the slider is made. The handler finds the slot through the
            // field and does not capture it, so it uses the slot of the latest render.
            made->changes = app.subscribe<kit::SliderEvent>(
                made->state, [weak = std::weak_ptr<SliderField>(made)](
                                 const auto&, const kit::SliderEvent& event, kui::App& a) {
                    if (auto kept = weak.lock();
                        kept && event.kind == kit::SliderEvent::Kind::Change)
                        kept->slot->report(event.value.end, a);
                });
            return made;
        });
    // Without this the kept handler would go on reporting to the callback, and converting with the
    // unit, of the first render.
    field->slot = slot;
    // The owner's value wins over a slider left elsewhere (an undo, a reset from outside).
    if (std::abs(app.read(field->state).value().end - static_cast<float>(shown_value)) > 0.0001F)
        app.update(field->state, [&](kit::SliderState& s, kui::Context<kit::SliderState>& cx) {
            // The slider works in float, so the owner's double is narrowed both here and in the
            // comparison above. Differences up to 0.0001 are left alone, otherwise rounding could
            // move the slider on each render.
            s.set_value(kit::SliderValue::single(static_cast<float>(shown_value)), cx);
        });
    // The button is built anew on each render, so it can capture the callback and the default
    // directly and needs no slot.
    auto reset =
        kit::Button(id + "-reset")
            .label("Reset")
            .tooltip("Reset to default (" + argument_default_text(shown_default, display) + ")")
            .variant({design::ButtonKind::secondary, {}})
            .on_click([state = field->state, shown_default, on_number = slot->on_number](
                          const kui::ClickEvent&, kui::Window&, kui::App& a) {
                a.update(state, [&](kit::SliderState& s, kui::Context<kit::SliderState>& cx) {
                    s.set_value(kit::SliderValue::single(static_cast<float>(shown_default)), cx);
                });
                a.refresh_windows();
                // Reports no value instead of the default number, so that the owner can drop its
                // binding and fall back to the declared default. It comes after the slider has
                // moved, so it is the last report even if the move raised one.
                if (on_number)
                    (*on_number)(std::nullopt, a);
            });
    auto row = controls_row();
    auto slider = kit::Slider(field->state).render(window, app);
    slider.w_full();
    row.child(named_control(kui::into_any(std::move(slider)), kui::AccessRole::slider, label));
    row.child(std::move(unit));
    row.child(kui::into_any(std::move(reset)));
    return row;
}

kui::Div text_controls(const std::string& id, const std::string& label,
                       const std::string& unit_name, const NumberArgumentSpec& spec,
                       std::shared_ptr<NumberSlot> slot, kui::AnyElement unit, kui::Window& window,
                       kui::App& app) {
    const double shown_value = shown_argument_number(spec.value, slot->display);
    // As with the slider, each unit has a box of its own under the id. A number typed in one unit
    // is therefore never left standing beside the symbol of another.
    auto& field = window.element_state<std::shared_ptr<TextField>>(
        kui::ElementId(kui::SharedString(id + "-" + unit_name + "-input")), [&] {
            auto input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& ic) {
                return kit::InputState::make(window, ic).default_value(format_number(shown_value));
            });
            auto made = std::make_shared<TextField>(TextField{.input = input, .slot = slot});
            // Bounds are not checked here: the owner tells about a typed value out of range.
            made->changes = app.subscribe<kit::InputEvent>(
                input,
                [weak = std::weak_ptr<TextField>(made)](const kui::Entity<kit::InputState>& from,
                                                        const kit::InputEvent& event, kui::App& a) {
                    auto kept = weak.lock();
                    if (!kept || event.kind != kit::InputEvent::Kind::change)
                        return;
                    // Each change that parses is reported at once, with no confirming step.
                    // Half-typed text such as "-" or "1e" gives no number, and the owner keeps its
                    // last one.
                    if (const auto typed = parse_argument_number(a.read(from).text()))
                        kept->slot->report(*typed, a);
                });
            return made;
        });
    // Must come before the owner's number is written below: the handler reads `syncing` from the
    // field's slot, so the flag has to be set on the very slot the field holds.
    field->slot = slot;
    // Text that does not parse is the user typing and stays; a number the owner no longer holds
    // is replaced by the owner's.
    if (const auto typed = parse_argument_number(app.read(field->input).text());
        typed && std::abs(*typed - shown_value) > std::max(std::abs(shown_value), 1.0) * 1e-9) {
        // The allowed difference grows with the number but not below that for 1: 2.5e-7 at 250 and
        // 1e-9 at 0.02. Text like "12.50" for 12.5 therefore stays as the user wrote it.
        slot->syncing = true;
        app.update(field->input, [&](kit::InputState& s, kui::Context<kit::InputState>& cx) {
            s.set_value(format_number(shown_value), window, cx);
        });
        slot->syncing = false;
    }
    auto row = controls_row();
    auto input = kit::Input(field->input).render(window, app);
    input.w_full();
    row.child(named_control(kui::into_any(std::move(input)), kui::AccessRole::text_input, label));
    row.child(std::move(unit));
    return row;
}

// Equal bounds are accepted, as argument_slider_step still gives a positive step for them. A range
// that is reversed or not finite after conversion is refused, and the caller draws a text box.
bool usable_slider_range(double low, double high) {
    return std::isfinite(low) && std::isfinite(high) && low <= high;
}

}  // namespace

// The control character between the parts keeps different pairs apart; simply joined, "ab" with
// "c" and "a" with "bc" would give the same key.
std::string argument_unit_key(std::string_view script_identity, std::string_view input) {
    std::string key(script_identity);
    key += '\x1f';
    key += input;
    return key;
}

// Keeps the order of the telemetry library's table, which is the order the select shows.
std::vector<ConcreteUnit> argument_units_of(CanonicalUnit kind) {
    std::vector<ConcreteUnit> units;
    if (static_cast<std::uint8_t>(kind) >= unit_kind_count)
        return units;
    for (const ConcreteUnit unit : telemetry::all_concrete_units())
        if (unit.kind() == kind)
            units.push_back(unit);
    return units;
}

double shown_argument_number(double canonical, std::optional<ConcreteUnit> display) {
    const double value = display ? display->from_canonical(canonical) : canonical;
    // Nine decimals remove the noise of a conversion, so 99.99999999999999 is shown as 100.
    const double rounded = std::round(value * 1e9) / 1e9;
    // Multiplying by 1e9 overflows for huge numbers: 1e300 becomes infinite. The unrounded value
    // is returned then.
    return std::isfinite(rounded) ? rounded : value;
}

std::optional<double> parse_argument_number(std::string_view text) {
    // Read exactly as typed (a space around the number makes it no number yet), and without the
    // process locale: the window sets the system's, and a decimal-comma locale would stop "12.5"
    // at its point. A number beyond the double range is no number, not 0.
    std::string_view body = text;
    if (body.starts_with('+'))
        body.remove_prefix(1);  // the reader takes no plus sign
    // `body != text` means that a plus was removed. So "+5" is read as 5, while "++5", "+-5" and a
    // lone "+" are refused.
    if (body.empty() || body.starts_with('+') || (body.starts_with('-') && body != text))
        return std::nullopt;
    double value = 0;
    const auto [end, failed] = std::from_chars(body.data(), body.data() + body.size(), value);
    // Three ways to fail: no number or one out of range ("1e999"), something left after it
    // ("12.5x"), and "inf" or "nan", which from_chars accepts as numbers.
    if (failed != std::errc{} || end != body.data() + body.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Divides the range into a hundred steps, so 0 to 50 moves by 0.5. The tiny floor keeps the step
// above zero when both bounds are equal.
double argument_slider_step(double shown_min, double shown_max) {
    return std::max((shown_max - shown_min) / 100.0, std::ldexp(1.0, -52));
}

std::string argument_default_text(double shown_default, std::optional<ConcreteUnit> display) {
    if (!display)
        return format_number(shown_default);
    return fmt::format("{} {}", format_number(shown_default), display->symbol());
}

// Goes into the element ids of the controls, so it names both the kind and the unit within it; it
// is empty for a number shown without a unit.
std::string argument_unit_state_name(std::optional<ConcreteUnit> display) {
    if (!display)
        return {};
    return fmt::format("{}({})", telemetry::canonical_unit_name(display->kind()),
                       telemetry::sub_unit_name(*display));
}

// Takes the remembered choices, the input's key and the user's unit set into account. Any spec
// that is not convertible gives no unit, so its number is shown and reported as it is stored.
std::optional<ConcreteUnit> argument_display_unit_of(const UnitSpec& unit, const kui::App& app) {
    if (unit.kind != UnitSpec::Kind::Convertible ||
        static_cast<std::uint8_t>(unit.unit_kind) >= unit_kind_count)
        return std::nullopt;
    const auto* settings = app.try_global<AppSettingsEntity>();
    // Metric stands in while the application has no settings entity.
    const UnitSet unit_set = settings ? settings->entity.read(app).unit_set : UnitSet::Metric;
    return argument_display_unit(script_argument_units(app), unit.key, unit.unit_kind, unit_set);
}

kui::AnyElement render_argument_label(std::string_view help_id, std::string label,
                                      const std::optional<std::string>& description,
                                      std::string_view color) {
    auto row = kui::div();
    row.id(kui::ElementId(kui::SharedString(std::string(help_id) + "-name")))
        .flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(0.286F))
        .text_color(design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(label))));
    std::string help = description.value_or("");
    help.erase(0, help.find_first_not_of(" \t\r\n"));
    // A description of blanks only is already empty after the line above. The search then finds
    // nothing, npos + 1 wraps to 0, and erasing from 0 leaves the empty string as it is.
    help.erase(help.find_last_not_of(" \t\r\n") + 1);
    if (!help.empty()) {
        auto icon = kui::div();
        icon.id(kui::ElementId(kui::SharedString(std::string(help_id))))
            .tooltip(kit::text_tooltip(kui::SharedString(help)))
            .child(kit::Icon("icons/circle-help.svg"));
        row.child(std::move(icon));
    }
    return kui::into_any(std::move(row));
}

// Called on each render; what lasts between renders is kept by the window under ids derived from
// `id`, so `id` has to be unique in the window and the same from frame to frame.
kui::AnyElement render_number_argument(const std::string& id, std::string label,
                                       const std::optional<std::string>& description,
                                       const NumberArgumentSpec& spec, bool stacked,
                                       NumberArgumentCallback on_number, kui::Window& window,
                                       kui::App& app) {
    auto slot = std::make_shared<NumberSlot>(NumberSlot{
        .on_number = std::move(on_number), .display = argument_display_unit_of(spec.unit, app)});
    const std::string unit_name = argument_unit_state_name(slot->display);
    std::optional<kui::AnyElement> unit;
    // An empty element takes the unit's place, because both kinds of controls expect one to put in
    // their row.
    if (spec.unit.kind == UnitSpec::Kind::Hidden)
        unit = kui::into_any(kui::div());
    else
        unit = unit_element(id, spec.unit, slot->display, window, app);
    std::optional<kui::Div> controls;
    // A slider needs both bounds. With one of them missing, or a range that is unusable once
    // converted, the text box below is used.
    if (spec.min && spec.max) {
        const double low = shown_argument_number(*spec.min, slot->display);
        const double high = shown_argument_number(*spec.max, slot->display);
        if (usable_slider_range(low, high))
            controls = slider_controls(id, label, unit_name, spec, slot, low, high,
                                       std::move(*unit), window, app);
    }
    // `unit` is still whole here: the only earlier place that moves from it also sets `controls`.
    if (!controls)
        controls = text_controls(id, label, unit_name, spec, slot, std::move(*unit), window, app);
    auto name = render_argument_label(id + "-help", label, description, "support");
    auto field = kui::div();
    if (stacked) {
        field.flex()
            .flex_col()
            .gap(kui::rems(0.286F))
            .child(std::move(name))
            .child(std::move(*controls));
        return kui::into_any(std::move(field));
    }
    // Beside its label the control wants 20 rems but takes at most 72% of the row, and the name
    // gets what is left.
    auto box = kui::div();
    box.w(kui::rems(20))
        .min_w(kui::rems(8.571F))
        .max_w(kui::relative(0.72F))
        .child(std::move(*controls));
    field.flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(0.857F))
        .child(grow(std::move(name)))
        .child(std::move(box));
    return kui::into_any(std::move(field));
}

}  // namespace kelvanor::desk
