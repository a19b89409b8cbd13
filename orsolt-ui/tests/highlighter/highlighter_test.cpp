// The code editor's highlighter over small Luau and JSON texts: which capture names colour
// which tokens, incremental updates under a time limit, and the injection rules.

#include <gtest/gtest.h>

#include <tree_sitter/api.h>

#include <string>
#include <utility>
#include <vector>

#include "highlighter/luau_parse_text.hpp"
#include "highlighter/whole_respelling.hpp"
#include "orsolt-ui/highlighter/syntax_highlighter.hpp"
#include "support/syntax_tree_text.hpp"

namespace orsolt::ui {
namespace {

// A theme whose every capture name has its own hue, so a run's colour names its capture.
HighlightTheme naming_theme() {
    HighlightTheme theme;
    for (std::size_t i = 0; i < syntax_capture_names.size(); ++i) {
        ThemeStyle style;
        // The hue is the index of the capture name, used as a tag and not as a colour to look at.
        // Such small whole numbers are exact in a float, so capture_of can turn the hue back into
        // the index.
        style.color = kui::Hsla{static_cast<float>(i), 1, 0.5f, 1};
        theme.style.syntax.styles[i] = style;
    }
    return theme;
}

// Undoes naming_theme, so it must be given runs styled with that theme; a hue from another theme
// would pick a wrong name. A run without a colour gives an empty string.
std::string capture_of(const StyledRun& run) {
    if (!run.style.color)
        return "";
    return std::string(syntax_capture_names[static_cast<std::size_t>(run.style.color->h)]);
}

// (token text, capture) for every run of the whole text.
std::vector<std::pair<std::string, std::string>> tokens(const SyntaxHighlighter& highlighter) {
    std::vector<std::pair<std::string, std::string>> out;
    // Runs carry byte offsets into the highlighter's own text, so the token texts are cut from
    // that text.
    const std::string text = highlighter.text().to_string();
    for (const auto& run :
         highlighter.styles(0, static_cast<std::uint32_t>(text.size()), naming_theme())) {
        const auto name = capture_of(run);
        // Runs without a colour, such as plain spaces, are left out, so the lists compared in the
        // tests hold coloured tokens alone.
        if (!name.empty())
            out.emplace_back(text.substr(run.start, run.end - run.start), name);
    }
    return out;
}

// Parses the whole text with no edit and no time limit, so the update is expected to finish. A
// failure is recorded against the calling test, but the highlighter is still returned and the test
// goes on.
SyntaxHighlighter parsed(std::string_view language, std::string_view text) {
    auto highlighter = SyntaxHighlighter::make(language);
    EXPECT_TRUE(highlighter.update(std::nullopt, text, std::nullopt));
    return highlighter;
}

// The run's whole text must match, not a part of it, and its place does not matter: a "v" anywhere
// in the script will do. A string split by an escape is therefore not found under its full text.
bool has_token(const SyntaxHighlighter& h, std::string_view text, std::string_view capture) {
    for (const auto& [t, c] : tokens(h)) {
        if (t == text && c == capture)
            return true;
    }
    return false;
}

// The name may differ in case, and JSONC is taken as json. An unregistered name such as luau, or
// an empty one, gives a plain text highlighter.
TEST(SyntaxHighlighter, NamesResolveToTheirLanguageOrFallBackToPlainText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Lua", "lua"},        {"lua", "lua"},   {"JSONC", "json"}, {"json", "json"},
        {"PlainText", "text"}, {"luau", "text"}, {"", "text"},
    };
    for (const auto& [name, language] : cases) {
        EXPECT_EQ(SyntaxHighlighter::make(name).language(), language) << name;
    }
    // Unlike make, which falls back quietly, for_language reports the unknown name as an error.
    EXPECT_EQ(SyntaxHighlighter::for_language("luau").error(),
              "language luau is not registered in `LanguageRegistry`");
}

TEST(SyntaxHighlighter, PlainTextParsesButNeverColours) {
    auto text = SyntaxHighlighter::make("text");
    // Nothing has been parsed yet and the text is empty, but the range asked for still comes back
    // as one unstyled run.
    const auto before = text.styles(0, 5, naming_theme());
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(before[0], (StyledRun{0, 5, {}}));
    ASSERT_TRUE(text.update(std::nullopt, "{\"a\": 1}", std::nullopt));
    EXPECT_TRUE(first_tree(text));
    // The text is 8 bytes long. Even though it is valid JSON, it stays a single run, as the
    // language and not the content decides the colours.
    EXPECT_EQ(text.styles(0, 8, naming_theme()), (std::vector<StyledRun>{{0, 8, {}}}));
}

TEST(SyntaxHighlighter, LuaTokensGetTheirCaptures) {
    const auto h = parsed("lua",
                          "local MAX_SPEED = 300\n"
                          "local function clamp(v)\n"
                          "  return math.min(v, MAX_SPEED) -- km/h\n"
                          "end\n"
                          "print(self, nil, true, \"a\\tb\")\n");
    // This is a list of tokens that must be present, and further runs do not fail the test. The
    // "\\t" entry is two bytes, a backslash and a t, as they stand in the Lua source, not a tab.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"local", "keyword"},
        {"MAX_SPEED", "constant"},
        {"300", "number"},
        {"function", "keyword"},
        {"clamp", "function"},
        {"v", "variable"},
        {"return", "keyword"},
        {"min", "function"},
        {"-- km/h", "comment"},
        {"end", "keyword"},
        {"print", "function"},
        {"self", "variable.special"},
        {"nil", "boolean"},
        {"true", "boolean"},
        {"\\t", "string.escape"},
        {"=", "operator"},
        {",", "punctuation.delimiter"},
    };
    for (const auto& [text, capture] : expected) {
        EXPECT_TRUE(has_token(h, text, capture)) << text << " as " << capture;
    }
}

