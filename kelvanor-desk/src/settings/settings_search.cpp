/*
 * Turns a typed query into a ranked list of settings entries. The path runs from
 * rank_search_matches through search_tokens, which cuts the query into lowercase tokens, to
 * score_search_entry, which adds up one token_score per token and rejects an entry as soon as a
 * token matches nowhere. Token matching compares against lowercased entry text, so callers that
 * pass tokens themselves must pass them in lowercase. Keyboard bindings take part through
 * key_text_matches, which also knows other names for keys shown as symbols. The code keeps no
 * state between calls.
 */
#include "kelvanor-desk/settings/settings_search.hpp"

#include <algorithm>
#include <array>

#include "orsolt-ui/input/text_case.hpp"
#include "orsolt-ui/input/utf_text.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;

// Score of one token per place it matches; see score_search_entry.
constexpr std::uint32_t title_prefix_score = 120;
constexpr std::uint32_t title_word_score = 100;
constexpr std::uint32_t title_contains_score = 60;
constexpr std::uint32_t single_key_score = 130;
constexpr std::uint32_t key_score = 90;
constexpr std::uint32_t keyword_word_score = 50;
constexpr std::uint32_t keyword_contains_score = 30;
constexpr std::uint32_t section_word_score = 40;
constexpr std::uint32_t description_score = 20;
// Every token naming a key of one and the same binding: the user typed a shortcut.
constexpr std::uint32_t whole_binding_bonus = 100;

