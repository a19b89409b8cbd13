/*
 * Builds the controls for one plotted channel's display unit, smoothness and script arguments.
 * Each control shows what the given record holds and reports a choice by passing a small change
 * function to the edit callback; the record itself is never written here. The unit and argument
 * fields are made anew on each call, while the smoothness slider is kept in the window under its
 * id and gets the current callback on each call.
 */
#include "kelvanor-desk/widgets/channel_display_fields.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/components/channel_select/script_channel_inputs.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/state/select_item_titles.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
using application::records::plot::PersistedTelemetryPlotChannel;

constexpr const char* global_unit_text = "Use global";
constexpr float max_smoothness = 1.0F;
constexpr float smoothness_step = 0.01F;

// A slider kept under its id; a released drag hands its value to the latest frame's handler.
struct SmoothnessSlider {
    // Holds the slider's value between frames, as the slider element itself is rebuilt on each
    // one.
    kui::Entity<kit::SliderState> state;
    // A cell shared with the event subscription. Each frame replaces the callback inside it, never
    // the pointer, so the subscription made once still reaches the new callback.
    std::shared_ptr<ChannelStyleEdit> edit = std::make_shared<ChannelStyleEdit>();
    kui::Subscription released;
};

}  // namespace

// With an unknown quantity the only choice offered is the global unit.
kui::AnyElement display_unit_field(const PersistedTelemetryPlotChannel& channel,
                                   std::optional<telemetry::CanonicalUnit> quantity,
                                   const std::string& prefix, ChannelStyleEdit edit,
                                   kui::Window& window, kui::App& app) {
    std::vector<telemetry::ConcreteUnit> units;
    if (quantity)
        for (telemetry::ConcreteUnit unit : telemetry::all_concrete_units())
            if (unit.kind() == *quantity)
                units.push_back(unit);
    std::vector<kui::SharedString> choices{kui::SharedString(global_unit_text)};
    for (telemetry::ConcreteUnit unit : units)
        choices.emplace_back(unit_select_title(unit));
    // The title comes from the override itself, so it is shown even while the quantity is unknown
    // and the unit isn't among the choices.
    const kui::SharedString value(channel.display_unit_override
                                      ? unit_select_title(*channel.display_unit_override)
                                      : std::string(global_unit_text));
    // The number in the id is 0 for an unknown quantity and the quantity's value plus one
    // otherwise, which keeps a quantity whose value is 0 apart from an unknown one.
    return ChoiceField{
        .choices = std::move(choices),
        // The field's handler is the one of the frame that made it: a quantity that became
        // known makes another field, with its units.
        .id = kui::ElementId(kui::SharedString(prefix + "-unit"),
                             quantity ? static_cast<std::uint64_t>(*quantity) + 1 : 0),
        .value = value,
        .on_change =
            [edit = std::move(edit), units](kui::SharedString text, kui::App& a) {
                // Stays empty when the text matches no unit, as with the global entry, and an
                // empty choice clears the override.
                std::optional<telemetry::ConcreteUnit> chosen;
                for (telemetry::ConcreteUnit unit : units)
                    if (unit_select_title(unit) == text.view())
                        chosen = unit;
                edit([chosen](
                         PersistedTelemetryPlotChannel& c) { c.display_unit_override = chosen; },
                     a);
            },
    }
        .render(window, app);
}

