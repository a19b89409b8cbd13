/*
 * Evaluates the math channels a request defines and lays them over a source's telemetry as an
 * overlay, with a description of each. Each definition is decoded, joined with its bindings and
 * settings and run over the recorded outing; the results are appended to a copy of the channel
 * list, and the laps are pointed at the derived file. The source itself is not changed. The
 * worker's state keeps one overlay per source, reused while the request and the source's revisions
 * stay the same.
 */
#include "request_math.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "telemetry-lib/scripting/channels/channel_evaluation.hpp"
#include "telemetry-lib/scripting/channels/outing_view.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/units/unit_json.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::mcp::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace scripting = telemetry::scripting;

// The system name given to derived channels, which sets them apart from a recorded channel of the
// same name in another system.
constexpr std::string_view math_system = "math";

ApplicationError invalid(std::string_view message) {
    return ApplicationError::make(ErrorCode::invalid_arguments, message);
}

// One definition as the request gives it; its overrides and settings are
// read as bindings and setting values once the script's declaration is known.
struct MathSpec {
    std::string name{};
    std::string path{};
    std::string source{};
    application::records::scripting::ScriptModules modules{};
    Json overrides = Json::object();
    Json settings = Json::object();
    static const application::RecordSpec<MathSpec>& spec();
};

const application::RecordSpec<MathSpec>& MathSpec::spec() {
    using application::field;
    using application::Record;
    namespace kinds = application::kinds;
    // Built once, at the first call. Overrides and settings are taken as arbitrary values here;
    // with_request_choices checks their types later, so a wrong type in them is reported only when
    // the channel is evaluated.
    static const auto spec = application::declare_record<MathSpec>(
        {.name = "MathSpec", .identity = "kelvanor_analysis::MathSpec"},
        {field<&MathSpec::name, kinds::Text>("name", {.description = "the math channel's name"}),
         field<&MathSpec::path, kinds::Text>("path", {.description = "the script's path"}),
         field<&MathSpec::source, kinds::Text>("source", {.description = "the script's source"}),
         field<&MathSpec::modules, Record<application::records::scripting::ScriptModules>>(
             "modules", {.defaulted = true, .description = "the modules the script may load"}),
         field<&MathSpec::overrides, kinds::AnyValue>(
             "overrides", {.defaulted = true, .description = "bindings of inputs by name"}),
         field<&MathSpec::settings, kinds::AnyValue>(
             "settings", {.defaulted = true, .description = "setting values by name"})});
    return spec;
}

std::expected<MathSpec, ApplicationError> read_math_spec(const Json& value) {
    return application::decode_operation_arguments<application::Record<MathSpec>>(value);
}

// What one explicit override binds its input to: a number in the input's
// canonical unit, a recorded channel or a predefined one.
std::expected<scripting::ScriptArgBinding, ApplicationError> argument_of(
    const application::records::script_queries::Binding& binding,
    const telemetry::MandatoryChannelNames& names) {
    namespace queries = application::records::script_queries;
    if (const auto* number = std::get_if<queries::NumberBinding>(&binding.value)) {
        return scripting::ScriptArgBinding{number->number};
    }
    if (const auto* recorded = std::get_if<queries::ChannelBinding>(&binding.value)) {
        return scripting::ScriptArgBinding{scripting::Channel(
            telemetry::ChannelName(recorded->channel.system, recorded->channel.name))};
    }
    // The two kinds above are ruled out, so this must be the predefined one. std::get throws on
    // anything else: a new kind of binding needs its own branch before this line.
    const auto& name = std::get<queries::PredefinedBinding>(binding.value).predefined;
    // The name is resolved through the outing's own channel names, so one predefined name can lead
    // to different recorded channels in different outings.
    auto channel = scripting::Channel::from_predefined_name(name, names);
    if (!channel) {
        return std::unexpected(invalid("Unknown predefined channel '" + name + "'"));
    }
    return scripting::ScriptArgBinding{std::move(*channel)};
}

// The definition with the request's overrides bound and its settings applied
// (only the settings the script declares are kept).
std::expected<scripting::ScriptedMathChannel, ApplicationError> with_request_choices(
    scripting::ScriptedMathChannel definition, const MathSpec& spec,
    const scripting::ScriptMeta& declaration, const telemetry::MandatoryChannelNames& names) {
    // Read as a map from input name to binding. The untouched default, an empty object, gives an
    // empty map and leaves the definition's arguments as declared.
    auto overrides = application::read_value<application::kinds::Map<
        application::UntaggedEnum<application::records::script_queries::Binding>>>(spec.overrides);
    if (!overrides) {
        return std::unexpected(invalid(overrides.error()));
    }
    for (const auto& [input, binding] : *overrides) {
        auto argument = argument_of(binding, names);
        if (!argument) {
            return std::unexpected(std::move(argument.error()));
        }
        // Each call returns a new definition that is assigned back, so the bindings add up over
        // the loop.
        definition = definition.with_argument(input, std::move(*argument));
    }
    auto settings =
        application::read_value<application::kinds::Map<application::records::units::SettingValue>>(
            spec.settings);
    if (!settings) {
        return std::unexpected(invalid(settings.error()));
    }
    scripting::ScriptSettings chosen(settings->begin(), settings->end());
    return definition.with_settings(declaration, chosen);
}

