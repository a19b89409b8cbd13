// The lap table widget's rows over the laps of real recordings: every metric value against the
// same value computed here from the laps' raw samples, the best times and best-value colours,
// and the row orders.

#include "kelvanor-desk/widgets/table_prepared_rows.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "kelvanor-desk-model/traces/channel_value_text.hpp"
#include "kelvanor-desk-model/traces/lap_cache.hpp"
#include "kelvanor-desk/widgets/table/table_best_values.hpp"
#include "kelvanor-desk/widgets/table/table_data_read.hpp"
#include "kelvanor-desk/widgets/table/table_row_order.hpp"
#include "support/saved_script.hpp"
#include "telemetry-lib/telemetry_files/telemetry_value_helpers.hpp"
#include "traces/real_laps_fixture.hpp"
#include "widgets/relabeled_lap.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;
using telemetry::LapKind;

// Speed in km/h at every sample of the lap whose lap time lies in [start, end].
struct RawSamples {
    // The two vectors run in parallel: values[i] was sampled at times[i], and times ascend as the
    // lap's samples do.
    std::vector<double> times;
    std::vector<double> values;
};

RawSamples raw_speed(const telemetry::LapView& lap, double start, double end) {
    RawSamples raw;
    const auto positions = lap.all_sample_positions();
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const auto time = lap.time_at(positions.at(i));
        const auto speed = lap.speed_at(positions.at(i));
        // A sample lacking either a time or a speed is dropped whole, which keeps the two vectors
        // the same length. Both ends of the window are included.
        if (!time || !speed || *time < start || *time > end)
            continue;
        raw.times.push_back(*time);
        // The lap gives metres per second; the factor 3.6 turns them into km/h, so 50 m/s becomes
        // 180.
        raw.values.push_back(*speed * 3.6);
    }
    return raw;
}

// Integrates over the real time steps, so uneven sampling is weighted correctly. Speeds of 100 and
// 110 km/h taken 0.1 s apart add 105 * 0.1 = 10.5. Fewer than two samples give 0.
double trapezoid(const RawSamples& raw) {
    double area = 0.0;
    for (std::size_t i = 1; i < raw.times.size(); ++i)
        area += (raw.values[i] + raw.values[i - 1]) / 2.0 * (raw.times[i] - raw.times[i - 1]);
    return area;
}

// Takes a copy because it sorts, and the caller still needs its samples in time order. At least
// one value is required. An even count averages the middle pair: {4, 1, 3, 2} gives (2 + 3) / 2 =
// 2.5.
double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// The expected cells in the column order used below.
std::vector<double> expected_cells(const RawSamples& raw) {
    // The mean is the integral divided by this duration, so it is weighted by time and is not the
    // plain average of the samples. The samples must therefore cover a span of time greater than
    // zero.
    const double duration = raw.times.back() - raw.times.front();
    return {trapezoid(raw) / duration,
            trapezoid(raw),
            median_of(raw.values),
            raw.values.back() - raw.values.front(),
            *std::min_element(raw.values.begin(), raw.values.end()),
            *std::max_element(raw.values.begin(), raw.values.end()),
            raw.values.front(),
            raw.values.back()};
}

// The order must match the list returned by expected_cells, because the tests compare the two by
// index. Index 5, the maximum, is also used on its own to check a cell's text.
const std::vector<wr::AggregationKind> column_kinds = {
    wr::AggregationKind::mean,   wr::AggregationKind::integral, wr::AggregationKind::median,
    wr::AggregationKind::change, wr::AggregationKind::min,      wr::AggregationKind::max,
    wr::AggregationKind::first,  wr::AggregationKind::last};

std::vector<ss::SavedAggregation> saved(const std::vector<wr::AggregationKind>& kinds) {
    std::vector<ss::SavedAggregation> out(kinds.size());
    for (std::size_t i = 0; i < kinds.size(); ++i)
        out[i].value = kinds[i];
    return out;
}

// Two real recordings as two outings, their laps numbered as regular laps, with each lap's speed
// series computed as a table's trace computes it.
struct RealTable : ::testing::Test {
    std::vector<TableLapGroup> groups;
    // Keyed by lap key. The columns made by speed_column hand out pointers into these entries, so
    // the fixture has to outlive its columns.
    std::unordered_map<std::uint64_t, traces::VersionedChannelCache> caches;

