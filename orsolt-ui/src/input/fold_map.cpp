/*
 * Tracks which line ranges can fold and which are folded, and turns the folded ones into a list of
 * visible wrapped rows plus a lookup from row to list position. Folding copies a range from the
 * foldable list into the folded one, and ranges are matched by start line alone. Around a text
 * change, edit runs first with the old text and update_foldable afterwards with the new one.
 * Changes to the folds mark the row tables dirty, and they are recomputed at the next rebuild.
 */
#include "orsolt-ui/input/fold_map.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

std::uint64_t line_of(const Rope& text, std::size_t offset) {
    return static_cast<std::uint64_t>(text.row_of_offset(offset));
}

bool starts_on(const std::vector<FoldRange>& ranges, std::uint64_t line) {
    return std::ranges::any_of(ranges, [&](const FoldRange& r) { return r.start_line == line; });
}

// Drops the ranges touching first..=last and moves the ones below by `delta` lines.
void shift_ranges(std::vector<FoldRange>& ranges, std::uint64_t first, std::uint64_t last,
                  std::int64_t delta) {
    // Take first 3, last 5 and delta -1: a range 4..9 is dropped, 0..2 stays, and 8..12 becomes
    // 7..11.
    std::erase_if(ranges,
                  [&](const FoldRange& r) { return r.start_line <= last && r.end_line >= first; });
    if (delta == 0)
        return;
    const auto moved = [delta](std::uint64_t line) {
        // Signed, because delta may be negative. With the delta computed by edit a moved start
        // line is at least first + 1, so the clamp to 0 is only a backstop.
        const auto value = static_cast<std::int64_t>(line) + delta;
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, value));
    };
    for (FoldRange& r : ranges) {
        if (r.start_line > last) {
            r.start_line = moved(r.start_line);
            r.end_line = moved(r.end_line);
        }
    }
}

// The wrapped row a line starts on; `row_count` for lines past the end.
std::size_t first_row_of(std::uint64_t line, std::size_t row_count,
                         std::span<const std::size_t> row_starts) {
    return line < row_starts.size() ? row_starts[line] : row_count;
}

}  // namespace

void FoldMap::toggle_fold(std::uint64_t line, std::size_t row_count,
                          std::span<const std::size_t> row_starts) {
    // Opening needs only the folded list, while closing needs a foldable range that starts on this
    // line; with neither, no fold changes.
    if (starts_on(folded_, line)) {
        std::erase_if(folded_, [&](const FoldRange& r) { return r.start_line == line; });
        dirty_ = true;
    } else if (auto it = std::ranges::find(foldable_, line, &FoldRange::start_line);
               it != foldable_.end()) {
        folded_.push_back(*it);
        std::ranges::stable_sort(folded_, {}, &FoldRange::start_line);
        dirty_ = true;
    }
    rebuild(row_count, row_starts);
}

void FoldMap::edit(const Rope& old_text, ByteRange old_range, std::string_view inserted) {
    if (folded_.empty() && foldable_.empty())
        return;
    // Both offsets are positions in the text before the edit, so this has to run before the text
    // is replaced.
    const std::uint64_t first = line_of(old_text, old_range.start);
    const std::uint64_t last = line_of(old_text, old_range.end);
    const auto added = static_cast<std::int64_t>(std::ranges::count(inserted, '\n'));
    const std::int64_t delta = added - static_cast<std::int64_t>(last - first);
    shift_ranges(folded_, first, last, delta);
    shift_ranges(foldable_, first, last, delta);
    dirty_ = true;
}

void FoldMap::rebuild(std::size_t row_count, std::span<const std::size_t> row_starts) {
    // With nothing folded the row tables are not refilled. The dirty flag stays set, so the first
    // fold afterwards rebuilds them even at the same row count.
    if (folded_.empty()) {
        cached_row_count_ = row_count;
        dirty_ = true;
        return;
    }
    if (!dirty_ && row_count == cached_row_count_)
        return;
    cached_row_count_ = row_count;
    visible_rows_.clear();
    // Hidden rows keep this default entry; visible ones are overwritten in the loop below.
    row_info_.assign(row_count, FoldRowInfo{});

    std::vector<std::pair<std::size_t, std::size_t>> hidden;
    for (const FoldRange& r : folded_) {
        if (r.end_line < 1 || r.end_line - 1 < r.start_line + 1)
            continue;
        const std::size_t first = first_row_of(r.start_line + 1, row_count, row_starts);
        const std::size_t last = first_row_of(r.end_line, row_count, row_starts);
        if (first < last)
            hidden.emplace_back(first, last);
    }
    // Sorting lets one pass join nested, overlapping and touching spans, and the row loop then
    // walks them with a single iterator that never goes back.
    std::ranges::stable_sort(hidden, {}, &std::pair<std::size_t, std::size_t>::first);
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& pair : hidden) {
        if (!merged.empty() && pair.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, pair.second);
        else
            merged.push_back(pair);
    }
    auto next_hidden = merged.begin();
    for (std::size_t row = 0; row < row_count; ++row) {
        while (next_hidden != merged.end() && row >= next_hidden->second)
            ++next_hidden;
        if (next_hidden != merged.end() && row >= next_hidden->first)
            continue;
        // The size is read before the push, so it is the position this row is about to take in the
        // visible list.
        row_info_.at(row) = {1, visible_rows_.size()};
        visible_rows_.push_back(row);
    }
    dirty_ = false;
}

void FoldMap::set_foldable(std::vector<FoldRange> ranges) {
    keep_first_per_start_line(ranges);
    foldable_ = std::move(ranges);
    // A fold whose range the new tree no longer has opens: its lines show again at the rebuild.
    if (std::erase_if(folded_,
                      [&](const FoldRange& r) { return !starts_on(foldable_, r.start_line); }) > 0)
        dirty_ = true;
}

void FoldMap::update_foldable(const std::vector<SyntaxPiece>& pieces, std::size_t new_start,
                              std::size_t new_end, const Rope& new_text) {
    const std::uint64_t first = line_of(new_text, new_start);
    const std::uint64_t last = line_of(new_text, new_end);
    // Ranges starting on the changed lines are replaced by those found in the new pieces. The
    // folded list is not touched, and since rebuild never reads the foldable one, the dirty flag
    // stays as it is.
    std::erase_if(foldable_, [&](const FoldRange& r) {
        return r.start_line >= first && r.start_line <= last;
    });
    auto fresh = syntax_fold_ranges_in(pieces, static_cast<std::uint32_t>(new_start),
                                       static_cast<std::uint32_t>(new_end));
    foldable_.insert(foldable_.end(), fresh.begin(), fresh.end());
    keep_first_per_start_line(foldable_);
}

}  // namespace orsolt::ui
