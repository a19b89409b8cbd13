/*
 * Checks a rope against a plain std::string that takes the same edits. The random test replaces
 * pieces in both and then walks the string once, counting rows and UTF-16 units itself, so the
 * expected index values come from the bytes and not from the rope. The other tests pin down edges
 * by hand: chunk cuts between characters, offsets inside a surrogate pair, clamped edits and
 * comparison by content. Offsets are in bytes unless a name says UTF-16.
 */
#include "orsolt-ui/input/rope.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

using orsolt::ui::Rope;

namespace {

// Steps back over UTF-8 continuation bytes (10xxxxxx) so that an edit starts or ends between
// characters. In "a\xC3\xA9" offset 2 moves to 1. The end of the text is returned as it is, and
// the size test keeps text[offset] from being read there.
std::size_t boundary_before(const std::string& text, std::size_t offset) {
    while (offset > 0 && offset < text.size() &&
           (static_cast<unsigned char>(text[offset]) & 0xC0) == 0x80)
        --offset;
    return offset;
}

// Walks the text once, comparing the rope's row, row start and UTF-16 lookups at every offset.
void expect_same_indexes(const Rope& rope, const std::string& text) {
    ASSERT_EQ(rope.to_string(), text);
    ASSERT_EQ(rope.len(), text.size());
    std::size_t rows = 0;
    std::size_t units = 0;
    for (std::size_t offset = 0; offset <= text.size(); ++offset) {
        const bool boundary =
            offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
        // Sampled: checking every offset makes the walk quadratic in the text.
        const bool sampled = offset % 211 == 0 || offset + 1 >= text.size();
        if (sampled) {
            ASSERT_EQ(rope.row_of_offset(offset), rows) << offset;
        }
        // A UTF-8 character has at most three continuation bytes, so a sampled offset and the
        // three after it hold at least one boundary even when the sample falls inside a character.
        if (boundary && (sampled || offset % 211 < 4)) {
            ASSERT_EQ(rope.utf16_of_offset(offset), units) << offset;
            ASSERT_EQ(rope.offset_of_utf16(units), offset) << offset;
        }
        if (offset == text.size())
            break;
        const auto b = static_cast<unsigned char>(text[offset]);
        // Counted after the checks, so `units` is what precedes the offset. A four-byte lead adds
        // two units, a surrogate pair; continuation bytes add none.
        if ((b & 0xC0) != 0x80)
            units += (b & 0xF8) == 0xF0 ? 2 : 1;
        if (b == '\n') {
            ++rows;
            ASSERT_EQ(rope.offset_of_row(rows), offset + 1);
        }
    }
    ASSERT_EQ(rope.line_feeds(), rows);
    ASSERT_EQ(rope.len_utf16(), units);
}

}  // namespace

TEST(Rope, RandomEditsKeepTheTextAndItsIndexesAsAPlainStringWould) {
    std::mt19937 random(7);
    const std::string pieces[] = {"a",
                                  "local x = 1\n",
                                  "\xC3\xA9",
                                  "\xF0\x9F\x98\x80",
                                  "\n",
                                  "",
                                  std::string(1500, 'z') + "\n"};
    std::string text;
    Rope rope;
    for (int step = 0; step < 400; ++step) {
        auto boundary = [&](std::size_t at) {
            return boundary_before(text, std::min(at, text.size()));
        };
        std::size_t start = boundary(random() % (text.size() + 1));
        // Rounding back cannot pass `start`, which is itself a boundary, so the range is never
        // reversed.
        std::size_t end = boundary(start + random() % 40);
        if (random() % 3 == 0)
            end = start;
        const std::string& piece = pieces[random() % std::size(pieces)];
        text.replace(start, end - start, piece);
        rope.replace(start, end, piece);
        expect_same_indexes(rope, text);
    }
}

TEST(Rope, ChunksHoldTheirOffsetsAndNeverSplitACharacter) {
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "\xE2\x82\xAC";  // three-byte characters across every cut
    const Rope rope(text);
    std::size_t covered = 0;
    while (covered < text.size()) {
        const Rope::ChunkView chunk = rope.chunk_at(covered);
        ASSERT_EQ(chunk.start, covered);
        ASSERT_EQ(chunk.text.size() % 3, 0u);
        covered += chunk.text.size();
    }
    // Slices count bytes and may begin inside a character: 3000 - 2 = 2998.
    EXPECT_EQ(rope.slice(2, 3000).size(), 2998u);
}

TEST(Rope, Utf16OffsetsInsideASurrogatePairMapToTheCharacterStart) {
    // Bytes: a at 0, the emoji at 1 to 4, b at 5. Units: a at 0, the pair at 1 and 2, b at 3. The
    // literal is split because \x80b would be read as one escape.
    const Rope rope(
        "a\xF0\x9F\x98\x80"
        "b");
    EXPECT_EQ(rope.offset_of_utf16(1), 1u);
    EXPECT_EQ(rope.offset_of_utf16(2), 1u);
    EXPECT_EQ(rope.offset_of_utf16(3), 5u);
    EXPECT_EQ(rope.offset_of_utf16(9), 6u);
    EXPECT_EQ(rope.utf16_of_offset(3), 1u);
}

TEST(Rope, OutOfRangeAndReversedEditsAreClampedAndOrdered) {
    Rope rope("hello");
    // Reversed bounds are put in order as 1..4, which drops "ell".
    rope.replace(4, 1, "-");
    EXPECT_EQ(rope.to_string(), "h-o");
    rope.replace(99, 120, "!");
    EXPECT_EQ(rope.to_string(), "h-o!");
    rope.remove(0, 99);
    EXPECT_TRUE(rope.empty());
    EXPECT_EQ(rope.offset_of_row(3), 0u);
}

// A rope equals a text only byte for byte: a difference in any chunk, or in length alone, is
// found without putting the rope in one piece.
TEST(Rope, EqualsComparesTheBytesOfEveryChunk) {
    std::string long_text;
    for (int i = 0; i < 600; ++i)
        long_text += "r\xC3\xA9gime " + std::to_string(i) + "\n";
    Rope rope(long_text);
    ASSERT_GT(rope.len(), 4096u) << "several chunks";
    // Edits that join and split chunks leave the same bytes.
    rope.insert(1500, "xyz");
    rope.remove(1500, 1503);
    std::string last_differs = long_text;
    last_differs.back() = '!';
    std::string middle_differs = long_text;
    // The start is asked for after the edits, so it is a chunk start of the rope under comparison.
    middle_differs[rope.chunk_at(2500).start] = '#';
    struct Case {
        const char* name;
        std::string other;
        bool equal;
    };
    for (const Case& c :
         {Case{"the same bytes", long_text, true},
          Case{"the last byte differs", last_differs, false},
          Case{"a chunk's first byte differs", middle_differs, false},
          Case{"one byte shorter", long_text.substr(0, long_text.size() - 1), false},
          Case{"one byte longer", long_text + "\n", false}, Case{"empty", "", false}})
        EXPECT_EQ(rope.equals(c.other), c.equal) << c.name;
    EXPECT_TRUE(Rope().equals(""));
    EXPECT_FALSE(Rope().equals("a"));
}
