#pragma once
// The trace environment of the running program: the app-wide lap selection (its laps in display
// order, the reference lap and each lap's comparison offsets), the cursor's x-axis, the unit
// system of the application settings, and each selected lap's current data and revision (and
// of the other laps of the enabled outings, their optimal laps and the global optimal lap, for
// traces that draw all laps).
// UI thread only, like the traces that read it.

#include <cstddef>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kelvanor-desk-model/traces/trace_environment.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
struct LapHandle;
struct LoadedOuting;
}  // namespace kelvanor::desk

namespace kelvanor::desk::traces {

// The lap as a trace draws it: live while it is still recorded into, whose series may grow.
TraceLap trace_lap(const kui::App& app, const LapHandle& handle);

class AppTraceEnvironment final : public TraceEnvironment {
  public:
    // The app's selection, cursor and settings globals must be installed.
    explicit AppTraceEnvironment(kui::App& app) : app_(&app) {}

    std::vector<TraceLap> selected_laps() const override;
    std::vector<TraceLap> drawing_order() const override;
    std::vector<TraceLap> all_laps() const override;
    std::optional<TraceLap> reference_lap() const override;
    LapFocusSnapshot lap_focus() const override;
    telemetry::LapAxis x_axis() const override;
    settings_units::UnitSet unit_system() const override;
    std::optional<LapData> read_lap(const TraceLap& lap) const override;
    LapAlignment alignment(const TraceLap& lap) const override;
    // The cursor's jump into the lap, kept until the cursor moves on.
    std::optional<CursorInLap> cursor_in_lap(const TraceLap& lap) const override;
    std::optional<std::uint64_t> outing_of(const TraceLap& lap) const override;
    std::uint64_t now_ms() const override;
    void request_redraw() override;
    std::optional<LapChange> changes_since(const TraceLap& lap,
                                           std::uint64_t revision) const override;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> live_lap_sample_range(
        const TraceLap& lap, std::uint64_t from, std::uint64_t to) const override;
    // Only while held (see HeldReads): the first ask of a hold reads everything the mark stands
    // for and keeps the last hold's mark when all of it answers as then; none outside a hold.
    std::optional<std::uint64_t> reads_mark() const override;

    // The lap's outing and label ("Outing - Lap 3"), for a lap of the selection, of an enabled
    // outing or an optimal lap; none for a lap no longer loaded.
    std::optional<std::string> lap_title(std::uint64_t identity) const;

    // While held, the laps and each lap's data are read from the app once and the same answers
    // given again: for many traces refreshed one after another over the same laps, with nothing
    // changing the selection, the outings or the laps in between. The reads are forgotten when
    // the last hold ends.
    class HeldReads {
      public:
        explicit HeldReads(const AppTraceEnvironment& environment);
        ~HeldReads();
        HeldReads(const HeldReads&) = delete;
        HeldReads& operator=(const HeldReads&) = delete;

      private:
        const AppTraceEnvironment* environment_;
    };

  private:
    // Where a lap stood in the files panel when last looked up: its outing's index there and
    // its own index in that outing's laps, or the outing's optimal lap.
    struct LapPlace {
        static constexpr std::size_t optimal_lap = static_cast<std::size_t>(-1);
        std::size_t outing = 0;
        std::size_t lap = 0;
    };

    // The lap of the selection, else of an enabled outing (its optimal lap too), else the global
    // optimal lap, with this identity.
    std::optional<LapHandle> find_lap(std::uint64_t identity) const;
    std::optional<LapHandle> lap_at_place(std::uint64_t identity) const;
    std::optional<LapData> read_lap_now(const TraceLap& lap) const;
    void remember_lap_places(const std::vector<kui::Entity<LoadedOuting>>& outings) const;

    kui::App* app_;
    // A table of all laps looks up every lap of every column each frame: the places found by
    // the last walk of the outings are tried first, and only trusted once checked.
    mutable std::unordered_map<std::uint64_t, LapPlace> lap_places_;
    // The reads given while held (see HeldReads).
    struct HeldAnswers {
        std::optional<std::vector<TraceLap>> selected_laps;
        std::optional<std::vector<TraceLap>> all_laps;
        std::unordered_map<std::uint64_t, std::optional<LapData>> laps;
        std::optional<std::uint64_t> reads_mark;
    };
    mutable std::size_t holds_ = 0;
    mutable HeldAnswers held_;

    // One lap as a hold read it, for telling whether a later hold reads the same. The lap data
    // is kept by a weak handle: compared by owner, a released lap's data never passes for a
    // new one's, and nothing is kept alive.
    struct ReadLap {
        TraceLap lap;
        bool found = false;
        std::weak_ptr<const telemetry::LapView> view;
        std::uint64_t revision = 0;
        std::optional<LapAlignment> data_alignment;
        LapAlignment alignment;
    };
    // Everything a reads mark stands for: the selected laps, then all laps, then the reference
    // lap, each as read, with the axis and units.
    struct ReadsRecord {
        std::vector<ReadLap> laps;
        std::size_t selected = 0;
        std::size_t all = 0;
        telemetry::LapAxis axis = telemetry::LapAxis::Time;
        settings_units::UnitSet units = settings_units::UnitSet::Metric;
    };
    ReadsRecord record_reads() const;
    ReadLap read_of(const TraceLap& lap) const;
    static bool same_reads(const ReadsRecord& a, const ReadsRecord& b);
    mutable std::optional<ReadsRecord> last_reads_;
    mutable std::uint64_t last_reads_mark_ = 0;
};

}  // namespace kelvanor::desk::traces
