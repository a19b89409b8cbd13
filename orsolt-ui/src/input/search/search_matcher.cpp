// Literal matching for the search panel: a scan for the pattern's first byte (in both cases when
// case is ignored), then a comparison of the rest, chunk by chunk over the text's rope; the few
// bytes at the end of a chunk that a match may start in are carried over to the next chunk.

#include "orsolt-ui/input/search_matcher.hpp"

#include <algorithm>
#include <cstring>
#include <string>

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

// The first offset at or after `from` where the query's pattern lies wholly in `text`, or npos.
std::size_t find_from(std::string_view text, const SearchQuery& query, std::size_t from) {
    const std::string_view pattern = query.pattern;
    if (pattern.size() > text.size() || from > text.size() - pattern.size())
        return std::string_view::npos;
    return query.case_insensitive ? find_ignoring_ascii_case(text, pattern, from)
                                  : text.find(pattern, from);
}

// The matches of a text given in pieces, in order. Past a piece only its last bytes, fewer than
// the pattern, can still start a match: they are carried into the search of the next piece.
class MatchStream {
  public:
    explicit MatchStream(const SearchQuery& query)
        : query_(query), reach_(query.pattern.size() - 1) {}

    void feed(std::string_view piece) {
        match_across_join(piece);
        const std::size_t from = next_ > at_ ? next_ - at_ : 0;
        for (std::size_t at = find_from(piece, query_, from); at != std::string_view::npos;
             at = find_from(piece, query_, at + query_.pattern.size()))
            record(at_ + at);
        carry(piece);
        at_ += piece.size();
    }
    TextMatches take() { return std::move(found_); }

  private:
    // Matches that start in the carried bytes and end in `piece`. When the piece is shorter than
    // the pattern, one that runs on past it stays undecided: its start is carried on again.
    void match_across_join(std::string_view piece) {
        if (carried_.empty())
            return;
        joint_.assign(carried_);
        joint_.append(piece.substr(0, std::min(piece.size(), reach_)));
        const std::size_t joint_at = at_ - carried_.size();
        for (std::size_t at = find_from(joint_, query_, 0);
             at != std::string_view::npos && at < carried_.size();
             at = find_from(joint_, query_, at + query_.pattern.size()))
            record(joint_at + at);
    }
    // The last `reach_` bytes so far, none before where the next match may start.
    void carry(std::string_view piece) {
        const std::size_t end = at_ + piece.size();
        const std::size_t keep_from = std::max(next_, end > reach_ ? end - reach_ : 0);
        if (keep_from >= at_) {
            carried_.assign(piece.substr(std::min(keep_from - at_, piece.size())));
            return;
        }
        // A piece shorter than the pattern: the bytes kept begin among those carried before.
        joint_.assign(carried_);
        joint_.append(piece);
        carried_.assign(joint_.substr(keep_from - (at_ - carried_.size())));
    }
    void record(std::size_t at) {
        found_.push_back({at, at + query_.pattern.size()});
        next_ = at + query_.pattern.size();
    }

    const SearchQuery& query_;
    std::size_t reach_;     // how far a match started in one piece may run into the next
    std::size_t at_ = 0;    // the text offset of the piece being fed
    std::size_t next_ = 0;  // matches do not overlap: the next starts here at the earliest
    std::string carried_;
    std::string joint_;
    TextMatches found_;
};

// Whether the two texts hold the same bytes, compared chunk by chunk where they lie.
bool same_text(const Rope& a, const Rope& b) {
    if (a.len() != b.len())
        return false;
    bool same = true;
    std::size_t at = 0;
    a.for_each_chunk(0, a.len(), [&](std::string_view piece) {
        if (!same)
            return;
        std::size_t in_piece = 0;
        b.for_each_chunk(at, at + piece.size(), [&](std::string_view other) {
            same = same && piece.substr(in_piece, other.size()) == other;
            in_piece += other.size();
        });
        at += piece.size();
    });
    return same;
}

}  // namespace

TextMatches find_matches(const Rope& text, const SearchQuery& query) {
    if (query.pattern.empty() || query.pattern.size() > text.len())
        return {};
    MatchStream stream(query);
    text.for_each_chunk(0, text.len(), [&](std::string_view piece) { stream.feed(piece); });
    return stream.take();
}

void SearchMatcher::update(std::shared_ptr<const Rope> text) {
    if (!text || text == text_ || same_text(*text, *text_))
        return;
    text_ = std::move(text);
    recompute();
}

void SearchMatcher::set_query(std::optional<SearchQuery> query) {
    query_ = std::move(query);
    recompute();
}

void SearchMatcher::recompute() {
    matches_ =
        std::make_shared<const TextMatches>(query_ ? find_matches(*text_, *query_) : TextMatches{});
    if (keep_current && !matches_->empty())
        current_match_ix = std::min(current_match_ix, matches_->size() - 1);
    else
        current_match_ix = 0;
    keep_current = false;
}

}  // namespace orsolt::ui
