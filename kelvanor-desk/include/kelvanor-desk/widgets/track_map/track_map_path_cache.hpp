#pragma once
// The map paths of laps, shared by every track map of the program: a lap's path on a map plane
// is made once for its data revision, that plane and the GPS sensor offset it is placed with, and a
// second map of the same laps (another widget, or the view a page rebuild makes anew) takes it as
// it is. Paths no map holds are kept until there are more than `track_map_kept_paths` entries, then
// let go all at once. A growing live lap's path for revision r + 1 extends its path for revision r,
// which it replaces.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>

#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::widgets {

// About a few hours of laps of one outing: a few megabytes of points.
inline constexpr std::size_t track_map_kept_paths = 256;

struct SharedLapPath {
    std::shared_ptr<const LapPath> path;
    MapExtent extent;
};

class TrackMapPathCache {
  public:
    // The program's cache, installed on first use.
    static TrackMapPathCache& of(kui::App& app);

    SharedLapPath path(std::uint64_t lap, std::uint64_t revision,
                       const telemetry::LocalFrame& plane, const telemetry::LapView& view,
                       GpsSensorOffset sensor = {});

  private:
    // Lap, revision, plane origin (latitude, longitude), sensor offset (x, y).
    using Key = std::tuple<std::uint64_t, std::uint64_t, double, double, double, double>;
    struct Entry {
        std::shared_ptr<const LapPath> path;
        MapExtent extent;
    };
    std::map<Key, Entry> entries_;
};

}  // namespace kelvanor::desk::widgets
