// Respelling Luau for the Lua grammar after each edit: the lines touched, and those whose
// lexical state the edit changed, are respelled exactly as a respelling of the whole text would
// be, and the edit handed on covers every byte that changed.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <tree_sitter/api.h>

#include "highlighter/luau_parse_text.hpp"
#include "highlighter/syntax_parse.hpp"
#include "highlighter/whole_respelling.hpp"
#include "orsolt-ui/highlighter/language_registry.hpp"
#include "support/syntax_tree_text.hpp"

namespace orsolt::ui {
namespace {

// Rows and columns count from zero, and a column counts bytes since the last newline, so in "a\nb"
// offset 3 is row 1, column 1. The offset may equal the text's size but not pass it, because the
// loop reads each byte before it.
SyntaxPoint point_at(std::string_view text, std::size_t offset) {
    SyntaxPoint p;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++p.row;
            p.column = 0;
        } else {
            ++p.column;
        }
    }
    return p;
}

// The new end's point has to be measured in the edited text, so that text is built here just for
// it; the other two points come from the text before the edit. old_end must not be below start,
// since their difference is unsigned.
SyntaxEdit edit_of(std::string_view before, std::size_t start, std::size_t old_end,
                   std::string_view inserted) {
    std::string after(before);
    after.replace(start, old_end - start, inserted);
    return SyntaxEdit{static_cast<std::uint32_t>(start),
                      static_cast<std::uint32_t>(old_end),
                      static_cast<std::uint32_t>(start + inserted.size()),
                      point_at(before, start),
                      point_at(before, old_end),
                      point_at(after, start + inserted.size())};
}

// Applies one edit incrementally and checks it against a respelling of the whole new text.
struct Respelled {
    // Declared before the rope, since the rope is built from this member once the constructor's
    // argument has been moved into it.
    std::string text;
    Rope rope;
    LuauRespelling respelling;

    explicit Respelled(std::string initial) : text(std::move(initial)), rope(text) {
        respelling.reset(rope);
    }

    std::string parse_text() const { return respelling.spelled(rope); }

    SyntaxEdit edit(std::size_t start, std::size_t old_end, std::string_view inserted) {
        // The old spelling and the old text are saved before anything changes, as the checks below
        // compare against both.
        const std::string old_parse = parse_text();
        const std::string old_text = text;
        const SyntaxEdit given = edit_of(text, start, old_end, inserted);
        text.replace(start, old_end - start, inserted);
        rope.replace(start, old_end, inserted);
        // The rope already holds the new text here while the respelling still describes the old
        // one; the edit is what links the two.
        const auto applied = respelling.apply(given, rope);
        EXPECT_TRUE(applied.has_value());
        // If apply gave no edit, the failure is already recorded, and the plain edit stands in so
        // that the remaining checks can still run.
        const SyntaxEdit widened = applied.value_or(given);
        // The local string hides the method of the same name, even within its own initializer, so
        // the call needs this->.
        const std::string parse_text = this->parse_text();
        EXPECT_EQ(parse_text, whole_parse_text(text)) << "after editing " << old_text;
        // Outside the widened edit the respelling is the old one, shifted.
        EXPECT_EQ(std::string_view(parse_text).substr(0, widened.start_byte),
                  std::string_view(old_parse).substr(0, widened.start_byte));
        EXPECT_EQ(std::string_view(parse_text).substr(widened.new_end_byte),
                  std::string_view(old_parse).substr(widened.old_end_byte));
        EXPECT_EQ(widened.start_point, point_at(text, widened.start_byte));
        EXPECT_EQ(widened.new_end_point, point_at(text, widened.new_end_byte));
        // Measured in the old text: after a deletion this offset may be past the end of the new
        // text, or on another row of it.
        EXPECT_EQ(widened.old_end_point, point_at(old_text, widened.old_end_byte));
        return widened;
    }
};

