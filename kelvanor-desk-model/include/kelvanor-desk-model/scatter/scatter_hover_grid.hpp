#pragma once
// The index through which a scatter widget finds the point under the pointer: a bucket grid
// over the screen positions of the points as they were last painted, so that a pointer move
// visits the cells within reach instead of every point. Built in two linear passes (a
// counting sort into flat arrays) and kept until what was painted changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "kelvanor-desk-model/scatter/scatter_projection.hpp"

namespace kelvanor::desk {

// One painted point offered to the index: where it was painted and the paint item it belongs to.
struct HoverGridPoint {
    ScatterPoint position;
    std::uint32_t item = 0;
};

struct HoverGridArea {
    float left = 0.0F;
    float top = 0.0F;
    float width = 0.0F;
    float height = 0.0F;
};

class ScatterHoverGrid {
  public:
    static constexpr std::uint32_t most_cells_per_side = 4096;

    // Points are numbered in the order given (later points are painted on top); a point left
    // of or above `area`, or beyond its last cell, is not indexed.
    static ScatterHoverGrid build(const HoverGridArea& area, float cell,
                                  std::vector<HoverGridPoint> points);

    // The number of the nearest point within `radius` of (x, y): points of items for which
    // `background` says false are preferred; among equal distances the later point wins.
    std::optional<std::uint32_t> nearest(
        float x, float y, float radius, const std::function<bool(std::uint32_t)>& background) const;

    const std::vector<HoverGridPoint>& points() const { return points_; }
    std::uint32_t cols() const { return cols_; }
    std::uint32_t rows() const { return rows_; }

  private:
    HoverGridArea area_{};
    float cell_ = 1.0F;
    std::uint32_t cols_ = 1;
    std::uint32_t rows_ = 1;
    std::vector<std::uint32_t> cell_start_;
    std::vector<std::uint32_t> point_ids_;
    std::vector<HoverGridPoint> points_;
};

}  // namespace kelvanor::desk