    // Lap keys run on across both recordings, while lap numbers start again at 1 in each. The
    // outings get the keys 100 and 101, so a lap key is never mistaken for an outing key as long
    // as there are fewer than 100 laps.
    void SetUp() override {
        std::uint64_t key = 1;
        std::uint64_t outing = 100;
        for (const auto& run : {traces::test::amg_laps(), traces::test::vbo_laps()}) {
            ASSERT_GE(run.laps.size(), 2U) << run.name;
            TableLapGroup group{.label = run.name, .laps = {}};
            std::uint64_t number = 1;
            for (const auto& recorded : run.laps) {
                // The recorded lap type is replaced by a regular one because best times are taken
                // from regular laps; an in-lap or out-lap left as it was would drop out of the
                // comparisons.
                const auto lap = test::relabeled(recorded, telemetry::LapType::regular(number++));
                traces::LapCacheRequest request;
                request.lap = lap;
                request.x_axis = telemetry::LapAxis::Time;
                request.collect_statistics = true;
                auto cache = traces::compute_lap_cache(request);
                // The result is dereferenced on the next line, so a failure has to end the set-up
                // here. GoogleTest then skips the test body.
                ASSERT_TRUE(cache) << run.name;
                caches.emplace(key, std::move(*cache));
                // The key advances only here, after the cache was stored under it, so the cache
                // and the lap reference share one key.
                group.laps.push_back({.lap_key = key++, .outing_key = outing, .lap = lap});
            }
            groups.push_back(std::move(group));
            ++outing;
        }
    }

    // Builds one column with a cell for each given kind. The series is looked up when the table
    // asks for it, through the captured fixture pointer, and a lap without a cache yields a null
    // series.
    TableColumnSource speed_column(std::vector<wr::AggregationKind> kinds) const {
        return {.aggregations = saved(kinds),
                .channel = telemetry::scripting::Channel(telemetry::scripting::BaseChannel::Speed),
                .series = [this](const TableLapRef& ref) -> const traces::LapSeries* {
                    const auto found = caches.find(ref.lap_key);
                    return found == caches.end() ? nullptr : &found->second.series;
                }};
    }
};

TEST_F(RealTable, EveryMetricOfEveryLapEqualsTheValueOfItsRawSamples) {
    const std::vector<TableColumnSource> columns = {speed_column(column_kinds)};
    const auto entries = build_table_entries(groups, columns, {});
    std::size_t checked = 0;
    for (const auto& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            const TableLapEntry& entry = entries.at(ref.lap_key);
            // The window from -1 s to 1e9 s is wide enough to take in the whole lap.
            const RawSamples raw = raw_speed(*ref.lap, -1.0, 1e9);
            ASSERT_GT(raw.times.size(), 10U);
            const auto expected = expected_cells(raw);
            ASSERT_EQ(entry.lap.cell_values.size(), expected.size());
            for (std::size_t j = 0; j < expected.size(); ++j) {
                // An absent value has to stop the test here, since the next check dereferences the
                // cell.
                ASSERT_TRUE(entry.lap.cell_values[j]) << group.label << " cell " << j;
                // The tolerance is relative for large values and absolute below 1: an integral of
                // 20000 may be off by 2e-5, a change of 0.2 by 1e-9.
                EXPECT_NEAR(*entry.lap.cell_values[j], expected[j],
                            1e-9 * std::max(1.0, std::abs(expected[j])))
                    << group.label << " lap " << ref.lap_key << " cell " << j;
            }
            // Texts carry the channel's precision: one decimal from 3 km/h on.
            EXPECT_EQ(entry.lap.cell_texts[5], fmt::format("{:.1f}", expected[5]));
            EXPECT_EQ(entry.lap.time_text, telemetry::format_lap_time(ref.lap->duration()));
            ++checked;
        }
    }
    // Guards against loops that checked nothing. Two recordings with at least two laps each give
    // at least four.
    EXPECT_GE(checked, 4U);
}