// An empty channel means that the evaluation gave no column; both counts then stay 0, while the
// script's name and declared unit are still filled in.
struct EvaluatedChannel {
    std::optional<telemetry::TelemetryChannel> channel;
    std::string script_name;
    std::string declared_unit;
    std::uint64_t value_count = 0;
    std::uint64_t missing_count = 0;
};

std::expected<EvaluatedChannel, ApplicationError> evaluate_spec(
    const MathSpec& spec, const scripting::OutingView& outing,
    const telemetry::MandatoryChannelNames& names) {
    const auto modules = application::records::scripting::to_resolver_modules(spec.modules);
    const scripting::LibraryFileKind read =
        scripting::read_declaration_or_module(spec.path, spec.source, modules);
    // A module without a declaration cannot be a channel. If the reader left an error its text is
    // passed on, otherwise the fixed message is used.
    if (read.kind != scripting::LibraryFileKind::Kind::Script || !read.meta) {
        return std::unexpected(invalid(
            read.error ? read.error->fmt() : "The math channel script declares no channel."));
    }
    auto chosen = with_request_choices(
        scripting::ScriptedMathChannel::from_declaration(*read.meta, spec.source, spec.path)
            .with_modules(modules),
        spec, *read.meta, names);
    if (!chosen) {
        return std::unexpected(std::move(chosen.error()));
    }
    scripting::ScriptedMathChannel definition = std::move(*chosen);
    // The channel goes by the name the request gives it; the declaration's own name survives as
    // script_name.
    definition.name = spec.name;
    EvaluatedChannel evaluated{.channel = std::nullopt,
                               .script_name = read.meta->name,
                               .declared_unit = definition.unit_label};
    const auto unit = definition.unit.value_or(telemetry::CanonicalUnit::None);
    const auto column =
        scripting::evaluate_channel(scripting::MathChannel::scripted(definition), outing);
    // No column is not an error: the result goes back without a channel, the caller still
    // describes it, and the request's other definitions go on.
    if (!column) {
        return evaluated;
    }
    for (const auto& value : *column) {
        // Each sample counts once: a column of 1.5, nothing, 2.0 gives a value count of 2 and a
        // missing count of 1.
        ++(value ? evaluated.value_count : evaluated.missing_count);
    }
    // The missing samples are kept as gaps in the column, so the channel has as many positions as
    // the evaluation returned.
    evaluated.channel = telemetry::TelemetryChannel{
        telemetry::ChannelValues::from_optional_floats(*column),
        telemetry::ChannelName(std::string(math_system), spec.name), unit};
    return evaluated;
}

Json describe(const MathSpec& spec, const EvaluatedChannel& evaluated) {
    Json description = Json::object();
    description["name"] = spec.name;
    description["channel"] = evaluated.channel
                                 ? telemetry::channel_name_to_json(evaluated.channel->name)
                                 : Json(nullptr);
    description["script"] = spec.path;
    description["script_name"] = evaluated.script_name;
    // The hash covers the bytes of the script's source alone. Two requests that differ only in
    // modules, overrides or settings share a revision, which is why the modules and arguments are
    // listed beside it.
    description["script_revision"] = telemetry::to_hex(telemetry::sha256(
        std::span(reinterpret_cast<const std::uint8_t*>(spec.source.data()), spec.source.size())));
    description["modules"] = application::write_value<
        application::Record<application::records::scripting::ScriptModules>>(spec.modules);
    // Null without a channel, whereas declared_unit below is written in both cases.
    description["unit"] = evaluated.channel
                              ? telemetry::unit_to_json(
                                    telemetry::ConcreteUnit::canonical_of(evaluated.channel->unit))
                              : Json(nullptr);
    description["declared_unit"] = evaluated.declared_unit;
    description["arguments"] = spec.overrides;
    description["inputs"] = Json::object();
    description["value_count"] = evaluated.value_count;
    description["missing_count"] = evaluated.missing_count;
    description["evaluation"] = "replayed_from_outing_start";
    return description;
}

// The source's laps over the derived telemetry: the same sample positions.
std::vector<telemetry::LapPtr> laps_over(const std::vector<telemetry::LapPtr>& laps,
                                         const telemetry::FileHandle& derived) {
    std::vector<telemetry::LapPtr> moved;
    moved.reserve(laps.size());
    for (const auto& lap : laps) {
        // The source's laps are shared and const, so each is copied before its file is changed;
        // the source keeps its own laps over its own telemetry.
        telemetry::Lap copy = *lap;
        copy.file = derived;
        moved.push_back(std::make_shared<const telemetry::Lap>(std::move(copy)));
    }
    return moved;
}

