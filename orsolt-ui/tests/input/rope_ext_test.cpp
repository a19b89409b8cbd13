/*
 * Checks the helpers that turn byte offsets in a rope into rows, columns and character indices and
 * back, and the queries behind click selection and indentation. Offsets count UTF-8 bytes, so many
 * texts hold characters of two to four bytes, where bytes and characters part. Values beyond the
 * text are clamped to it, and offsets inside a character are resolved to a whole one. The larger
 * tests run a table of cases, each on a fresh rope.
 */
#include "orsolt-ui/input/rope_ext.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ui = orsolt::ui;
using ui::Rope;
using ui::RowColumn;
using ui::SnapSide;

TEST(RopeExt, RowsOfEmptyLfAndCrLfTexts) {
    struct Case {
        std::string text;
        std::size_t rows;
        std::size_t row;
        std::size_t start;
        std::size_t end;
    };
    // A final line feed opens an empty last row, so "ab\n" has two. A row's end leaves out its
    // line feed but keeps a carriage return. Row 7 of two gives the text's end twice.
    const std::vector<Case> cases = {
        {"", 1, 0, 0, 0},         {"ab\n", 2, 1, 3, 3},     {"ab\n", 2, 0, 0, 2},
        {"ab\r\ncd", 2, 0, 0, 3}, {"ab\r\ncd", 2, 1, 4, 6}, {"ab\ncd", 2, 7, 5, 5},
    };
    for (const Case& c : cases) {
        const Rope rope(c.text);
        SCOPED_TRACE(c.text + " row " + std::to_string(c.row));
        EXPECT_EQ(ui::row_count(rope), c.rows);
        EXPECT_EQ(ui::row_start(rope, c.row), c.start);
        EXPECT_EQ(ui::row_end(rope, c.row), c.end);
    }
}

TEST(RopeExt, OffsetsBecomePoints) {
    struct Case {
        std::string text;
        std::size_t offset;
        RowColumn point;
    };
    // Columns here are bytes: the "y" in the sixth case ends at column 4, after three characters.
    // Offset 1 inside the two-byte letter falls back to its start.
    const std::vector<Case> cases = {
        {"", 5, {0, 0}},         {"ab\n", 3, {1, 0}},     {"ab\n", 2, {0, 2}},
        {"ab\r\ncd", 3, {0, 3}}, {"\xC3\xA9", 1, {0, 0}}, {"x\xC3\xA9y\nz", 4, {0, 4}},
        {"ab\ncd", 99, {1, 2}},
    };
    for (const Case& c : cases) {
        const Rope rope(c.text);
        SCOPED_TRACE(c.text + " at " + std::to_string(c.offset));
        EXPECT_EQ(ui::point_of_offset(rope, c.offset), c.point);
    }
}

TEST(RopeExt, SnappingAndCharacterIndices) {
    const Rope two_byte("\xC3\xA9");
    EXPECT_EQ(ui::snap_offset(two_byte, 1, SnapSide::before), 0u);
    EXPECT_EQ(ui::snap_offset(two_byte, 1, SnapSide::after), 2u);
    // A character that the offset has entered counts as passed, so the index is 1 and not 0.
    EXPECT_EQ(ui::char_index_of_offset(two_byte, 1), 1u);

    const Rope empty("");
    EXPECT_EQ(ui::char_index_of_offset(empty, 9), 0u);
    EXPECT_EQ(ui::offset_of_char_index(empty, 4), 0u);
    // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
    const Rope mixed(
        "a\xC3\xA9"
        "b");
    EXPECT_EQ(ui::offset_of_char_index(mixed, 2), 3u);
    EXPECT_EQ(ui::offset_of_char_index(mixed, 9), 4u);
}