TEST(SyntaxHighlighter, JsonTokensGetTheirCaptures) {
    // The raw string keeps the backslash and the n as two bytes, so the JSON holds an escape and
    // not a line break.
    const auto h = parsed("json", R"({"speed": 12.5, "on": false, "none": null, "s": "a\nb"})");
    for (const auto& [text, capture] :
         std::vector<std::pair<std::string, std::string>>{{"12.5", "number"},
                                                          {"false", "boolean"},
                                                          {"null", "constant"},
                                                          {"{", "punctuation"},
                                                          {":", "punctuation"},
                                                          {"\\n", "string.escape"}}) {
        EXPECT_TRUE(has_token(h, text, capture)) << text << " as " << capture;
    }
    // An escape inside a string splits it into string, escape, string.
    const std::string text = h.text().to_string();
    // The quoted value is 6 bytes: quote, a, backslash, n, b, quote. Asking for just these gives
    // three runs of 2 bytes, with the quotes belonging to the string parts.
    const auto at = static_cast<std::uint32_t>(text.find("\"a\\nb\""));
    const auto runs = h.styles(at, at + 6, naming_theme());
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(capture_of(runs[0]), "string");
    EXPECT_EQ(capture_of(runs[1]), "string.escape");
    EXPECT_EQ(capture_of(runs[2]), "string");
}

TEST(SyntaxHighlighter, RunsCoverTheRangeExactlyAndClipSpans) {
    // "local" takes bytes 0 to 4 and "speed" 6 to 10, so a range of 2 to 9 cuts through both
    // words. The runs must be clipped to it and not widened to whole tokens.
    const auto h = parsed("lua", "local speed = 10\n");
    // From inside "local" to inside "speed".
    const auto runs = h.styles(2, 9, naming_theme());
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.front().start, 2u);
    EXPECT_EQ(runs.back().end, 9u);
    // Each run must begin where the one before it ends. Together with the two outer ends checked
    // above, this rules out gaps and overlaps.
    for (std::size_t i = 1; i < runs.size(); ++i)
        EXPECT_EQ(runs[i - 1].end, runs[i].start);
    EXPECT_EQ(capture_of(runs.front()), "keyword");
}

