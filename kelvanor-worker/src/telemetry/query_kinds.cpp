// Query kind evaluation: each kind's members go to one analysis of the
// engine, over the source's telemetry or its view.
#include <algorithm>

#include "kelvanor-analysis-core/events/detector_query.hpp"
#include "kelvanor-analysis-core/events/event_query.hpp"
#include "kelvanor-analysis-core/laps/lap_comparison.hpp"
#include "kelvanor-analysis-core/laps/lap_sample_page.hpp"
#include "kelvanor-analysis-core/laps/optimal_lap_description.hpp"
#include "kelvanor-analysis-core/metadata/outing_metadata.hpp"
#include "kelvanor-analysis-core/series/lap_catalog_page.hpp"
#include "kelvanor-analysis-core/series/range_aggregation.hpp"
#include "kelvanor-analysis-core/series/raw_page_query.hpp"
#include "kelvanor-analysis-core/series/resampled_series_query.hpp"
#include "kelvanor-analysis-core/series/series_window.hpp"

#include "detector_selection.hpp"
#include "query_support.hpp"
#include "sample_exports.hpp"
#include "script_previews.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::worker {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Outcome;
namespace records = application::records::worker;

// A reference to the shared limits, not a copy, so the analyses called here with limits all work
// under the same values.
constexpr const analysis::AnalysisLimits& limits = analysis::standard_analysis_limits;

// Keeps the order and any repeated channel of the request; an empty list gives an empty list.
std::vector<telemetry::ChannelName> channel_names(const records::ChannelList& channels) {
    std::vector<telemetry::ChannelName> names;
    names.reserve(channels.size());
    for (const auto& channel : channels) {
        names.push_back(telemetry::ChannelName{channel.system, channel.name});
    }
    return names;
}

// The recorded events overlapping [start, end], from a snapshot of the
// source's event index that stays valid while the source changes.
Outcome telemetry_events(const telemetry::StorageHandle& telemetry,
                         const records::EventsKind& members, ExecutionTime deadline) {
    // The snapshot, the walk and the callback below are locals that build on one another, and must
    // all live until query_events returns.
    const telemetry::TelemetryEvents events =
        telemetry::TelemetryFile::from_storage(telemetry).events();
    std::optional<telemetry::EventOverlapWalk> walk;
    // A range whose start lies after its end gets no walk. The query still runs, over no events,
    // so its other arguments are handled as usual. Equal bounds are a valid range.
    if (members.start <= members.end) {
        walk = events.overlapping(members.start, members.end);
    }
    // The query pulls events one at a time through this callback, and a null handle stands for the
    // end. Without a walk, the first call already returns it.
    const analysis::EventSource next = [&]() -> telemetry::EventHandle {
        return walk ? walk->next() : nullptr;
    };
    return analysis::query_events(next, members.start, members.end, members.offset, members.limit,
                                  event_filters(members.filters), limits, deadline);
}

// The built-in aggregation names are the library's, in its order, so each
// converts by its index.
constexpr bool same_index(records::NativeAggregation native, telemetry::Aggregation library) {
    return static_cast<int>(native) == static_cast<int>(library);
}
// Guards the cast in requested_aggregations at compile time. If the library swapped Median and
// Min, for instance, a request for the median would silently compute the minimum; here the build
// stops instead. A name added to the enums is covered only once it gets its own line.
static_assert(same_index(records::NativeAggregation::current, telemetry::Aggregation::Current) &&
              same_index(records::NativeAggregation::first, telemetry::Aggregation::First) &&
              same_index(records::NativeAggregation::last, telemetry::Aggregation::Last) &&
              same_index(records::NativeAggregation::change, telemetry::Aggregation::Change) &&
              same_index(records::NativeAggregation::mean, telemetry::Aggregation::Mean) &&
              same_index(records::NativeAggregation::integral, telemetry::Aggregation::Integral) &&
              same_index(records::NativeAggregation::median, telemetry::Aggregation::Median) &&
              same_index(records::NativeAggregation::min, telemetry::Aggregation::Min) &&
              same_index(records::NativeAggregation::max, telemetry::Aggregation::Max));

using BindingRecord = application::records::script_queries::Binding;

// The script as the engine prepares it: modules, settings and bindings in
// their runtime forms.
analysis::ScriptAggregationSpec script_aggregation(const records::ScriptAggregationSpec& spec) {
    // Each binding is written back to JSON under its input name. The transparent comparator
    // std::less<> allows lookups by other string types without building a std::string.
    std::map<std::string, Json, std::less<>> inputs;
    for (const auto& [name, binding] : spec.inputs) {
        inputs.emplace(name, application::UntaggedEnum<BindingRecord>::write(binding));
    }
    // Begins as an object so that a script without settings passes an empty object on, not null.
    Json settings = Json::object();
    for (const auto& [name, value] : spec.settings) {
        settings[name] = value;
    }
    return {.path = spec.path,
            .source = spec.source,
            .modules = spec.modules,
            .arguments = spec.arguments,
            .inputs = std::move(inputs),
            .settings = preview_settings(settings)};
}

