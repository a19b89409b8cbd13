#pragma once
// The screen geometry of each lap a track map paints: its path's points on screen and, in the
// channel colour mode, the line of each colour bucket. Kept per lap until what it was
// made from changes (the lap's path or pieces, the map's transform, the line width), so that a
// panel painted again because another lap came, went or changed colour maps only that lap anew.
// Lives on the UI thread with the map that owns it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "kelvanor-desk/widgets/track_map/map_strokes.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_geometry.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_palette.hpp"
#include "ui-framework/path.hpp"

namespace kelvanor::desk::widgets {

struct ChannelPiece;
using ChannelPieces = std::vector<ChannelPiece>;

using ScreenPoints = std::vector<std::optional<kui::Point>>;
using BucketPaths = std::array<kui::Path, palette_buckets>;

// Each present point moved `shift` pixels along the normal (-dy, dx) of the run's direction
// there (from the point before to the point after); a point where the run has no direction
// stays where it is.
ScreenPoints shifted_sideways(const ScreenPoints& points, float shift);

// The stroke a bucket's line is drawn with.
kui::StrokeStyle bucket_stroke(float width);

class TrackMapScreenCache {
  public:
    // The lap's path on screen through `transform` at `scale` device pixels per pixel, `shift`
    // pixels to its side (laps nested side by side), its samples without a position as
    // `missing` says (screen_points).
    const ScreenPoints& points(std::uint64_t lap, const std::shared_ptr<const LapPath>& path,
                               const MapTransform& transform, float scale, float shift,
                               MissingPoint missing);
    // The lap's pieces, per colour bucket, as the line through them for a stroke of `width`
    // pixels with flat ends and round joins (bucket_stroke): a subpath per run of pieces of the
    // bucket, reaching past a change of colour inside the lap's run with a round joint there, and
    // ending on the run's ends; pieces shorter than a device pixel (at `scale` device pixels per
    // pixel) are merged. With a `shift` the pieces' ends lie beside the track as the
    // points of the lap's path do (shifted_sideways).
    const BucketPaths& buckets(std::uint64_t lap,
                               const std::shared_ptr<const ChannelPieces>& pieces,
                               const MapTransform& transform, float width, float scale,
                               float shift = 0.0F);
    // Lets go of every lap not in `kept`.
    void keep_only(const std::vector<std::uint64_t>& kept);
    std::size_t size() const { return laps_.size(); }

  private:
    struct Lap {
        std::shared_ptr<const LapPath> path;
        MapTransform points_transform;
        float scale = 0.0F;
        float shift = 0.0F;
        MissingPoint missing = MissingPoint::ends_run;
        ScreenPoints points;
        std::shared_ptr<const ChannelPieces> pieces;
        MapTransform buckets_transform;
        float width = 0.0F;
        float buckets_scale = 0.0F;
        float buckets_shift = 0.0F;
        std::unique_ptr<BucketPaths> buckets;
    };
    std::unordered_map<std::uint64_t, Lap> laps_;
};

}  // namespace kelvanor::desk::widgets
