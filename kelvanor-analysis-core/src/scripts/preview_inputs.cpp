/*
 * Describes, as JSON, the choices a user has when setting up a script preview: which channels can
 * be bound to an input, what a number input accepts, and which laps exist. The channel choices are
 * built once from the predefined names and the snapshot's catalog, and each channel control then
 * filters that list by unit family. Limits cap the choices and the laps written. Missing values,
 * and the numbers that pass through the finite check, come out as null instead of being left out.
 */
#include "kelvanor-analysis-core/scripts/preview_inputs.hpp"

#include <array>
#include <cmath>

#include "kelvanor-analysis-core/laps/lap_selection.hpp"
#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "telemetry-lib/laps/lap_positions.hpp"
#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/scripting/session/predefined_names.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::analysis {
namespace {

using application::Json;
namespace ts = telemetry::scripting;

constexpr const auto& predefined_choices = telemetry::scripting::kPredefinedNames;

std::string labelled(std::string_view name, telemetry::CanonicalUnit family) {
    return std::string(name) + " (" +
           std::string(telemetry::ConcreteUnit::canonical_of(family).symbol()) + ")";
}

template <typename T>
Json optional_json(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// JSON numbers cannot express infinity or NaN, so both become null.
Json finite_or_null(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// A recorded default with a system reads "system / channel", the form that channel labels also
// use; without one it is the bare channel name.
std::string automatic_name(const ts::ChannelDefault& channel) {
    if (const auto* predefined = std::get_if<ts::ChannelDefault::Predefined>(&channel.value)) {
        return predefined->name;
    }
    const auto& recorded = std::get<ts::ChannelDefault::Recorded>(channel.value);
    return recorded.system ? *recorded.system + " / " + recorded.channel : recorded.channel;
}

Json channel_control(Json control, const ts::ChannelInputDecl& input,
                     const std::vector<ChannelChoice>& catalog, const AnalysisLimits& limits) {
    control["unit"] = optional_json(input.unit);
    control["optional"] = input.optional;
    control["automatic"] =
        input.default_channel ? Json(automatic_name(*input.default_channel)) : Json(nullptr);
    // An input with no unit family, or with None or Custom, does not narrow the choice, so the
    // whole catalog is offered.
    const bool any_family = !input.canonical_unit ||
                            *input.canonical_unit == telemetry::CanonicalUnit::None ||
                            *input.canonical_unit == telemetry::CanonicalUnit::Custom;
    Json choices = Json::array();
    std::uint64_t matching = 0;
    for (const ChannelChoice& choice : catalog) {
        if (!any_family && choice.family != *input.canonical_unit) {
            continue;
        }
        // Counting goes on past the limit so that truncation can be told apart from an exact fit:
        // with a limit of 2, three matches write two choices and set the flag, while two matches
        // leave it false.
        if (++matching <= limits.max_input_choices) {
            choices.push_back({{"binding", choice.binding}, {"label", choice.label}});
        }
    }
    control["choices"] = std::move(choices);
    control["choices_truncated"] = matching > limits.max_input_choices;
    return control;
}

Json number_control(Json control, const ts::NumberInputDecl& input) {
    // A required number has no usable default, so null is shown whatever the declaration holds.
    control["default"] = input.required ? Json(nullptr) : finite_or_null(input.default_value);
    control["min"] = optional_json(input.min);
    control["max"] = optional_json(input.max);
    control["unit"] = optional_json(input.unit);
    control["canonical_unit"] =
        input.concrete_unit
            ? Json(std::string(telemetry::canonical_unit_name(input.concrete_unit->kind())))
            : Json(nullptr);
    control["setting"] = optional_json(input.setting);
    control["required"] = input.required;
    return control;
}

}  // namespace

// A reduced source is described from its original catalog when it has one, so the list is not tied
// to the channels kept in the reduced data. Otherwise the outing's recorded channels are used, and
// a channel without a known unit gets None.
std::vector<CatalogChannel> snapshot_channel_catalog(const SourceView& view,
                                                     const ts::OutingView& outing) {
    std::vector<CatalogChannel> catalog;
    if (view.form == SourceForm::reduced && view.projection_catalog) {
        catalog.reserve(view.projection_catalog->size());
        for (const telemetry::AklnChannel& channel : *view.projection_catalog) {
            catalog.push_back({channel.name, channel.unit});
        }
        return catalog;
    }
    for (const telemetry::ChannelName& channel : outing.recorded_channels()) {
        catalog.push_back(
            {channel, outing.channel_unit(channel).value_or(telemetry::CanonicalUnit::None)});
    }
    return catalog;
}

// Predefined names come first, then recorded channels. The two binding shapes, "predefined" with a
// name and "channel" with system and name, keep a recorded channel distinct from a predefined one
// of the same name.
std::vector<ChannelChoice> channel_choice_catalog(const ts::OutingView& outing,
                                                  const SourceView& view) {
    std::vector<ChannelChoice> catalog;
    for (const std::string_view name : predefined_choices) {
        const auto channel =
            ts::Channel::from_predefined_name(name, outing.mandatory_channel_names());
        const auto family = channel ? channel->canonical_unit(outing) : std::nullopt;
        // A predefined name that this outing cannot turn into a channel with a known unit is left
        // out.
        if (family) {
            catalog.push_back({Json{{"predefined", name}}, labelled(name, *family), *family});
        }
    }
    for (const auto& [channel, family] : snapshot_channel_catalog(view, outing)) {
        catalog.push_back({Json{{"channel", {{"system", channel.system}, {"name", channel.name}}}},
                           labelled(channel.system + " / " + channel.name, family), family});
    }
    return catalog;
}

Json write_input_control(const ts::ScriptInputDecl& input,
                         const std::vector<ChannelChoice>& catalog, const AnalysisLimits& limits) {
    Json control = Json::object();
    control["name"] = input.name;
    control["kind"] = input.is_channel() ? "channel" : "number";
    control["description"] = optional_json(input.description);
    if (const auto* channel = input.channel()) {
        return channel_control(std::move(control), *channel, catalog, limits);
    }
    // The number is dereferenced without a test, which relies on an input being either a channel
    // or a number.
    return number_control(std::move(control), *input.number());
}

Json available_laps(const SourceView& view, const AnalysisLimits& limits) {
    Json laps = Json::array();
    // Keeps the first laps up to the limit. The index written is the position in the view, so it
    // can be used with view.lap again.
    for (std::size_t i = 0; i < view.lap_count() && i < limits.max_available_laps; ++i) {
        const telemetry::Lap& lap = view.lap(i);
        Json entry = Json::object();
        entry["id"] = lap_identity(view, lap).to_string();
        entry["index"] = i;
        entry["start_time"] = finite_or_null(telemetry::lap_start_time(lap));
        entry["end_time"] = finite_or_null(telemetry::lap_end_time(lap));
        entry["complete"] = lap.kind.is_regular();
        // Being complete and being eligible as a reference are separate tests, so a lap may pass
        // one and fail the other.
        entry["reference_eligible"] = lap_is_sealed(view, lap);
        laps.push_back(std::move(entry));
    }
    return laps;
}

}  // namespace kelvanor::analysis
