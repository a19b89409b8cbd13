// The fold map over unwrapped lines: which rows a fold hides, nested folds, folds past the last
// line, folds meeting edits, and a code editor keeping its folds with its tree.

#include "orsolt-ui/input/fold_map.hpp"

#include "input/input_fixture.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

// One wrapped row per line.
struct Lines {
    std::size_t count;
    // Line i starts at wrapped row i, so the row numbers expected in these tests can be read as
    // line numbers.
    std::vector<std::size_t> starts;
    explicit Lines(std::size_t n) : count(n), starts(n) {
        std::iota(starts.begin(), starts.end(), 0);
    }
};

// With nothing folded the list is built here from rows. With a fold present rows goes unused and
// the map's own list is returned.
std::vector<std::size_t> shown(const FoldMap& folds, std::size_t rows) {
    if (folds.folded().empty()) {
        std::vector<std::size_t> all(rows);
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    return folds.visible_rows();
}

TEST(FoldMap, FoldsHideTheLinesBetweenTheirEnds) {
    const Lines lines(12);
    FoldMap folds;
    folds.set_foldable({{2, 10}, {4, 6}, {3, 5}, {2, 3}});
    // One range per start line, the first given.
    EXPECT_EQ(folds.foldable(), (std::vector<FoldRange>{{2, 10}, {3, 5}, {4, 6}}));

    folds.toggle_fold(4, lines.count, lines.starts);
    EXPECT_EQ(shown(folds, 12), (std::vector<std::size_t>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(folds.row_info()[5], (FoldRowInfo{0, 0}));
    // Row 6 stands at index 5 of the shown rows, since row 5 before it is hidden. The hidden row
    // itself reads {0, 0}.
    EXPECT_EQ(folds.row_info()[6], (FoldRowInfo{1, 5}));

    folds.toggle_fold(2, lines.count, lines.starts);
    EXPECT_EQ(shown(folds, 12), (std::vector<std::size_t>{0, 1, 2, 10, 11}));
    folds.toggle_fold(2, lines.count, lines.starts);
    EXPECT_EQ(shown(folds, 12), (std::vector<std::size_t>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
    folds.toggle_fold(4, lines.count, lines.starts);
    EXPECT_TRUE(folds.folded().empty());
    EXPECT_EQ(shown(folds, 12).size(), 12u);

    // A line that is neither folded nor foldable changes nothing.
    folds.toggle_fold(7, lines.count, lines.starts);
    EXPECT_TRUE(folds.folded().empty());
}

TEST(FoldMap, AFoldEndingPastTheLastLineHidesToTheEnd) {
    const Lines lines(6);
    FoldMap folds;
    folds.set_foldable({{1, 9}, {3, 5}});
    folds.toggle_fold(1, lines.count, lines.starts);
    EXPECT_EQ(shown(folds, 6), (std::vector<std::size_t>{0, 1}));
    folds.toggle_fold(1, lines.count, lines.starts);
    folds.toggle_fold(3, lines.count, lines.starts);
    EXPECT_EQ(shown(folds, 6), (std::vector<std::size_t>{0, 1, 2, 3, 5}));
}

TEST(FoldMap, EditsUnfoldWhatTheyTouchAndMoveWhatLiesBelow) {
    // Each letter and its line break take two bytes, so line n starts at byte 2n. The fold {2, 5}
    // therefore runs from byte 4 to the break at byte 11, and byte 12 is the first one below it.
    const std::string text = "a\nb\nc\nd\ne\nf\ng\n";  // lines 0..7
    struct Case {
        const char* name;
        ByteRange range;
        const char* inserted;
        std::vector<FoldRange> folded;
    };
    const std::vector<Case> cases = {
        {"typing inside the fold unfolds it", {6, 6}, "x", {}},
        {"typing on its start line unfolds it", {4, 4}, "x", {}},
        {"typing on its end line unfolds it", {10, 10}, "x", {}},
        {"two line breaks above move it down", {0, 0}, "\n\n", {{4, 7}}},
        {"deleting a line above moves it up", {0, 2}, "", {{1, 4}}},
        {"typing below leaves it", {12, 12}, "x", {{2, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FoldMap folds;
        folds.set_foldable({{2, 5}});
        const Lines lines(8);
        folds.toggle_fold(2, lines.count, lines.starts);
        // The map is handed the text from before the edit, and the range counts in that text.
        // Deleting bytes 0 to 2 takes away one line break, so {2, 5} becomes {1, 4}.
        folds.edit(Rope(text), c.range, c.inserted);
        EXPECT_EQ(folds.folded(), c.folded);
        EXPECT_TRUE(folds.dirty());
    }
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

TEST(FoldMap, ACodeEditorTakesItsFoldsFromItsTreeAndKeepsThemThroughEdits) {
    testing::InputWindow w;
    w.open([](InputState s) {
        return std::move(s).code_editor("lua").default_value(
            "local x = 1\nfunction f()\n  return 1\nend\n");
    });
    EXPECT_EQ(w.s().folds.foldable(), (std::vector<FoldRange>{{1, 3}}));
    w.update([](InputState& s, kui::Window& win, kui::Context<InputState>& cx) {
        s.collapse_to(0, ScrollStep::wrapped, win, cx);
        // Two breaks put in at offset 0 push the function down two lines, so the range must read
        // {3, 5} afterwards.
        s.replace_text_in_range(std::nullopt, "\n\n", win, cx);
    });
    EXPECT_EQ(w.s().folds.foldable(), (std::vector<FoldRange>{{3, 5}}));
    // A plain field keeps no folds.
    testing::InputWindow field;
    field.open(
        [](InputState s) { return std::move(s).multi_line(3, 3, 6).default_value("a\nb\nc\nd"); });
    EXPECT_TRUE(field.s().folds.foldable().empty());
}

}  // namespace
}  // namespace orsolt::ui
