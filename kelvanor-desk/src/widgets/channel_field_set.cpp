/*
 * Builds the set of controls for one channel record: channel select, display unit and smoothness
 * slider. Each handler holds a copy of the record editor and passes it a function that changes a
 * single aspect of the record, except that a new channel also clears the unit override. The
 * selects are made anew on each call, while the slider's state is kept in the window under its id.
 */
#include "widgets/channel_field_set.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/state/select_item_titles.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "orsolt-ui/slider/slider_state.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
using application::records::plot::PersistedTelemetryPlotChannel;

constexpr float most_smoothness = 1.0F;
constexpr float smoothness_step = 0.01F;

// A slider kept under its id; a released drag hands its value on.
struct KeptSlider {
    // The slider element is rebuilt on each call around this state, so a drag in progress survives
    // a redraw.
    kui::Entity<kit::SliderState> state;
    kui::Subscription released;
};

// Expects a value already within 0 and 1; channel_field_set clamps it first. The value serves as
// the slider's starting point when its state is made.
kui::AnyElement smoothness_slider(const std::string& id, float value,
                                  std::function<void(float, kui::App&)> commit, kui::Window& window,
                                  kui::App& app) {
    auto& kept = window.element_state<std::shared_ptr<KeptSlider>>(
        kui::ElementId(kui::SharedString(id)), [&] {
            auto made = std::make_shared<KeptSlider>(KeptSlider{
                .state = app.new_entity_with(kit::SliderState{}
                                                 .min(0.0F)
                                                 .max(most_smoothness)
                                                 .step(smoothness_step)
                                                 .default_value(kit::SliderValue::single(value))),
                .released = {}});
            made->released = app.subscribe<kit::SliderEvent>(
                made->state, [commit](const auto&, const kit::SliderEvent& event, kui::App& a) {
                    // Other slider events pass without effect, so the record is edited when a drag
                    // ends and not at each step on the way.
                    if (event.kind == kit::SliderEvent::Kind::Commit)
                        commit(event.value.end, a);
                });
            return made;
        });
    return kui::into_any(kit::Slider(kept->state).render(window, app));
}

// Keeps the order of the full unit list. An unknown quantity gives an empty list, which leaves the
// global unit as the sole choice.
std::vector<telemetry::ConcreteUnit> units_of(std::optional<telemetry::CanonicalUnit> quantity) {
    std::vector<telemetry::ConcreteUnit> units;
    if (quantity)
        for (telemetry::ConcreteUnit unit : telemetry::all_concrete_units())
            if (unit.kind() == *quantity)
                units.push_back(unit);
    return units;
}

}  // namespace

// The prefix is joined to the control names without a separator, so the caller has to include one:
// "a-" gives "a-channel", "a-unit" and "a-smoothness". Two sets in the same window need different
// prefixes, or their sliders would share one kept state.
settings_form::ChannelFieldSet channel_field_set(const PersistedTelemetryPlotChannel& record,
                                                 std::optional<telemetry::CanonicalUnit> quantity,
                                                 const std::string& prefix,
                                                 ChannelRecordEditor edit, kui::Window& window,
                                                 kui::App& app) {
    const std::vector<telemetry::ConcreteUnit> units = units_of(quantity);
    // The global entry comes first and matches no unit title, which is how the handler below
    // recognises a return to the global unit.
    std::vector<kui::SharedString> unit_texts{
        kui::SharedString(settings_form::use_global_unit_text)};
    for (telemetry::ConcreteUnit unit : units)
        unit_texts.emplace_back(unit_select_title(unit));
    // A value that isn't finite counts as 0 and others are pulled into range, so a stored 2.5
    // starts the slider at 1.
    const float smoothness =
        std::isfinite(record.smoothness)
            ? std::clamp(static_cast<float>(record.smoothness), 0.0F, most_smoothness)
            : 0.0F;
    auto channel = ChannelChoiceSelect{
        .value = record.channel,
        .id = kui::ElementId(kui::SharedString(prefix + "channel")),
        .placeholder = std::nullopt,
        .on_change = [edit](std::optional<telemetry::scripting::Channel> chosen, kui::App& a) {
            // The change refers to the chosen channel by reference and moves it into the record,
            // so the editor has to run it once and before this handler returns.
            edit(
                [&](PersistedTelemetryPlotChannel& edited) {
                    // Picking the channel the record already has changes nothing. Without this
                    // early return, it would clear the unit override too.
                    if (edited.channel == chosen)
                        return;
                    edited.channel = std::move(chosen);
                    // A unit kept for the channel before need not fit the new one.
                    edited.display_unit_override.reset();
                },
                a);
        }};
    auto unit = ChoiceField{
        .choices = std::move(unit_texts),
        .id = kui::ElementId(kui::SharedString(prefix + "unit")),
        .value = kui::SharedString(record.display_unit_override
                                       ? unit_select_title(*record.display_unit_override)
                                       : std::string(settings_form::use_global_unit_text)),
        .on_change = [edit, units](kui::SharedString text, kui::App& a) {
            // Units are found again by their title, because the field hands back only the text.
            // With no match the choice stays empty and the override is removed.
            std::optional<telemetry::ConcreteUnit> chosen;
            for (telemetry::ConcreteUnit each : units)
                if (unit_select_title(each) == text.view())
                    chosen = each;
            edit(
                [&](PersistedTelemetryPlotChannel& edited) {
                    edited.display_unit_override = chosen;
                },
                a);
        }};
    // The arguments entry is left empty: this set offers no fields for script inputs, even when
    // the channel is scripted.
    return {
        .channel_select = std::move(channel).render(window, app),
        .display_unit = std::move(unit).render(window, app),
        .smoothness = smoothness_slider(
            prefix + "smoothness", smoothness,
            [edit](float value, kui::App& a) {
                // Only the smoothness is touched, so a drag leaves the channel and its unit
                // override as they are.
                edit([&](PersistedTelemetryPlotChannel& edited) { edited.smoothness = value; }, a);
            },
            window, app),
        .arguments = std::nullopt,
    };
}

}  // namespace kelvanor::desk
