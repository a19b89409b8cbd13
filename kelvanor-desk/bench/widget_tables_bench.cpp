// The lap table and stint widgets' data steps over the laps of amg.ibt, each lap standing in for
// many (numbered as regular laps of their outings):
// - the lap table's first fill of 8 outings x 40 laps x 10 metric columns (rows, sector rows,
//   best times, best values and the sorted order), and the update of its `current` column when
//   the cursor moves;
// - the stint trace's first frame of 40 laps x 2 channels (lap placement, per-column thinning and
//   the conversion to stint x), without the painting itself.

#include <benchmark/benchmark.h>

#include "support/amg_laps.hpp"
// The test support that renames a real lap as a regular lap.
#include "../tests/widgets/relabeled_lap.hpp"

#include "kelvanor-desk-model/traces/lap_cache.hpp"
#include "kelvanor-desk/widgets/stint/stint_layout.hpp"
#include "kelvanor-desk/widgets/stint/stint_scales.hpp"
#include "kelvanor-desk/widgets/table/table_best_values.hpp"
#include "kelvanor-desk/widgets/table/table_row_order.hpp"
#include "kelvanor-desk/widgets/table_sector_aggregates.hpp"

namespace {

using namespace kelvanor;
using namespace kelvanor::desk;
namespace wr = application::records::widgets;

// Together 8 x 40 = 320 table laps, and with 10 columns 3200 lap and column pairs, each with three
// aggregations.
constexpr std::size_t outings = 8;
constexpr std::size_t laps_per_outing = 40;
constexpr std::size_t metric_columns = 10;

// The column callbacks capture this and hand out pointers into caches. The fixture must therefore
// stay where it was built, and caches must not grow once the columns are in use.
struct Fixture {
    std::vector<telemetry::LapPtr> recorded = bench::amg_laps();
    std::vector<traces::VersionedChannelCache> caches;
    std::vector<TableLapGroup> groups;
    std::vector<TableColumnSource> columns;
    std::unordered_map<std::uint64_t, std::size_t> source_of;  // lap key -> recorded lap

    Fixture() {
        // One cache for each recorded lap, not for each table lap: the 320 table laps share these
        // through source_of.
        for (const auto& lap : recorded) {
            traces::LapCacheRequest request;
            request.lap = lap;
            // The cursor and stint benchmarks below work on the time axis too, so their x values
            // fit these caches.
            request.x_axis = telemetry::LapAxis::Time;
            // The three-sector benchmark reads the statistic samples of these caches.
            request.collect_statistics = true;
            caches.push_back(*traces::compute_lap_cache(request));
        }
        // Keys run on across the outings, so each table lap has its own: lap n of outing o gets o
        // * 40 + n + 1, for example 86 for o = 2 and n = 5.
        std::uint64_t key = 1;
        for (std::size_t o = 0; o < outings; ++o) {
            TableLapGroup group{.label = "outing", .laps = {}};
            for (std::size_t n = 0; n < laps_per_outing; ++n) {
                const std::size_t source = n % recorded.size();
                // Must come before the key++ below, so that the map and the lap carry the same
                // key.
                source_of[key] = source;
                group.laps.push_back(
                    {.lap_key = key++,
                     .outing_key = o + 1,
                     .lap = test::relabeled(recorded[source], telemetry::LapType::regular(n + 1)),
                     .optimal = false});
            }
            groups.push_back(std::move(group));
        }
        // The columns are alike, the same channel with the same three aggregations, so the cost
        // grows with their number and not with their content.
        for (std::size_t c = 0; c < metric_columns; ++c) {
            TableColumnSource column;
            column.aggregations.resize(3);
            column.aggregations[0].value = wr::AggregationKind::current;
            column.aggregations[1].value = wr::AggregationKind::mean;
            column.aggregations[2].value = wr::AggregationKind::max;
            column.channel =
                telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed);
            // Returns a pointer into caches, not a copy. at() throws for a lap key the fixture did
            // not hand out.
            column.series = [this](const TableLapRef& ref) {
                return &caches[source_of.at(ref.lap_key)].series;
            };
            columns.push_back(std::move(column));
        }
    }
};

// Built in place on first use and shared by the benchmarks of this file, so the caches are
// computed once.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_TableFirstFill(benchmark::State& state) {
    Fixture& f = fixture();
    std::vector<std::optional<PerformanceDirection>> better(metric_columns,
                                                            PerformanceDirection::higher);
    const auto cells = table_cell_columns(f.columns, better);
    wr::TableSort sort;
    sort.column.value = wr::SavedMetricSortColumn{.metric_index = 3, .aggregation = {}};
    // Index 2 must be the variant alternative assigned on the line above, otherwise std::get
    // throws. A change in the order of the alternatives has to be followed here. The table is then
    // sorted by the maximum of the fourth column.
    std::get<2>(sort.column.value).aggregation.value = wr::AggregationKind::max;
    for (auto _ : state) {
        // The entries come first because both the best values and the sorted order read them; the
        // best times need the groups alone.
        auto entries = build_table_entries(f.groups, f.columns, {});
        const BestTimes times = compute_best_times(f.groups);
        const BestMetricValues best = compute_best_metric_values(f.groups, entries, {}, cells);
        // Only holds pointers, so the sort, columns and entries must outlive the ordering. No
        // current values are passed, as the sort is by maximum.
        const TableOrderInputs order{
            .sort = &sort, .columns = &f.columns, .entries = &entries, .current = nullptr};
        auto ordered = ordered_table_groups(f.groups, order);
        benchmark::DoNotOptimize(times);
        benchmark::DoNotOptimize(best);
        benchmark::DoNotOptimize(ordered);
    }
}
BENCHMARK(BM_TableFirstFill)->Unit(benchmark::kMillisecond);

