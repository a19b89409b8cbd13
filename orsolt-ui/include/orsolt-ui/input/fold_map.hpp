#pragma once
// The folds of a code editor: the line ranges that may be folded (from the syntax tree), the ones
// folded now, and which wrapped rows are shown as which display rows. A fold hides the lines
// strictly between its start line (where its marker sits) and its end line. Edits that touch a
// fold's lines unfold it; folds below an edit move with the lines added or removed.

#include "orsolt-ui/highlighter/fold_ranges.hpp"
#include "orsolt-ui/history/edit_history.hpp"
#include "orsolt-ui/input/rope.hpp"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace orsolt::ui {

struct FoldRowInfo {
    std::uint64_t visible = 0;  // 0 or 1
    std::uint64_t display_row = 0;
    friend bool operator==(const FoldRowInfo&, const FoldRowInfo&) = default;
};

class FoldMap {
  public:
    const std::vector<FoldRange>& foldable() const { return foldable_; }
    const std::vector<FoldRange>& folded() const { return folded_; }
    // Consulted only while something is folded; otherwise every wrapped row is shown as itself.
    const std::vector<std::size_t>& visible_rows() const { return visible_rows_; }
    const std::vector<FoldRowInfo>& row_info() const { return row_info_; }
    bool dirty() const { return dirty_; }

    // Unfolds the folds starting at `line`, or folds the foldable range starting there; then
    // rebuilds over the wrapped rows (`row_starts`: the first wrapped row of each line).
    void toggle_fold(std::uint64_t line, std::size_t row_count,
                     std::span<const std::size_t> row_starts);
    // Before `old_range` of `old_text` becomes `inserted`.
    void edit(const Rope& old_text, ByteRange old_range, std::string_view inserted);
    void rebuild(std::size_t row_count, std::span<const std::size_t> row_starts);
    void set_foldable(std::vector<FoldRange> ranges);
    // After an edit whose new text spans new_start..new_end of `new_text`, with the tree updated.
    void update_foldable(const std::vector<SyntaxPiece>& pieces, std::size_t new_start,
                         std::size_t new_end, const Rope& new_text);

  private:
    std::vector<FoldRange> foldable_;
    std::vector<FoldRange> folded_;
    std::vector<std::size_t> visible_rows_;
    std::vector<FoldRowInfo> row_info_;
    std::size_t cached_row_count_ = 0;
    bool dirty_ = false;
};

}  // namespace orsolt::ui
