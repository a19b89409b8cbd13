#pragma once
// The row table of a list: for every section with items, its header line, one line per item and
// its footer line, each with the size measured for its section. Rebuilt only when the section
// item counts or the measured sizes change; the rows and sizes are shared with the virtual list
// and the row builder, never copied per frame.

#include "orsolt-ui/list/list_options.hpp"

#include "ui-framework/geometry.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

// One size per section, for its items, its header and its footer.
struct MeasuredSizes {
    std::vector<kui::Size> items;
    std::vector<kui::Size> headers;
    std::vector<kui::Size> footers;
};

struct RowsCache {
    MeasuredSizes measured;
    std::shared_ptr<const std::vector<RowEntry>> rows =
        std::make_shared<const std::vector<RowEntry>>();
    std::shared_ptr<const std::vector<std::uint64_t>> section_counts =
        std::make_shared<const std::vector<std::uint64_t>>();
    std::shared_ptr<const std::vector<kui::Size>> row_sizes =
        std::make_shared<const std::vector<kui::Size>>();
    std::uint64_t total_items = 0;

    // Keeps everything when the counts and the three size lists equal the cached ones (sizes
    // compared exactly); otherwise rebuilds rows, counts, sizes and total. Returns whether it
    // rebuilt.
    bool refresh_if_changed(const std::vector<std::uint64_t>& counts, const MeasuredSizes& sizes);
    // The position of the item's line, header and footer lines counted.
    std::optional<std::size_t> position_of(const IndexPath& index) const;
    // The item after (before) `current`, wrapping around; see the list's navigation.
    IndexPath next_index(const std::optional<IndexPath>& current) const;
    IndexPath prev_index(const std::optional<IndexPath>& current) const;
    bool empty() const { return rows->empty(); }
};

}  // namespace orsolt::ui