// The recordings' laps are one sector each, whose cells the lap's own aggregates give; on a track
// of three sectors every column of every lap aggregates its samples once more, in three parts.
void BM_TableThreeSectorCells(benchmark::State& state) {
    // One iteration builds 8 x 40 x 10 x 3 = 9600 sector aggregates.
    Fixture& f = fixture();
    for (auto _ : state) {
        for (const TableLapGroup& group : f.groups) {
            for (const TableLapRef& ref : group.laps) {
                // Taken once for each lap and held while its columns are computed, since the
                // sector ranges are cut from these samples.
                const auto samples =
                    f.caches[f.source_of.at(ref.lap_key)].series.statistic_samples_snapshot();
                const double end = samples->back().x;
                for (std::size_t c = 0; c < metric_columns; ++c) {
                    for (std::size_t s = 0; s < 3; ++s) {
                        // Cuts the lap into equal thirds of its x range: with end = 90 they are 0
                        // to 30, 30 to 60 and 60 to 90. The aggregates are built anew for each
                        // column although the samples are the same, because that repeated work is
                        // what is measured.
                        const SectorAggregates sector(
                            samples_between(*samples, end * s / 3.0, end * (s + 1) / 3.0), false);
                        benchmark::DoNotOptimize(sector.value(telemetry::Aggregation::Mean));
                        benchmark::DoNotOptimize(sector.value(telemetry::Aggregation::Max));
                    }
                }
            }
        }
    }
}
BENCHMARK(BM_TableThreeSectorCells)->Unit(benchmark::kMillisecond);

void BM_TableCursorMove(benchmark::State& state) {
    Fixture& f = fixture();
    double cursor = 10.0;
    // Kept across iterations, so after the first one the map is updated and no longer filled from
    // empty.
    TableCurrentValuesMap current;
    for (auto _ : state) {
        // Moves on by 0.1 from 10 until it has passed 15, then jumps back to 10, so each iteration
        // looks up another position.
        cursor = cursor > 15.0 ? 10.0 : cursor + 0.1;
        // The group and column indexes are ignored: the value depends only on the lap and the
        // cursor.
        const auto value = [&](std::size_t, std::size_t, const TableLapRef& ref) {
            return f.caches[f.source_of.at(ref.lap_key)].series.value_at(cursor);
        };
        const auto sector = [](const TableLapRef&) { return std::optional<std::size_t>(0); };
        write_current_values(f.groups, f.columns, value, sector, current);
        benchmark::DoNotOptimize(current);
    }
}
BENCHMARK(BM_TableCursorMove)->Unit(benchmark::kMicrosecond);

void BM_StintTraceFirstFrame(benchmark::State& state) {
    Fixture& f = fixture();
    // Must not exceed laps_per_outing, since the laps are taken from the first outing by index.
    constexpr std::size_t stint_laps = 40;
    constexpr double width_px = 1200.0;
    std::vector<std::shared_ptr<const telemetry::LapView>> laps;
    for (std::size_t n = 0; n < stint_laps; ++n)
        laps.push_back(f.groups[0].laps[n].lap);
    for (auto _ : state) {
        const auto spans = stint_lap_spans(laps, telemetry::LapAxis::Time, std::nullopt);
        const auto range = stint_full_range({spans}, false);
        // The x range one pixel covers, which sets how far each lap is thinned. A range of 4000
        // over 1200 px gives about 3.33 for each pixel, so a lap 101 long spans 30.3 pixels and
        // gets 31 columns.
        const double units_per_px = (range->second - range->first) / width_px;
        std::size_t drawn = 0;
        for (std::size_t channel = 0; channel < 2; ++channel) {
            for (std::size_t n = 0; n < stint_laps; ++n) {
                // Picks the cache by the same remainder the fixture used for the laps, so the
                // points belong to the lap whose span is spans[n]. Both channels read the same
                // points.
                const auto& points = f.caches[n % f.caches.size()].series.points();
                std::vector<StintPoint2> local;
                local.reserve(points.size());
                for (const auto& [x, y] : points)
                    local.push_back({x, y});
                // Rounded up so that a partly covered pixel still gets its column. The thinning
                // below is given at least one column, even for a lap of no width.
                const auto columns = static_cast<std::size_t>(
                    std::ceil((spans[n].end - spans[n].start) / units_per_px));
                for (const StintPoint2& p :
                     thin_trace_points(local, points.front().first, points.back().first,
                                       std::max<std::size_t>(columns, 1))) {
                    // Thinning runs in the lap's own x, so only the points that remain are
                    // converted to the stint's x. Passing the result on keeps the compiler from
                    // dropping the conversion.
                    benchmark::DoNotOptimize(p.x * spans[n].scale + spans[n].offset);
                    ++drawn;
                }
            }
        }
        benchmark::DoNotOptimize(drawn);
    }
}
BENCHMARK(BM_StintTraceFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
