// Soft wrapping of an input's lines: rows per line, offsets to display points and back, and
// edits that re-wrap only the lines they touch.

#include "orsolt-ui/input/text_wrapper.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

std::vector<std::size_t> line_starts_of(std::string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n')
            starts.push_back(i + 1);
    return starts;
}

// Breaks after every space once a row holds `width` bytes or more, as a word wrapper does.
LineBreaker counting_breaker(int* calls = nullptr) {
    return [calls](std::string_view line, float width) {
        if (calls)
            ++*calls;
        std::vector<std::size_t> breaks;
        std::size_t row_start = 0;
        for (std::size_t i = 0; i < line.size(); ++i)
            if (line[i] == ' ' && i + 1 - row_start >= static_cast<std::size_t>(width)) {
                breaks.push_back(i + 1);
                row_start = i + 1;
            }
        return breaks;
    };
}

struct Wrapped {
    std::string text;
    std::vector<std::size_t> starts = line_starts_of(text);
    Rope rope{text};
    TextWrapper wrapper;
    LinedText lined() const { return {rope, starts}; }
    Wrapped(std::string t, std::optional<float> width) : text(std::move(t)) {
        wrapper.set_font(lined(), kui::Font{}, 14, width, counting_breaker());
    }
    // Replaces `range` with `inserted`, telling the wrapper which lines changed (and, with
    // `tell_column`, where in its line the edit began).
    void edit(ByteRange range, std::string_view inserted, const LineBreaker& breaker,
              bool tell_column = false) {
        LinedText before = lined();
        const std::size_t first_old = before.line_of(range.start);
        const std::size_t last_old = before.line_of(range.end);
        text.replace(range.start, range.length(), inserted);
        rope.replace(range.start, range.end, inserted);
        starts = line_starts_of(text);
        LinedText after = lined();
        const std::size_t line = after.line_of(range.start);
        wrapper.update(
            after, first_old, last_old, line, after.line_of(range.start + inserted.size()), breaker,
            tell_column ? std::optional<std::size_t>(range.start - starts[line]) : std::nullopt);
    }
};

TEST(TextWrapper, WithoutAWidthEveryLineIsOneRow) {
    Wrapped w("one\n\nthree long line", std::nullopt);
    EXPECT_EQ(w.wrapper.row_count(), 3u);
    EXPECT_EQ(w.wrapper.rows_of(1)[0], (ByteRange{0, 0})) << "an empty line keeps one row";
    EXPECT_EQ(w.wrapper.longest_line().line, 2u);

    Wrapped empty("", std::nullopt);
    EXPECT_EQ(empty.wrapper.row_count(), 1u);
    EXPECT_EQ(empty.wrapper.offset_to_display_point(empty.lined(), 0), (DisplayPoint{0, 0, 0}));
}

TEST(TextWrapper, OffsetsAndDisplayPointsConvertBothWays) {
    Wrapped w("abc def\nxy", 4.f);  // "abc " | "def", then "xy"
    ASSERT_EQ(w.wrapper.row_count(), 3u);
    struct Case {
        std::size_t offset;
        DisplayPoint point;
    };
    const Case to_point[] = {
        {3, {0, 0, 3}}, {4, {1, 1, 0}},  // at a soft break: the start of the next row
        {7, {1, 1, 3}},                  // the end of the line belongs to its last row
        {8, {2, 0, 0}}, {10, {2, 0, 2}},
    };
    for (const Case& c : to_point)
        EXPECT_EQ(w.wrapper.offset_to_display_point(w.lined(), c.offset), c.point) << c.offset;
    EXPECT_EQ(w.wrapper.display_point_to_offset(w.lined(), 1, 1), 5u);
    EXPECT_EQ(w.wrapper.display_point_to_offset(w.lined(), 0, 99), 4u) << "clamped to the row";
    EXPECT_EQ(w.wrapper.display_point_to_offset(w.lined(), 9, 0), w.text.size());
}