// The inspection of an admitted source, with the request's math channel
// descriptions when it has any.
Outcome inspect_source(const AdmittedSource& source, const Uuid& id,
                       std::vector<Json> math_channels) {
    const analysis::SourceView view = source_view(source, id);
    const telemetry::TelemetryFile file = telemetry::TelemetryFile::from_storage(view.telemetry);
    // The lap count is tested first, so lap 0 is not asked for when the view has none. The first
    // lap alone decides whether the source counts as tracked.
    const bool tracked = view.lap_count() > 0 && view.lap(0).track() != nullptr;
    // A source without a native revision is described with revision 0, and one that is not
    // recorded has no configuration.
    analysis::MetadataHeader header{
        .name = file.display_name(),
        .logical_session = source.stream_header.logical_session_id,
        .stream_epoch = source.stream_header.stream_epoch_id,
        .revision = source.native_revision.value_or(0),
        .configuration = source.recorded ? source.recorded->header.configuration : std::nullopt};
    Json inspection =
        analysis::build_outing_metadata(file, id, header, file.sample_count(), tracked);
    // The key is left out when there are no descriptions, so a reader of the inspection must
    // expect it to be absent, not empty.
    if (!math_channels.empty()) {
        inspection["math_channels"] = Json(std::move(math_channels));
    }
    return inspection;
}

// The detector replayed over the source itself; its reference, when the
// selection names one, is a lap of the same view.
Outcome evaluate_detector_query(const AdmittedSource& source, const Uuid& id,
                                const records::DetectorSelection& selection,
                                ExecutionTime deadline) {
    const analysis::DetectorQuery query = to_detector_query(selection);
    const analysis::SourceView view = source_view(source, id);
    std::optional<analysis::ReferenceLapRequest> reference;
    if (query.reference) {
        // The request holds the address of the local view. That is valid because the view stays in
        // this frame until the query has returned; the request must not be kept beyond it.
        reference = analysis::ReferenceLapRequest{&view, *query.reference};
    }
    return analysis::query_detector_events(query, view, reference, limits, deadline);
}

// The script previewed over the source itself; its reference, when the kind
// names one, is a lap of the same view.
Outcome evaluate_preview(const AdmittedSource& source, const Uuid& id,
                         const records::PreviewKind& members, ExecutionTime deadline) {
    const analysis::SourceView view = source_view(source, id);
    // Left empty when the kind names no reference lap, so the preview can tell that case from any
    // lap number, zero included.
    std::optional<analysis::ReferenceLapRequest> reference;
    if (members.reference) {
        reference = analysis::ReferenceLapRequest{&view, *members.reference};
    }
    // The settings are gathered into a JSON object and handed on in that form, unlike those of a
    // script aggregation, which go through preview_settings first.
    Json settings = Json::object();
    for (const auto& [name, value] : members.settings) {
        settings[name] = value;
    }
    return run_reference_preview(view,
                                 {.script = members.script,
                                  .modules = members.modules,
                                  .settings = settings,
                                  .lap = members.lap,
                                  .overrides = members.overrides,
                                  .max_points = members.max_points},
                                 reference, deadline);
}

}  // namespace

// Gives one aggregation for each entry, in the order of the request, so results can be matched to
// entries by position.
std::vector<analysis::RequestedAggregation> requested_aggregations(
    const std::vector<records::RangeAggregation>& entries) {
    std::vector<analysis::RequestedAggregation> requested;
    requested.reserve(entries.size());
    for (const auto& entry : entries) {
        // The cast between the two enums converts by number and is valid only because the static
        // assertions above hold.
        if (const auto* native = std::get_if<records::NativeAggregation>(&entry.value)) {
            requested.emplace_back(static_cast<telemetry::Aggregation>(*native));
        } else {
            // An entry that is no built-in name must be a script; std::get would throw for a
            // further alternative added to the variant.
            requested.emplace_back(
                script_aggregation(std::get<records::ScriptRangeAggregation>(entry.value).script));
        }
    }
    return requested;
}

// Converts the filters one for one, in order.
std::vector<telemetry::EventFilter> event_filters(
    const std::vector<application::records::telemetry::EventFilter>& filters) {
    std::vector<telemetry::EventFilter> converted;
    converted.reserve(filters.size());
    for (const auto& filter : filters) {
        // The members are initialized by position, so this order has to match the declaration of
        // the library's filter. A swap of the two bounds could compile unnoticed.
        converted.push_back(
            {filter.types, filter.text, filter.min_value, filter.max_value, filter.unit});
    }
    return converted;
}

