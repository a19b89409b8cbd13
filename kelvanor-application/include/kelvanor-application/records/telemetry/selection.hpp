/*
 * Models a query as a variant with one record type per kind of query, so a selection holds exactly
 * one kind at a time. The records leave out the source, snapshot and math definitions; the holder,
 * such as EvaluateArguments, supplies what it needs of these. The same selection can therefore be
 * paired with different outings.
 */
#pragma once

// The bounded selection of one outing that a telemetry query evaluates, tagged by `query`.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/lap_queries/lap_selections.hpp"
#include "kelvanor-application/records/telemetry/aggregation_arguments.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::telemetry {

// The first enumerator, linear, is also the initial value in both records that use this enum.
enum class Interpolation : std::uint8_t { linear, previous };
const UnitEnumSpec& unit_enum_spec(Interpolation);

struct PreviewSelection {
    std::string script{};
    std::optional<std::string> path{};
    ::kelvanor::script_modules::ScriptModules modules{};
    std::optional<Uuid> lap{};
    std::optional<Uuid> reference{};
    std::map<std::string, script_queries::Binding, std::less<>> overrides{};
    std::uint64_t max_points = 0;
    static const RecordSpec<PreviewSelection>& spec();
};

// The lap query sits one level down in a selection member, as in the next two records; the later
// kinds hold their fields directly.
struct LapChannelsSelection {
    lap_queries::Channels selection{};
    static const RecordSpec<LapChannelsSelection>& spec();
};

struct CompareLapsSelection {
    lap_queries::Comparison selection{};
    static const RecordSpec<CompareLapsSelection>& spec();
};

struct OptimalLapSelection {
    lap_queries::Optimal selection{};
    static const RecordSpec<OptimalLapSelection>& spec();
};

struct AggregateSelection {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::vector<ChannelName> channels{};
    // One list may mix built-in aggregations with library scripts, since each element is a variant
    // of its own.
    std::vector<AggregationArgument> aggregations{};
    static const RecordSpec<AggregateSelection>& spec();
};

struct PlotSelection {
    std::uint64_t offset = 0;
    std::uint64_t count = 0;
    std::uint64_t max_points = 0;
    std::vector<ChannelName> channels{};
    static const RecordSpec<PlotSelection>& spec();
};

struct ResampledSelection {
    double start = 0;
    double step = 0;
    std::uint64_t count = 0;
    Interpolation interpolation = Interpolation::linear;
    std::vector<ChannelName> channels{};
    static const RecordSpec<ResampledSelection>& spec();
};

// Has the window and channels of RawArguments, without the outing, snapshot and math.
struct RawSelection {
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<ChannelName> channels{};
    static const RecordSpec<RawSelection>& spec();
};

struct LapsSelection {
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    bool sectors = false;
    static const RecordSpec<LapsSelection>& spec();
};

struct EventsSelection {
    double start = 0;
    double end = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    std::vector<EventFilter> filters{};
    static const RecordSpec<EventsSelection>& spec();
};

// The order of the alternatives fixes each one's variant index: NoData is 0, RawSelection 8 and
// EventsSelection 10. Inserting a kind in the middle shifts those after it.
struct Selection {
    using Alternatives =
        std::variant<NoData, PreviewSelection, LapChannelsSelection, CompareLapsSelection,
                     OptimalLapSelection, AggregateSelection, PlotSelection, ResampledSelection,
                     RawSelection, LapsSelection, EventsSelection>;
    // Value-initialized, this holds NoData, so code that visits it needs a branch for no query.
    Alternatives value;
    static const TaggedEnumSpec<Alternatives>& spec();
};

}  // namespace kelvanor::application::records::telemetry
