/*
 * Builds the controls for one plotted channel: a channel select, a display unit choice, a
 * smoothness slider and, when a script computes the channel, its argument fields.
 * channel_settings_row renders them from a record it only reads, and changes leave through the
 * setters it was handed. record_setters makes such setters from a single record editor and holds
 * the rules that tie the fields together, such as when a display unit override is dropped. The
 * slider state is kept in the window between frames, so its id includes a hash of the channel and
 * its setter is replaced at each render.
 */
#include "kelvanor-desk/widgets/channel_settings_row.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/components/channel_select/channel_choice_select.hpp"
#include "kelvanor-desk/components/form_fields/choice_field.hpp"
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"
#include "orsolt-ui/slider/slider.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace kit = orsolt::ui;
namespace ts = telemetry::scripting;
using application::records::plot::PersistedTelemetryPlotChannel;

constexpr float max_smoothness = 1.0F;
// Over the range 0 to 1 this gives the slider 100 steps.
constexpr float smoothness_step = 0.01F;
// A row's channel list is half the picker's usual height, so it stays within the settings form.
constexpr float channel_list_height_rems = 10;

// A slider kept under its id; each move hands its value to the latest frame's setter.
struct SmoothnessSlider {
    kui::Entity<kit::SliderState> state;
    // The subscription is made once but the setter changes with the frame, so both share this
    // holder: rendering replaces the function inside it and the subscription calls whatever it
    // holds then.
    std::shared_ptr<std::function<void(double, kui::App&)>> set =
        std::make_shared<std::function<void(double, kui::App&)>>();
    // Stored beside the state so that the subscription lasts as long as the slider it listens to.
    kui::Subscription moved;
};

// Without a known quantity there are no units to offer, which leaves the select with the global
// choice alone.
std::vector<telemetry::ConcreteUnit> units_of(std::optional<telemetry::CanonicalUnit> quantity) {
    return quantity ? display_unit_options(*quantity) : std::vector<telemetry::ConcreteUnit>{};
}

// The select deals in text, so units go out as titles and a pick is mapped back by comparing
// titles. The setter receives no unit when the global choice is picked.
kui::AnyElement display_unit_select(
    const PersistedTelemetryPlotChannel& record, std::optional<telemetry::CanonicalUnit> quantity,
    const std::string& id,
    std::function<void(std::optional<telemetry::ConcreteUnit>, kui::App&)> set, kui::Window& window,
    kui::App& app) {
    const std::vector<telemetry::ConcreteUnit> units = units_of(quantity);
    std::vector<kui::SharedString> choices{kui::SharedString(settings_form::use_global_unit_text)};
    for (telemetry::ConcreteUnit unit : units)
        choices.emplace_back(display_unit_title(unit));
    // An override is shown by its title even while the quantity is unknown and the choices do not
    // list it.
    const kui::SharedString value(record.display_unit_override
                                      ? display_unit_title(*record.display_unit_override)
                                      : std::string(settings_form::use_global_unit_text));
    return ChoiceField{
        .choices = std::move(choices),
        // The field's handler is the one of the frame that made it: a quantity that became
        // known makes another field, with its units.
        .id = kui::ElementId(kui::SharedString(id),
                             quantity ? static_cast<std::uint64_t>(*quantity) + 1 : 0),
        .value = value,
        .on_change =
            [set = std::move(set), units](kui::SharedString text, kui::App& a) {
                // The global text matches no unit title, so this stays empty and the override is
                // cleared. Should two units share a title, the later one in the list would be
                // taken.
                std::optional<telemetry::ConcreteUnit> chosen;
                for (telemetry::ConcreteUnit unit : units)
                    if (display_unit_title(unit) == text.view())
                        chosen = unit;
                // Calling an empty std::function throws, so a row without this setter ignores the
                // pick.
                if (set)
                    set(chosen, a);
            },
    }
        .render(window, app);
}