// Copies the selection member by member under designated names, so the laps, reference, axis and
// paging values reach the engine unchanged.
analysis::LapSampleRequest lap_sample_request(
    const application::records::lap_queries::Channels& selection) {
    return {.laps = selection.laps,
            .reference = selection.reference,
            .channels = selection.channels,
            .axis = selection.axis,
            .offset = selection.offset,
            .limit = selection.limit};
}

// Dispatches on the alternative the kind holds. Raw pages, plots, resampling, aggregation and
// events read the telemetry handle; the lap, detector and preview kinds build a view of the
// source. The deadline goes to each evaluation except raw pages and inspections, and the math
// channel descriptions are used by the inspection alone.
Outcome evaluate_query_kind(const AdmittedSource& source, const Uuid& id,
                            const std::optional<Uuid>& snapshot, const records::QueryKind& kind,
                            std::vector<Json> math_channels, ExecutionTime deadline) {
    const telemetry::StorageHandle telemetry = source_telemetry(source);
    return std::visit(
        [&](const auto& members) -> Outcome {
            using Kind = std::decay_t<decltype(members)>;
            // The visitor is compiled once for each alternative, and if constexpr keeps only the
            // matching branch. That is what lets each branch name members the other kinds do not
            // have.
            if constexpr (std::is_same_v<Kind, records::RawKind>) {
                return analysis::raw_page_query(telemetry, members.offset, members.limit,
                                                channel_names(members.channels), limits);
            } else if constexpr (std::is_same_v<Kind, records::PlotKind>) {
                return analysis::plot_held_source(
                    telemetry, members.offset, members.count, members.max_points,
                    channel_names(members.channels), limits, deadline);
            } else if constexpr (std::is_same_v<Kind, records::ResampledKind>) {
                // Linear is the only value tested for; any other interpolation of the request
                // becomes previous. A new one would take that path without an error until it is
                // handled here.
                const auto interpolation =
                    members.interpolation == application::records::telemetry::Interpolation::linear
                        ? analysis::GridInterpolation::linear
                        : analysis::GridInterpolation::previous;
                return analysis::resampled_series_query(
                    telemetry, members.start, members.step, members.count, interpolation,
                    channel_names(members.channels), limits, deadline);
            } else if constexpr (std::is_same_v<Kind, records::AggregateKind>) {
                // The two conversions build temporaries that live until the call has returned.
                return analysis::aggregate_held_source(
                    telemetry, members.offset, members.count, channel_names(members.channels),
                    requested_aggregations(members.aggregations), limits, deadline);
            } else if constexpr (std::is_same_v<Kind, records::EventsKind>) {
                return telemetry_events(telemetry, members, deadline);
            } else if constexpr (std::is_same_v<Kind, records::PreviewKind>) {
                return evaluate_preview(source, id, members, deadline);
            } else if constexpr (std::is_same_v<Kind, records::DetectorEventsKind>) {
                return evaluate_detector_query(source, id, members.selection, deadline);
            } else if constexpr (std::is_same_v<Kind, records::LapChannelsKind>) {
                // The view is a temporary too: it lasts for this call, so the resulting page must
                // not refer back to it.
                return analysis::lap_sample_page(source_view(source, id), nullptr,
                                                 lap_sample_request(members.selection), false,
                                                 limits, deadline);
            } else if constexpr (std::is_same_v<Kind, records::CompareLapsKind>) {
                return analysis::compare_with_reference(
                    source_view(source, id), nullptr, members.selection.laps,
                    members.selection.reference, limits, deadline);
            } else if constexpr (std::is_same_v<Kind, records::OptimalLapKind>) {
                return analysis::describe_optimal_lap(source_view(source, id),
                                                      members.selection.laps, limits, deadline);
            } else if constexpr (std::is_same_v<Kind, records::ExportKind>) {
                // The exports are the only kinds that receive the snapshot id besides the source
                // id.
                return export_recorded_channels(source, id, snapshot, members, deadline);
            } else if constexpr (std::is_same_v<Kind, records::ExportLapChannelsKind>) {
                return export_lap_channels(source, id, snapshot, members, deadline);
            } else if constexpr (std::is_same_v<Kind, records::LapsKind>) {
                return analysis::lap_catalog_page(source_view(source, id), members.offset,
                                                  members.limit, members.sectors, limits, deadline);
            } else if constexpr (std::is_same_v<Kind, application::NoData>) {
                // Kinds without members share one type, so the type cannot tell them apart and the
                // variant's index has to. Inspect gets its answer here; any other kind without
                // members yields null.
                if (kind.value.index() == records::query_kind_inspect) {
                    // Moving out of the captured vector is fine because the visitor runs once per
                    // query.
                    return inspect_source(source, id, std::move(math_channels));
                }
                return Json(nullptr);
            } else {
                // The condition depends on Kind, so it is evaluated only if this branch is
                // instantiated. A kind added without a branch above then fails the build and not a
                // query at run time.
                static_assert(!sizeof(Kind*), "every query kind has its evaluation");
            }
        },
        kind.value);
}

}  // namespace kelvanor::worker
