// Literal matching for the search panel: a scan for the pattern's first byte (in both cases when
// case is ignored), then a comparison of the rest.

#include "orsolt-ui/input/search_matcher.hpp"

#include <algorithm>
#include <cstring>

namespace orsolt::ui {

namespace {

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

// The first offset at or after `from` where `pattern` starts, or npos.
std::size_t find_ignoring_ascii_case(std::string_view text, std::string_view pattern,
                                     std::size_t from) {
    const char lower = ascii_lower(pattern.front());
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
    const std::size_t last = text.size() - pattern.size();
    for (std::size_t at = from; at <= last; ++at) {
        // Skip quickly to the next byte that can start the pattern.
        const char* base = text.data() + at;
        const std::size_t span = last - at + 1;
        const void* lo = std::memchr(base, lower, span);
        const void* up = lower == upper ? nullptr : std::memchr(base, upper, span);
        if (!lo && !up)
            return std::string_view::npos;
        const char* hit = static_cast<const char*>(!lo ? up : !up ? lo : std::min(lo, up));
        at = static_cast<std::size_t>(hit - text.data());
        if (equal_ignoring_ascii_case(text.substr(at, pattern.size()), pattern))
            return at;
    }
    return std::string_view::npos;
}

}  // namespace

SearchMatches find_matches(std::string_view text, const SearchQuery& query) {
    SearchMatches found;
    const std::string_view pattern = query.pattern;
    if (pattern.empty() || pattern.size() > text.size())
        return found;
    std::size_t from = 0;
    while (from + pattern.size() <= text.size()) {
        const std::size_t at = query.case_insensitive
                                   ? find_ignoring_ascii_case(text, pattern, from)
                                   : text.find(pattern, from);
        if (at == std::string_view::npos)
            break;
        found.push_back({at, at + pattern.size()});
        from = at + pattern.size();
    }
    return found;
}

void SearchMatcher::update(std::string_view text) {
    if (text == text_)
        return;
    text_.assign(text);
    recompute();
}

void SearchMatcher::set_query(std::optional<SearchQuery> query) {
    query_ = std::move(query);
    recompute();
}

void SearchMatcher::recompute() {
    matches_ = std::make_shared<const SearchMatches>(query_ ? find_matches(text_, *query_)
                                                            : SearchMatches{});
    if (keep_current && !matches_->empty())
        current_match_ix = std::min(current_match_ix, matches_->size() - 1);
    else
        current_match_ix = 0;
    keep_current = false;
}

}  // namespace orsolt::ui