TEST(SyntaxHighlighter, LuauSyntaxTheLuaGrammarLacksStillHighlightsAroundIt) {
    // Types, compound assignment, continue and interpolated strings are not Lua: the grammar
    // marks errors there, and the tokens it recognises keep their colours.
    const auto h = parsed("lua",
                          "local lap: number = 1\n"
                          "lap += 1\n"
                          "for i = 1, 3 do if i == 2 then continue end end\n"
                          "print(`lap {lap}`)\n");
    EXPECT_TRUE(has_token(h, "local", "keyword"));
    EXPECT_TRUE(has_token(h, "for", "keyword"));
    EXPECT_TRUE(has_token(h, "print", "function"));
    EXPECT_TRUE(has_token(h, "3", "number"));
    // Compound assignments and interpolated strings are respelled for the parser.
    EXPECT_TRUE(has_token(h, "lap", "variable"));
    // The parser is given another spelling, but the runs index the highlighter's own text, so the
    // token still shows its backquotes.
    EXPECT_TRUE(has_token(h, "`lap {lap}`", "string"));
    EXPECT_EQ(tree_text(first_tree(h)).find("ERROR", tree_text(first_tree(h)).find("lap +=")),
              std::string::npos);
}

// Keeping the length lets a byte offset in the parsed text be used unchanged in the text the user
// sees. The operator's leading characters become spaces and its "=" stays on the same byte, while
// comments and quoted strings are left alone. A backquoted string that holds double quotes is also
// left, since new quotes around it would end early.
TEST(LuauParseText, LuauOnlyFormsAreRespelledAsLuaOfTheSameLength) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"x += 1", "x  = 1"},
        {"s ..= t; n //= 2; m ^= 2", "s   = t; n   = 2; m  = 2"},
        {"a ~= b and c <= d and e == f", "a ~= b and c <= d and e == f"},
        {"-- x += 1\ny -= 1", "-- x += 1\ny  = 1"},
        {"--[[ a += b ]] c *= d", "--[[ a += b ]] c  = d"},
        {"print(\"a += b\", 'c -= d', [[e /= f]])", "print(\"a += b\", 'c -= d', [[e /= f]])"},
        {"print(`lap {n}`)", "print(\"lap {n}\")"},
        {"print(`say \"hi\"`)", "print(`say \"hi\"`)"},
    };
    for (const auto& [text, parsed] : cases)
        EXPECT_EQ(whole_parse_text(text), parsed) << text;
}

TEST(LuauParseText, AnEditCoversEveryByteTheRespellingChanged) {
    // Typing a quote before a compound assignment turns it into string text.
    const std::string before = whole_parse_text("x = 1; y += 2");
    const std::string after = whole_parse_text("x = \"1; y += 2");
    // The first text is respelled with "y  = 2", while in the second the open quote makes "+="
    // string text, which is kept. The two agree for 4 bytes at the front and again from the "=",
    // which is byte 10 before and byte 11 after. An edit covering just the typed quote would miss
    // the changed "+".
    const SyntaxEdit edit = edit_between(before, after);
    EXPECT_EQ(edit.start_byte, 4u);
    EXPECT_EQ(edit.old_end_byte, 10u);
    EXPECT_EQ(edit.new_end_byte, 11u);  // through the restored "+"
    // The text has one row, so the column equals the byte offset.
    EXPECT_EQ(edit.new_end_point, (SyntaxPoint{0, 11}));
}

// Captures kept from earlier frames are reused only for a statement the query would colour the
// same: the same text where the parser recovered from an error, or as another kind, is coloured
// as a fresh highlighter colours it.
TEST(SyntaxHighlighter, KeptStatementCapturesColourAsAFreshHighlighterDoes) {
    // The same statement appears twice, before an unclosed call, as a local declaration, on one
    // line with a stray bracket and inside a comment. The first script returns after the local
    // form, so captures have to be right on the way back too.
    const std::vector<std::string> scripts = {
        "x = f(1)\nx = f(1)\nlocal t = x\n",       "x = f(1)\nx = f(1\nlocal t = x\n",
        "x = f(1)\nlocal x = f(1)\nlocal t = x\n", "x = f(1)\nx = f(1)\nlocal t = x\n",
        "x = f(1) x = f(1) local t = x (\n",       "-- x = f(1)\nx = f(1)\nlocal t = x\n",
    };
    // One highlighter goes through all the scripts in turn, which is what gives it captures to
    // keep. Making it inside the loop would leave nothing to test.
    auto kept = SyntaxHighlighter::make("lua");
    for (const std::string& script : scripts) {
        ASSERT_TRUE(kept.update(std::nullopt, script, std::nullopt));
        // The full token lists are compared, so a missing, extra or reordered colour fails as well
        // as a wrong one.
        EXPECT_EQ(tokens(kept), tokens(parsed("lua", script))) << script;
    }
}

