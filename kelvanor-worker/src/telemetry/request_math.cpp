/*
 * Evaluates the math scripts of a request over one admitted source and adds their values to a copy
 * of its telemetry as further channels. prepare_request_math first looks in the worker's cache,
 * which holds one overlay per source id; on a miss evaluate_request_math runs the definitions in
 * turn, describes each result and points copies of the laps at the extended telemetry. The overlay
 * is only returned and cached here: attaching it to the source, and removing it afterwards, is
 * left to the caller.
 */
#include "request_math.hpp"

#include <algorithm>

#include "kelvanor-analysis-core/scripts/math_definition.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/import_configuration_json.hpp"
#include "telemetry-lib/telemetry_files/worker_file_operations.hpp"
#include "telemetry-lib/units/unit_json.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace scripting = telemetry::scripting;

// The system part of every derived channel's name. Recorded channels may carry the same system,
// which is why check_math_name compares against them.
constexpr std::string_view math_system = "math";

using application::records::worker::MathSpec;

analysis::MathDefinition math_definition(const MathSpec& spec) {
    return analysis::MathDefinition{
        .path = spec.path,
        .source = spec.source,
        .modules = spec.modules,
        .overrides = analysis::InputOverrides(spec.overrides.begin(), spec.overrides.end()),
        .settings = scripting::ScriptSettings(spec.settings.begin(), spec.settings.end())};
}

// One evaluated definition on its way into the overlay. The channel is moved out at the end, so
// describe has to read it before that.
struct EvaluatedChannel {
    telemetry::TelemetryChannel channel;
    std::string script_name;
    std::string declared_unit;
    Json inputs;
    std::uint64_t value_count = 0;
    std::uint64_t missing_count = 0;
};

// Runs one definition over the whole source with its laps but no reference lap. A failure keeps
// its error code and gains the channel's name in front, as in "Math channel 'slip': ...", so that
// the caller can tell which of several definitions failed.
std::expected<EvaluatedChannel, ApplicationError> evaluate_spec(
    const MathSpec& spec, const analysis::SourceView& view, const telemetry::TelemetryFile& file,
    const std::vector<telemetry::LapPtr>& laps, ExecutionTime deadline) {
    auto evaluation = analysis::evaluate_math_definition(
        {.hint = "Bind them with the arguments of a math definition.",
         .system = std::string(math_system),
         .source = &view},
        file, scripting::ExecutionLaps{.laps = laps, .reference = {}, .axis = {}},
        math_definition(spec), scripting::ScriptKind::Math, analysis::standard_analysis_limits,
        deadline);
    if (!evaluation) {
        ApplicationError error = std::move(evaluation.error());
        error.message = "Math channel '" + spec.name + "': " + error.message;
        return std::unexpected(std::move(error));
    }
    const scripting::ScriptMeta& declaration = *evaluation->declaration;
    // The channel is given the canonical unit of the declaration, while the unit as the script
    // declared it is kept beside it for the description. The values are not moved from, as they
    // are counted below.
    EvaluatedChannel evaluated{
        .channel =
            telemetry::TelemetryChannel{
                telemetry::ChannelValues::from_optional_floats(evaluation->values),
                telemetry::ChannelName(std::string(math_system), spec.name),
                declaration.canonical_unit},
        .script_name = declaration.name,
        .declared_unit = declaration.unit,
        .inputs = std::move(evaluation->inputs)};
    for (const auto& value : evaluation->values) {
        // The conditional yields one of the two counters itself, so each sample raises exactly
        // one: the values 1.0, none, 2.5 give a value_count of 2 and a missing_count of 1.
        ++(value ? evaluated.value_count : evaluated.missing_count);
    }
    return evaluated;
}