kui::AnyElement smoothness_slider(const PersistedTelemetryPlotChannel& record,
                                  const std::string& id, std::function<void(double, kui::App&)> set,
                                  kui::Window& window, kui::App& app) {
    // A value that is not finite is replaced before clamping, because std::clamp would pass a NaN
    // through. A stored 1.4 shows as 1, and -0.2 shows as 0.
    const float smoothness =
        std::isfinite(record.smoothness)
            ? std::clamp(static_cast<float>(record.smoothness), 0.0F, max_smoothness)
            : 0.0F;
    // The factory runs when the window holds nothing under this id, so the starting position comes
    // from the record at that time. Later frames reuse the state and only swap the setter, which
    // must happen at each render or a move would reach the setter of an older frame.
    auto& kept = window.element_state<std::shared_ptr<SmoothnessSlider>>(
        kui::ElementId(kui::SharedString(id)), [&] {
            // The object is made before the subscription, because the handler has to capture its
            // setter holder.
            auto slider = std::make_shared<SmoothnessSlider>(SmoothnessSlider{
                .state =
                    app.new_entity_with(kit::SliderState{}
                                            .min(0.0F)
                                            .max(max_smoothness)
                                            .step(smoothness_step)
                                            .default_value(kit::SliderValue::single(smoothness))),
                .set = std::make_shared<std::function<void(double, kui::App&)>>(),
                .moved = {}});
            // Every value a drag passes is taken; the end of the drag (or of a key step) carries
            // the value its last move took already.
            slider->moved = app.subscribe<kit::SliderEvent>(
                slider->state,
                [set = slider->set](const auto&, const kit::SliderEvent& event, kui::App& a) {
                    // The handler captures the setter holder and not the slider: the slider owns
                    // the subscription, so capturing it here would make a reference cycle that
                    // keeps both alive.
                    if (event.kind == kit::SliderEvent::Kind::Change && *set)
                        (*set)(static_cast<double>(event.value.end), a);
                });
            return slider;
        });
    *kept->set = std::move(set);
    return kui::into_any(kit::Slider(kept->state).render(window, app));
}

// The arguments of a math channel's script, a field per declared input: channel inputs a channel
// select, number inputs a number field; none for a channel no script computes.
std::optional<kui::AnyElement> arguments_editor(
    const PersistedTelemetryPlotChannel& record, const std::string& prefix,
    const std::function<void(const std::string&, std::optional<ts::ScriptArgBinding>, kui::App&)>&
        set,
    kui::Window& window, kui::App& app) {
    // Either lookup can end in null: for a row with no channel, for a channel that is not a math
    // channel, and for a math channel without a script. All of these get no argument fields.
    const auto* math = record.channel ? record.channel->math() : nullptr;
    const auto* scripted = math ? math->scripted_channel() : nullptr;
    if (scripted == nullptr)
        return std::nullopt;
    // A script read to declare no argument has nothing to edit; one not read yet gets the field,
    // which reads it.
    if (const auto declaration = ts::cached_script_meta(*scripted->source, scripted->modules);
        declaration && declaration->inputs.empty())
        return std::nullopt;
    auto fields = kui::div();
    fields.id(kui::SharedString(prefix + "-args")).w_full();
    fields.child(
        MathChannelArgs::create(prefix, *scripted,
                                [set](const std::string& input,
                                      std::optional<ts::ScriptArgBinding> binding, kui::App& a) {
                                    if (set)
                                        set(input, std::move(binding), a);
                                })
            .render(window, app));
    return kui::into_any(std::move(fields));
}

}  // namespace