// The one name given, "Whole lap", is expected on each sector row, so these laps are expected to
// have a single sector. Cuts that fall between two samples are covered by the SplitLap test.
TEST_F(RealTable, SectorRowsAggregateTheSamplesInsideTheirSector) {
    const std::vector<TableColumnSource> columns = {speed_column(column_kinds)};
    const auto entries = build_table_entries(groups, columns, {"Whole lap"});
    std::size_t checked = 0;
    for (const auto& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            const TableLapEntry& entry = entries.at(ref.lap_key);
            ASSERT_EQ(entry.sectors.size(), ref.lap->track_sector_count());
            for (const TableRow& row : entry.sectors) {
                EXPECT_EQ(row.label, "Whole lap");
                const auto span = ref.lap->sector(*row.sector);
                // A sector that is missing or was not driven to its end still gets a row, but with
                // a dash for its time and no part in the best times. Its cells are not compared.
                if (!span || span->status != telemetry::SectorStatus::Complete) {
                    EXPECT_EQ(row.time_text, "-");
                    EXPECT_FALSE(row.counts_for_best);
                    continue;
                }
                // A span holds positions along the lap, and raw_speed filters by time, so both
                // ends are converted first.
                const double start = *ref.lap->time_at(span->start);
                const double end = *ref.lap->time_at(span->end);
                const auto expected = expected_cells(raw_speed(*ref.lap, start, end));
                // An absent cell becomes NaN, which is near nothing, so the check fails with a
                // message and does not read an empty optional.
                for (std::size_t j = 0; j < expected.size(); ++j)
                    EXPECT_NEAR(row.cell_values[j].value_or(NAN), expected[j],
                                1e-9 * std::max(1.0, std::abs(expected[j])))
                        << group.label << " sector cell " << j;
                ++checked;
            }
        }
    }
    // Incomplete sectors are skipped above, so this makes sure that at least two complete ones
    // were really compared.
    EXPECT_GE(checked, 2U);
}

// A real lap cut into two sectors half a sample past its middle, so that the cut lies between two
// samples.
class SplitLap final : public test::RelabeledLap {
  public:
    explicit SplitLap(std::shared_ptr<const telemetry::LapView> lap)
        : RelabeledLap(std::move(lap), telemetry::LapType::regular(1)) {}
    // A position, not a time. The added half keeps it off whole positions: a length of 100 or 101
    // gives floor(50) + 0.5 or floor(50.5) + 0.5, both 50.5.
    double cut() const { return std::floor(length() / 2) + 0.5; }
    std::size_t track_sector_count() const override { return 2; }
    // Both halves are copies of the wrapped lap's sector 0 and keep its status. The first half
    // gets a new end and the second a new start, both at the cut, so they meet without a gap. The
    // index is written afterwards because the copy carries the wrapped sector's own. An index
    // above 1, or a wrapped lap without that sector, gives nothing.
    std::optional<telemetry::LapSectorSpan> sector(std::size_t index) const override {
        auto span = RelabeledLap::sector(0);
        if (!span || index > 1)
            return std::nullopt;
        (index == 0 ? span->end : span->start) = cut();
        span->index = index;
        return span;
    }
    // Overridden together with sector() and the count, so that a caller sees the same two halves
    // whichever way it asks.
    std::vector<std::optional<telemetry::LapSectorSpan>> sectors() const override {
        return {sector(0), sector(1)};
    }
};

// The raw speeds strictly inside (start, end) and, at each edge, the sample on it or the speed on
// the line between the two samples around it.
RawSamples raw_speed_with_edges(const telemetry::LapView& lap, double start, double end) {
    // The whole lap is read, not just the window, because interpolating at an edge needs the
    // neighbouring sample outside it.
    const RawSamples all = raw_speed(lap, -1.0, 1e9);
    RawSamples raw;
    const auto add_edge = [&](double time) {
        // Finds the first sample at or after the edge; the one before it is then the left
        // neighbour. This relies on ascending times.
        const auto after = std::lower_bound(all.times.begin(), all.times.end(), time);
        const auto i = static_cast<std::size_t>(after - all.times.begin());
        // An edge after the last sample or before the first has a neighbour on one side only, so
        // no value is added for it.
        if (i == all.times.size() || (i == 0 && all.times[0] != time))
            return;
        // The edge's place between its neighbours. With 100 km/h at 1.0 s and 110 km/h at 1.2 s,
        // an edge at 1.05 s has the share 0.25 and the speed 102.5. An edge on a sample takes 1.0
        // at once, so index i - 1 is not read when i is 0.
        const double share = all.times[i] == time
                                 ? 1.0
                                 : (time - all.times[i - 1]) / (all.times[i] - all.times[i - 1]);
        raw.times.push_back(time);
        raw.values.push_back(share == 1.0
                                 ? all.values[i]
                                 : all.values[i - 1] + (all.values[i] - all.values[i - 1]) * share);
    };
    // Start edge, inner samples, end edge: this order keeps the times ascending, which trapezoid
    // and the first, last and change cells depend on.
    add_edge(start);
    for (std::size_t i = 0; i < all.times.size(); ++i) {
        // Both comparisons are strict because a sample lying exactly on an edge was already added
        // by add_edge. Counting it twice would shift the median.
        if (all.times[i] > start && all.times[i] < end) {
            raw.times.push_back(all.times[i]);
            raw.values.push_back(all.values[i]);
        }
    }
    add_edge(end);
    return raw;
}

