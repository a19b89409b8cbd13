/*
 * Flattens a sectioned list into one run of lines: a header, the entries and a footer for each
 * section that has entries. `refresh_if_changed` rebuilds the lines and a parallel vector of their
 * sizes when the counts or measurements differ. The lookup and stepping methods read that result,
 * so they answer for the last refresh.
 */
#include "orsolt-ui/list/rows_cache.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

// The length test must come first: this form of `std::equal` would read past a shorter `b`.
bool same_sizes(const std::vector<kui::Size>& a, const std::vector<kui::Size>& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

bool same_measure(const MeasuredSizes& a, const MeasuredSizes& b) {
    return same_sizes(a.items, b.items) && same_sizes(a.headers, b.headers) &&
           same_sizes(a.footers, b.footers);
}

// A section without a measured size gets a default one instead of an out-of-range read.
kui::Size size_at(const std::vector<kui::Size>& sizes, std::size_t section) {
    return section < sizes.size() ? sizes[section] : kui::Size{};
}

}  // namespace

bool RowsCache::refresh_if_changed(const std::vector<std::uint64_t>& counts,
                                   const MeasuredSizes& sizes) {
    // On no change the shared vectors stay the same objects, so a holder that compares pointers
    // sees an unchanged list.
    if (counts == *section_counts && same_measure(sizes, measured))
        return false;
    measured = sizes;
    // Built aside and swapped in at the end; whoever still holds the old vectors keeps a
    // consistent set of lines.
    auto new_rows = std::make_shared<std::vector<RowEntry>>();
    auto new_sizes = std::make_shared<std::vector<kui::Size>>();
    std::uint64_t total = 0;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        std::uint64_t n = counts[s];
        total += n;
        // An empty section gets neither header nor footer. `position_of` skips zero counts to
        // match, so the two must change together.
        if (n == 0)
            continue;
        new_rows->reserve(new_rows->size() + n + 2);
        new_sizes->reserve(new_sizes->size() + n + 2);
        new_rows->push_back(RowEntry::header(s));
        new_sizes->push_back(size_at(sizes.headers, s));
        kui::Size item = size_at(sizes.items, s);
        for (std::uint64_t r = 0; r < n; ++r) {
            new_rows->push_back(RowEntry::entry({s, r, 0}));
            new_sizes->push_back(item);
        }
        new_rows->push_back(RowEntry::footer(s));
        new_sizes->push_back(size_at(sizes.footers, s));
    }
    rows = std::move(new_rows);
    row_sizes = std::move(new_sizes);
    section_counts = std::make_shared<const std::vector<std::uint64_t>>(counts);
    total_items = total;
    return true;
}

std::optional<std::size_t> RowsCache::position_of(const IndexPath& index) const {
    // Rows are laid out section by section, so the position follows from the counts: no scan of
    // a hundred thousand lines per selection change.
    const auto& counts = *section_counts;
    // Entries are built with column 0, so another column matches no line.
    if (index.column != 0 || index.section >= counts.size() || index.row >= counts[index.section])
        return std::nullopt;
    std::size_t position = 0;
    for (std::size_t s = 0; s < index.section; ++s)
        if (counts[s] > 0)
            position += counts[s] + 2;
    return position + 1 + index.row;
}

IndexPath RowsCache::next_index(const std::optional<IndexPath>& current) const {
    // Without a selection "down" goes to the list's first place, whether a row stands there or
    // not.
    if (!current)
        return {};
    const auto& lines = *rows;
    auto first_entry =
        std::find_if(lines.begin(), lines.end(), [](const RowEntry& r) { return r.is_entry(); });
    // The search starts one line past the current entry and passes over footers and headers. After
    // the last entry, or when the current index no longer exists, it goes to the first entry.
    if (auto here = position_of(*current)) {
        auto after = std::find_if(lines.begin() + static_cast<std::ptrdiff_t>(*here) + 1,
                                  lines.end(), [](const RowEntry& r) { return r.is_entry(); });
        if (after != lines.end())
            return after->index;
    }
    return first_entry != lines.end() ? first_entry->index : IndexPath{};
}

IndexPath RowsCache::prev_index(const std::optional<IndexPath>& current) const {
    const auto& lines = *rows;
    if (lines.empty())
        return {};
    // No selection counts as the default index, so "up" then usually finds nothing above and wraps
    // to the last entry.
    IndexPath at = current.value_or(IndexPath{});
    auto here = position_of(at);
    if (here && *here > 0) {
        // Testing before decrementing lets the unsigned `p` reach 0 without wrapping.
        for (std::size_t p = *here; p-- > 0;)
            if (lines[p].is_entry())
                return lines[p].index;
    }
    auto last =
        std::find_if(lines.rbegin(), lines.rend(), [](const RowEntry& r) { return r.is_entry(); });
    return last != lines.rend() ? last->index : IndexPath{};
}

}  // namespace orsolt::ui
