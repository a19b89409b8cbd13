// The two argument sections share their walk over the declared inputs; they differ in where
// their bindings live, in the text of an unbound channel and in the unit a number follows.
#include "kelvanor-desk/components/math_args/script_argument_sections.hpp"

#include <fmt/format.h>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk/components/math_args/aggregation_argument_field.hpp"
#include "kelvanor-desk/components/math_args/number_argument.hpp"
#include "kelvanor-desk/components/math_args/script_metadata.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace ts = telemetry::scripting;
using telemetry::CanonicalUnit;

// An inclusive limit, used by argument_unit_kind. unit_kind_count in number_argument.cpp bounds
// the same enum exclusively, so a change to the range of kinds concerns both.
constexpr std::uint8_t last_argument_unit_kind =
    static_cast<std::uint8_t>(CanonicalUnit::Percentage);

// What differs between the two sections.
struct SectionInputs {
    std::string id;  // the section's
    // The first part of the keys under which chosen units are remembered: the script's file name,
    // or its name when it has no file.
    std::string script_key;
    // Gives nothing for an input that is not bound; the row then shows empty_channel_text.
    std::function<std::optional<ts::Channel>(const std::string&)> channel_of;
    std::function<std::optional<double>(const std::string&)> number_of;
    std::string empty_channel_text;
    std::optional<std::string> channel_hint;
    bool aggregation = false;
    // Read only for an aggregation, and empty while the kind of the aggregated channel is not
    // known.
    std::optional<CanonicalUnit> aggregated_unit;
    // The rows call through it without a null check, so it must be set before the user changes an
    // argument.
    ArgumentChangeCallback on_change;
};

// An empty choice stays empty and does not become a binding, which tells the owner to remove the
// one it has.
std::optional<ts::ScriptArgBinding> channel_binding(std::optional<ts::Channel> chosen) {
    if (!chosen)
        return std::nullopt;
    return ts::ScriptArgBinding{std::move(*chosen)};
}

// A channel input is labelled with its name, followed by the unit it declares when it declares
// one.
std::string channel_label(const ts::ScriptInputDecl& input) {
    // Dereferenced unchecked, so this is for channel inputs only; render_rows comes here after
    // number() gave null. An input "speed" that declares "km/h" is labelled "speed (km/h)".
    const auto& unit = input.channel()->unit;
    if (!unit || unit->empty())
        return input.name;
    return fmt::format("{} ({})", input.name, *unit);
}

// The label at the left and the select at the right, and under the select what the input takes.
kui::AnyElement channel_row(const SectionInputs& section, const ts::ScriptInputDecl& input,
                            kui::Window& window, kui::App& app) {
    // The handler copies the callback and the input's name, because `section` is a local of the
    // render call and is gone when the user picks a channel.
    return render_aggregation_argument_fields(
        {.id = section.id + "-" + input.name,
         .label = channel_label(input),
         .input = input,
         .value = section.channel_of(input.name),
         .empty_text = section.empty_channel_text,
         .required_text = section.channel_hint,
         .on_change =
             [on_change = section.on_change, name = input.name](std::optional<ts::Channel> chosen,
                                                                kui::App& a) {
                 (*on_change)(name, channel_binding(std::move(chosen)), a);
             }},
        window, app);
}

