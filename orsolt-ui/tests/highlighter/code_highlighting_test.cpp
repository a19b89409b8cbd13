// A code editor's highlighting over long texts: parses that do not fit the edit budget run in
// the background one at a time, a finished parse is installed shifted by the edits made while
// it ran, and a new document is parsed from its first frame on.

#include <gtest/gtest.h>

#include <string>

#include <tree_sitter/api.h>

#include "orsolt-ui/highlighter/code_highlighting.hpp"
#include "support/syntax_tree_text.hpp"
#include "support/test_app.hpp"

namespace orsolt::ui {
namespace {

std::string long_script(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\ncount += 1\n";
    return s;
}

SyntaxPoint point_at(std::string_view text, std::size_t offset) {
    const auto head = text.substr(0, offset);
    const auto newline = head.rfind('\n');
    return {static_cast<std::uint32_t>(std::ranges::count(head, '\n')),
            static_cast<std::uint32_t>(newline == std::string_view::npos ? offset
                                                                         : offset - newline - 1)};
}

// Inserts `inserted` at `at` and returns the edit.
SyntaxEdit insert(std::string& text, std::size_t at, std::string_view inserted) {
    const SyntaxPoint start = point_at(text, at);
    text.insert(at, inserted);
    return {static_cast<std::uint32_t>(at),
            static_cast<std::uint32_t>(at),
            static_cast<std::uint32_t>(at + inserted.size()),
            start,
            start,
            point_at(text, at + inserted.size())};
}

std::string fresh_tree(std::string_view text) {
    auto h = SyntaxHighlighter::make("lua");
    EXPECT_TRUE(h.update(std::nullopt, text, std::nullopt));
    return tree_text(first_tree(h));
}

TEST(CodeHighlighting, EditsDuringABackgroundParseWaitForItAndAreParsedNext) {
    kui::TestApp t;
    std::string text = long_script(4000);
    ASSERT_GT(text.size(), bounded_reparse_bytes);
    CodeHighlighting highlighting("lua");
    highlighting.reset(text);
    t.run_until_parked();

    int installs = 0;
    for (int i = 0; i < 20; ++i) {
        const SyntaxEdit edit = insert(text, 1000 + static_cast<std::size_t>(i) * 7, "x");
        highlighting.edited(edit, Rope(text), t.app(), [&] { ++installs; });
        // However many edits came, one parse runs at a time.
        EXPECT_LE(t.app().background().in_flight(), 1u);
    }
    EXPECT_FALSE(highlighting.highlighter().parse_complete());
    t.run_until_parked();
    EXPECT_TRUE(highlighting.highlighter().parse_complete());
    EXPECT_GE(installs, 1);
    EXPECT_LT(installs, 20);
    EXPECT_EQ(tree_text(first_tree(highlighting.highlighter())), fresh_tree(text));
}

// A background parse finds the fold ranges of its tree itself, away from the UI thread, and
// hands them over with the tree; the next parse hands over its own.
TEST(CodeHighlighting, ABackgroundParseHandsOverTheFoldRangesOfItsTree) {
    kui::TestApp t;
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += "function f" + std::to_string(i) + "()\n  local x = " + std::to_string(i) +
                "\n  return x\nend\n";
    CodeHighlighting highlighting("lua");
    highlighting.reset(text);
    const auto parse_after = [&](const SyntaxEdit& edit) {
        highlighting.edited(edit, Rope(text), t.app(), nullptr);
        ASSERT_FALSE(highlighting.highlighter().parse_complete()) << "left to the background";
        t.run_until_parked();
        ASSERT_TRUE(highlighting.highlighter().parse_complete());
    };
    parse_after(insert(text, 10, "x"));
    std::vector<FoldRange> ranges = highlighting.fold_ranges();
    EXPECT_EQ(ranges.size(), 1500u);
    EXPECT_EQ(ranges, syntax_fold_ranges(highlighting.highlighter().pieces()));

    parse_after(insert(text, 0, "function g()\n  return 1\nend\n"));
    ranges = highlighting.fold_ranges();
    ASSERT_EQ(ranges.size(), 1501u);
    EXPECT_EQ(ranges.front(), (FoldRange{0, 2}));
    EXPECT_EQ(ranges, syntax_fold_ranges(highlighting.highlighter().pieces()));
}

TEST(SyntaxHighlighter, AnOlderParseIsInstalledShiftedByTheEditsSinceIt) {
    std::string text = long_script(2000);
    auto h = SyntaxHighlighter::make("lua");
    ASSERT_TRUE(h.update(std::nullopt, text, std::nullopt));
    const std::uint64_t parsed_at = h.version();
    std::vector<SyntaxPiece> finished = h.pieces();

    // Two edits too long to reparse within the budget.
    EXPECT_FALSE(h.update(insert(text, 0, "-- note\n"), text, edit_parse_budget));
    EXPECT_FALSE(h.update(insert(text, text.size(), "local c = 3\n"), text, edit_parse_budget));
    ASSERT_TRUE(h.install_parse(parsed_at, finished, {}));
    EXPECT_FALSE(h.parse_complete());
    // The installed tree spans the text as it is now.
    EXPECT_EQ(ts_node_end_byte(ts_tree_root_node(first_tree(h).get())), text.size() - 12);

    // A parse older than the tree installed is refused.
    std::vector<SyntaxPiece> stale = h.pieces();
    EXPECT_FALSE(h.install_parse(parsed_at - 1, stale, {}));
    // The parse of the text as it is completes it.
    ASSERT_TRUE(h.update(std::nullopt, text, std::nullopt));
    EXPECT_TRUE(h.parse_complete());
}

// A new document is parsed when it is first drawn: nothing before, within the edit budget on
// its first frame, and what does not fit that in the background. A parse of the text it replaced
// is never installed over it.
TEST(CodeHighlighting, ANewDocumentIsParsedFromItsFirstFrameAndNoParseOfTheOldTextIsInstalled) {
    kui::TestApp t;
    std::string old_text = long_script(4000);
    CodeHighlighting highlighting("lua");
    highlighting.reset(old_text);
    highlighting.parse_rest(t.app(), nullptr);
    t.run_until_parked();
    ASSERT_TRUE(highlighting.highlighter().parse_complete());
    // An edit of the old text too long for the budget starts a background parse of it.
    const SyntaxEdit edit = insert(old_text, 10, "x");
    highlighting.edited(edit, Rope(old_text), t.app(), nullptr);
    ASSERT_FALSE(highlighting.highlighter().parse_complete());

    const std::string text = long_script(3000) + "local last = 'end'\n";
    highlighting.reset(text);
    EXPECT_TRUE(highlighting.highlighter().pieces().empty()) << "nothing parsed before a frame";
    EXPECT_EQ(highlighting.highlighter().text().to_string(), text);
    const auto theme = registry_highlight_theme();
    const auto coloured = [&](std::size_t offset) {
        for (const auto& run :
             highlighting.styles(static_cast<std::uint32_t>(offset),
                                 static_cast<std::uint32_t>(offset + 200), *theme)) {
            if (run.style.color)
                return true;
        }
        return false;
    };
    EXPECT_FALSE(coloured(0));

    int installs = 0;
    highlighting.parse_rest(t.app(), [&] { ++installs; });
    t.run_until_parked();
    EXPECT_TRUE(highlighting.highlighter().parse_complete());
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(coloured(0));
    EXPECT_TRUE(coloured(text.size() - 300));
    EXPECT_EQ(tree_text(first_tree(highlighting.highlighter())), fresh_tree(text));
}

}  // namespace
}  // namespace orsolt::ui