TEST(RopeExt, RangesGrowOutwardToWholeCharacters) {
    // "a", U+00E9 (two bytes), "b".
    const Rope text(
        "a\xC3\xA9"
        "b");
    // Even an empty range inside the two-byte letter widens to cover it.
    EXPECT_EQ(ui::snap_range(text, {2, 2}), (ui::ByteRange{1, 3}));
    EXPECT_EQ(ui::snap_range(text, {0, 2}), (ui::ByteRange{0, 3}));
    EXPECT_EQ(ui::snap_range(text, {2, 9}), (ui::ByteRange{1, 4}));
    EXPECT_EQ(ui::snap_range(text, {3, 1}), (ui::ByteRange{3, 3})) << "an end before the start";
}

// A row and a character column back to an offset: never past the row's end, the text's end
// for a row past the last.
TEST(RopeExt, PositionsBecomeOffsets) {
    struct Case {
        std::string text;
        ui::CharPosition position;
        std::size_t offset;
    };
    // Columns here are characters. In the sixth case row 1 starts at 2, and letters of two and
    // three bytes lead to 7. A carriage return takes a column, and a four-byte character takes
    // one.
    const std::vector<Case> cases = {
        {"", {3, 7}, 0},
        {"ab\ncd", {0, 99}, 2},
        {"ab\ncd", {5, 0}, 5},
        {"ab\ncd", {1, 1}, 4},
        {"ab\r\ncd", {0, 3}, 3},
        {"x\n\xC3\xA9\xE2\x82\xAC"
         "z",
         {1, 2},
         7},
        {"\xF0\x9F\x98\x80"
         "a",
         {0, 1},
         4},
    };
    for (const Case& c : cases) {
        const Rope rope(c.text);
        SCOPED_TRACE(c.text + " at " + std::to_string(c.position.row) + ":" +
                     std::to_string(c.position.column));
        EXPECT_EQ(ui::offset_of_position(rope, c.position), c.offset);
    }
}

TEST(RopeQueries, DoubleClicksSelectWordsBlankRunsOrOneMark) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::optional<ui::ByteRange> range;
    };
    // Longer than the reach of 128 bytes to each side, so both limits show: the range runs from 22
    // to 279 and touches neither end.
    const std::string long_word(300, 'w');
    // Offset 4 of "word" has no character after it, hence no range. A run of blanks stops at a
    // line feed, which is selected alone.
    const std::vector<Case> cases = {
        {"word", 4, std::nullopt},
        {"a.b", 1, ui::ByteRange{1, 2}},
        {"one two", 1, ui::ByteRange{0, 3}},
        {"one \t two", 4, ui::ByteRange{3, 6}},
        {"one \n two", 3, ui::ByteRange{3, 4}},
        {"a\nb", 1, ui::ByteRange{1, 2}},
        {"x\xC3\xA9y z", 2, ui::ByteRange{0, 4}},
        {"\xC3\x97"
         "ab",
         0, ui::ByteRange{0, 4}},
        {long_word, 150, ui::ByteRange{150 - 128, 150 + 1 + 128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20) + " at " + std::to_string(c.offset));
        EXPECT_EQ(ui::word_range_at(Rope(c.text), c.offset), c.range);
    }
}

TEST(RopeQueries, TripleClickLinesKeepTheirCrAndDropTheirLf) {
    const Rope rope("ab\r\ncd");
    EXPECT_EQ(ui::line_range_at(rope, 1), (ui::ByteRange{0, 3}));
    EXPECT_EQ(ui::line_range_at(rope, 5), (ui::ByteRange{4, 6}));
}

TEST(RopeQueries, IndentWidthCountsLeadingTabsAndSpaces) {
    // The tab adds 4 and the two spaces 2. Counting ends at the first other character, so the
    // blanks after "x" add nothing.
    EXPECT_EQ(ui::indent_width(4, "\t  x"), 6u);
    EXPECT_EQ(ui::indent_width(4, ""), 0u);
    EXPECT_EQ(ui::indent_width(4, "x  "), 0u);
}