kui::AnyElement smoothness_field(const PersistedTelemetryPlotChannel& channel,
                                 const std::string& prefix, ChannelStyleEdit edit,
                                 kui::Window& window, kui::App& app) {
    // A stored 1.4 is shown as 1 and -0.2 as 0. NaN and infinity become 0 before the clamp, which
    // can't bring a NaN into range.
    const float smoothness =
        std::isfinite(channel.smoothness)
            ? std::clamp(static_cast<float>(channel.smoothness), 0.0F, max_smoothness)
            : 0.0F;
    auto& kept = window.element_state<std::shared_ptr<SmoothnessSlider>>(
        kui::ElementId(kui::SharedString(prefix + "-smoothness")), [&] {
            // The smoothness given here is the slider's starting value, set when the slider is
            // made.
            auto slider = std::make_shared<SmoothnessSlider>(SmoothnessSlider{
                .state =
                    app.new_entity_with(kit::SliderState{}
                                            .min(0.0F)
                                            .max(max_smoothness)
                                            .step(smoothness_step)
                                            .default_value(kit::SliderValue::single(smoothness))),
                .edit = std::make_shared<ChannelStyleEdit>(),
                .released = {}});
            // The handler captures the shared cell alone, not the slider object that stores this
            // subscription.
            slider->released = app.subscribe<kit::SliderEvent>(
                slider->state,
                [handler = slider->edit](const auto&, const kit::SliderEvent& event, kui::App& a) {
                    // Values passed during a drag are ignored, so one drag makes one edit. The
                    // cell starts out empty, and calling an empty function would throw.
                    if (event.kind != kit::SliderEvent::Kind::Commit || !*handler)
                        return;
                    const double value = event.value.end;
                    (*handler)([value](PersistedTelemetryPlotChannel& c) { c.smoothness = value; },
                               a);
                });
            return slider;
        });
    *kept->edit = std::move(edit);
    return kui::into_any(kit::Slider(kept->state).render(window, app));
}

// Gives nullopt when there is no channel or it has no script inputs, so the caller can leave the
// field out.
std::optional<kui::Div> channel_arguments_field(const PersistedTelemetryPlotChannel& channel,
                                                const std::string& prefix, ChannelStyleEdit edit,
                                                kui::Window& window, kui::App& app) {
    if (!channel.channel)
        return std::nullopt;
    const std::vector<std::string> inputs =
        script_channel_inputs(*channel.channel, prefix + "-args", window, app);
    if (inputs.empty())
        return std::nullopt;
    // Relies on the check above: an input list that isn't empty has to mean a scripted channel,
    // because neither pointer is tested before use.
    const auto* scripted = channel.channel->math()->scripted_channel();
    auto fields = kui::div();
    fields.id(kui::SharedString(prefix + "-args")).flex().flex_col().gap(kui::px(4)).w_full();
    for (const std::string& input : inputs) {
        // Stays empty for an input without a channel binding, and the select then shows its
        // placeholder.
        std::optional<telemetry::scripting::Channel> bound;
        if (const auto binding = scripted->argument(input); binding && binding->channel())
            bound = *binding->channel();
        fields.child(kui::text(kui::SharedString(input)));
        fields.child(ChannelChoiceSelect{
            .value = std::move(bound),
            .id = kui::ElementId(kui::SharedString(prefix + "-args-" + input)),
            .placeholder = kui::SharedString("Not bound"),
            .on_change =
                [edit, input](std::optional<telemetry::scripting::Channel> chosen, kui::App& a) {
                    // The change captures the chosen channel by reference, so it has to run before
                    // this handler returns.
                    edit(
                        [&](PersistedTelemetryPlotChannel& edited) {
                            // The script is read from the record being edited, not from the one
                            // drawn, so changes made to other inputs since then are kept. If that
                            // record no longer has a scripted channel, it stays as it is.
                            const auto* math = edited.channel ? edited.channel->math() : nullptr;
                            const auto* script = math ? math->scripted_channel() : nullptr;
                            if (script == nullptr)
                                return;
                            // Without a chosen channel, an empty binding is passed on for this
                            // input.
                            std::optional<telemetry::scripting::ScriptArgBinding> binding;
                            if (chosen)
                                binding = telemetry::scripting::ScriptArgBinding{*chosen};
                            // The script is reached through a const pointer, so the new argument
                            // goes into a new channel that replaces the old one.
                            edited.channel = telemetry::scripting::MathChannel::scripted(
                                script->with_argument(input, std::move(binding)));
                        },
                        a);
                },
        }
                         .render(window, app));
    }
    return fields;
}

}  // namespace kelvanor::desk
