/*
 * Works out which recorded channels a batch of previews needs. The request is decoded into a
 * recorded header and a list of previews; each preview's script declaration is parsed and its
 * inputs are resolved against the channel names in that header. The results merge into one ordered
 * reply without duplicates. All of this runs against a single deadline, cut from a fixed slice
 * less the time already booked in the worker state, and the time spent here is booked there in
 * turn. The first failure ends the request, so a reply covers the whole batch or is not given.
 */
#include "kelvanor-worker/telemetry/preview_planning.hpp"

#include <set>

#include "kelvanor-analysis-core/scripts/callback_channels.hpp"
#include "kelvanor-analysis-core/scripts/script_error_refusal.hpp"
#include "kelvanor-application/records/channels/channel_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-worker/execution_time.hpp"
#include "telemetry-lib/recorded/recorded_header_json.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace kinds = application::kinds;
namespace channel_records = application::records::channels;
namespace ts = telemetry::scripting;

constexpr ExecutionDuration planning_slice = std::chrono::milliseconds(7500);
constexpr std::size_t max_planned_channels = 512;
constexpr std::size_t max_previews = 16;
// 131072 is 128 * 1024, the 128 KiB named in the refusal text. Script and modules share this one
// budget, and the text has to change with the number.
constexpr std::uint64_t max_preview_source_bytes = 131072;
constexpr std::size_t max_preview_overrides = 32;
constexpr std::size_t max_preview_inputs = 32;
// Passed to the declaration parse together with the time left, so one script's declaration is
// bounded in memory (64 MiB) as well as in time.
constexpr std::uint64_t declaration_memory_bytes = 64ull * 1024 * 1024;

struct CallbackPreview {
    std::string script;
    analysis::InputOverrides overrides;
    script_modules::ScriptModules modules;
    static const application::RecordSpec<CallbackPreview>& spec();
};

// The spec is a function-local static: it is built on the first call, and later calls return a
// reference to that same object.
const application::RecordSpec<CallbackPreview>& CallbackPreview::spec() {
    using P = CallbackPreview;
    static const auto spec = application::declare_record<P>(
        {.name = "Callback", .identity = "kelvanor_analysis::Preview::Callback"},
        {application::field<&P::script, kinds::Text>("script"),
         application::field<
             &P::overrides,
             kinds::Map<application::UntaggedEnum<application::records::script_queries::Binding>>>(
             "overrides"),
         application::field<&P::modules, application::records::scripting::ScriptModules>(
             "modules", {.defaulted = true})});
    return spec;
}

// The second preview shape holds one member, the whole detector; its source, modules and arguments
// are taken from there when the preview is planned.
struct DetectorPreview {
    ts::ScriptedMathChannel detector;
    static const application::RecordSpec<DetectorPreview>& spec();
};

const application::RecordSpec<DetectorPreview>& DetectorPreview::spec() {
    static const auto spec = application::declare_record<DetectorPreview>(
        {.name = "Detector", .identity = "kelvanor_analysis::Preview::Detector"},
        {application::field<&DetectorPreview::detector, channel_records::ScriptedMathChannel>(
            "detector")});
    return spec;
}

using Preview = std::variant<CallbackPreview, DetectorPreview>;

// Both ways of failing share this text: a value that is no object, and an object that fits neither
// shape. What was wrong with each single shape is not reported.
std::string no_preview_shape() {
    return "data did not match any variant of untagged enum Preview";
}