std::expected<std::shared_ptr<const MathOverlay>, ApplicationError> evaluate_request_math(
    const AdmittedSource& source, const std::vector<Json>& math, ExecutionTime deadline) {
    // The cheap refusals come first, before any definition is decoded or telemetry opened.
    if (math.size() > max_request_math_channels) {
        return std::unexpected(invalid("Select at most 8 math channels per request."));
    }
    // Refusing a source that already has an overlay keeps math channels from being stacked on the
    // results of earlier ones.
    if (source.math_overlay) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "Math channels must derive from the source's own data."));
    }
    if (!source.is_recorded()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "Math channels are evaluated over a completed outing, and this live source is still "
            "receiving data. Query them once the outing has completed, or preview the script for "
            "live coverage."));
    }
    // All definitions are decoded before the first one runs, so a malformed last entry fails the
    // request without any evaluation spent on the others.
    std::vector<MathSpec> specs;
    for (const Json& value : math) {
        auto spec = read_math_spec(value);
        if (!spec) {
            return std::unexpected(std::move(spec.error()));
        }
        specs.push_back(std::move(*spec));
    }
    const telemetry::StorageHandle storage = source_telemetry(source);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(storage);
    // This one view serves all definitions and is built from the source's own storage. Derived
    // channels go into a separate list, so a definition cannot read the result of one before it.
    const scripting::FileOutingView outing(file);
    telemetry::TelemetryFileState state = storage.read().state();
    // Copies the list itself, not just the pointer to it, because the source's state shares it.
    std::vector<telemetry::TelemetryChannel> channels = *state.channels;
    Json description = Json::array();
    for (const MathSpec& spec : specs) {
        // Checked before each definition and not during one: an evaluation that starts just in
        // time may run past the deadline, and the next one is then refused.
        if (execution_now() >= deadline) {
            return std::unexpected(
                ApplicationError::make(ErrorCode::limit_exceeded,
                                       "Math channel evaluation exceeded its execution slice."));
        }
        auto evaluated = evaluate_spec(spec, outing, state.mandatory_channel_names);
        // One failing definition fails the whole request; the channels finished so far are
        // dropped.
        if (!evaluated) {
            return std::unexpected(std::move(evaluated.error()));
        }
        description.push_back(describe(spec, *evaluated));
        // The description gets an entry for each definition, the channel list only for those with
        // a column. Three definitions of which the second gives none make 3 entries and 2 added
        // channels.
        if (evaluated->channel) {
            channels.push_back(std::move(*evaluated->channel));
        }
    }
    // The new list has to be in place before the state is moved into the derived file below, which
    // is built from it.
    state.channels =
        std::make_shared<const std::vector<telemetry::TelemetryChannel>>(std::move(channels));
    // Shared ownership lets the moved laps keep the derived file alive after this function
    // returns.
    const auto derived = std::make_shared<const telemetry::TelemetryFile>(
        telemetry::TelemetryFile::from_state(std::move(state)));
    return std::make_shared<const MathOverlay>(
        MathOverlay{.telemetry = derived->storage(),
                    .laps = laps_over(source.recorded_laps, derived),
                    .description = std::move(description)});
}

// Holds the definitions as sent and what marks the source's extent and revisions, so a change in
// one of them gives a different key. The definitions form a list: the same two channels in the
// other order are evaluated anew.
Json cache_key(const AdmittedSource& source, const std::vector<Json>& math) {
    Json key = Json::object();
    key["math"] = math;
    key["through"] =
        source.is_reduced() ? *source.recorded->projection_source_records : source.accepted_ordinal;
    // An absent revision is written as null, so it never equals a revision of 0.
    key["native_revision"] = source.native_revision ? Json(*source.native_revision) : Json(nullptr);
    key["context_revision"] =
        source.context_revision ? Json(*source.context_revision) : Json(nullptr);
    key["track"] = source.track ? Json(source.track->to_string()) : Json(nullptr);
    return key;
}

}  // namespace

std::expected<std::shared_ptr<const MathOverlay>, ApplicationError> prepare_request_math(
    WorkerTelemetryState& state, const Uuid& id, const std::vector<Json>& math,
    ExecutionTime deadline) {
    if (math.empty()) {
        // A null overlay inside a successful result means that the request has no math; callers
        // must check the pointer as well as the result.
        return nullptr;
    }
    const auto found = state.sources.find(id);
    if (found == state.sources.end()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The telemetry source is not in this worker."));
    }
    Json key = cache_key(found->second, math);
    if (const auto cached = state.math_cache.find(id);
        cached != state.math_cache.end() && cached->second.key == key) {
        return cached->second.overlay;
    }
    // The outdated entry goes before the evaluation, so a failure leaves the source with no entry
    // and the next request starts afresh. The iterator into the sources stays valid, since the
    // cache is a separate container.
    state.math_cache.erase(id);
    auto overlay = evaluate_request_math(found->second, math, deadline);
    if (!overlay) {
        return std::unexpected(std::move(overlay.error()));
    }
    // The cache and the caller share one const overlay; only the pointer is copied. A later
    // request that replaces the entry leaves an overlay still in use alive.
    state.math_cache[id] = MathCacheEntry{std::move(key), *overlay};
    return overlay;
}

}  // namespace kelvanor::mcp::worker
