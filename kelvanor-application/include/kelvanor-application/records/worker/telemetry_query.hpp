#pragma once

// The worker's telemetry query: the members that name the source, its input
// boundary, analysis context and request math, and, flattened into the same
// object, one of sixteen query kinds tagged by `query`.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "kelvanor-application/records/script_queries/bindings.hpp"
#include "kelvanor-application/records/scripting/script_modules.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"
#include "kelvanor-application/records/telemetry/selection.hpp"
#include "kelvanor-application/records/worker/detector_selection.hpp"
#include "kelvanor-application/records/worker/range_aggregation.hpp"
#include "kelvanor-application/records/worker/request_math_channel.hpp"

namespace kelvanor::application::records::worker {

using ChannelList = std::vector<telemetry::ChannelName>;

struct DetectorEventsKind {
    DetectorSelection selection;
    static const RecordSpec<DetectorEventsKind>& spec();
};
struct LapChannelsKind {
    lap_queries::Channels selection;
    static const RecordSpec<LapChannelsKind>& spec();
};
struct CompareLapsKind {
    lap_queries::Comparison selection;
    static const RecordSpec<CompareLapsKind>& spec();
};
struct OptimalLapKind {
    lap_queries::Optimal selection;
    static const RecordSpec<OptimalLapKind>& spec();
};
struct ExportLapChannelsKind {
    std::string destination;
    std::string temporary;
    std::string format;
    lap_queries::Channels selection;
    static const RecordSpec<ExportLapChannelsKind>& spec();
};
struct ExportKind {
    std::string destination;
    std::string temporary;
    std::string format;
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    ChannelList channels;
    static const RecordSpec<ExportKind>& spec();
};
struct AggregateKind {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    ChannelList channels;
    std::vector<RangeAggregation> aggregations;
    static const RecordSpec<AggregateKind>& spec();
};
struct PreviewKind {
    std::string script;
    ::kelvanor::script_modules::ScriptModules modules;
    std::map<std::string, Json, std::less<>> settings;
    std::optional<Uuid> lap;
    std::optional<Uuid> reference;
    std::map<std::string, script_queries::Binding, std::less<>> overrides;
    std::uint64_t max_points = 0;
    static const RecordSpec<PreviewKind>& spec();
};
struct PlotKind {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::uint64_t max_points = 0;
    ChannelList channels;
    static const RecordSpec<PlotKind>& spec();
};
struct ResampledKind {
    double start = 0.0;
    double step = 0.0;
    std::uint64_t count = 0;
    telemetry::Interpolation interpolation = telemetry::Interpolation::linear;
    ChannelList channels;
    static const RecordSpec<ResampledKind>& spec();
};
struct RawKind {
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    ChannelList channels;
    static const RecordSpec<RawKind>& spec();
};
struct LapsKind {
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    bool sectors = false;
    static const RecordSpec<LapsKind>& spec();
};
struct EventsKind {
    double start = 0.0;
    double end = 0.0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<telemetry::EventFilter> filters;
    static const RecordSpec<EventsKind>& spec();
};

// The tags in the order of the kinds' numbers.
struct QueryKind {
    using Alternatives =
        std::variant<NoData, NoData, DetectorEventsKind, LapChannelsKind, CompareLapsKind,
                     OptimalLapKind, NoData, ExportLapChannelsKind, ExportKind, AggregateKind,
                     PreviewKind, PlotKind, ResampledKind, RawKind, LapsKind, EventsKind>;
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

inline constexpr std::size_t query_kind_prepare = 0;
inline constexpr std::size_t query_kind_prepare_laps = 1;
inline constexpr std::size_t query_kind_inspect = 6;

// The analysis context a query brings its source to.
struct SourceContext {
    std::uint64_t revision = 0;
    std::uint64_t native_revision = 0;
    Json value;
    static const RecordSpec<SourceContext>& spec();
};

struct TelemetryQuery {
    Uuid source{};
    std::uint64_t through = 0;
    std::optional<std::uint64_t> native_revision;
    std::optional<Uuid> snapshot;
    std::optional<SourceContext> analysis_context;
    std::vector<MathSpec> math;
    std::vector<Json> math_channels;
    QueryKind kind;
};

// Takes the query's seven members by name wherever they stand, each read
// where it stands (so a malformed math spec is told before any fault of the
// kind), and reads every other member as the kind's. Failures are the
// reader's text. The value is consumed, as read_value consumes it.
std::expected<TelemetryQuery, std::string> read_telemetry_query(Json value);

}  // namespace kelvanor::application::records::worker
