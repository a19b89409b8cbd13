#pragma once
// The track editor's sectors as lists of entries: the entries built from a track's sectors (one
// name input and the nearest outline sample each) or from a lap's suggested sectors (at the point
// of the lap's trace each was taken from), the entries collected when the track is saved,
// the sector records of the saved track, the position text each sector row shows ("120 m before
// braking") and the id of a sector's row.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/track/point.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "ui-framework/entity.hpp"

namespace kui {
class App;
class Window;
}  // namespace kui

namespace orsolt::ui {
class InputState;
}

namespace kelvanor::desk {

inline constexpr const char* invalid_track_geometry = "Invalid track geometry.";

// One sector as the editor holds it: its name input and the outline sample where it starts.
struct EditorSectorEntry {
    kui::Entity<orsolt::ui::InputState> name_input;
    std::uint64_t start_sample = 0;
};

// A sector as it is saved: the name text as typed and its start sample.
struct SectorSaveEntry {
    std::string name;
    std::uint64_t start_sample = 0;
    friend bool operator==(const SectorSaveEntry&, const SectorSaveEntry&) = default;
};

// A braking (kind 0) or lift (any other kind) point, metres along the lap.
struct TrackCuePoint {
    double distance_m = 0.0;
    std::uint8_t kind = 0;
};

// What a sector's position text is measured against.
// The distance unit sector positions are told in: feet when the application's unit settings
// are imperial, metres otherwise (also before any settings are installed).
telemetry::ConcreteUnit sector_distance_unit(const kui::App& app);

struct SectorPositionContext {
    std::span<const double> outline_distances_m;  // per outline sample
    std::span<const TrackCuePoint> cue_points;    // sorted by distance
    bool closed = false;
    double lap_length_m = 0.0;
    telemetry::ConcreteUnit distance_unit = telemetry::DistanceUnit::Meters;
};

// The distance to the next cue point in two parts: the number ("120") and its caption
// ("m before braking").
struct SectorPositionHint {
    std::string value;
    std::string caption;
};
std::optional<SectorPositionHint> sector_position_hint(const SectorPositionContext& context,
                                                       std::uint64_t start_sample);

// The distance from the sector's start to the next cue point ahead ("{} {} before {}"), wrapping
// to the next lap's first cue point on a closed track; none without a cue point ahead or when the
// start sample lies beyond the outline.
std::optional<std::string> describe_sector_position(const SectorPositionContext& context,
                                                    std::uint64_t start_sample);

// The label of the sector at list position p: its name, or "S{p + 1}".
std::string sector_label(const std::optional<std::string>& name, std::size_t position);

// The outline sample nearest (straight line in the projected plane) to a point; the outline must
// not be empty.
std::uint64_t nearest_outline_sample(std::span<const telemetry::LocalPoint> outline,
                                     telemetry::LocalPoint point);

// One entry per sector: a name input holding the sector's label and the outline sample nearest
// to its boundary, projected around the editor's origin.
std::vector<EditorSectorEntry> track_editor_sector_entries(
    std::span<const telemetry::Sector> sectors, telemetry::Point origin,
    std::span<const telemetry::LocalPoint> outline, kui::Window& window, kui::App& app);

// One entry per sector taken from the trace `points`, each with a name input holding the
// sector's label. Each sector's start is searched forward from the previous sector's point (the
// first sector's from point 0) for a point equal to it, so a lap that passes one spot twice puts
// a sector taken from the second pass there; a start found nowhere keeps the previous sector's
// point.
std::vector<EditorSectorEntry> sector_rows_from_track(std::span<const telemetry::Sector> sectors,
                                                      std::span<const telemetry::Point> points,
                                                      kui::Window& window, kui::App& app);

// The current name text of every sector (untrimmed) with its start sample, in list order.
std::vector<SectorSaveEntry> sector_save_entries(std::span<const EditorSectorEntry> sectors,
                                                 const kui::App& app);

}  // namespace kelvanor::desk
