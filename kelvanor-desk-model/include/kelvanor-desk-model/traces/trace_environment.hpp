#pragma once
// What a channel trace reads of the application: the lap selection and its reference lap, the
// cursor's x-axis, the unit system, and each lap's data with its revision. The selection and
// cursor state implement it; tests give a small fake.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/util/unit_set.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk::traces {

enum class TraceLapKind : std::uint8_t { Recorded, Live };

// A lap a trace draws. Equal, and hashed alike, exactly when the identities are equal.
struct TraceLap {
    TraceLapKind kind = TraceLapKind::Recorded;
    std::uint64_t identity = 0;  // the lap data entity's id
    friend bool operator==(const TraceLap& a, const TraceLap& b) {
        return a.identity == b.identity;
    }
};

struct TraceLapHash {
    std::size_t operator()(const TraceLap& lap) const {
        return std::hash<std::uint64_t>()(lap.identity);
    }
};

// Where a lap sits against the others when laps are aligned: its lap-time and distance offsets.
struct LapAlignment {
    double time = 0.0;
    double distance = 0.0;

    // The offset on one axis; laps are not shifted along the track distance.
    double on(telemetry::LapAxis axis) const {
        switch (axis) {
            case telemetry::LapAxis::Time:
                return time;
            case telemetry::LapAxis::Distance:
                return distance;
            case telemetry::LapAxis::TrackDistance:
                return 0.0;
        }
        return 0.0;
    }
    friend bool operator==(const LapAlignment&, const LapAlignment&) = default;
};

// A lap's data as read now; never kept by the trace.
struct LapData {
    std::shared_ptr<const telemetry::LapView> view;
    std::uint64_t revision = 0;
    // Where a lap not yet in the selection will sit once it is (prepared data of a staged
    // change); the selection's own offsets otherwise.
    std::optional<LapAlignment> alignment{};
};

// The notice that a live lap changed, as the lap data service merges its change log.
struct LapChange {
    std::uint64_t outing_id = 0;
    std::uint64_t revision = 0;      // the lap data revision this change brings the lap to
    std::uint64_t lap_id = 0;        // the identity of the lap's TraceLap
    std::uint64_t changed_from = 0;  // absolute file samples touched: [changed_from, changed_to)
    std::uint64_t changed_to = 0;
    std::uint64_t previous_sample_count = 0;
    std::uint64_t sample_count = 0;
    // 0: samples appended; 1 and 3: recompute from the first changed sample; others not handled.
    std::uint8_t kind = 0;
    std::uint8_t status = 0;

    // The change itself, without the identities and revision.
    bool same_change(const LapChange& other) const {
        return changed_from == other.changed_from && changed_to == other.changed_to &&
               previous_sample_count == other.previous_sample_count &&
               sample_count == other.sample_count && kind == other.kind && status == other.status;
    }
};

// What the merged change report says when there is nothing to merge.
inline constexpr std::uint8_t kNoChangeStatus = 2;

struct LapFocusSnapshot;

// The cursor standing in one lap, as after a jump to a point of that lap: its x on the plots'
// axis and its position among the lap's own samples (offset from the lap start in sample-index
// units).
struct CursorInLap {
    double x = 0.0;
    double position = 0.0;
};

class TraceEnvironment {
  public:
    virtual ~TraceEnvironment() = default;
    virtual std::vector<TraceLap> selected_laps() const = 0;
    // The selected laps in the order they are painted, the last on top.
    virtual std::vector<TraceLap> drawing_order() const { return selected_laps(); }
    // Every lap of the enabled outings, outing by outing in lap order: what a trace drawing all
    // laps adds to the selected ones. read_lap reads these laps too.
    virtual std::vector<TraceLap> all_laps() const { return {}; }
    virtual std::optional<TraceLap> reference_lap() const = 0;
    // The selection's lap focus (its mode left 0); no focus unless overridden.
    virtual LapFocusSnapshot lap_focus() const;
    virtual telemetry::LapAxis x_axis() const = 0;
    virtual settings_units::UnitSet unit_system() const = 0;
    // Nothing once the lap's data has been released.
    virtual std::optional<LapData> read_lap(const TraceLap& lap) const = 0;
    // The id of the outing the lap belongs to (0 for a lap of no outing); nothing for an unknown
    // lap.
    virtual std::optional<std::uint64_t> outing_of(const TraceLap&) const { return std::nullopt; }
    // A lap missing from the selection aligns at 0.
    virtual LapAlignment alignment(const TraceLap& lap) const = 0;
    // Where the cursor stands when it stands in this lap; none while it stands in no lap or in
    // another.
    virtual std::optional<CursorInLap> cursor_in_lap(const TraceLap&) const { return std::nullopt; }
    // Milliseconds on the monotonic clock shared with the page refresh.
    virtual std::uint64_t now_ms() const = 0;
    // Asks the view that owns the trace to draw again.
    virtual void request_redraw() = 0;
    // A mark of what the reads above answer now (the laps, the reference lap, the axis, the
    // units, each lap's data, revision and alignment): the same mark again means each of them
    // would answer exactly as it did when that mark was given. None when the environment cannot
    // tell, and a trace then reads everything again.
    virtual std::optional<std::uint64_t> reads_mark() const { return std::nullopt; }

    // Live laps. The merged change of a live lap since a revision; nothing when the lap is gone
    // or its bounded change log no longer reaches back that far.
    virtual std::optional<LapChange> changes_since(const TraceLap&, std::uint64_t) const {
        return std::nullopt;
    }
    // An absolute file sample range clipped to the live lap and made lap-relative.
    virtual std::optional<std::pair<std::uint64_t, std::uint64_t>> live_lap_sample_range(
        const TraceLap&, std::uint64_t, std::uint64_t) const {
        return std::nullopt;
    }
};

}  // namespace kelvanor::desk::traces
