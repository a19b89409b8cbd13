/*
 * Turns parsed syntax trees into the line ranges an editor can fold. Both public searches share
 * one walk over the named nodes of each piece's tree, with a byte span that either covers
 * everything or limits the walk. The result then passes through keep_first_per_start_line, so
 * callers get it sorted, with one range per start line.
 */
#include "orsolt-ui/highlighter/fold_ranges.hpp"

#include <algorithm>
#include <limits>

#include <tree_sitter/api.h>

namespace orsolt::ui {

namespace {

// Fewer rows than this between a node's start and end row and it is not worth folding.
constexpr std::uint32_t min_fold_row_span = 2;

struct ByteSpan {
    std::uint32_t start = 0;
    std::uint32_t end = std::numeric_limits<std::uint32_t>::max();
    bool whole = true;
};

bool overlaps(TSNode node, ByteSpan span) {
    return span.whole ||
           (ts_node_end_byte(node) > span.start && ts_node_start_byte(node) < span.end);
}

// Visits the named children of `parent` depth first, without recursion (trees of long scripts
// are deep).
void collect(TSNode root, ByteSpan span, std::vector<FoldRange>& out) {
    std::vector<TSNode> pending;
    // Children go on the stack last to first, so they come off in document order and a parent is
    // listed before its descendants.
    const auto push_children = [&](TSNode parent) {
        const std::uint32_t count = ts_node_named_child_count(parent);
        for (std::uint32_t i = count; i > 0; --i)
            pending.push_back(ts_node_named_child(parent, i - 1));
    };
    push_children(root);
    while (!pending.empty()) {
        const TSNode node = pending.back();
        pending.pop_back();
        const TSPoint start = ts_node_start_point(node);
        const TSPoint end = ts_node_end_point(node);
        // A skipped node takes its subtree with it, since descendants lie within its rows and
        // bytes. Rows 4 to 5 are dropped (5 < 4 + 2), rows 4 to 6 are kept.
        if (!overlaps(node, span) || end.row < start.row + min_fold_row_span)
            continue;
        out.push_back({start.row, end.row});
        push_children(node);
    }
}

std::vector<FoldRange> fold_ranges(const std::vector<SyntaxPiece>& pieces, ByteSpan span) {
    std::vector<FoldRange> ranges;
    for (const auto& piece : pieces) {
        if (piece.tree)
            collect(ts_tree_root_node(piece.tree.get()), span, ranges);
    }
    keep_first_per_start_line(ranges);
    return ranges;
}

}  // namespace

void keep_first_per_start_line(std::vector<FoldRange>& ranges) {
    // The sort must be stable: of {3, 20} and a nested {3, 8} the walk lists the outer one first,
    // and that one survives.
    std::ranges::stable_sort(ranges, {}, &FoldRange::start_line);
    const auto duplicates = std::ranges::unique(ranges, {}, &FoldRange::start_line);
    ranges.erase(duplicates.begin(), duplicates.end());
}

std::vector<FoldRange> syntax_fold_ranges(const std::vector<SyntaxPiece>& pieces) {
    return fold_ranges(pieces, {});
}

std::vector<FoldRange> syntax_fold_ranges_in(const std::vector<SyntaxPiece>& pieces,
                                             std::uint32_t start, std::uint32_t end) {
    return fold_ranges(pieces, {start, end, false});
}

}  // namespace orsolt::ui
