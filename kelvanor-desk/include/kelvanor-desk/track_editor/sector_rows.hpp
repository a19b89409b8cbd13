#pragma once
// The order of the track editor's sector rows. The first row is the start/finish line and never
// moves; every other row is ordered by how far along the lap from the first row its point lies
// ((point - first point) taken modulo the outline's size), rows at the same place keeping their
// order. A row added on the map goes straight to its place, and a sector of the outline is the
// one whose row starts last before a point (wrapping round to the last row).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-desk/track_editor/sector_entries.hpp"

namespace kelvanor::desk {

// Distance along the lap, in points, from `first` to `point` on an outline of n points.
std::uint64_t sector_order_key(std::uint64_t point, std::uint64_t first, std::size_t n);

// Moves row `row` to `point` and sorts the rows after the first again; returns where that row
// now stands. `row` must name a row.
std::size_t set_sector_point(std::vector<EditorSectorEntry>& rows, std::size_t row,
                             std::uint64_t point, std::size_t n);

// Where a row starting at `point` is inserted: after the row with the largest point below it (the
// last of equal ones), or, with none below it, after the row with the largest point. Rows must
// not be empty.
std::size_t sector_insertion_index(std::span<const EditorSectorEntry> rows, std::uint64_t point);

// The row whose sector holds the outline segment that ends at point `end`: the same choice as
// the insertion place. None without rows.
std::optional<std::size_t> segment_sector(std::span<const EditorSectorEntry> rows,
                                          std::uint64_t end);

// The name of a row added when `count` rows exist: "S{count + 1}".
std::string added_sector_name(std::size_t count);

// A pedal onset at a fractional outline index; kind none is skipped.
enum class OnsetKind : std::uint8_t { none, braking, lift };
struct FractionalOnset {
    double index = 0.0;
    OnsetKind kind = OnsetKind::none;
};

// Each onset's distance, interpolated in the per-point distances (index clamped to the outline).
std::vector<TrackCuePoint> distances_at_fractional_indices(std::span<const FractionalOnset> items,
                                                           std::span<const double> distances);

}  // namespace kelvanor::desk