// A sector that starts or ends between two samples takes the value interpolated at its edge, so
// its first and last values and its mean and integral cover the whole sector.
TEST_F(RealTable, SectorCellsIncludeTheValuesInterpolatedAtTheSectorsEdges) {
    const std::vector<TableColumnSource> columns = {speed_column(column_kinds)};
    const TableLapRef& real = groups[0].laps[0];
    const auto split = std::make_shared<SplitLap>(real.lap);
    // The key of the real lap is kept so that the column still finds the cached series. Only the
    // lap view, and with it the sector bounds, is replaced.
    const TableLapRef ref{.lap_key = real.lap_key, .outing_key = real.outing_key, .lap = split};
    const auto entry = build_table_lap_entry(ref, columns, {});
    ASSERT_EQ(entry.sectors.size(), 2U);
    const double cut = *split->time_at(split->cut());
    // Both windows share the time of the cut, so the value interpolated there is the last of
    // sector 0 and also the first of sector 1.
    const std::pair<double, double> windows[] = {{*split->time_at(split->sector(0)->start), cut},
                                                 {cut, *split->time_at(split->sector(1)->end)}};
    for (std::size_t s = 0; s < 2; ++s) {
        const auto expected =
            expected_cells(raw_speed_with_edges(*split, windows[s].first, windows[s].second));
        const TableRow& row = entry.sectors[s];
        ASSERT_EQ(row.cell_values.size(), expected.size());
        for (std::size_t j = 0; j < expected.size(); ++j)
            EXPECT_NEAR(row.cell_values[j].value_or(NAN), expected[j],
                        1e-9 * std::max(1.0, std::abs(expected[j])))
                << "sector " << s << " cell " << j;
    }
}

// The lap's series is in the cache, so the dashes come from the kind of aggregation and not from
// missing data. Each aggregation still takes up a cell, which keeps later cells at their index.
TEST_F(RealTable, CurrentAndScriptCellsAreLeftToTheCursorAndShowADash) {
    const auto script = testing::saved_script({.name = "Lap delta"});
    TableColumnSource column = speed_column({wr::AggregationKind::current});
    column.aggregations.push_back({script});
    const auto entry = build_table_lap_entry(groups[0].laps[0], {column}, {});
    EXPECT_EQ(entry.lap.cell_texts, (std::vector<std::string>{"-", "-"}));
    EXPECT_EQ(entry.lap.cell_values, (std::vector<std::optional<double>>{{}, {}}));
}

TEST_F(RealTable, ALapThatNoLongerResolvesShowsADashInEveryText) {
    TableLapRef gone = groups[0].laps[0];
    // Only the lap pointer is cleared. The key still leads to a cached series, so the dash in the
    // maximum cell shows that the missing lap alone decides.
    gone.lap = nullptr;
    const auto entry =
        build_table_lap_entry(gone, {speed_column({wr::AggregationKind::max})}, {"Turn 1"});
    EXPECT_EQ(entry.lap.label, "-");
    EXPECT_EQ(entry.lap.time_text, "-");
    EXPECT_FALSE(entry.lap.time);
    EXPECT_FALSE(entry.lap.counts_for_best);
    EXPECT_EQ(entry.lap.cell_texts, std::vector<std::string>{"-"});
    EXPECT_TRUE(entry.sectors.empty()) << "a gone lap has no sectors to list";
}