// Each setter wraps its change as a function on the record and leaves it to the editor to apply
// it. The channel and argument changes capture the setter's own parameters by reference, so the
// editor has to run a change before it returns; keeping it for later would leave dangling
// references.
ChannelRowSetters record_setters(ChannelRecordEditor edit) {
    return {
        .channel =
            [edit](std::optional<ts::Channel> chosen, kui::App& a) {
                edit(
                    [&](PersistedTelemetryPlotChannel& c) {
                        // Picking the channel that is already set must not count as a change, or
                        // it would throw away the unit override below.
                        if (c.channel == chosen)
                            return;
                        c.channel = std::move(chosen);
                        // A unit kept for the channel before need not fit the new one.
                        c.display_unit_override.reset();
                    },
                    a);
            },
        .display_unit =
            [edit](std::optional<telemetry::ConcreteUnit> unit, kui::App& a) {
                // An empty unit is stored as it is and means the global choice.
                edit([unit](PersistedTelemetryPlotChannel& c) { c.display_unit_override = unit; },
                     a);
            },
        .smoothness =
            [edit](double value, kui::App& a) {
                edit([value](PersistedTelemetryPlotChannel& c) { c.smoothness = value; }, a);
            },
        .argument =
            [edit](const std::string& input, std::optional<ts::ScriptArgBinding> binding,
                   kui::App& a) {
                edit(
                    [&](PersistedTelemetryPlotChannel& c) {
                        // The script is looked up again in the record being edited, not taken from
                        // the one that was rendered, since the channel may have been replaced in
                        // between. If no script is left there, the argument is dropped.
                        const auto* math = c.channel ? c.channel->math() : nullptr;
                        const auto* script = math ? math->scripted_channel() : nullptr;
                        if (script == nullptr)
                            return;
                        // The script with the new binding is wrapped in a new channel, so the old
                        // one stays intact for the comparison that follows.
                        auto changed = ts::MathChannel::scripted(
                            script->with_argument(input, std::move(binding)));
                        if (changed == *c.channel)
                            return;
                        // From here the channel is known to be a scripted math channel, which is
                        // why the next lookup goes through both pointers without null checks.
                        c.channel = std::move(changed);
                        // The unit kept before stays while the script still measures its
                        // quantity.
                        const auto quantity = c.channel->math()->scripted_channel()->unit;
                        // A km/h override survives while the script still yields a speed, and goes
                        // once it yields another quantity or declares none.
                        if (c.display_unit_override &&
                            (!quantity || c.display_unit_override->kind() != *quantity))
                            c.display_unit_override.reset();
                    },
                    a);
            },
    };
}

// Makes a short text that differs between channels, for use in element ids. It hashes the
// channel's written record and pads it to 16 hex digits, so a hash of 0x2a ends in "2a" after
// fourteen zeros. std::hash may differ between builds, so the text must not be saved.
std::string channel_id_text(const std::optional<ts::Channel>& channel) {
    if (!channel)
        return "none";
    const std::string written = application::records::channels::Channel::write(*channel).dump();
    return fmt::format("{:016x}", std::hash<std::string>{}(written));
}

// The channel select's id leaves the channel out, so it stays the same control when another
// channel is picked. The ids of the unit select and the slider include it, so those two start
// afresh from the new record instead of showing the state of the previous channel.
settings_form::ChannelFieldSet channel_settings_row(
    const std::string& prefix, const PersistedTelemetryPlotChannel& record,
    std::optional<telemetry::CanonicalUnit> quantity, ChannelRowSetters setters,
    kui::Window& window, kui::App& app) {
    const std::string text = channel_id_text(record.channel);
    auto channel =
        ChannelChoiceSelect{
            .value = record.channel,
            .id = kui::ElementId(kui::SharedString(prefix + "-channel")),
            .placeholder = std::nullopt,
            .popup_height = kui::Length(kui::rems(channel_list_height_rems)),
            .on_change =
                [set = setters.channel](std::optional<ts::Channel> chosen, kui::App& a) {
                    if (set)
                        set(std::move(chosen), a);
                },
        }
            .render(window, app);
    auto arguments = arguments_editor(record, prefix, setters.argument, window, app);
    auto unit = display_unit_select(record, quantity, prefix + "-display-unit-" + text,
                                    std::move(setters.display_unit), window, app);
    auto smoothness = smoothness_slider(record, prefix + "-smoothness-" + text,
                                        std::move(setters.smoothness), window, app);
    return {.channel_select = std::move(channel),
            .display_unit = std::move(unit),
            .smoothness = std::move(smoothness),
            .arguments = std::move(arguments)};
}

}  // namespace kelvanor::desk
