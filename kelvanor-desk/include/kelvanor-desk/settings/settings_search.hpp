#pragma once
// How the Settings window's search finds rows, keyboard shortcuts and plot mouse gestures: the
// query is cut into lower-cased tokens at white space and '+', every token must match the
// entry somewhere (title, key names, keywords, category or section, description), and matches
// are ordered by score, highest first, equal scores keeping the entry order. Pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk {

struct SearchEntry {
    std::string title;
    std::string section;
    std::string category;
    std::vector<std::string> keywords;
    // Each binding is the key texts of one keystroke or gesture input as they are shown.
    std::vector<std::vector<std::string>> bindings;
    std::optional<std::string> description;
};

struct SearchMatch {
    std::size_t index = 0;
    std::uint32_t score = 0;
    friend bool operator==(const SearchMatch&, const SearchMatch&) = default;
};

// The pieces between Unicode white space and '+', lower-cased, empty pieces dropped.
std::vector<std::string> search_tokens(std::string_view query);
// Whether a query holds at least one word (white space alone is no search).
bool is_search_query(std::string_view query);
// Whether the token names the key: the key text itself, one of its words, or an alias
// ("return" for Enter, "cmd" for the command symbol, ...). No prefix matching.
bool key_text_matches(std::string_view key_text, std::string_view token);
// None when one token matches nothing of the entry.
std::optional<std::uint32_t> score_search_entry(const std::vector<std::string>& tokens,
                                                const SearchEntry& entry);
// The matching entries by score, highest first; stable for equal scores; none without tokens.
std::vector<SearchMatch> rank_search_matches(const std::vector<SearchEntry>& entries,
                                             std::string_view query);

}  // namespace kelvanor::desk
