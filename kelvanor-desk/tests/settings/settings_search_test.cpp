/*
 * Checks the settings search from the query text up to the ordered results, calling its functions
 * directly without a window. A query is cut into lower-case tokens, a token is compared with key
 * names, and an entry gets a score from its tokens. Ranking takes the raw query and returns
 * positions in the entry list with their scores.
 */
#include "kelvanor-desk/settings/settings_search.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using Tokens = std::vector<std::string>;

// A plus sign separates just as white space does, so "Ctrl + S" and "ctrl+s" give the same two
// tokens, and a query of separators gives none. The last case shows that lower-casing reaches
// beyond ASCII.
TEST(SearchTokens, CutAtWhiteSpaceAndPlusAndLowerCase) {
    struct Case {
        std::string query;
        Tokens tokens;
    };
    for (const Case& c : {
             Case{"Ctrl + S", {"ctrl", "s"}},
             Case{"ctrl+s", {"ctrl", "s"}},
             Case{"CTRL+s", {"ctrl", "s"}},
             Case{"  + +\t ", {}},
             Case{"", {}},
             Case{"page\u00A0up", {"page", "up"}},        // no-break space
             Case{"\u3000zoom\u2003in", {"zoom", "in"}},  // ideographic and em spaces
             Case{"ÄRGER", {"ärger"}},
         }) {
        EXPECT_EQ(search_tokens(c.query), c.tokens) << c.query;
    }
    // A query counts as one only if something other than white space is in it, and the no-break
    // space is white space here too.
    EXPECT_FALSE(is_search_query(" \t\u00A0"));
    EXPECT_TRUE(is_search_query(" x "));
}

// Tokens are given in lower case, as search_tokens makes them, while the keys keep their displayed
// form. Aliases don't work both ways: "Esc" is found by "escape", but "Escape" is not found by
// "esc".
TEST(KeyTextMatches, NamesAKeyByItselfItsWordsOrItsAliasesButNeverByAPrefix) {
    struct Case {
        std::string key;
        std::string token;
        bool matches;
    };
    for (const Case& c : {
             Case{"Enter", "enter", true},
             Case{"Enter", "return", true},
             Case{"Enter", "ent", false},
             Case{"\u23CE", "return", true},
             Case{"\u23CE", "enter", true},
             Case{"Escape", "escape", true},
             Case{"Escape", "esc", false},  // the aliases belong to "esc"
             Case{"Esc", "escape", true},
             Case{"Page Up", "page", true},
             Case{"Page Up", "up", true},
             Case{"Ctrl", "control", true},
             Case{"\u2318", "cmd", true},
             Case{"\u2325", "opt", true},
             Case{"Wheel", "scroll", true},
             Case{"S", "s", true},
             Case{"Shift", "sh", false},
         }) {
        EXPECT_EQ(key_text_matches(c.key, c.token), c.matches) << c.key << " / " << c.token;
    }
}

// Section and category are the same for every entry made here, so differences in score come from
// the title, the bindings or the keywords.
SearchEntry entry(std::string title, std::vector<std::vector<std::string>> bindings = {},
                  std::vector<std::string> keywords = {}) {
    return {.title = std::move(title),
            .section = "Keyboard shortcuts",
            .category = "General",
            .keywords = std::move(keywords),
            .bindings = std::move(bindings),
            .description = std::nullopt};
}

TEST(ScoreSearchEntry, EveryTokenMustMatchAndAWholeKeystrokeEarnsTheBonus) {
    const SearchEntry save = entry("Save", {{"Ctrl", "S"}}, {"script"});
    // "ctrl" names a key (90), "s" is one character naming a key (130), and both name keys of
    // the same binding (+100).
    EXPECT_EQ(score_search_entry({"ctrl", "s"}, save), 90u + 130u + 100u);
    // A title match earns 120, more than the keyword's 50 or the category's 40 below.
    EXPECT_EQ(score_search_entry({"save"}, save), 120u);
    EXPECT_EQ(score_search_entry({"scr"}, save), 50u);  // a keyword prefix
    EXPECT_EQ(score_search_entry({"general"}, save), 40u);
    // "save" alone would score 120, but one token without a match drops the entry altogether
    // instead of lowering its score.
    EXPECT_EQ(score_search_entry({"save", "nothing"}, save), std::nullopt);
}

TEST(RankSearchMatches, OrdersByScoreAndKeepsTheEntryOrderForEqualScores) {
    // Titles that begin with the query score 120 and "Reset zoom", where it comes later, scores
    // 100. "Pan" has no match and is left out, so three of the four entries return.
    const std::vector<SearchEntry> entries = {entry("Zoom out"), entry("Reset zoom"),
                                              entry("Zoom at the pointer"), entry("Pan")};
    const auto matches = rank_search_matches(entries, "zoom");
    ASSERT_EQ(matches.size(), 3u);
    // The index is the place in `entries`, not in the result: entry 2 comes before entry 1 through
    // its higher score, and after entry 0 because equal scores keep their order.
    EXPECT_EQ(matches[0], (SearchMatch{.index = 0, .score = 120}));
    EXPECT_EQ(matches[1], (SearchMatch{.index = 2, .score = 120}));
    EXPECT_EQ(matches[2], (SearchMatch{.index = 1, .score = 100}));
    EXPECT_TRUE(rank_search_matches(entries, " + ").empty()) << "separators alone find nothing";
}

}  // namespace
}  // namespace kelvanor::desk
