#include "kelvanor-desk/widgets/track_map/track_map_path_cache.hpp"

namespace kelvanor::desk::widgets {
namespace {

struct TrackMapPathsGlobal {
    std::shared_ptr<TrackMapPathCache> cache = std::make_shared<TrackMapPathCache>();
};

}  // namespace

TrackMapPathCache& TrackMapPathCache::of(kui::App& app) {
    if (const auto* installed = app.try_global<TrackMapPathsGlobal>())
        return *installed->cache;
    app.set_global(TrackMapPathsGlobal{});
    return *app.global<TrackMapPathsGlobal>().cache;
}

SharedLapPath TrackMapPathCache::path(std::uint64_t lap, std::uint64_t revision,
                                      const telemetry::LocalFrame& plane,
                                      const telemetry::LapView& view, GpsSensorOffset sensor) {
    // An offset that moves nothing places the lap as no offset does.
    if (!sensor.moves())
        sensor = {};
    const Key key{lap, revision, plane.origin.lat, plane.origin.lon, sensor.x_m, sensor.y_m};
    if (const auto found = entries_.find(key); found != entries_.end())
        return {found->second.path, found->second.extent};
    if (entries_.size() >= track_map_kept_paths)
        std::erase_if(entries_,
                      [](const auto& entry) { return entry.second.path.use_count() == 1; });
    // Live data grows one revision at a time: the path of the revision before is extended.
    std::optional<LapPath> grown;
    MapExtent extent;
    const Key before{lap, revision - 1, plane.origin.lat, plane.origin.lon, sensor.x_m, sensor.y_m};
    if (const auto found = revision > 0 ? entries_.find(before) : entries_.end();
        found != entries_.end()) {
        grown = grown_lap_path(*found->second.path, view, plane, sensor);
        if (grown) {
            extent = found->second.extent;
            for (std::size_t i = found->second.path->points.size(); i < grown->points.size(); ++i)
                if (grown->points[i])
                    extent.add(*grown->points[i]);
            // Maps move on to the newest revision of a growing lap: the one before is let go (a
            // map still drawing it keeps its own handle).
            entries_.erase(found);
        }
    }
    auto path =
        std::make_shared<const LapPath>(grown ? std::move(*grown) : lap_path(view, plane, sensor));
    if (!grown)
        extent.add(*path);
    entries_[key] = {path, extent};
    return {std::move(path), extent};
}

}  // namespace kelvanor::desk::widgets