// A preview: the first shape that reads wins. Both are objects only: an
// array, which the records would read by position, is neither. A shape that
// fails may have taken part of the value, so the first is tried on a copy.
struct PreviewKind {
    using Value = Preview;
    static application::ReadResult read(Json& value, Value& out, const application::ReadContext&) {
        if (!value.is_object()) {
            return std::unexpected(no_preview_shape());
        }
        if (auto callback =
                application::read_value<application::Record<CallbackPreview>>(Json(value))) {
            out = std::move(*callback);
            return {};
        }
        // This is the last use of the value, so it is moved and not copied. A further shape tried
        // after this one would find it moved from, and would need the copy made here instead.
        if (auto detector =
                application::read_value<application::Record<DetectorPreview>>(std::move(value))) {
            out = std::move(*detector);
            return {};
        }
        return std::unexpected(no_preview_shape());
    }
    static Json write(const Value& value) {
        if (const auto* callback = std::get_if<CallbackPreview>(&value)) {
            return application::Record<CallbackPreview>::write(*callback);
        }
        // Relies on the variant having just two alternatives; with a third one, std::get would
        // throw std::bad_variant_access for it.
        return application::Record<DetectorPreview>::write(std::get<DetectorPreview>(value));
    }
    // The schema admits any value, so the demand for an object of one of the two shapes is
    // enforced by read alone.
    static application::SchemaType schema_type() { return kinds::AnyValue::schema_type(); }
};

// The recorded header, read where its key stands, so that a fault in it is
// told before the faults of members after it.
struct RecordedHeaderKind {
    using Value = telemetry::RecordedHeader;
    static application::ReadResult read(const Json& value, Value& out,
                                        const application::ReadContext&) {
        auto header = telemetry::recorded_header_from_json(value);
        if (!header) {
            return std::unexpected(std::move(header.error().message));
        }
        // Assigned on success only, so a header that fails to parse leaves the target as it was.
        out = std::move(*header);
        return {};
    }
    static Json write(const Value& value) { return telemetry::recorded_header_to_json(value); }
    static application::SchemaType schema_type() { return kinds::AnyValue::schema_type(); }
};

struct ReadPlan {
    telemetry::RecordedHeader header;
    std::vector<Preview> previews;
    static const application::RecordSpec<ReadPlan>& spec();
};

const application::RecordSpec<ReadPlan>& ReadPlan::spec() {
    static const auto spec = application::declare_record<ReadPlan>(
        {.name = "Request", .identity = "kelvanor_analysis::preview_plan::Request"},
        {application::field<&ReadPlan::header, RecordedHeaderKind>("header"),
         application::field<&ReadPlan::previews, kinds::List<PreviewKind>>("previews")});
    return spec;
}

std::expected<ReadPlan, ApplicationError> read_plan(Json arguments) {
    return application::decode_operation_arguments<application::Record<ReadPlan>>(
        std::move(arguments));
}

// The comparison includes equality, so reaching the deadline exactly already counts as exceeding
// it. This is a check between steps and interrupts nothing that is running.
std::expected<void, ApplicationError> check_slice(ExecutionTime deadline) {
    if (execution_now() >= deadline) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Preview exceeded its execution slice. Use fewer inputs or a smaller outing."));
    }
    return {};
}

// Borrows the source and modules from the preview it was made from, so it must not outlive that
// preview.
struct PreviewScript {
    const std::string& source;
    const script_modules::ScriptModules& modules;
    std::size_t overrides = 0;
};

// Brings both shapes to one form so that the size limits are written once. A detector has no
// overrides and reports 0, which passes the override limit.
PreviewScript script_of(const Preview& preview) {
    if (const auto* callback = std::get_if<CallbackPreview>(&preview)) {
        return {callback->script, callback->modules, callback->overrides.size()};
    }
    const ts::ScriptedMathChannel& detector = std::get<DetectorPreview>(preview).detector;
    return {*detector.source, detector.modules, 0};
}

