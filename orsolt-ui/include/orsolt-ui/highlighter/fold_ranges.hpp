#pragma once
// The line ranges of a syntax tree that a code editor can fold: every named node below the root
// that spans at least three rows, as (start row, end row), sorted by start row with only the
// first (outermost) range of each start row kept.

#include <cstdint>
#include <utility>
#include <vector>

#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {

struct FoldRange {
    std::uint64_t start_line = 0;
    std::uint64_t end_line = 0;
    friend bool operator==(const FoldRange&, const FoldRange&) = default;
};

// The fold ranges of a text parsed in pieces, over every piece's tree.
std::vector<FoldRange> syntax_fold_ranges(const std::vector<SyntaxPiece>& pieces);
// The same for the nodes overlapping the bytes start..end only (a node ending at `start` or
// beginning at `end` does not overlap); nodes outside are skipped with their whole subtree.
std::vector<FoldRange> syntax_fold_ranges_in(const std::vector<SyntaxPiece>& pieces,
                                             std::uint32_t start, std::uint32_t end);

// Sorts by start line (stable) and keeps the first range of each start line.
void keep_first_per_start_line(std::vector<FoldRange>& ranges);

}  // namespace orsolt::ui
