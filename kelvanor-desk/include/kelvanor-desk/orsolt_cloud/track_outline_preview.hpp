#pragma once
// The flat outline of a track drawn small on a cloud card: the track definition's preview points
// (latitude, longitude in degrees) as x east, y north, with the longitude scaled by the cosine of
// the mean latitude so that the shape keeps its proportions (degrees, not metres).

#include <optional>
#include <span>
#include <vector>

namespace kelvanor::desk {

struct OutlinePoint {
    double lat = 0;
    double lon = 0;
};

struct PreviewPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const PreviewPoint&, const PreviewPoint&) = default;
};

// The finite points in input order, projected; none with fewer than two finite points or when
// they cover no more than a single spot (both extents at most the float epsilon).
std::optional<std::vector<PreviewPoint>> project_track_outline_preview(
    std::span<const OutlinePoint> outline);

}  // namespace kelvanor::desk
