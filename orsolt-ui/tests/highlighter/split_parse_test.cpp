// A large Luau script is parsed in pieces: it must be highlighted exactly as the parse of the
// whole text highlights it, also where a long string, a long comment or a function body holds
// lines that look like the start of a top-level statement, and after edits that open and close
// such a comment across pieces.

#include <gtest/gtest.h>

#include <tree_sitter/api.h>

#include <string>
#include <vector>

#include "highlighter/luau_parse_text.hpp"
#include "highlighter/syntax_parse.hpp"
#include "highlighter/whole_respelling.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"

namespace orsolt::ui {
namespace {

HighlightTheme capture_hue_theme() {
    HighlightTheme theme;
    for (std::size_t i = 0; i < syntax_capture_names.size(); ++i) {
        ThemeStyle style;
        style.color = kui::Hsla{static_cast<float>(i), 1, 0.5f, 1};
        theme.style.syntax.styles[i] = style;
    }
    return theme;
}

// Column-0 lines starting with keywords inside a function body, a long string and a long
// comment, with Luau's compound assignment and interpolated string among them.
std::string fragment(int i) {
    const std::string n = std::to_string(i);
    return "local function outer_" + n +
           "(a, b)\n"
           "  local function inner(c)\n"
           "    return c * 2\n"
           "  end\n"
           "local misaligned = inner(a) -- at the first column inside the body\n"
           "  return misaligned + b\n"
           "end\n"
           "local text_" +
           n +
           " = [[\n"
           "local not_code = 1\n"
           "function neither() end\n"
           "]]\n"
           "--[==[\n"
           "function commented_out()\n"
           "local also_commented = 2\n"
           "]==]\n"
           "if outer_" +
           n +
           "(1, 2) > 3 then\n"
           "  count += 1\n"
           "end\n"
           "local template_" +
           n +
           " = `speed {count}`\n"
           "for i = 1, 3 do\n"
           "  emit(i, \"lap\")\n"
           "end\n";
}

// More than the size parsed whole.
std::string large_script() {
    std::string s;
    for (int i = 0; s.size() < 300 * 1024; ++i)
        s += fragment(i);
    return s;
}

// The highlighter holding one tree of the whole text, parsed apart from it.
SyntaxHighlighter parsed_whole(const std::string& text) {
    const auto lua = LanguageRegistry::language("lua");
    TSParser* parser = ts_parser_new();
    EXPECT_TRUE(ts_parser_set_language(parser, lua->language));
    const std::string spelled = whole_parse_text(text);
    TSTree* tree = ts_parser_parse_string(parser, nullptr, spelled.data(),
                                          static_cast<std::uint32_t>(spelled.size()));
    ts_parser_delete(parser);
    SyntaxHighlighter whole = SyntaxHighlighter::make("lua");
    EXPECT_TRUE(whole.update(std::nullopt, text, std::nullopt));
    std::vector<SyntaxPiece> one_piece;
    one_piece.push_back({0, static_cast<std::uint32_t>(text.size()), SyntaxTree(tree), false});
    EXPECT_TRUE(whole.install_parse(whole.version(), one_piece, {}));
    EXPECT_EQ(whole.pieces().size(), 1u);
    return whole;
}

std::vector<StyledRun> all_styles(const SyntaxHighlighter& h) {
    return h.styles(0, static_cast<std::uint32_t>(h.text().len()), capture_hue_theme());
}

void expect_highlighted_as_whole(const SyntaxHighlighter& pieces, const char* step) {
    const std::string text = pieces.text().to_string();
    const SyntaxHighlighter whole = parsed_whole(text);
    EXPECT_GT(pieces.pieces().size(), 1u) << step;
    EXPECT_EQ(all_styles(pieces), all_styles(whole)) << step;
    // A range crossing every boundary between pieces, and one inside the last piece.
    for (const auto& piece : pieces.pieces()) {
        const auto start = piece.start_byte > 40 ? piece.start_byte - 40 : 0;
        const auto end = std::min<std::uint32_t>(piece.start_byte + 40, text.size());
        EXPECT_EQ(pieces.styles(start, end, capture_hue_theme()),
                  whole.styles(start, end, capture_hue_theme()))
            << step << " at " << piece.start_byte;
    }
}

void edit(SyntaxHighlighter& h, Rope& text, std::size_t start, std::size_t end,
          std::string_view inserted) {
    SyntaxEdit e{static_cast<std::uint32_t>(start),
                 static_cast<std::uint32_t>(end),
                 static_cast<std::uint32_t>(start + inserted.size()),
                 point_of(text, start),
                 point_of(text, end),
                 {}};
    text.replace(start, end, inserted);
    e.new_end_point = point_of(text, e.new_end_byte);
    ASSERT_TRUE(h.update(e, text, std::nullopt));
}

TEST(SplitParse, ALargeScriptIsHighlightedAsItsWholeParse) {
    Rope text(large_script());
    SyntaxHighlighter h = SyntaxHighlighter::make("lua");
    ASSERT_TRUE(h.update(std::nullopt, text.to_string(), std::nullopt));
    expect_highlighted_as_whole(h, "opened");
    for (const auto& piece : h.pieces())
        EXPECT_FALSE(ts_node_has_error(ts_tree_root_node(piece.tree.get())));
}

TEST(SplitParse, EditsAcrossPiecesKeepTheWholeParsesHighlighting) {
    Rope text(large_script());
    SyntaxHighlighter h = SyntaxHighlighter::make("lua");
    ASSERT_TRUE(h.update(std::nullopt, text.to_string(), std::nullopt));
    const std::uint32_t boundary = h.pieces()[1].start_byte;

    // A long comment opened before a boundary runs over it up to the next "]]".
    const std::size_t before = text.to_string().rfind("\nif ", boundary) + 1;
    edit(h, text, before, before, "--[[");
    expect_highlighted_as_whole(h, "comment opened");
    edit(h, text, before, before + 4, "");
    expect_highlighted_as_whole(h, "comment closed");

    // A function left open at the end of a piece takes in what follows until an "end".
    const std::uint32_t second = h.pieces()[1].start_byte;
    edit(h, text, second, second, "function open()\n");
    expect_highlighted_as_whole(h, "function opened");
    edit(h, text, second, second + 16, "");
    expect_highlighted_as_whole(h, "function closed");

    // A statement typed at the very start of a piece; a typo there, which leaves the rest of
    // the script to an error, and the pieces found again once it is taken back.
    edit(h, text, second, second, "local y = 1\n");
    expect_highlighted_as_whole(h, "statement typed at a piece start");
    edit(h, text, second, second + 12, "x");
    edit(h, text, second, second + 1, "");
    expect_highlighted_as_whole(h, "typo taken back");
    edit(h, text, text.len(), text.len(), "\nlocal last = `{count}`");
    expect_highlighted_as_whole(h, "typed at the end");
}

// One line of many statements, typed at its end key by key, each step drawn: the same statement
// text recurs in other places and kinds (a call, a field, a constant, a string), and typing
// turns a finished statement into part of a longer one.
TEST(SplitParse, TypingAtTheEndOfALongLineHighlightsAsAFreshOpening) {
    std::string line;
    for (int i = 0; line.size() < 20000; ++i) {
        const std::string n = std::to_string(i % 5);
        line += "x" + n + " = print(X" + n + "); t.x" + n + " = {x" + n + " = \"x" + n +
                "\"}; local s = self; k = K; K = k; ";
    }
    Rope text(line);
    SyntaxHighlighter h = SyntaxHighlighter::make("lua");
    ASSERT_TRUE(h.update(std::nullopt, text.to_string(), std::nullopt));
    const std::string typed = "emit(X1, self.x1) t.x1 = x1 .. \"x1\" -- x1";
    for (const char c : typed) {
        const auto end = static_cast<std::uint32_t>(text.len());
        (void)h.styles(end - 3000, end, capture_hue_theme());
        edit(h, text, text.len(), text.len(), std::string_view(&c, 1));
        const SyntaxHighlighter fresh = parsed_whole(text.to_string());
        const auto now = static_cast<std::uint32_t>(text.len());
        ASSERT_EQ(h.styles(now - 3000, now, capture_hue_theme()),
                  fresh.styles(now - 3000, now, capture_hue_theme()))
            << "after typing " << c;
    }
}

}  // namespace
}  // namespace orsolt::ui