TEST_F(RealTable, BestTimesComeFromRegularLapsOverallAndPerOuting) {
    const BestTimes best = compute_best_times(groups);
    // The starting value gives way to the first regular lap's time. If an outing has no such lap,
    // it stays as it is and the finite check below passes over that outing.
    double overall = no_table_best;
    for (const auto& group : groups) {
        double file = no_table_best;
        for (const TableLapRef& ref : group.laps) {
            if (ref.lap->lap_type().kind == LapKind::RegularLap)
                file = std::min(file, ref.lap->duration());
        }
        if (std::isfinite(file)) {
            // at() throws if the outing has no entry, so a missing best fails the test too.
            EXPECT_DOUBLE_EQ(best.best_lap_per_file.at(*group.laps[0].outing_key), file);
        }
        overall = std::min(overall, file);
    }
    EXPECT_DOUBLE_EQ(best.best_lap, overall);
}

TEST(TableLapLabel, NamesEveryKind) {
    using telemetry::LapType;
    // In-laps and out-laps share an en dash. Of these kinds only the regular lap shows its number.
    const std::vector<std::pair<LapType, std::string>> cases = {
        {LapType::regular(12), "12"},
        {LapType::of(LapKind::InLap), "\u2013"},
        {LapType::of(LapKind::OutLap), "\u2013"},
        {LapType::of(LapKind::DiscontinuousLap), "Discontinuous"},
        {LapType::of(LapKind::CurrentLap), "LIVE"},
        {LapType::of(LapKind::OptimalLap), "OPT"}};
    for (const auto& [type, label] : cases)
        EXPECT_EQ(table_lap_label(type), label) << telemetry::lap_type_text(type);
}

// The fastest maximum speed of everything is "global_best", the fastest of the other outing
// "file_best"; with scope `selected` the table's fastest is "file_best" alone.
TEST_F(RealTable, BestMaximumSpeedIsColouredGloballyAndPerOuting) {
    const std::vector<TableColumnSource> columns = {
        speed_column({wr::AggregationKind::max, wr::AggregationKind::mean})};
    const auto entries = build_table_entries(groups, columns, {});
    // One direction is given for the one column source, which has two aggregations. The result has
    // a cell column for each, so cells[0] belongs to the maximum.
    const auto cells = table_cell_columns(columns, {PerformanceDirection::higher});
    const BestMetricValues best = compute_best_metric_values(groups, entries, {}, cells);
    std::map<std::uint64_t, double> file_max;
    double overall = -1.0;
    for (const auto& group : groups) {
        for (const TableLapRef& ref : group.laps) {
            const double value = *entries.at(ref.lap_key).lap.cell_values[0];
            // The first access to an outing creates a 0.0 entry, which works as a starting value
            // because speeds are not negative.
            file_max[*ref.outing_key] = std::max(file_max[*ref.outing_key], value);
            overall = std::max(overall, value);
        }
    }
    for (const auto scope : {TableLapScope::all, TableLapScope::selected}) {
        for (const auto& group : groups) {
            for (const TableLapRef& ref : group.laps) {
                const TableRow& row = entries.at(ref.lap_key).lap;
                const double value = *row.cell_values[0];
                std::string_view expected = "support";
                // The overall test comes first because the fastest value of the table is also the
                // fastest of its own outing and would otherwise be expected as "file_best".
                if (scope == TableLapScope::all && value == overall)
                    expected = "global_best";
                else if (scope == TableLapScope::all && value == file_max[*ref.outing_key])
                    expected = "file_best";
                else if (scope == TableLapScope::selected && value == overall)
                    expected = "file_best";
                EXPECT_EQ(table_metric_color(row.cell_values[0], 0, row, ref, false, cells[0], best,
                                             scope),
                          expected);
            }
        }
    }
}

std::vector<std::uint64_t> keys_of(const TableLapGroup& group) {
    std::vector<std::uint64_t> keys;
    for (const TableLapRef& ref : group.laps)
        keys.push_back(ref.lap_key);
    return keys;
}

// One lap of every kind made from the same real lap, each with its own time; lap 8 no longer
// resolves and lap 2 has no time.
struct EveryKind : RealTable {
    TableLapGroup group;
    std::unordered_map<std::uint64_t, TableLapEntry> entries;
    std::vector<TableColumnSource> columns;

