/*
 * Checks how a list's sections are flattened into one run of rows, with header and footer lines
 * around the entries, and how that run is searched and walked. A test feeds refresh_if_changed
 * item counts and measured sizes, then reads the shared rows, their sizes, or the positions and
 * neighbours the cache works out. Several tests include an empty section, because it takes up no
 * rows yet still uses a section number.
 */
#include "orsolt-ui/list/rows_cache.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

MeasuredSizes sizes_for(std::size_t sections, kui::Size item = {100, 20},
                        kui::Size header = {100, 10}) {
    MeasuredSizes m;
    m.items.assign(sections, item);
    m.headers.assign(sections, header);
    m.footers.assign(sections, {});
    return m;
}

TEST(RowsCache, SectionsWithItemsGetHeaderItemsAndFooterSectionsWithoutGetNothing) {
    RowsCache cache;
    ASSERT_TRUE(cache.refresh_if_changed({2, 0, 1}, sizes_for(3)));
    std::vector<RowEntry> expected = {
        RowEntry::header(0), RowEntry::entry({0, 0, 0}), RowEntry::entry({0, 1, 0}),
        RowEntry::footer(0), RowEntry::header(2),        RowEntry::entry({2, 0, 0}),
        RowEntry::footer(2),
    };
    EXPECT_EQ(*cache.rows, expected);
    EXPECT_EQ(cache.total_items, 3u);
    EXPECT_EQ(cache.row_sizes->size(), expected.size());
    EXPECT_EQ((*cache.row_sizes)[0], (kui::Size{100, 10}));
    EXPECT_EQ((*cache.row_sizes)[1], (kui::Size{100, 20}));
    // Index 3 is the footer of section 0, after its header and two entries. sizes_for gives
    // footers an empty size, yet the row is still listed.
    EXPECT_EQ((*cache.row_sizes)[3], (kui::Size{}));
}

TEST(RowsCache, KeepsItsSharedRowsUntilCountsOrSizesChange) {
    RowsCache cache;
    cache.refresh_if_changed({3}, sizes_for(1));
    auto rows = cache.rows;
    EXPECT_FALSE(cache.refresh_if_changed({3}, sizes_for(1)));
    // This compares the pointers, not the contents: equal input leaves the same object in place.
    EXPECT_EQ(cache.rows, rows);
    // A new measured item size changes every row of the section in the same pass.
    EXPECT_TRUE(cache.refresh_if_changed({3}, sizes_for(1, {100, 24})));
    // Row 0 is the header, so rows 1 and 3 are the first and last of the three items.
    EXPECT_EQ((*cache.row_sizes)[1].height, 24);
    EXPECT_EQ((*cache.row_sizes)[3].height, 24);
    EXPECT_EQ(*rows, *cache.rows) << "an older holder keeps its copy";
}

// With counts {4, 0, 2} section 0 has its header at 0, entries at 1 to 4 and footer at 5; section
// 2 then has its header at 6 and entries at 7 and 8. An entry past the count, an index in the
// empty section or a non-zero third component has no position.
TEST(RowsCache, PositionsCountHeaderAndFooterLines) {
    RowsCache cache;
    cache.refresh_if_changed({4, 0, 2}, sizes_for(3));
    struct Case {
        IndexPath index;
        std::optional<std::size_t> position;
    };
    const Case cases[] = {
        {{0, 0, 0}, 1},
        {{0, 3, 0}, 4},
        {{2, 0, 0}, 7},
        {{2, 1, 0}, 8},
        {{0, 4, 0}, std::nullopt},
        {{1, 0, 0}, std::nullopt},
        {{0, 0, 1}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.position_of(c.index), c.position) << c.index.to_string();
}

// Going down from {0, 1, 0} passes a footer, the empty section 1 and a header to reach {2, 0, 0}.
// An index that matches no entry, such as {5, 5, 0}, behaves like no selection: next gives the
// first entry and prev the last.
TEST(RowsCache, NavigationSkipsSectionLinesAndWraps) {
    RowsCache cache;
    cache.refresh_if_changed({2, 0, 2}, sizes_for(3));
    struct Case {
        std::optional<IndexPath> from;
        IndexPath next;
        IndexPath prev;
    };
    const Case cases[] = {
        {std::nullopt, {0, 0, 0}, {2, 1, 0}},       {IndexPath{0, 1, 0}, {2, 0, 0}, {0, 0, 0}},
        {IndexPath{2, 0, 0}, {2, 1, 0}, {0, 1, 0}}, {IndexPath{2, 1, 0}, {0, 0, 0}, {2, 0, 0}},
        {IndexPath{0, 0, 0}, {0, 1, 0}, {2, 1, 0}}, {IndexPath{5, 5, 0}, {0, 0, 0}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        std::string from = c.from ? c.from->to_string() : "nothing";
        EXPECT_EQ(cache.next_index(c.from), c.next) << from;
        EXPECT_EQ(cache.prev_index(c.from), c.prev) << from;
    }
    // Empty sections have no lines: nothing selected, "down" still goes to the first place,
    // where no row stands, and the one after it is the first entry, that of section 1.
    RowsCache late;
    late.refresh_if_changed({0, 2}, sizes_for(2));
    EXPECT_EQ(late.next_index(std::nullopt), IndexPath{});
    EXPECT_EQ(late.next_index(IndexPath{}), (IndexPath{1, 0, 0}));
    EXPECT_EQ(late.prev_index(std::nullopt), (IndexPath{1, 1, 0}));
    // A cache that was never refreshed answers with the default index, so a returned index does
    // not prove that a row stands there.
    RowsCache empty;
    EXPECT_EQ(empty.next_index(std::nullopt), IndexPath{});
    EXPECT_EQ(empty.next_index(IndexPath{1, 1, 0}), IndexPath{});
    EXPECT_EQ(empty.prev_index(std::nullopt), IndexPath{});
}

}  // namespace
}  // namespace orsolt::ui