TEST(LuauRespelling, EditsWidenOverTheBytesTheirRespellingChanged) {
    struct Case {
        const char* name;
        std::string text;
        std::size_t start, old_end;
        std::string inserted;
        std::uint32_t widened_start, widened_new_end;
    };
    // In the quote case the plus of "y += 2" moves from byte 9 to 10 and is respelled because it
    // is now string text; the equals sign at 11 stays as it was, so the widened edit ends at 11.
    // With "--[[" typed at 0, the last byte to change is the minus of "c -= 3", now at 19, hence
    // 20; the line after "]]" keeps its spelling. The quote in the backtick string changes both
    // delimiters, at 6 and 15, giving 6 to 16.
    const std::vector<Case> cases = {
        {"plain typing stays the edit", "x = 1\ny = 2\n", 4, 4, "9", 4, 5},
        {"an equals sign after a plus respells the plus", "x +\n", 3, 3, "=", 2, 4},
        {"a quote turns a compound assignment into string text", "x = 1; y += 2", 4, 4, "\"", 4,
         11},
        {"a long comment opened respells to its close", "a = 1\nb += 2\nc -= 3\n]]\nd *= 4\n", 0, 0,
         "--[[", 0, 20},
        {"a long comment closed respells what follows it", "--[[\nb += 2\nc -= 3\n", 5, 5, "]]", 5,
         17},
        {"an escaped line end keeps a string open", "s = 'a\\\nb += 1'\nx += 1\n", 6, 8, "", 6, 6},
        {"a backtick string gains a quote", "print(`lap {n}`)\n", 10, 10, "\"", 6, 16},
        {"lines joined and split", "a += 1\nb += 2\n", 6, 7, "", 6, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Respelled r(c.text);
        const SyntaxEdit widened = r.edit(c.start, c.old_end, c.inserted);
        EXPECT_EQ(widened.start_byte, c.widened_start);
        EXPECT_EQ(widened.new_end_byte, c.widened_new_end);
    }
}

TEST(LuauRespelling, RandomEditsMatchARespellingOfTheWholeText) {
    const std::vector<std::string> pieces = {
        "x += 1",     "\n", "--",   "--[[", "]]",  "[==[", "]==]", "\"", "'", "`",
        "{n}",        "\\", "\\\n", "..=",  "//=", " ",    "s",    "=",  "+", "local t = `a {b}`\n",
        "-- c += d\n"};
    // The seed is fixed, so a failing step comes up again on the next run.
    std::mt19937 random(20261220);
    // A short text, and one of several rope chunks whose scans cross chunk ends.
    for (const int piece_count : {200, 1500}) {
        std::string text;
        for (int i = 0; i < piece_count; ++i)
            text += pieces[random() % pieces.size()];
        Respelled r(text);
        // Stops at the first mismatch, since later edits would build on a respelling already known
        // to be wrong.
        for (int step = 0; step < 400 && !HasFailure(); ++step) {
            // The start may equal the size, which appends. At most five bytes are replaced, and
            // the end is clamped to the text.
            const std::size_t start = random() % (r.text.size() + 1);
            const std::size_t old_end = std::min(r.text.size(), start + random() % 6);
            r.edit(start, old_end, pieces[random() % pieces.size()]);
        }
    }
}

// The parser reads the rope chunk by chunk with the respelled bytes patched in: its tree is the
// tree of the respelled text read whole, also where respelled bytes lie at a chunk's ends.
TEST(LuauRespelling, ParsingTheRopeReadsTheRespelledText) {
    std::string text;
    for (int i = 0; text.size() < 12'000; ++i) {
        text += "local v" + std::to_string(i) + " = `lap {n}`\n";
        // The indent cycles through 0 to 6 spaces, so the respelled bytes don't recur at one fixed
        // distance and fall at varied places in the rope's chunks.
        text +=
            std::string(static_cast<std::size_t>(i % 7), ' ') + "v += " + std::to_string(i) + "\n";
    }
    const Rope rope(text);
    LuauRespelling respelling;
    respelling.reset(rope);
    // Guards against an empty comparison: with few respelled bytes the two trees could agree
    // without the patching being exercised.
    ASSERT_GT(respelling.bytes().size(), 100u);

    const LanguageConfig lua = builtin_language_config(BuiltinLanguage::lua);
    TSParser* parser = ts_parser_new();
    ASSERT_TRUE(ts_parser_set_language(parser, lua.language));
    const std::string whole = whole_parse_text(text);
    const SyntaxTree expected(ts_parser_parse_string(parser, nullptr, whole.data(),
                                                     static_cast<std::uint32_t>(whole.size())));
    const SyntaxTree read(parse_within(parser, nullptr, rope, respelling.bytes(), std::nullopt));
    ts_parser_delete(parser);
    ASSERT_TRUE(read);
    EXPECT_EQ(tree_text(read), tree_text(expected));
    // Equal trees alone could both hold the same syntax errors, so this also checks that the
    // respelled text parses as Lua.
    EXPECT_EQ(tree_text(read).find("ERROR"), std::string::npos);
}

TEST(LuauRespelling, AnEditThatDoesNotMatchTheTextRespellsItWhole) {
    const std::string text = "b -= 2\nc //= 3\n";
    struct Case {
        const char* name;
        SyntaxEdit edit;
    };
    const std::vector<Case> cases = {
        {"rows the old text does not have", {0, 7, 16, {0, 0}, {9, 0}, {2, 0}}},
        {"a new end on another row than the text's", {0, 7, 16, {0, 0}, {1, 0}, {1, 3}}},
        {"lengths that do not add up", {0, 3, 16, {0, 0}, {0, 3}, {2, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Respelled r("a += 1\n");
        // Swaps the rope without telling the respelling, which still describes "a += 1\n". r.text
        // keeps the old text too, so the check below compares with the local text.
        r.rope = Rope(text);
        // An empty result means there is no narrow edit to hand on, yet the respelling must
        // already match the new rope, with no reset in between.
        EXPECT_FALSE(r.respelling.apply(c.edit, r.rope).has_value());
        EXPECT_EQ(r.parse_text(), whole_parse_text(text));
    }
}

}  // namespace
}  // namespace orsolt::ui