// A declared unit of one of the 13 kinds is shown convertible under the input's key; an
// aggregation's "channel" unit follows the aggregated channel's kind, each kind under a key of
// its own, and reads "no unit" while that kind is unknown.
UnitSpec number_unit(const SectionInputs& section, const ts::ScriptInputDecl& input,
                     const ts::NumberInputDecl& number) {
    if (section.aggregation && number.unit == "channel") {
        if (!section.aggregated_unit)
            return {.kind = UnitSpec::Kind::Unitless};
        // For an input "limit" the key holds "limit@" and the name of the kind, so a unit picked
        // while a speed was aggregated is not looked up once a temperature is.
        const std::string keyed =
            input.name + "@" +
            std::string(telemetry::canonical_unit_name(*section.aggregated_unit));
        return UnitSpec::convertible(argument_unit_key(section.script_key, keyed),
                                     *section.aggregated_unit);
    }
    // Only the kind of the declared unit is used here, to decide which units are offered; an input
    // with no unit, or with a kind past the limit, gets the default UnitSpec.
    const auto kind =
        number.concrete_unit ? argument_unit_kind(number.concrete_unit->kind()) : std::nullopt;
    if (!kind)
        return {};
    return UnitSpec::convertible(argument_unit_key(section.script_key, input.name), *kind);
}

kui::AnyElement number_row(const SectionInputs& section, const ts::ScriptInputDecl& input,
                           const ts::NumberInputDecl& number, kui::Window& window, kui::App& app) {
    // The numbers are passed on canonical, and render_number_argument converts them for display.
    // An input without a number bound shows its declared default.
    NumberArgumentSpec spec{.min = number.min,
                            .max = number.max,
                            .unit = number_unit(section, input, number),
                            .value = section.number_of(input.name).value_or(number.default_value),
                            .default_value = number.default_value};
    // The empty value sent by the Reset button is passed on as an empty binding, not as a binding
    // to the default, so a default changed later in the script takes effect.
    auto on_number = std::make_shared<const std::function<void(std::optional<double>, kui::App&)>>(
        [on_change = section.on_change, name = input.name](std::optional<double> value,
                                                           kui::App& a) {
            (*on_change)(name, value ? std::optional(ts::ScriptArgBinding{*value}) : std::nullopt,
                         a);
        });
    // `true` asks for the stacked layout, with the label above the control.
    return render_number_argument(section.id + "-" + input.name, input.name, input.description,
                                  spec, true, std::move(on_number), window, app);
}

kui::AnyElement render_rows(const SectionInputs& section,
                            const std::vector<ts::ScriptInputDecl>& inputs, kui::Window& window,
                            kui::App& app) {
    auto rows = kui::div();
    rows.id(kui::ElementId(kui::SharedString(section.id)))
        .flex()
        .flex_col()
        .gap(kui::rems(0.571F))
        .w_full();
    // The rows follow the order of declaration. Whatever is not a number input is drawn as a
    // channel.
    for (const ts::ScriptInputDecl& input : inputs) {
        if (const auto* number = input.number())
            rows.child(number_row(section, input, *number, window, app));
        else
            rows.child(channel_row(section, input, window, app));
    }
    return kui::into_any(std::move(rows));
}

kui::AnyElement render_section(const SectionInputs& section,
                               const std::shared_ptr<const std::string>& source,
                               const script_modules::ScriptModules& modules,
                               const std::string& kind_text, kui::Window& window, kui::App& app) {
    auto metadata =
        script_metadata_or_placeholder(section.id, source, modules, kind_text, window, app);
    // While there is no metadata to draw from, the placeholder takes the place of the whole
    // section, so the rows below can count on the declared inputs.
    if (auto* placeholder = std::get_if<kui::AnyElement>(&metadata))
        return std::move(*placeholder);
    return render_rows(section, std::get<ts::SharedScriptMeta>(metadata)->inputs, window, app);
}

SectionInputs aggregation_section(const ScriptAggregationArgs& args) {
    // A copy of the handle, captured by both lookups below, so they do not depend on `args` still
    // being there.
    const auto script = args.aggregation;
    return {
        .id = argument_section_id(args.id, true, script->source_hash()),
        .script_key = script->file_name ? **script->file_name : *script->name,
        .channel_of = [script](const std::string& name) { return script->channel_argument(name); },
        .number_of = [script](const std::string& name) { return script->number_argument(name); },
        .empty_channel_text = "Not bound",
        .channel_hint = std::string(aggregation_channel_hint),
        .aggregation = true,
        .aggregated_unit = args.unit_kind,
        .on_change = args.on_change};
}

}  // namespace