Json describe(const MathSpec& spec, const EvaluatedChannel& evaluated) {
    Json description = Json::object();
    description["name"] = spec.name;
    description["channel"] = telemetry::channel_name_to_json(evaluated.channel.name);
    description["script"] = spec.path;
    description["script_name"] = evaluated.script_name;
    // Hashes the bytes of the script's own text only. A changed module shows in the module hashes
    // and a changed argument in the bindings, while this revision stays the same.
    description["script_revision"] = telemetry::to_hex(telemetry::sha256(
        std::span(reinterpret_cast<const std::uint8_t*>(spec.source.data()), spec.source.size())));
    description["modules"] = Json(analysis::module_source_hashes(spec.modules));
    description["unit"] =
        telemetry::unit_to_json(telemetry::ConcreteUnit::canonical_of(evaluated.channel.unit));
    description["declared_unit"] = evaluated.declared_unit;
    description["arguments"] =
        application::write_value<application::records::worker::InputBindings>(spec.overrides);
    description["inputs"] = evaluated.inputs;
    description["value_count"] = evaluated.value_count;
    description["missing_count"] = evaluated.missing_count;
    description["evaluation"] = "replayed_from_outing_start";
    return description;
}

// The channels the outing records: a callback projection's original catalog,
// which names channels the projection did not transfer, else the file's own.
std::vector<telemetry::ChannelName> recorded_names(const analysis::SourceView& view,
                                                   const telemetry::TelemetryFile& file) {
    if (view.form == analysis::SourceForm::reduced && view.projection_catalog) {
        std::vector<telemetry::ChannelName> names;
        for (const telemetry::AklnChannel& channel : *view.projection_catalog) {
            names.push_back(channel.name);
        }
        return names;
    }
    return file.channels();
}

// A math channel may not take the name of a recorded "math" channel, nor
// that of an earlier definition of the request.
std::expected<void, ApplicationError> check_math_name(
    const std::vector<telemetry::ChannelName>& recorded, const std::vector<MathSpec>& specs,
    std::size_t index) {
    // Only definitions before this index are compared, so the later of two equal names is the one
    // refused: for a, b, a the check fails at index 2, once the first two have been evaluated.
    const std::string& name = specs[index].name;
    const telemetry::ChannelName channel(std::string(math_system), name);
    if (std::find(recorded.begin(), recorded.end(), channel) != recorded.end()) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "This outing records a channel {\"system\":\"math\",\"name\":\"" + name +
            "\"}, so a math channel cannot use that name. Define the math channel under another "
            "name."));
    }
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
        if (specs[earlier].name == name) {
            return std::unexpected(ApplicationError::invalid_arguments("Math channel '" + name +
                                                                       "' is defined twice."));
        }
    }
    return {};
}

// The source's laps over the derived telemetry: the same sample positions.
std::vector<telemetry::LapPtr> laps_over(const std::vector<telemetry::LapPtr>& laps,
                                         const telemetry::FileHandle& derived) {
    // A lap carries a handle to its file. The laps are copied and not changed in place because the
    // source goes on using the originals; without the new handle the copies would still lead to
    // telemetry that lacks the derived channels. Every entry must be non-null, as it is
    // dereferenced unchecked.
    std::vector<telemetry::LapPtr> moved;
    moved.reserve(laps.size());
    for (const auto& lap : laps) {
        telemetry::Lap copy = *lap;
        copy.file = derived;
        moved.push_back(std::make_shared<const telemetry::Lap>(std::move(copy)));
    }
    return moved;
}

