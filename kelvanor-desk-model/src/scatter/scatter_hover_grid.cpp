/*
 * Finds the point nearest to a position by sorting the points into a grid of square cells. build
 * counts the points of each cell, turns the counts into start offsets and lists the point indices
 * cell by cell; nearest then looks only at cells that the search radius can touch. points_ keeps
 * the caller's order, so a returned index refers to the vector given to build.
 */
#include "kelvanor-desk-model/scatter/scatter_hover_grid.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk {
namespace {

std::uint32_t cells_over(float length, float cell) {
    // A length of 100 with cell 8 gives 12.5, so 13 cells. The negated test sends zero, negative
    // and NaN results to one cell, and the cap is applied before the cast so that the count fits
    // the integer.
    const float count = std::ceil(length / cell);
    if (!(count >= 1.0F))
        return 1;
    return count >= static_cast<float>(ScatterHoverGrid::most_cells_per_side)
               ? ScatterHoverGrid::most_cells_per_side
               : static_cast<std::uint32_t>(count);
}

// The cell index along one side, or none outside [0, count).
std::optional<std::uint32_t> cell_of(float offset, float cell, std::uint32_t count) {
    const float index = std::floor(offset / cell);
    // Written as a negation so that a NaN offset is also refused before the cast.
    if (!(index >= 0.0F) || index >= static_cast<float>(count))
        return std::nullopt;
    return static_cast<std::uint32_t>(index);
}

}  // namespace

ScatterHoverGrid ScatterHoverGrid::build(const HoverGridArea& area, float cell,
                                         std::vector<HoverGridPoint> points) {
    ScatterHoverGrid grid;
    grid.area_ = area;
    // A cell of zero or a negative size becomes 1, which keeps the divisions by cell_ meaningful.
    grid.cell_ = std::max(cell, 1.0F);
    grid.cols_ = cells_over(area.width, grid.cell_);
    grid.rows_ = cells_over(area.height, grid.cell_);
    grid.points_ = std::move(points);
    const std::size_t cells = static_cast<std::size_t>(grid.cols_) * grid.rows_;
    std::vector<std::uint32_t> cell_of_point(grid.points_.size(), UINT32_MAX);
    grid.cell_start_.assign(cells + 1, 0);
    for (std::size_t i = 0; i < grid.points_.size(); ++i) {
        const ScatterPoint p = grid.points_[i].position;
        const auto col = cell_of(p.x - area.left, grid.cell_, grid.cols_);
        const auto row = cell_of(p.y - area.top, grid.cell_, grid.rows_);
        // A point outside the grid stays in points_, so indices do not shift, but no cell lists it
        // and nearest cannot return it.
        if (!col || !row)
            continue;
        cell_of_point[i] = *row * grid.cols_ + *col;
        // Counting one slot higher lets the running sum yield starts: cells with 2, 0 and 1 points
        // give 0, 2, 2, 3, and cell c owns the range from its start up to the next one.
        ++grid.cell_start_[cell_of_point[i] + 1];
    }
    for (std::size_t c = 0; c < cells; ++c)
        grid.cell_start_[c + 1] += grid.cell_start_[c];
    grid.point_ids_.resize(grid.cell_start_[cells]);
    // The next free slot of each cell, in a copy because cell_start_ must keep the starts. Points
    // are placed in input order, so indices rise within a cell.
    std::vector<std::uint32_t> next(grid.cell_start_.begin(), grid.cell_start_.end() - 1);
    for (std::size_t i = 0; i < grid.points_.size(); ++i)
        if (cell_of_point[i] != UINT32_MAX)
            grid.point_ids_[next[cell_of_point[i]]++] = static_cast<std::uint32_t>(i);
    return grid;
}

std::optional<std::uint32_t> ScatterHoverGrid::nearest(
    float x, float y, float radius, const std::function<bool(std::uint32_t)>& background) const {
    // With offset 20, radius 10 and cell 8 the search runs from floor(1.25) = 1 to floor(3.75) =
    // 3, clamped to the grid.
    const auto first_cell = [&](float offset) {
        return std::max(std::floor((offset - radius) / cell_), 0.0F);
    };
    const auto last_cell = [&](float offset, std::uint32_t count) {
        return std::min(std::floor((offset + radius) / cell_), static_cast<float>(count - 1));
    };
    const float col_from = first_cell(x - area_.left);
    const float col_to = last_cell(x - area_.left, cols_);
    const float row_from = first_cell(y - area_.top);
    const float row_to = last_cell(y - area_.top, rows_);
    // Refuses NaN input and a search square that misses the grid. It has to come before the casts
    // to unsigned below, which need values within range.
    if (!(col_to >= 0.0F) || !(row_to >= 0.0F) || col_to < col_from || row_to < row_from)
        return std::nullopt;
    const float reach = radius * radius;
    // Selected laps first; background laps only when no selected point is in reach.
    for (const bool allow_background : {false, true}) {
        std::optional<std::uint32_t> best;
        float best_d2 = 0.0F;
        for (auto row = static_cast<std::uint32_t>(row_from); row <= row_to; ++row) {
            for (auto col = static_cast<std::uint32_t>(col_from); col <= col_to; ++col) {
                const std::uint32_t c = row * cols_ + col;
                for (std::uint32_t k = cell_start_[c]; k < cell_start_[c + 1]; ++k) {
                    const std::uint32_t id = point_ids_[k];
                    const HoverGridPoint& p = points_[id];
                    const float dx = p.position.x - x;
                    const float dy = p.position.y - y;
                    const float d2 = dx * dx + dy * dy;
                    // A point exactly at the radius counts. background is given the point's item,
                    // not its index, and is asked only in the first pass and only for points in
                    // reach.
                    if (d2 > reach || (!allow_background && background(p.item)))
                        continue;
                    // At equal distance the higher index wins, so the result does not depend on
                    // the order in which cells are visited.
                    if (!best || d2 < best_d2 || (d2 == best_d2 && id > *best)) {
                        best = id;
                        best_d2 = d2;
                    }
                }
            }
        }
        if (best)
            return best;
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