// One preview's channels: its limits, then its declaration, then its inputs
// resolved against the catalog.
std::expected<std::vector<telemetry::ChannelName>, ApplicationError> plan_preview(
    const Preview& preview, const std::vector<telemetry::ChannelName>& catalog,
    ExecutionTime deadline) {
    const PreviewScript script = script_of(preview);
    const std::uint64_t module_bytes = script.modules.total_source_len();
    // The source is tested first because the subtraction after it is unsigned and would wrap for a
    // larger source. Subtracting also avoids a sum that could overflow. A source of 100000 bytes
    // leaves 31072 for modules: 31072 is accepted, 31073 refused.
    if (script.source.size() > max_preview_source_bytes ||
        module_bytes > max_preview_source_bytes - script.source.size() ||
        script.overrides > max_preview_overrides) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Preview supports 128 KiB source including required modules and 32 overrides."));
    }
    const ExecutionTime now = execution_now();
    // Time has passed since the caller's check, so the deadline may be behind by now; the
    // remainder is then zero, not negative. The clock is read once so that the comparison and the
    // subtraction agree.
    const ExecutionDuration left = deadline > now ? deadline - now : ExecutionDuration(0);
    auto declaration = ts::parse_script_meta_cached(script.source, script.modules,
                                                    {declaration_memory_bytes, left});
    if (!declaration) {
        return std::unexpected(analysis::declaration_refusal(declaration.error()));
    }
    // The inputs are known only from the parsed declaration, so this limit cannot be tested with
    // the others above. Exactly 32 inputs pass.
    if ((*declaration)->inputs.size() > max_preview_inputs) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Preview supports at most 32 declared inputs."));
    }
    // The shapes differ in what they bring to the resolution: a callback its overrides, a detector
    // its arguments. Both resolve against the same catalog.
    if (const auto* callback = std::get_if<CallbackPreview>(&preview)) {
        return analysis::required_callback_channels(**declaration, callback->overrides, catalog);
    }
    return analysis::required_catalog_channels(
        **declaration, *std::get<DetectorPreview>(preview).detector.args, catalog);
}

Outcome plan(WorkerTelemetryState& state, Json arguments) {
    // Earlier work recorded in the state shortens the slice: 2000 ms of preparation and 1500 ms
    // deferred leave 4000 of the 7500 ms. At 7500 ms or more the slice is zero, since the
    // subtraction would turn negative.
    const ExecutionDuration spent = state.preparation_duration + state.deferred_duration;
    const ExecutionTime deadline = execution_deadline_after(
        execution_now(), spent >= planning_slice ? ExecutionDuration(0) : planning_slice - spent);
    auto request = read_plan(std::move(arguments));
    if (!request) {
        return std::unexpected(std::move(request.error()));
    }
    // Checked before any script is parsed, which bounds the loop below to 16 declarations. An
    // empty preview list and a foreign format get the same message as an excess; a header without
    // channels passes.
    if (request->header.format != "kelvanor_recorded_v1" ||
        request->header.stream.channels.size() > max_planned_channels ||
        request->previews.empty() || request->previews.size() > max_previews) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Preview supports at most 512 recorded channels and 16 selections. Input "
            "transfer, execution and memory remain bounded."));
    }
    std::vector<telemetry::ChannelName> catalog;
    for (const auto& channel : request->header.stream.channels) {
        catalog.push_back(channel.name);
    }
    // A channel needed by several previews is kept once, and the set's ordering makes the reply
    // independent of the order of the previews.
    std::set<telemetry::ChannelName> needed;
    for (const Preview& preview : request->previews) {
        if (auto slice = check_slice(deadline); !slice) {
            return std::unexpected(std::move(slice.error()));
        }
        auto channels = plan_preview(preview, catalog, deadline);
        if (!channels) {
            return std::unexpected(std::move(channels.error()));
        }
        needed.insert(channels->begin(), channels->end());
    }
    // The loop checks only before each preview, so an overrun by the last one is caught here.
    if (auto slice = check_slice(deadline); !slice) {
        return std::unexpected(std::move(slice.error()));
    }
    // Starts as an array so that previews needing no channel give an empty list and not null.
    Json reply = Json::array();
    for (const auto& channel : needed) {
        reply.push_back({{"system", channel.system}, {"name", channel.name}});
    }
    return reply;
}

}  // namespace

// Books the elapsed time whether planning succeeded or was refused. The plan reads the deferred
// total before this addition, so a call never counts its own time against itself, but a later call
// on the same state gets a shorter slice.
Outcome plan_recorded_previews(WorkerTelemetryState& state, Json arguments) {
    const ExecutionTime start = execution_now();
    Outcome outcome = plan(state, std::move(arguments));
    state.deferred_duration += execution_elapsed_since(start);
    return outcome;
}

}  // namespace kelvanor::worker
