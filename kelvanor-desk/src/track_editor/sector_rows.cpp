/*
 * Keeps sector rows in lap order and finds the row a point belongs to. The first row is the start
 * of the lap and keeps its place; the others are ordered by their distance in points after it,
 * wrapping at the end of the outline.
 */
#include "kelvanor-desk/track_editor/sector_rows.hpp"

#include "orsolt-ui/input/input_state.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace kelvanor::desk {

// Counts the points from first forward to point: with n 100 and first 80, point 10 gives (10 + 100
// - 80) % 100 = 30. Adding size before subtracting keeps the unsigned value from going below zero.
std::uint64_t sector_order_key(std::uint64_t point, std::uint64_t first, std::size_t n) {
    if (n == 0)
        return 0;
    const auto size = static_cast<std::uint64_t>(n);
    return (point % size + size - first % size) % size;
}

// Returns the row's index after sorting, found by id because the sort may move it. Throws if row
// is out of range.
std::size_t set_sector_point(std::vector<EditorSectorEntry>& rows, std::size_t row,
                             std::uint64_t point, std::size_t n) {
    rows.at(row).start_sample = point;
    const auto moved = rows[row].name_input.id();
    const std::uint64_t first = rows.front().start_sample;
    std::stable_sort(std::next(rows.begin()), rows.end(),
                     [&](const EditorSectorEntry& a, const EditorSectorEntry& b) {
                         return sector_order_key(a.start_sample, first, n) <
                                sector_order_key(b.start_sample, first, n);
                     });
    const auto found = std::find_if(rows.begin(), rows.end(), [&](const EditorSectorEntry& r) {
        return r.name_input.id() == moved;
    });
    return found == rows.end() ? row : static_cast<std::size_t>(found - rows.begin());
}

namespace {

// The row after which `point` lies: the largest start below it (last of equals), else the
// largest start of all (last of equals).
std::optional<std::size_t> row_before(std::span<const EditorSectorEntry> rows,
                                      std::uint64_t point) {
    std::optional<std::size_t> below;
    std::optional<std::size_t> largest;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::uint64_t start = rows[i].start_sample;
        if (start < point && (!below || start >= rows[*below].start_sample))
            below = i;
        if (!largest || start >= rows[*largest].start_sample)
            largest = i;
    }
    return below ? below : largest;
}

}  // namespace

// Needs at least one row, as the result is dereferenced. With starts 80, 10 and 40, point 20 goes
// to index 2, and point 5, below them all, goes after 80 to index 1.
std::size_t sector_insertion_index(std::span<const EditorSectorEntry> rows, std::uint64_t point) {
    return *row_before(rows, point) + 1;
}

std::optional<std::size_t> segment_sector(std::span<const EditorSectorEntry> rows,
                                          std::uint64_t end) {
    return row_before(rows, end);
}

std::string added_sector_name(std::size_t count) {
    return "S" + std::to_string(count + 1);
}

std::vector<TrackCuePoint> distances_at_fractional_indices(std::span<const FractionalOnset> items,
                                                           std::span<const double> distances) {
    std::vector<TrackCuePoint> cues;
    if (distances.empty())
        return cues;
    const double last = static_cast<double>(distances.size() - 1);
    for (const FractionalOnset& item : items) {
        if (item.kind == OnsetKind::none)
            continue;
        // A NaN would pass through clamp, and converting it to an integer is undefined, so it
        // becomes 0.
        const double index = std::isnan(item.index) ? 0.0 : std::clamp(item.index, 0.0, last);
        const auto i = static_cast<std::size_t>(std::floor(index));
        const std::size_t j = std::min(i + 1, distances.size() - 1);
        // Linear between neighbours: index 1.25 in 0, 10, 30 gives 10 + 20 * 0.25 = 15.
        const double distance =
            distances[i] + (distances[j] - distances[i]) * (index - static_cast<double>(i));
        cues.push_back(
            {distance, static_cast<std::uint8_t>(item.kind == OnsetKind::braking ? 0 : 1)});
    }
    return cues;
}

}  // namespace kelvanor::desk