TEST(SyntaxHighlighter, UpdatesAreIncrementalAndBoundedInTime) {
    auto h = SyntaxHighlighter::make("lua");
    ASSERT_TRUE(h.update(std::nullopt, "local a = 1\n", std::nullopt));
    // The same text again changes nothing, even with an edit.
    const TSTree* before = first_tree(h).get();
    // The edit claims that byte 0 was replaced, but the text is equal to the one held. The tree
    // keeping its address on the next line shows that it was not replaced.
    EXPECT_TRUE(h.update(SyntaxEdit{0, 1, 1, {}, {0, 1}, {0, 1}}, "local a = 1\n", std::nullopt));
    EXPECT_EQ(first_tree(h).get(), before);

    // An edit: "1" becomes "22".
    ASSERT_TRUE(h.update(SyntaxEdit{10, 11, 12, {0, 10}, {0, 11}, {0, 12}}, "local a = 22\n",
                         std::nullopt));
    // The digit is byte 10 of the line, so the edit takes bytes 10 to 11 and leaves 10 to 12.
    // Offsets before the edit use the old text, and the new end uses the new one.
    EXPECT_TRUE(has_token(h, "22", "number"));

    // A parse that cannot finish in time keeps the shifted tree and already holds the new text.
    std::string big;
    // The text is made long so that a limit of one nanosecond cannot be enough for it.
    for (int i = 0; i < 20000; ++i)
        big += "local v" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    EXPECT_FALSE(h.update(std::nullopt, big, std::chrono::nanoseconds(1)));
    EXPECT_EQ(h.text().to_string(), big);
    // The text is already held from the call that ran out of time, so passing it again returns
    // true under the same limit.
    EXPECT_TRUE(h.update(std::nullopt, big, std::chrono::nanoseconds(1)));
}

// Every node's kind with its bytes and points, in order.
std::string nodes_with_points(TSNode node) {
    const TSPoint start = ts_node_start_point(node);
    const TSPoint end = ts_node_end_point(node);
    // A number at byte 10 of the first row gives "number 10@0:10-0:11": kind, start byte, then
    // start and end as row and column.
    std::string out = std::string(ts_node_type(node)) + " " +
                      std::to_string(ts_node_start_byte(node)) + "@" + std::to_string(start.row) +
                      ":" + std::to_string(start.column) + "-" + std::to_string(end.row) + ":" +
                      std::to_string(end.column) + "\n";
    // A parent is written before its children, and the children in source order. Unnamed nodes
    // such as operators are counted here too, so a difference in them also shows.
    for (std::uint32_t i = 0; i < ts_node_child_count(node); ++i)
        out += nodes_with_points(ts_node_child(node, i));
    return out;
}

// An editor's edit is taken by its bytes; its rows and columns are counted in the text, so an
// edit naming the wrong ones still leaves the tree a fresh parse gives.
TEST(SyntaxHighlighter, RopeEditsWithWrongPointsStillGiveTheFreshTree) {
    // The offsets are bytes in the starting text, before the replacement, and the same pair drives
    // both the rope and the edit.
    struct Case {
        const char* name;
        std::size_t start, old_end;
        std::string inserted;
    };
    const std::vector<Case> cases = {
        {"a line joined", 12, 13, ""},
        {"a compound assignment typed on a later row", 24, 24, "x += 1\n"},
        {"a long comment opened over the rest", 0, 0, "--[["},
    };
    const std::string start = "local a = 1\nlocal b = 2\nb -= a\nprint(`{a}`)\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto h = SyntaxHighlighter::make("lua");
        ASSERT_TRUE(h.update(std::nullopt, start, std::nullopt));
        // The rope is changed first because update takes the text as it is after the edit,
        // together with the edit that led to it.
        Rope text(start);
        text.replace(c.start, c.old_end, c.inserted);
        // The bytes are right and the points are not. For the insertion at byte 24, which begins
        // row 2, the true start is row 2, column 0 and the true new end is row 3, column 0, while
        // the edit names row 0 for both.
        const SyntaxEdit wrong{static_cast<std::uint32_t>(c.start),
                               static_cast<std::uint32_t>(c.old_end),
                               static_cast<std::uint32_t>(c.start + c.inserted.size()),
                               {0, 0},
                               {7, 7},
                               {0, 0}};
        ASSERT_TRUE(h.update(wrong, text, std::nullopt));
        auto fresh = SyntaxHighlighter::make("lua");
        ASSERT_TRUE(fresh.update(std::nullopt, text.to_string(), std::nullopt));
        // Points are part of the comparison because a tree shifted by the wrong rows could still
        // have the right kinds and bytes.
        EXPECT_EQ(nodes_with_points(ts_tree_root_node(first_tree(h).get())),
                  nodes_with_points(ts_tree_root_node(first_tree(fresh).get())));
        // An edit can add or remove places that are respelled, as the typed "x += 1" does, so
        // their number has to follow as well.
        EXPECT_EQ(h.respelled().size(), fresh.respelled().size());
    }
}