TEST(TextWrapper, TheSameFontAndWidthDoNotWrapAgain) {
    Wrapped w("abc def", 4.f);
    int calls = 0;
    EXPECT_FALSE(w.wrapper.set_font(w.lined(), kui::Font{}, 14, 4.f, counting_breaker(&calls)));
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(w.wrapper.set_font(w.lined(), kui::Font{}, 16, 4.f, counting_breaker(&calls)));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(
        w.wrapper.set_font(w.lined(), kui::Font{}, 16, std::nullopt, counting_breaker(&calls)));
    EXPECT_EQ(w.wrapper.row_count(), 1u);
    EXPECT_FALSE(
        w.wrapper.set_font(w.lined(), kui::Font{}, 16, std::nullopt, counting_breaker(&calls)));
}

TEST(TextWrapper, AnEditReWrapsOnlyTheLinesItTouched) {
    Wrapped w("aa bb cc\nline two\nline three", 3.f);
    const std::size_t rows_before = w.wrapper.row_count();
    int calls = 0;
    // A line break in the middle of the first line: that one line becomes two.
    w.edit({3, 3}, "\n", counting_breaker(&calls));
    EXPECT_EQ(calls, 2) << "only the two new lines are wrapped";
    EXPECT_EQ(w.wrapper.line_count(), 4u);
    // Every start is the running sum of the rows before it.
    std::size_t sum = 0;
    for (std::size_t line = 0; line < w.wrapper.line_count(); ++line) {
        EXPECT_EQ(w.wrapper.row_starts()[line], sum) << line;
        sum += w.wrapper.rows_of(line).size();
    }
    EXPECT_EQ(sum, w.wrapper.row_count());
    EXPECT_EQ(w.wrapper.row_count(), rows_before) << "'aa ' and 'bb cc' wrap as before";

    // Joining lines back removes one.
    w.edit({3, 4}, "", counting_breaker());
    EXPECT_EQ(w.wrapper.line_count(), 3u);
    Wrapped fresh(w.text, 3.f);
    EXPECT_EQ(w.wrapper.row_count(), fresh.wrapper.row_count());
    EXPECT_EQ(
        std::vector<std::size_t>(w.wrapper.row_starts().begin(), w.wrapper.row_starts().end()),
        std::vector<std::size_t>(fresh.wrapper.row_starts().begin(),
                                 fresh.wrapper.row_starts().end()));
}

// An edit inside one long line wraps only the rest of the line from the row before the edit,
// and ends with the rows a wrap of the whole text gives.
TEST(TextWrapper, AnEditInALongLineWrapsOnlyItsTailAndMatchesAWholeWrap) {
    std::string words = "head\n";
    for (int i = 0; i < 200; ++i)
        words += "word" + std::to_string(i % 10) + " ";
    words += "\ntail";
    struct Case {
        const char* what;
        std::size_t at, removed;
        const char* inserted;
    };
    const Case cases[] = {
        {"typing at the line's end", words.size() - 6, 0, "x"},
        {"deleting at the line's end", words.size() - 8, 2, ""},
        {"a long word in the middle", 600, 0, "verylongwordthatmovesthenext "},
        {"deleting a row's first word lets it move up", 5 + 36, 6, ""},
        {"a space at the line's start", 5, 0, " "},
    };
    for (const Case& c : cases) {
        Wrapped incremental(words, 30.f);
        int calls = 0;
        const std::size_t bytes_before = incremental.wrapper.rows_of(1).back().end;
        std::size_t shaped = 0;
        LineBreaker measuring = [&](std::string_view line, float width) {
            ++calls;
            shaped += line.size();
            return counting_breaker()(line, width);
        };
        incremental.edit({c.at, c.at + c.removed}, c.inserted, measuring, true);
        std::string edited = words;
        edited.replace(c.at, c.removed, c.inserted);
        Wrapped whole(edited, 30.f);
        ASSERT_EQ(incremental.wrapper.row_count(), whole.wrapper.row_count()) << c.what;
        for (std::size_t line = 0; line < 3; ++line) {
            const auto a = incremental.wrapper.rows_of(line);
            const auto b = whole.wrapper.rows_of(line);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end()))
                << c.what << " line " << line;
        }
        EXPECT_EQ(calls, 1) << c.what;
        if (c.at > 100) {
            EXPECT_LT(shaped, bytes_before - 60) << c.what << ": only the tail is wrapped again";
        }
    }
}

}  // namespace
}  // namespace orsolt::ui