// The code points with the Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Letters and digits of any script; punctuation and symbols of the common blocks are not.
bool is_word_char(char32_t c) {
    // ASCII is decided here in full; beyond it a code point counts as a word character unless a
    // later test excludes it, so accented letters and other scripts need no table.
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (is_white_space(c))
        return false;
    // 0xD7 and 0xF7 are the multiplication and division signs, which sit among the accented Latin
    // letters and so need naming one by one.
    const bool punctuation = (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 ||
                             (c >= 0x2010 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F);
    return !punctuation;
}

template <class Split>
std::vector<std::string> split_text(std::string_view text, Split is_separator) {
    // Adjacent, leading and trailing separators yield no empty pieces. The explicit clear after
    // the move matters, because a moved-from string has no guaranteed content.
    std::vector<std::string> pieces;
    std::string piece;
    for (const char32_t c : kit::decode_utf8(text)) {
        if (is_separator(c)) {
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            piece.clear();
            continue;
        }
        kit::append_utf8(piece, c);
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

std::vector<std::string> words_of(std::string_view lowered) {
    return split_text(lowered, [](char32_t c) { return !is_word_char(c); });
}

// The whole text is tried first because words_of cuts at punctuation: the token "foo-b" matches
// the start of "foo-bar" but none of its words "foo" and "bar". An empty token would match any
// text, which search_tokens rules out by producing none.
bool starts_with_or_word_starts(std::string_view text, std::string_view token) {
    if (text.starts_with(token))
        return true;
    const auto words = words_of(text);
    return std::any_of(words.begin(), words.end(),
                       [&](const std::string& w) { return w.starts_with(token); });
}

struct KeyAlias {
    std::string_view key;
    std::array<std::string_view, 3> aliases;
};

// The key side is compared with lowercased key text, so a letter in it must be lowercase. Alias
// places left unfilled are empty views, which key_text_matches has to guard against.
constexpr std::array<KeyAlias, 20> key_aliases = {{
    {"enter", {"enter", "return"}},
    {"\u23CE", {"enter", "return"}},
    {"space", {"spacebar"}},
    {"wheel", {"scroll", "mouse"}},
    {"ctrl", {"ctrl", "control"}},
    {"\u2303", {"ctrl", "control"}},
    {"\u2318", {"cmd", "command"}},
    {"\u2325", {"alt", "option", "opt"}},
    {"\u21E7", {"shift"}},
    {"esc", {"esc", "escape"}},
    {"\u238B", {"esc", "escape"}},
    {"\u21E5", {"tab"}},
    {"\u232B", {"backspace"}},
    {"\u2326", {"delete", "del"}},
    {"\u2190", {"left"}},
    {"\u2192", {"right"}},
    {"\u2191", {"up"}},
    {"\u2193", {"down"}},
}};

// Keeps the best place rather than a sum, and 0 means no match. For the title "Font size", the
// token "fo" gives 120, "size" gives 100 and "ont" gives 60.
std::uint32_t token_score(std::string_view token, const SearchEntry& entry) {
    std::uint32_t s = 0;
    const std::string title = kit::lower_text(entry.title);
    if (title.starts_with(token))
        s = title_prefix_score;
    else if (starts_with_or_word_starts(title, token))
        s = title_word_score;
    else if (title.find(token) != std::string::npos)
        s = title_contains_score;
    const bool names_key = std::any_of(
        entry.bindings.begin(), entry.bindings.end(), [&](const std::vector<std::string>& b) {
            return std::any_of(b.begin(), b.end(), [&](const std::string& key) {
                return key_text_matches(key, token);
            });
        });
    // A one-character token that names a key takes 130 outright, above even a title prefix at 120;
    // a longer key name only raises a lower score to 90.
    if (names_key)
        s = kit::decode_utf8(token).size() == 1 ? single_key_score : std::max(s, key_score);
    for (const std::string& keyword : entry.keywords) {
        const std::string lowered = kit::lower_text(keyword);
        if (starts_with_or_word_starts(lowered, token))
            s = std::max(s, keyword_word_score);
        else if (lowered.find(token) != std::string::npos)
            s = std::max(s, keyword_contains_score);
    }
    if (starts_with_or_word_starts(kit::lower_text(entry.category), token) ||
        starts_with_or_word_starts(kit::lower_text(entry.section), token))
        s = std::max(s, section_word_score);
    if (entry.description && kit::lower_text(*entry.description).find(token) != std::string::npos)
        s = std::max(s, description_score);
    return s;
}

// The tokens must all fit the same binding; tokens spread over two bindings of one entry do not
// count.
bool one_binding_names_every_token(const std::vector<std::string>& tokens,
                                   const SearchEntry& entry) {
    return std::any_of(
        entry.bindings.begin(), entry.bindings.end(), [&](const std::vector<std::string>& b) {
            return std::all_of(tokens.begin(), tokens.end(), [&](const std::string& t) {
                return std::any_of(b.begin(), b.end(), [&](const std::string& key) {
                    return key_text_matches(key, t);
                });
            });
        });
}

}  // namespace

// "Ctrl+K" becomes "ctrl" and "k". Because the plus sign separates, a query of "+" alone gives no
// tokens although is_search_query accepts it.
std::vector<std::string> search_tokens(std::string_view query) {
    std::vector<std::string> tokens =
        split_text(query, [](char32_t c) { return c == U'+' || is_white_space(c); });
    for (std::string& token : tokens)
        token = kit::lower_text(token);
    return tokens;
}

bool is_search_query(std::string_view query) {
    const auto points = kit::decode_utf8(query);
    return std::any_of(points.begin(), points.end(), [](char32_t c) { return !is_white_space(c); });
}

// Matches whole names, not prefixes: "page up" is matched by "page" or "up" but not by "pag". Only
// the key text is lowercased here.
bool key_text_matches(std::string_view key_text, std::string_view token) {
    const std::string k = kit::lower_text(key_text);
    if (k == token)
        return true;
    for (const std::string& piece : split_text(k, is_white_space))
        if (piece != k && piece == token)
            return true;
    // The first table row for the key settles the answer. Without the test for an empty token, the
    // unfilled alias places would let one match.
    for (const KeyAlias& alias : key_aliases)
        if (alias.key == k)
            return std::find(alias.aliases.begin(), alias.aliases.end(), token) !=
                       alias.aliases.end() &&
                   !token.empty();
    return false;
}

// An empty token list scores 0, which is still a value and not a rejection, so rank_search_matches
// returns before scoring in that case.
std::optional<std::uint32_t> score_search_entry(const std::vector<std::string>& tokens,
                                                const SearchEntry& entry) {
    std::uint32_t total = 0;
    for (const std::string& token : tokens) {
        const std::uint32_t s = token_score(token, entry);
        if (s == 0)
            return std::nullopt;
        total += s;
    }
    // For "ctrl+k" and a binding of those two keys, "ctrl" gives 90 and "k" gives 130 if no title
    // match beats the 90; the bonus lifts 220 to 320.
    if (tokens.size() >= 2 && one_binding_names_every_token(tokens, entry))
        total += whole_binding_bonus;
    return total;
}

std::vector<SearchMatch> rank_search_matches(const std::vector<SearchEntry>& entries,
                                             std::string_view query) {
    const std::vector<std::string> tokens = search_tokens(query);
    std::vector<SearchMatch> matches;
    if (tokens.empty())
        return matches;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (const auto score = score_search_entry(tokens, entries[i]))
            matches.push_back({.index = i, .score = *score});
    // The stable sort keeps entries of equal score in their given order, and each index still
    // points into the unsorted input.
    std::stable_sort(matches.begin(), matches.end(),
                     [](const SearchMatch& a, const SearchMatch& b) { return a.score > b.score; });
    return matches;
}

}  // namespace kelvanor::desk