    // The base set-up has to run first, since it provides the real lap and the caches that the
    // columns read.
    void SetUp() override {
        RealTable::SetUp();
        const auto lap = groups[0].laps[0].lap;
        using telemetry::LapType;
        // Key, lap type and lap time. The keys follow the source order, so an expected key list
        // shows directly how far a sort moved each lap. NaN stands for the out-lap's missing time.
        const std::vector<std::tuple<std::uint64_t, LapType, double>> kinds = {
            {1, LapType::regular(3), 91.0},
            {2, LapType::of(LapKind::OutLap), NAN},
            {3, LapType::of(LapKind::OptimalLap), 88.5},
            {4, LapType::regular(1), 90.0},
            {5, LapType::of(LapKind::InLap), 120.0},
            {6, LapType::of(LapKind::CurrentLap), 30.0},
            {7, LapType::of(LapKind::DiscontinuousLap), 95.0}};
        for (const auto& [key, type, time] : kinds)
            group.laps.push_back(
                {.lap_key = key, .outing_key = 100, .lap = test::relabeled(lap, type, time)});
        group.laps.push_back({.lap_key = 8, .outing_key = 100, .lap = nullptr});
        columns = {speed_column({wr::AggregationKind::max})};
        // Built before the values are overwritten below, so the entries have their normal labels
        // and times and only the metric cells are made up.
        entries = build_table_entries({group}, columns, {});
        // Maximum speeds 10, 20, ... by key, none for the out-lap and the lap that is gone.
        for (auto& [key, entry] : entries)
            entry.lap.cell_values = {key == 2 || key == 8 ? std::nullopt
                                                          : std::optional(10.0 * key)};
    }

    // Orders the single group and returns its lap keys. The inputs only hold pointers to the sort
    // and to the fixture's members, so a test can change the columns before calling this.
    std::vector<std::uint64_t> sorted(wr::TableSort sort,
                                      const TableCurrentValuesMap* current = nullptr) {
        const TableOrderInputs inputs{
            .sort = &sort, .columns = &columns, .entries = &entries, .current = current};
        return keys_of(ordered_table_groups({group}, inputs).front());
    }
};

// Column 0 leaves the default, which sorts by lap; 1 sorts by time and 2 by the maximum of the
// first metric column.
wr::TableSort sort_by(std::size_t column, wr::SortDirection direction) {
    wr::TableSort sort{.direction = direction};
    if (column == 1)
        sort.column.value.emplace<1>();
    if (column == 2)
        sort.column.value =
            wr::SavedMetricSortColumn{.metric_index = 0, .aggregation = {wr::AggregationKind::max}};
    return sort;
}

TEST_F(EveryKind, SortOrdersByLapTimeAndMetricKeepMissingKeysLast) {
    using D = wr::SortDirection;
    // Ascending by lap puts the in-lap and out-lap first, then regular laps by number (key 4 is
    // lap 1, key 1 is lap 3), then the current, discontinuous and optimal laps. By time the order
    // is 30, 88.5, 90, 91, 95, 120. Laps without a sort key stay at the end in source order in
    // both directions: 2 and 8 for time and metric, only 8 for lap.
    const std::vector<std::tuple<std::string, wr::TableSort, std::vector<std::uint64_t>>> cases = {
        {"lap ascending", sort_by(0, D::ascending), {5, 2, 4, 1, 6, 7, 3, 8}},
        {"lap descending", sort_by(0, D::descending), {3, 7, 6, 1, 4, 2, 5, 8}},
        {"time ascending", sort_by(1, D::ascending), {6, 3, 4, 1, 7, 5, 2, 8}},
        {"time descending", sort_by(1, D::descending), {5, 7, 1, 4, 3, 6, 2, 8}},
        {"metric ascending", sort_by(2, D::ascending), {1, 3, 4, 5, 6, 7, 2, 8}},
        {"metric descending", sort_by(2, D::descending), {7, 6, 5, 4, 3, 1, 2, 8}},
    };
    for (const auto& [name, sort, expected] : cases)
        EXPECT_EQ(sorted(sort), expected) << name;
}

