/*
 * Keeps the map path of a lap, with its extent, so that a repeated request for the same lap,
 * revision and plane origin shares one path instead of building it again. The cache lives in the
 * app as a global, made on the first request.
 */
#include "kelvanor-desk/widgets/track_map_path_cache.hpp"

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
                                      const telemetry::LapView& view) {
    const Key key{lap, revision, plane.origin.lat, plane.origin.lon};
    if (const auto found = entries_.find(key); found != entries_.end())
        return {found->second.path, found->second.extent};
    // A use count of 1 means that the cache alone holds the path. Paths held elsewhere stay, so
    // the map may grow past the limit.
    if (entries_.size() >= track_map_kept_paths)
        std::erase_if(entries_,
                      [](const auto& entry) { return entry.second.path.use_count() == 1; });
    auto path = std::make_shared<const LapPath>(lap_path(view, plane));
    MapExtent extent;
    extent.add(*path);
    entries_[key] = {path, extent};
    return {std::move(path), extent};
}

}  // namespace kelvanor::desk::widgets