// The two calls differ in size and limit: 20000 lines in one nanosecond must fail with the error
// text, and one short statement in 20 milliseconds must give a highlighter that already has its
// tree.
TEST(SyntaxHighlighter, FirstParseOfADocumentHasATimeLimit) {
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "x" + std::to_string(i) + " = {1, 2, 3}\n";
    const auto slow = prepare_code_document(BuiltinLanguage::lua, big, std::chrono::nanoseconds(1));
    // The failure is asserted first, since reading the error of a result that holds a value is not
    // allowed.
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), "Initial syntax parsing exceeded its execution limit");
    const auto quick =
        prepare_code_document(BuiltinLanguage::lua, "return 1", std::chrono::milliseconds(20));
    ASSERT_TRUE(quick);
    EXPECT_TRUE(first_tree(quick->highlighter));
}

TEST(SyntaxHighlighter, InjectionsNameOnlyLanguagesThatExist) {
    const auto lua = SyntaxHighlighter::make("lua");
    EXPECT_TRUE(lua.has_injection_query());
    EXPECT_TRUE(lua.injection_content_capture());
    // JSON has no injection query, so there is no content capture to find either.
    const auto json = SyntaxHighlighter::make("json");
    EXPECT_FALSE(json.has_injection_query());
    EXPECT_FALSE(json.injection_content_capture());

    // The injection names "c", which no source holds: no layer, and the string keeps its colour.
    const auto h = parsed("lua", "ffi.cdef(\"int x;\")\n");
    EXPECT_TRUE(h.layers().empty());
    EXPECT_TRUE(has_token(h, "\"int x;\"", "string"));
}

TEST(InjectionRanges, InlineMarkdownRulesAndGapFilling) {
    const Rope text("plain words and *stressed* ones");
    // The text from byte 0 to 5 holds no markup, yet the range is kept for Lua: the inline rule
    // applies to markdown_inline. There, bytes 0 to 11, "plain words", are dropped, bytes 16 to
    // 26, "*stressed*", are kept for their asterisks, and an empty range is dropped.
    EXPECT_TRUE(keep_injection_range("lua", {0, 5, {}, {}}, text));
    EXPECT_FALSE(keep_injection_range("markdown_inline", {0, 11, {}, {}}, text));
    EXPECT_TRUE(keep_injection_range("markdown_inline", {16, 26, {}, {}}, text));
    EXPECT_FALSE(keep_injection_range("markdown_inline", {16, 16, {}, {}}, text));

    // Between 10 to 20 and 30 to 40 a third range, 20 to 30, is put in. Its points come from its
    // neighbours: the end of the first and the start of the second.
    const auto closed =
        close_injection_gaps({{10, 20, {0, 10}, {0, 20}}, {30, 40, {0, 30}, {0, 40}}});
    ASSERT_TRUE(closed);
    ASSERT_EQ(closed->size(), 3u);
    EXPECT_EQ((*closed)[1], (SyntaxRange{20, 30, {0, 20}, {0, 30}}));
    // A range one byte longer than max_injection_bytes gives no result at all, not a shortened
    // one.
    EXPECT_FALSE(
        close_injection_gaps({{0, static_cast<std::uint32_t>(max_injection_bytes) + 1, {}, {}}}));
}

}  // namespace
}  // namespace orsolt::ui