TEST_F(EveryKind, ASortOnAMissingAggregationKeepsSourceOrder) {
    wr::TableSort sort = sort_by(2, wr::SortDirection::ascending);
    // The column offers only the maximum, so a sort by median matches no cell.
    std::get<2>(sort.column.value).aggregation = {wr::AggregationKind::median};
    EXPECT_EQ(sorted(sort), keys_of(group));
    // Here the aggregation exists, but the metric index 1 points past the only column.
    std::get<2>(sort.column.value) = {.metric_index = 1, .aggregation = {wr::AggregationKind::max}};
    EXPECT_EQ(sorted(sort), keys_of(group));
}

TEST_F(EveryKind, ACurrentSortReadsTheCursorValues) {
    // The entries still hold the maximum values 10 to 70 from the set-up. Sorting by those would
    // put key 7 first, so the expected order can only come from the cursor values.
    columns = {speed_column({wr::AggregationKind::current})};
    wr::TableSort sort = sort_by(2, wr::SortDirection::descending);
    std::get<2>(sort.column.value).aggregation = {wr::AggregationKind::current};
    // Lap 6 has cursor values but an empty cell. It is treated like the laps with no cursor values
    // at all and stays among them in source order, behind 1 (7.0) and 4 (5.0).
    const TableCurrentValuesMap current = {{4, {.cell_values = {5.0}}},
                                           {1, {.cell_values = {7.0}}},
                                           {6, {.cell_values = {std::nullopt}}}};
    EXPECT_EQ(sorted(sort, &current), (std::vector<std::uint64_t>{1, 4, 2, 3, 5, 6, 7, 8}));
}

TEST(TableSortCycle, DescendingThenAscendingThenNone) {
    wr::TableSortColumn time;
    time.value.emplace<1>();
    wr::TableSortColumn lap;
    auto sort = next_table_sort(std::nullopt, time);
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->direction, wr::SortDirection::descending);
    sort = next_table_sort(sort, time);
    ASSERT_TRUE(sort);
    EXPECT_EQ(sort->direction, wr::SortDirection::ascending);
    // The third step on the same column removes the sort, and the result is empty.
    EXPECT_FALSE(next_table_sort(sort, time));
    // The sort is still ascending by time at this point. Choosing another column starts again at
    // descending and does not carry the cycle on.
    const auto other = next_table_sort(sort, lap);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->direction, wr::SortDirection::descending);
    EXPECT_EQ(other->column.value.index(), 0U);
}

TEST(TableDataBudget, CapsTheCellsOfOneRead) {
    // The cap works out at 50000 cells: with 3 cells a row that is 50000 / 3, rounded down to
    // 16666. Zero cells count as one, so the division is defined. 60000 cells would leave no row,
    // and the result is raised to 1. A request below the cap, such as 7, is returned unchanged.
    EXPECT_EQ(table_row_budget(3, 100000), 16666U);
    EXPECT_EQ(table_row_budget(10, 100000), 5000U);
    EXPECT_EQ(table_row_budget(0, 100000), 50000U);
    EXPECT_EQ(table_row_budget(60000, 100000), 1U);
    EXPECT_EQ(table_row_budget(3, 7), 7U);
}

// The read of both recordings as an all-laps table, and of the same laps selected.
struct RealTableRead : RealTable {
    std::vector<TableColumnSource> columns;
    std::unordered_map<std::uint64_t, TableLapEntry> entries;
    BestTimes times;
    std::vector<TableCellColumn> cells;
    BestMetricValues best;
    // Stays empty, as no cursor is involved in these reads.
    TableCurrentValuesMap current;

    void SetUp() override {
        RealTable::SetUp();
        columns = {speed_column({wr::AggregationKind::max})};
        entries = build_table_entries(groups, columns, {});
        times = compute_best_times(groups);
        cells = table_cell_columns(columns, {PerformanceDirection::higher});
        // Depends on the entries and cell columns made above, so it has to come last.
        best = compute_best_metric_values(groups, entries, current, cells);
    }
    // The inputs point at the fixture's members and are used only during the call. Groups are
    // reported as expanded and laps as collapsed.
    TableDataRead read(TableLapScope scope, std::size_t max_rows, bool sectors) {
        const TableDataInputs inputs{.groups = &groups,
                                     .entries = &entries,
                                     .current = &current,
                                     .best_times = &times,
                                     .best_values = &best,
                                     .cells = &cells,
                                     .scope = scope,
                                     .group_expanded = [](std::uint64_t) { return true; },
                                     .lap_expanded = [](std::uint64_t) { return false; }};
        return read_table_data(inputs, max_rows, sectors);
    }
};