// Builds the overlay from all definitions or from none: the first one that fails ends the
// evaluation, and the channels already computed are dropped.
std::expected<std::shared_ptr<const MathOverlay>, ApplicationError> evaluate_request_math(
    const AdmittedSource& source, const Uuid& id, const std::vector<MathSpec>& specs,
    ExecutionTime deadline) {
    // An oversized list is never stored in the cache, so testing the count here, after the lookup,
    // still catches it on every request.
    if (specs.size() > max_request_math_channels) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Select at most 8 math channels per request."));
    }
    // An overlay still attached would mix derived channels into the input. The reference handler
    // therefore detaches its overlay before it returns.
    if (source.math_overlay) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::internal, "Math channels must derive from the source's own data."));
    }
    // A live outing is complete once its session ended: its storage then has
    // no input boundary and is evaluated like a recorded one.
    if (!source.is_recorded() &&
        !telemetry::TelemetryFile::from_storage(source.live_outing.storage())
             .bounded_sample_count()
             .unbounded) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable,
            "Math channels are evaluated over a completed outing, and this live source is still "
            "receiving data. Query them once the outing has completed, or preview the script for "
            "live coverage."));
    }
    const analysis::SourceView view = source_view(source, id);
    // This refers to laps reached through view, so view has to stay in scope while they are used.
    const std::vector<telemetry::LapPtr>& laps = *view.laps;
    const telemetry::TelemetryFile file =
        telemetry::TelemetryFile::from_storage(source_telemetry(source));
    const std::vector<telemetry::ChannelName> recorded = recorded_names(view, file);
    std::vector<telemetry::TelemetryChannel> derived;
    Json description = Json::array();
    // Each definition reads the same unextended file, so one math channel cannot use another of
    // the same request, and their order changes only the order of the channels and descriptions.
    for (std::size_t index = 0; index < specs.size(); ++index) {
        const MathSpec& spec = specs[index];
        if (auto named = check_math_name(recorded, specs, index); !named) {
            return std::unexpected(std::move(named.error()));
        }
        auto evaluated = evaluate_spec(spec, view, file, laps, deadline);
        if (!evaluated) {
            return std::unexpected(std::move(evaluated.error()));
        }
        description.push_back(describe(spec, *evaluated));
        derived.push_back(std::move(evaluated->channel));
    }
    // The channels are added in one step after all evaluations; a refusal here is reported as
    // invalid arguments with the library's own text.
    auto extended = telemetry::with_derived_channels(file, std::move(derived));
    if (!extended) {
        return std::unexpected(ApplicationError::invalid_arguments(std::move(extended.error())));
    }
    const auto shared = std::make_shared<const telemetry::TelemetryFile>(std::move(*extended));
    // The current lap is held apart from the lap list, so laps_over does not reach it and its file
    // has to be replaced separately.
    std::optional<telemetry::Lap> current_lap = view.current_lap;
    if (current_lap) {
        current_lap->file = shared;
    }
    return std::make_shared<const MathOverlay>(
        MathOverlay{.telemetry = shared->storage(),
                    .laps = laps_over(laps, shared),
                    .current_lap = std::move(current_lap),
                    .mutable_boundary = view.mutable_boundary,
                    .description = std::move(description)});
}

// Covers what the cached values depend on besides the source id, which is already the key of the
// cache map. A changed script text, argument, record boundary, revision or track each gives a
// different key. Absent revisions become null and so differ from a revision of 0.
Json cache_key(const AdmittedSource& source, const std::vector<MathSpec>& math) {
    Json key = Json::object();
    key["math"] = application::write_value<application::records::worker::MathSpecs>(math);
    // A reduced source counts the records its projection was made from, and that count must be
    // set, as it is read unchecked; any other source uses its accepted ordinal.
    key["through"] =
        source.is_reduced() ? *source.recorded->projection_source_records : source.accepted_ordinal;
    key["native_revision"] = source.native_revision ? Json(*source.native_revision) : Json(nullptr);
    key["context_revision"] =
        source.context_revision ? Json(*source.context_revision) : Json(nullptr);
    key["track"] = source.track ? Json(source.track->to_string()) : Json(nullptr);
    return key;
}

}  // namespace

std::expected<std::shared_ptr<const MathOverlay>, ApplicationError> prepare_request_math(
    WorkerTelemetryState& state, const Uuid& id,
    const std::vector<application::records::worker::MathSpec>& math, ExecutionTime deadline) {
    // Returns before the source is looked up, so an empty list succeeds with a null overlay even
    // for an id this worker does not hold.
    if (math.empty()) {
        return nullptr;
    }
    const auto found = state.sources.find(id);
    if (found == state.sources.end()) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::unavailable, "The telemetry source is not in this worker."));
    }
    Json key = cache_key(found->second, math);
    // Each source has a single entry, so two requests that alternate between different definitions
    // evaluate them anew each time. A hit does not look at the deadline.
    if (const auto cached = state.math_cache.find(id);
        cached != state.math_cache.end() && cached->second.key == key) {
        return cached->second.overlay;
    }
    // The outdated entry goes first, so a failed evaluation leaves nothing behind and the cache
    // does not hold the old overlay while the new one is built. Failures are not cached and run
    // again on the next request.
    state.math_cache.erase(id);
    auto overlay = evaluate_request_math(found->second, id, math, deadline);
    if (!overlay) {
        return std::unexpected(std::move(overlay.error()));
    }
    // Cache and caller share one overlay, which is possible because it is const; replacing the
    // entry later does not disturb a request that still holds it.
    state.math_cache[id] = MathCacheEntry{std::move(key), *overlay};
    return overlay;
}

}  // namespace kelvanor::worker
