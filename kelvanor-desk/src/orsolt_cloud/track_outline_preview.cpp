/*
 * Projects a latitude and longitude outline onto a flat plane for a preview. Points that are not
 * finite are dropped, longitudes are shrunk by the cosine of the mean latitude, and nullopt comes
 * back when too little is left to draw.
 */
#include "kelvanor-desk/orsolt_cloud/track_outline_preview.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvanor::desk {
namespace {

// Near the poles the cosine vanishes; below this floor the outline would collapse to a line.
constexpr double min_longitude_scale = 0.01;
constexpr float single_spot_extent = std::numeric_limits<float>::epsilon();

// The points must not be empty, as both iterators are dereferenced.
float extent(const std::vector<PreviewPoint>& points, float PreviewPoint::*axis) {
    const auto [low, high] = std::ranges::minmax_element(
        points, [axis](const PreviewPoint& a, const PreviewPoint& b) { return a.*axis < b.*axis; });
    return (*high).*axis - (*low).*axis;
}

}  // namespace

std::optional<std::vector<PreviewPoint>> project_track_outline_preview(
    std::span<const OutlinePoint> outline) {
    std::vector<OutlinePoint> kept;
    for (const OutlinePoint& point : outline) {
        if (std::isfinite(point.lat) && std::isfinite(point.lon))
            kept.push_back(point);
    }
    if (kept.size() < 2)
        return std::nullopt;
    double latitude_sum = 0;
    for (const OutlinePoint& point : kept)
        latitude_sum += point.lat;
    const double mean_latitude = latitude_sum / static_cast<double>(kept.size());
    // A degree of longitude shortens with latitude: at a mean of 60 the scale is 0.5, so 0.02
    // degrees of longitude become 0.01 wide.
    double scale = std::abs(std::cos(mean_latitude * std::numbers::pi / 180));
    if (scale <= min_longitude_scale)
        scale = min_longitude_scale;
    std::vector<PreviewPoint> points;
    points.reserve(kept.size());
    for (const OutlinePoint& point : kept)
        points.push_back({static_cast<float>(point.lon * scale), static_cast<float>(point.lat)});
    // Both axes must be flat to refuse: a straight north-south line has no width but is kept.
    if (extent(points, &PreviewPoint::x) <= single_spot_extent &&
        extent(points, &PreviewPoint::y) <= single_spot_extent)
        return std::nullopt;
    return points;
}

}  // namespace kelvanor::desk