TEST_F(RealTableRead, ReadsRowsInOrderWithTheirBestMarksWithinTheBudget) {
    std::size_t laps = 0;
    for (const auto& group : groups)
        laps += group.laps.size();
    const TableDataRead all = read(TableLapScope::all, 1000, true);
    // Each of these laps has one sector, so it counts twice: two groups with five laps together
    // give 2 + 2 * 5 = 12.
    EXPECT_EQ(all.total_rows, groups.size() + 2 * laps) << "a group row, a lap and its sector";
    ASSERT_EQ(all.rows.size(), all.total_rows - laps) << "sectors nest in their laps";
    ASSERT_TRUE(all.rows[0].group);
    EXPECT_EQ(all.rows[0].group->laps, groups[0].laps.size());
    std::size_t overall = 0;
    for (const auto& entry : all.rows) {
        if (!entry.lap)
            continue;
        // The laps are reported as collapsed, yet their sectors are read. The sectors argument
        // decides this, not the expansion.
        EXPECT_EQ(entry.lap->sectors.size(), 1U);
        overall += entry.lap->row.time_best == TableBestMark::overall ? 1 : 0;
        // The selection mark belongs to the selected scope and must not turn up in an all-laps
        // read.
        EXPECT_NE(entry.lap->row.cells[0].best, TableBestMark::selection);
    }
    EXPECT_EQ(overall, 1U) << "one fastest lap of all";
    const TableDataRead selected = read(TableLapScope::selected, 1000, false);
    EXPECT_EQ(selected.total_rows, laps) << "no group rows, no sector rows";
    std::size_t marked = 0;
    for (const auto& entry : selected.rows) {
        ASSERT_TRUE(entry.lap);
        EXPECT_TRUE(entry.lap->sectors.empty());
        marked += entry.lap->row.time_best == TableBestMark::selection ? 1 : 0;
        // In the selected scope the fastest lap carries the selection mark in place of the overall
        // one.
        EXPECT_NE(entry.lap->row.time_best, TableBestMark::overall);
    }
    EXPECT_EQ(marked, 1U);
    // A budget of two rows: the first group row and its first lap without its sector.
    const TableDataRead cut = read(TableLapScope::all, 2, true);
    ASSERT_EQ(cut.rows.size(), 2U);
    EXPECT_TRUE(cut.rows[1].lap->sectors.empty());
    // The total still counts the rows the budget cut off, so a caller can tell that the read is
    // incomplete.
    EXPECT_EQ(cut.total_rows, all.total_rows);
}

// A value's text is written as fmt's fixed format writes it at the channel's precision, over
// whatever the text held, the longest values too.
TEST(TableValueText, IsFmtsFixedTextAtTheChannelsPrecision) {
    const telemetry::scripting::Channel speed(telemetry::scripting::BaseChannel::Speed);
    // Without a channel the text has two decimals; with one, the precision depends on the channel
    // and on the value.
    const std::optional<telemetry::scripting::Channel> channels[] = {std::nullopt, speed};
    // 0.125 and 0.375 lie exactly halfway between two texts of two decimals, so they test the
    // rounding. -0.0 keeps its sign, 1e300 has 301 digits before the point, and 5e-324 is the
    // smallest positive double.
    const double values[] = {0.0,        -0.0,     0.125,     0.375,      2.5,    -1.005,
                             123456.785, 1e-7,     1e20,      1e300,      -1e300, 5e-324,
                             NAN,        INFINITY, -INFINITY, 299.999999, 0.005};
    for (const auto& channel : channels) {
        for (const double value : values) {
            const std::uint16_t decimals = channel ? traces::display_precision(*channel, value) : 2;
            const std::string expected = fmt::format("{:.{}f}", value, decimals);
            // Refilled for each value, so a short result such as "0.00" would show a leftover tail
            // if the old text were not fully replaced.
            std::string written = "a longer text than any of these values before";
            write_table_value_text(value, channel, written);
            EXPECT_EQ(written, expected) << value;
            EXPECT_EQ(table_value_text(value, channel), expected) << value;
        }
    }
}

}  // namespace
}  // namespace kelvanor::desk
