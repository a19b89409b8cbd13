// The foldable line ranges of Lua syntax trees: nodes of three rows or more, the outermost of
// each start row, and only the nodes overlapping an edited byte span.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orsolt-ui/highlighter/fold_ranges.hpp"

namespace orsolt::ui {
namespace {

std::vector<SyntaxPiece> parse(std::string_view text) {
    auto h = SyntaxHighlighter::make("lua");
    EXPECT_TRUE(h.update(std::nullopt, text, std::nullopt));
    return h.pieces();
}

TEST(FoldRanges, NodesOfThreeRowsOrMoreFoldWithTheOutermostPerRow) {
    const std::string text =
        "local a = 1\n"           // 0
        "local b = 2\n"           // 1
        "local c = 3\n"           // 2
        "function three()\n"      // 3
        "  return 3\n"            // 4
        "end\n"                   // 5
        "function two()\n"        // 6
        "end\n"                   // 7
        "x = { f = function()\n"  // 8
        "  return 1\n"            // 9
        "end }\n";                // 10
    const auto ranges = syntax_fold_ranges(parse(text));
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.front(), (FoldRange{3, 5}));
    for (const auto& r : ranges) {
        EXPECT_NE(r.start_line, 6u) << "a two-row function does not fold";
        EXPECT_GE(r.end_line, r.start_line + 2);
    }
    // The assignment and the function inside it both start on row 8: the outer one stays.
    const auto at_eight = std::ranges::count(ranges, 8u, &FoldRange::start_line);
    EXPECT_EQ(at_eight, 1);
    EXPECT_EQ(std::ranges::find(ranges, 8u, &FoldRange::start_line)->end_line, 10u);
}

TEST(FoldRanges, OnlyNodesOverlappingTheSpanAreVisited) {
    const std::string text =
        "function one()\n  return 1\nend\n"
        "function two()\n  return 2\nend\n";
    const auto pieces = parse(text);
    EXPECT_EQ(syntax_fold_ranges(pieces).size(), 2u);
    // A span inside the second function sees only it; one touching nothing sees nothing.
    const auto second = static_cast<std::uint32_t>(text.find("two"));
    EXPECT_EQ(syntax_fold_ranges_in(pieces, second, second + 1), (std::vector<FoldRange>{{3, 5}}));
    const auto end_of_first = static_cast<std::uint32_t>(text.find("end") + 3);
    EXPECT_TRUE(syntax_fold_ranges_in(pieces, end_of_first, end_of_first + 1).empty());
}

}  // namespace
}  // namespace orsolt::ui