// The hash is padded to 16 hex digits: prefix "panel" and hash 0x2a give
// "panel-args-000000000000002a". A changed script gets a new id, and as the rows build their ids
// on it, controls kept for the old source are not taken over.
std::string argument_section_id(const std::string& prefix, bool aggregation,
                                std::uint64_t source_hash) {
    return fmt::format("{}-{}-{:016x}", prefix, aggregation ? "aggregation" : "args", source_hash);
}

kui::AnyElement MathChannelArgs::render(kui::Window& window, kui::App& app) const {
    // The lookups capture this handle and not the definition, so each holds on to the bindings
    // itself.
    const auto args = definition.args;
    SectionInputs section{
        .id = argument_section_id(id, false, definition.source_hash()),
        .script_key = std::string(definition.file_name_text().value_or(*definition.name)),
        .channel_of = [args](const std::string& name) -> std::optional<ts::Channel> {
            const auto found = args->find(name);
            // A binding of the other type counts as none. If a script turns a number input into a
            // channel input under the same name, the old number is ignored and the channel shows
            // as unbound.
            if (found == args->end() || found->second.channel() == nullptr)
                return std::nullopt;
            return *found->second.channel();
        },
        .number_of = [args](const std::string& name) -> std::optional<double> {
            const auto found = args->find(name);
            // The same rule the other way round: a channel bound under this name gives no number,
            // and number_row falls back to the declared default.
            if (found == args->end() || found->second.number() == nullptr)
                return std::nullopt;
            return *found->second.number();
        },
        .empty_channel_text = empty_channel_text,
        .channel_hint = std::nullopt,
        .aggregation = false,
        .aggregated_unit = std::nullopt,
        .on_change = on_change};
    return render_section(section, definition.source, definition.modules, "math channel", window,
                          app);
}

// Differs from the math channel's render only in its SectionInputs, its source and modules, and
// the word for the kind of script.
kui::AnyElement ScriptAggregationArgs::render(kui::Window& window, kui::App& app) const {
    return render_section(aggregation_section(*this), aggregation->source, aggregation->modules,
                          "aggregation script", window, app);
}

// Passes a kind through unchanged if arguments can be shown in it. A missing kind and one past the
// last argument kind both come back empty, so callers handle a single case.
std::optional<CanonicalUnit> argument_unit_kind(std::optional<CanonicalUnit> kind) {
    if (!kind || static_cast<std::uint8_t>(*kind) > last_argument_unit_kind)
        return std::nullopt;
    return kind;
}

// Finds the kind by asking one outing of the selection how it records the channel. It is empty
// without a channel, without a selection, or when no selected outing has telemetry loaded.
std::optional<CanonicalUnit> channel_unit_kind(const std::optional<ts::Channel>& channel,
                                               const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!channel || selection == nullptr)
        return std::nullopt;
    const SelectedLaps& laps = selection->entity.read(app);
    std::vector<kui::WeakEntity<LoadedOuting>> outings;
    // The focused lap's outing goes first, so it decides when it can. It is listed again by the
    // loop below, which does not change the result.
    if (const auto current = focus_lap(laps, app); current && current->outing)
        outings.push_back(*current->outing);
    for (const SelectedLapEntry& entry : laps.entries)
        if (entry.lap.outing)
            outings.push_back(*entry.lap.outing);
    for (const auto& weak : outings) {
        const auto outing = weak.upgrade();
        // An outing that is gone or has no telemetry is passed over and the next one is tried.
        if (!outing || !outing->read(app).telemetry)
            continue;
        const ts::FileOutingView view(*outing->read(app).telemetry);
        // The first outing with telemetry settles it, even when it gives no kind; later outings
        // are not asked.
        return argument_unit_kind(channel->canonical_unit(view));
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
