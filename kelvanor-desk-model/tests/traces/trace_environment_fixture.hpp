#pragma once
// A small app's selection, cursor and lap data for traces: every lap of the real recordings,
// each with a revision the test can move, and merged live changes the test can set.

#include <map>

#include "kelvanor-desk-model/traces/lap_focus_snapshot.hpp"
#include "kelvanor-desk-model/traces/trace_environment.hpp"
#include "traces/real_laps_fixture.hpp"

namespace kelvanor::desk::traces::test {

using settings_units::UnitSet;
using telemetry::LapAxis;

// The selection, cursor and lap data of a small app: every lap of the recordings, each with a
// revision the test can move.
class FakeEnvironment final : public TraceEnvironment {
  public:
    FakeEnvironment() {
        std::uint64_t id = 1;
        for (const auto& run : {test::amg_laps(), test::vbo_laps()}) {
            for (const auto& lap : run.laps) {
                laps[id] = LapData{lap, 1};
                all.push_back({TraceLapKind::Recorded, id++});
            }
        }
        selected = {all.at(0), all.at(1)};
        enabled = all;
    }
    std::vector<TraceLap> selected_laps() const override { return selected; }
    std::vector<TraceLap> all_laps() const override { return enabled; }
    std::optional<TraceLap> reference_lap() const override { return reference; }
    LapFocusSnapshot lap_focus() const override { return focus; }
    LapAxis x_axis() const override { return axis; }
    UnitSet unit_system() const override { return units; }
    std::optional<LapData> read_lap(const TraceLap& lap) const override {
        ++lap_reads;
        const auto found = laps.find(lap.identity);
        return found == laps.end() ? std::nullopt : std::optional(found->second);
    }
    LapAlignment alignment(const TraceLap& lap) const override {
        const auto found = alignments.find(lap.identity);
        return found == alignments.end() ? LapAlignment{} : found->second;
    }
    std::optional<CursorInLap> cursor_in_lap(const TraceLap& lap) const override {
        if (!cursor || cursor->first != lap.identity)
            return std::nullopt;
        return cursor->second;
    }
    std::optional<std::uint64_t> outing_of(const TraceLap& lap) const override {
        const auto found = outings.find(lap.identity);
        return found == outings.end() ? std::optional<std::uint64_t>(0) : found->second;
    }
    std::uint64_t now_ms() const override { return now; }
    void request_redraw() override { ++redraws; }
    std::optional<std::uint64_t> reads_mark() const override { return mark; }
    std::optional<LapChange> changes_since(const TraceLap&, std::uint64_t revision) const override {
        const auto found = merged.find(revision);
        return found == merged.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::pair<std::uint64_t, std::uint64_t>> live_lap_sample_range(
        const TraceLap&, std::uint64_t from, std::uint64_t to) const override {
        return std::pair{from, to};  // the live lap starts at file sample 0
    }

    std::map<std::uint64_t, LapData> laps;
    std::vector<TraceLap> all;
    std::vector<TraceLap> selected;
    std::vector<TraceLap> enabled;  // the laps of the enabled outings
    std::optional<TraceLap> reference;
    std::optional<std::pair<std::uint64_t, CursorInLap>> cursor;  // lap identity, where
    LapFocusSnapshot focus;
    LapAxis axis = LapAxis::Distance;
    UnitSet units = UnitSet::Metric;
    std::uint64_t now = 10'000;
    int redraws = 0;
    // None: the environment cannot tell (as by default); a test that sets one moves it itself
    // whenever it changes what the reads answer.
    std::optional<std::uint64_t> mark;
    mutable int lap_reads = 0;
    std::map<std::uint64_t, std::uint64_t> outings;    // lap identity -> outing id; others 0
    std::map<std::uint64_t, LapAlignment> alignments;  // by lap identity; others all 0
    std::map<std::uint64_t, LapChange> merged;         // by the revision the change starts from
};

}  // namespace kelvanor::desk::traces::test
